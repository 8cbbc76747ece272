/*
 * Widgets and helpers shared by the profile entry dialogs. DatePickerButton is a painted date box
 * whose tap action decides whether it is enabled; DateSpanFields owns two of them and a "current"
 * tick, keeps the chosen dates and changes them through pickDialogDate. CappedTextEdit undoes
 * growth past its cap and keeps a counter label, and EntryDialog gives a FormDialog a scrolling
 * vertical form that subclasses fill. pickDialogDate and openEntryDialog run detached, each
 * checking through a QPointer that its widget still exists.
 */
#include "screens/profile/entry_dialog.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/keyboard.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The placeholder value; paintEvent tests for this exact string to draw the value muted and at
// normal weight.
const QString kSelectDate = QStringLiteral("Select date");

} // namespace

DatePickerButton::DatePickerButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_value(kSelectDate) {
    setEnabled(false);
    kit::ui::addFocusRing(this, 8);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calls a copy, so the action runs to its end even if it replaces this box's tap action,
        // as present() does for the end box.
        if (std::function<void()> onTap = m_onTap)
            onTap();
    });
}

void DatePickerButton::setValue(const QString& value) {
    m_value = value;
    update();
}

void DatePickerButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    // An empty action disables the button, which stops clicks, and paintEvent uses the same test
    // to draw it faded.
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize DatePickerButton::sizeHint() const {
    return QSize(140, 58);
}

void DatePickerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    const bool enabled = bool(m_onTap);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if (!enabled)
        painter.fillPath(path, withOpacity(p.sunken(), 0.3));
    painter.setPen(QPen(enabled ? p.lineStrong() : withOpacity(p.line(), 0.5), 1));
    painter.drawPath(path);
    const TextStyle& labelStyle = textStyles().style(TextRole::LabelSmall);
    QFont labelFont = font();
    labelFont.setPixelSize(labelStyle.size);
    paintTextLine(painter, labelFont, labelFont.pixelSize() * 1.4, QPointF(12, 8), m_label, p.muted(),
                  width() - 24);
    // The 16 px icon sits at x 12; the value text starts at x 34 just right of it and keeps a 12
    // px right margin, hence width minus 46.
    const QRectF icon(12, 30, 16, 16);
    paintIcon(painter, QStringLiteral("calendar_today"), icon,
              enabled ? p.accent() : withOpacity(p.muted(), 0.4));
    QFont valueFont = font();
    valueFont.setPixelSize(textStyles().style(TextRole::BodySmall).size);
    const bool placeholder = m_value == kSelectDate;
    valueFont.setWeight(placeholder ? QFont::Normal : QFont::Medium);
    paintTextLine(painter, valueFont, 18, QPointF(34, 29), m_value, placeholder ? p.muted() : p.ink(),
                  width() - 46);
}

QCoro::Task<void> confirmDelete(QWidget* anchor, QString message,
                                std::function<QCoro::Task<void>()> onConfirm) {
    // Cancelling or dismissing yields false and returns without running onConfirm.
    const bool confirmed = co_await kit::ui::confirmDialog(anchor, QStringLiteral("Confirm Delete"), message,
                                                           QStringLiteral("Cancel"), QStringLiteral("Delete"),
                                                           tokens(anchor).danger());
    if (confirmed)
        co_await onConfirm();
}

CappedTextEdit::CappedTextEdit(int cap, int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_cap(cap) {
    setTabChangesFocus(true);
    const int line = fontMetrics().lineSpacing();
    // Height bounds come from the line spacing plus 18 px: with 20 px lines and minLines 3 the
    // field is at least 78 px tall.
    setMinimumHeight(line * minLines + 18);
    setMaximumHeight(line * maxLines + 18);
    // Created without a parent; boxed() moves it into the box under the field.
    m_counter = new StyledText(QString(), TextRole::LabelSmall, nullptr);
    m_counter->setColorToken(VorlinColors::mutedToken);
    m_counter->setHorizontalAlignment(Qt::AlignRight);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { enforceCap(); });
    enforceCap();
}

QWidget* CappedTextEdit::counter() const {
    return m_counter;
}

QString CappedTextEdit::counterText() const {
    return m_counter->text();
}

QWidget* CappedTextEdit::boxed(const QString& label, QWidget* parent) {
    QWidget* box = labelledField(label, this, parent);
    m_counter->setParent(box);
    m_counter->setObjectName(objectName() + QStringLiteral("Counter"));
    box->layout()->addWidget(m_counter);
    return box;
}

void CappedTextEdit::enforceCap() {
    const QString text = toPlainText();
    // Only growth past the cap is undone: an edit that shortens the text or keeps its length
    // always passes, so an over-long text can be cut down. The blocker below stops setPlainText
    // from re-entering this method through textChanged.
    if (text.size() > m_cap && text.size() > m_accepted.size()) {
        // What was typed or pasted past the cap is dropped; a longer text set from outside stays.
        QSignalBlocker blocker(this);
        const qsizetype position = textCursor().position();
        QString kept = m_accepted;
        // At or over the cap before the edit, the text returns to the accepted one and the cursor
        // moves back by the growth: typing one character at position 5 leaves the cursor at 6, and
        // it returns to 5.
        qsizetype cursorAt = position - (text.size() - m_accepted.size());
        // Below the cap before the edit, only the overflow just before the cursor is cut: cap 10,
        // accepted "abcdefgh", pasting "WXYZ" at the end gives 12 characters with the cursor at
        // 12, over is 2, and "abcdefghWX" remains with the cursor at 10.
        if (m_accepted.size() < m_cap) {
            const qsizetype over = text.size() - m_cap;
            cursorAt = std::max<qsizetype>(0, position - over);
            kept = text;
            kept.remove(cursorAt, over);
        }
        setPlainText(kept);
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(std::clamp<qsizetype>(cursorAt, 0, kept.size())));
        setTextCursor(cursor);
    }
    m_accepted = toPlainText();
    m_counter->setText(QStringLiteral("%1/%2").arg(m_accepted.size()).arg(m_cap));
}

EntryDialog::EntryDialog(kit::ui::DialogHandle<bool> handle, const QString& name, const QString& title,
                         bool editing)
    : FormDialog(nullptr, std::move(handle), {},
                 {.name = name,
                  .title = title,
                  .mainLabel = editing ? QStringLiteral("Save") : QStringLiteral("Add"),
                  .errorPrefix = QStringLiteral("Failed to save: "),
                  .errorLook = true,
                  .dismissibleWhileSaving = false}) {
    // The scroll area holding the form becomes the dialog's fields; subclasses add their rows to
    // form() and then call finishForm.
    m_scroll = new FormScrollArea(this);
    m_scroll->setObjectName(name + QStringLiteral("Scroll"));
    m_formWidget = new QWidget(m_scroll);
    m_form = new QVBoxLayout(m_formWidget);
    m_form->setContentsMargins(0, 0, 8, 0);
    m_form->setSpacing(14);
    m_scroll->setForm(m_formWidget);
    setFields(m_scroll);
}

void EntryDialog::finishForm() {
    // A stretch after the last row keeps the rows packed at the top when the scroll area is taller
    // than the form, so it must come after every row.
    m_form->addStretch(1);
}

void EntryDialog::revealField(QWidget* field) {
    m_scroll->revealField(field);
}

// Parented to the dialog, so it lives as long as the dialog. The boxes and the tick take the form
// layout's widget as parent, so the layout must already be installed on one.
DateSpanFields::DateSpanFields(QWidget* dialog, QVBoxLayout* form, const QString& name,
                               const QString& currentLabel, std::function<QDate()> suggestedStart)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_suggestedStart(std::move(suggestedStart)) {
    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    m_startButton = new DatePickerButton(QStringLiteral("Start Date"), form->parentWidget());
    m_startButton->setObjectName(name + QStringLiteral("StartDate"));
    m_endButton = new DatePickerButton(QStringLiteral("End Date"), form->parentWidget());
    m_endButton->setObjectName(name + QStringLiteral("EndDate"));
    dates->addWidget(m_startButton, 1);
    dates->addWidget(m_endButton, 1);
    form->addLayout(dates);
    m_current = new QCheckBox(currentLabel, form->parentWidget());
    m_current->setObjectName(name + QStringLiteral("CurrentSwitch"));
    // Ticking clears the stored end date, so unticking later shows the end box empty rather than
    // the old date.
    connect(m_current, &QCheckBox::toggled, this, [this](bool on) {
        m_isCurrent = on;
        if (on)
            m_end.reset();
        present();
    });
    form->addWidget(m_current);
    m_startButton->setOnTap([this] { pick(true); });
    present();
}

void DateSpanFields::setSpan(std::optional<QDate> start, std::optional<QDate> end, bool current) {
    m_start = start;
    m_end = end;
    m_isCurrent = current;
    // Blocked so setChecked doesn't run the toggled handler, which on true would clear the end
    // date just stored.
    QSignalBlocker blocker(m_current);
    m_current->setChecked(current);
    present();
}

// The one place that writes to the boxes: it shows each date's text and takes the end box's tap
// action away while current.
void DateSpanFields::present() {
    m_startButton->setValue(dateButtonText(m_start));
    if (m_isCurrent) {
        m_endButton->setValue(QStringLiteral("Present"));
        m_endButton->setOnTap({});
    } else {
        m_endButton->setValue(dateButtonText(m_end));
        m_endButton->setOnTap([this] { pick(false); });
    }
}

void DateSpanFields::pick(bool start) {
    const QDate today = QDate::currentDate();
    const QDate initial = start ? m_start.value_or(m_suggestedStart()) : m_end.value_or(today);
    // Picks are limited to 1 January 1950 through today; the chosen day replaces the start or the
    // end and the boxes are redrawn.
    pickDialogDate(m_dialog, initial, QDate(1950, 1, 1), today, [this, start](QDate day) {
        (start ? m_start : m_end) = day;
        present();
    });
}

void pickDialogDate(QWidget* dialog, QDate initial, QDate first, QDate last,
                    std::function<void(QDate)> onPicked) {
    // The guard is checked before opening the picker and again after it closes, since the dialog
    // may be gone by then; a picker closed without a date changes nothing.
    QPointer<QWidget> target(dialog);
    kit::async::runDetached(
        [target, initial, first, last, onPicked]() -> QCoro::Task<void> {
            if (!target)
                co_return;
            const std::optional<QDate> picked =
                co_await showDatePicker(target, initial, first, last, DatePickerStart::years);
            if (target && picked)
                onPicked(*picked);
        },
        QStringLiteral("Picking a date"));
}

void openEntryDialog(QWidget* anchor, std::function<QWidget*(kit::ui::DialogHandle<bool>)> build,
                     const QString& what) {
    // The same guard as pickDialogDate: the dialog opens only if the anchor still exists, and
    // `what` names the detached work.
    QPointer<QWidget> target(anchor);
    kit::async::runDetached(
        [target, build]() -> QCoro::Task<void> {
            if (!target)
                co_return;
            co_await kit::ui::showDialog<bool>(target, build);
        },
        what);
}

} // namespace vorlin
