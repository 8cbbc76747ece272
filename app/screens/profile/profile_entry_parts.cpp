/*
 * Shared parts for the profile tabs and their entry dialogs: date text helpers and input checks,
 * card, icon, chip and pill widgets, a character-capped text box, date-span fields with their
 * picker buttons, and ProfileEntryTab, the stacked page the list tabs build on. ProfileEntryTab
 * switches its stack between loading, error and a list page, which in turn holds either the empty
 * message or the RowList, and floats the add button and an optional corner control above them.
 * Dialogs derive from EntryDialog, add fields to form() and then call finishForm. DateSpanFields
 * keeps the picked dates itself and redraws its two DatePickerButtons after each change. Deletion
 * runs detached: confirm, call the repository, then invalidate the provider.
 */
#include "screens/profile/profile_entry_parts.h"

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

// The empty-date placeholder; DatePickerButton compares its value with this text to draw it muted.
const QString kSelectDate = QStringLiteral("Select date");

// A text of spaces only counts as text: it fails; otherwise spaces around the value are ignored.
std::optional<QString> checkedValue(const QString& text) {
    // Only a truly empty text counts as absent, which the year and GPA checks accept as a blank
    // optional field.
    if (text.isEmpty())
        return std::nullopt;
    return text.trimmed();
}

} // namespace

// Short month name from the US locale, then the year, e.g. month 3 of year 2021 gives "Mar 2021".
// Absent or invalid dates give an empty string, which callers read as no date.
QString monthYear(const std::optional<QDate>& date) {
    if (!date || !date->isValid())
        return {};
    return dates::usLocale().monthName(date->month(), QLocale::ShortFormat) + QLatin1Char(' ') +
           QString::number(date->year());
}

QString dateButtonText(const std::optional<QDate>& date) {
    const QString text = monthYear(date);
    return text.isEmpty() ? kSelectDate : text;
}

// Joins whichever ends exist: a start with current set gives "Mar 2020 – Present", an end alone
// gives just that end, and no dates without current give an empty string.
QString formatDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end, bool current) {
    const QString from = monthYear(start);
    const QString to = current ? QStringLiteral("Present") : monthYear(end);
    if (from.isEmpty())
        return to;
    if (to.isEmpty())
        return from;
    return from + QStringLiteral(" \u2013 ") + to;
}

// Blank or space-only text becomes no value, so an optional field left empty is stored as absent
// rather than as an empty string.
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Empty text passes because the year is optional. Otherwise the trimmed text must be a whole
// number from 1900 to 2100, so " 2024 " passes while "20x4", "1899" and a lone space fail.
bool isValidYear(const QString& text) {
    const std::optional<QString> value = checkedValue(text);
    if (!value)
        return true;
    bool ok = false;
    const int year = value->toInt(&ok);
    return ok && year >= 1900 && year <= 2100;
}

bool isValidGpa(const QString& text) {
    const std::optional<QString> value = checkedValue(text);
    if (!value)
        return true;
    bool ok = false;
    value->toDouble(&ok);
    return ok;
}

// Edit and delete icon buttons for a card. Either callback may be empty, and then its button does
// nothing.
ItemActions::ItemActions(std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* edit = new IconButton(QStringLiteral("edit"), 18, this);
    edit->setObjectName(QStringLiteral("entryEdit"));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setColorToken(VorlinColors::mutedToken);
    edit->setFixedSize(34, 34);
    auto* remove = new IconButton(QStringLiteral("delete"), 18, this);
    remove->setObjectName(QStringLiteral("entryDelete"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setColorToken(VorlinColors::dangerToken);
    remove->setFixedSize(34, 34);
    // The rows may be rebuilt by what the actions start, so run copies.
    connect(edit, &QAbstractButton::clicked, this, [onEdit] {
        if (onEdit)
            onEdit();
    });
    connect(remove, &QAbstractButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(edit);
    row->addWidget(remove);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Centred error page whose message stays empty until setMessage. filledRetry picks a plain
// QPushButton; otherwise an outlined button with a refresh icon is used. Both call onRetry, which
// may be empty.
ProfileErrorView::ProfileErrorView(std::function<void()> onRetry, QWidget* parent, const QString& titleText,
                                   bool filledRetry)
    : QWidget(parent) {
    setObjectName(QStringLiteral("profileErrorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new PaintedIcon(QStringLiteral("error_outline"), 48, VorlinColors::dangerToken, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new StyledText(titleText, TextRole::TitleMedium, this);
    title->setObjectName(QStringLiteral("profileErrorTitle"));
    title->setWeight(QFont::DemiBold);
    title->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    m_message = new StyledText(QString(), TextRole::BodySmall, this);
    m_message->setObjectName(QStringLiteral("profileErrorMessage"));
    m_message->setColorToken(VorlinColors::mutedToken);
    m_message->setWrap(true);
    m_message->setHorizontalAlignment(Qt::AlignHCenter);
    m_message->setMaximumWidth(460);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    QPushButton* retry = nullptr;
    if (filledRetry) {
        retry = new QPushButton(QStringLiteral("Retry"), this);
    } else {
        retry = new TokenIconButton(QStringLiteral("refresh"), VorlinColors::accentToken,
                                    QStringLiteral("Retry"), this);
        setVariant(retry, variant::outlined);
    }
    retry->setObjectName(QStringLiteral("profileErrorRetry"));
    connect(retry, &QPushButton::clicked, this, [onRetry] {
        if (onRetry)
            onRetry();
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ProfileErrorView::setMessage(const QString& message) {
    m_message->setText(message);
}

QString ProfileErrorView::message() const {
    return m_message->text();
}

// Starts disabled and showing the placeholder; it becomes clickable only once setOnTap gives it a
// callback.
DatePickerButton::DatePickerButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_value(kSelectDate) {
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calls a copy, so the callback stays alive even if it replaces m_onTap through setOnTap
        // while it runs.
        if (std::function<void()> onTap = m_onTap)
            onTap();
    });
}

void DatePickerButton::setValue(const QString& value) {
    m_value = value;
    update();
}

// An empty function disables the button and restores the arrow cursor; DateSpanFields uses this to
// lock the end date while the span is current.
void DatePickerButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize DatePickerButton::sizeHint() const {
    return QSize(140, 58);
}

// Rounded outline, faintly filled when disabled, with the label on top and a calendar icon beside
// the value below it; the icon and border fade when disabled.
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
    const QRectF icon(12, 30, 16, 16);
    paintIcon(painter, QStringLiteral("calendar_today"), icon,
              enabled ? p.accent() : withOpacity(p.muted(), 0.4));
    QFont valueFont = font();
    valueFont.setPixelSize(textStyles().style(TextRole::BodySmall).size);
    // The placeholder is found by comparing text: a value equal to kSelectDate draws muted at
    // normal weight, and any other value draws in ink at medium weight.
    const bool placeholder = m_value == kSelectDate;
    valueFont.setWeight(placeholder ? QFont::Normal : QFont::Medium);
    paintTextLine(painter, valueFont, 18, QPointF(34, 29), m_value, placeholder ? p.muted() : p.ink(),
                  width() - 46);
}

// Asks for confirmation and awaits onConfirm only when the user chose "Delete". An exception from
// onConfirm reaches the caller, which is where deleteEntry reports it.
QCoro::Task<void> confirmDelete(QWidget* anchor, QString message,
                                std::function<QCoro::Task<void>()> onConfirm) {
    const bool confirmed = co_await kit::ui::confirmDialog(anchor, QStringLiteral("Confirm Delete"), message,
                                                           QStringLiteral("Cancel"), QStringLiteral("Delete"),
                                                           tokens(anchor).danger());
    if (confirmed)
        co_await onConfirm();
}

// Plain-text box that keeps typed or pasted input within cap characters. Its height stays between
// minLines and maxLines line spacings plus 18 px, and Tab moves focus instead of inserting a tab.
CappedTextEdit::CappedTextEdit(int cap, int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_cap(cap) {
    setTabChangesFocus(true);
    const int line = fontMetrics().lineSpacing();
    setMinimumHeight(line * minLines + 18);
    setMaximumHeight(line * maxLines + 18);
    // The counter has no parent until boxed puts it in the labelled field, so boxed must be called
    // for the counter to show.
    m_counter = new StyledText(QString(), TextRole::LabelSmall, nullptr);
    m_counter->setColorToken(VorlinColors::mutedToken);
    m_counter->setHorizontalAlignment(Qt::AlignRight);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { enforceCap(); });
    // Run once at construction, so the counter reads e.g. "0/800" before any edit.
    enforceCap();
}

QWidget* CappedTextEdit::counter() const {
    return m_counter;
}

QString CappedTextEdit::counterText() const {
    return m_counter->text();
}

// Wraps the edit in a labelled field and appends the counter to that field's layout. The counter's
// object name is the edit's plus "Counter", so the edit's name must be set first.
QWidget* CappedTextEdit::boxed(const QString& label, QWidget* parent) {
    QWidget* box = labelledField(label, this, parent);
    m_counter->setParent(box);
    m_counter->setObjectName(objectName() + QStringLiteral("Counter"));
    box->layout()->addWidget(m_counter);
    return box;
}

// Trims only when the text is over the cap and longer than the last accepted text, so deletions
// and same-length edits always go through.
void CappedTextEdit::enforceCap() {
    const QString text = toPlainText();
    if (text.size() > m_cap && text.size() > m_accepted.size()) {
        // What was typed or pasted past the cap is dropped; a longer text set from outside stays.
        QSignalBlocker blocker(this);
        const qsizetype position = textCursor().position();
        // Already full before this edit: return to the accepted text and move the cursor back by
        // the added count, e.g. one character typed at 50 leaves the cursor at 50.
        QString kept = m_accepted;
        qsizetype cursorAt = position - (text.size() - m_accepted.size());
        // Room was left before the edit: cut the overflow just before the cursor, which is the
        // tail of what was inserted. E.g. cap 800, 798 accepted, 5 pasted at 100: the text is 803,
        // the cursor 105, over is 3, characters 102 to 104 go and the cursor ends at 102.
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
    // The surviving text becomes the baseline for the next edit, and the counter shows its length
    // over the cap.
    m_accepted = toPlainText();
    m_counter->setText(QStringLiteral("%1/%2").arg(m_accepted.size()).arg(m_cap));
}

// Base for the entry forms. The main button reads "Save" when editing and "Add" otherwise,
// failures show after "Failed to save: ", and the dialog cannot be dismissed while a save runs.
// Fields go into form(), inside a scroll area.
EntryDialog::EntryDialog(kit::ui::DialogHandle<bool> handle, const QString& name, const QString& title,
                         bool editing)
    : FormDialog(nullptr, std::move(handle), {},
                 {.name = name,
                  .title = title,
                  .mainLabel = editing ? QStringLiteral("Save") : QStringLiteral("Add"),
                  .errorPrefix = QStringLiteral("Failed to save: "),
                  .errorLook = true,
                  .dismissibleWhileSaving = false}) {
    m_scroll = new FormScrollArea(this);
    m_scroll->setObjectName(name + QStringLiteral("Scroll"));
    m_formWidget = new QWidget(m_scroll);
    m_form = new QVBoxLayout(m_formWidget);
    m_form->setContentsMargins(0, 0, 8, 0);
    m_form->setSpacing(14);
    m_scroll->setForm(m_formWidget);
    setFields(m_scroll);
}

// Adds the stretch that keeps the fields at the top. Call it after the last field: anything added
// later lands below the stretch.
void EntryDialog::finishForm() {
    m_form->addStretch(1);
}

void EntryDialog::revealField(QWidget* field) {
    m_scroll->revealField(field);
}

// Start and end date buttons plus a "current" checkbox, added to form in that order. It is a child
// of the dialog and so lives as long as the dialog; the values live in m_start, m_end and
// m_isCurrent, and present() copies them to the buttons.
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
    // Turning current on clears the end date, so turning it off again shows the placeholder rather
    // than the old end.
    connect(m_current, &QCheckBox::toggled, this, [this](bool on) {
        m_isCurrent = on;
        if (on)
            m_end.reset();
        present();
    });
    form->addWidget(m_current);
    // The start button is always active; the end button's tap is set and cleared by present().
    m_startButton->setOnTap([this] { pick(true); });
    present();
}

// Loads a stored span. The checkbox is set with its signals blocked; otherwise the toggled handler
// would run and, with current true, clear the end date just loaded.
void DateSpanFields::setSpan(std::optional<QDate> start, std::optional<QDate> end, bool current) {
    m_start = start;
    m_end = end;
    m_isCurrent = current;
    QSignalBlocker blocker(m_current);
    m_current->setChecked(current);
    present();
}

// While current, the end button reads "Present" and is disabled; otherwise it shows the end date
// or the placeholder and opens the picker.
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

// Opens the picker on the stored date, or on the suggested start or today when none is stored.
// Choices run from 1 January 1950 up to today, so future dates cannot be picked.
void DateSpanFields::pick(bool start) {
    const QDate today = QDate::currentDate();
    const QDate initial = start ? m_start.value_or(m_suggestedStart()) : m_end.value_or(today);
    pickDialogDate(m_dialog, initial, QDate(1950, 1, 1), today, [this, start](QDate day) {
        (start ? m_start : m_end) = day;
        present();
    });
}

// Runs the picker detached, opening on the year view. The QPointer is checked before opening and
// again after, so a dialog closed in the meantime gets neither the picker nor the callback.
void pickDialogDate(QWidget* dialog, QDate initial, QDate first, QDate last,
                    std::function<void(QDate)> onPicked) {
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

// Shows the dialog that build makes over anchor, detached; what names the task. A destroyed anchor
// skips it, and the bool result is not used here.
void openEntryDialog(QWidget* anchor, std::function<QWidget*(kit::ui::DialogHandle<bool>)> build,
                     const QString& what) {
    QPointer<QWidget> target(anchor);
    kit::async::runDetached(
        [target, build]() -> QCoro::Task<void> {
            if (!target)
                co_return;
            co_await kit::ui::showDialog<bool>(target, build);
        },
        what);
}

// Builds the outer stack: the loading page, the error page whose retry calls retry(), and the list
// page. The floating add button sits on the tab itself, above the stack.
ProfileEntryTab::ProfileEntryTab(const QString& name, const EmptyContent& empty, QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(name + QStringLiteral("Tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    column->addWidget(m_body);

    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(name + QStringLiteral("Loading"));
    m_body->addWidget(m_loading);
    m_error = new ProfileErrorView([this] { retry(); }, m_body);
    m_error->setObjectName(name + QStringLiteral("Error"));
    m_body->addWidget(m_error);

    // The list page is its own stack, so the empty message and the list swap without leaving the
    // list page.
    m_listPage = new QStackedWidget(m_body);
    auto* pages = static_cast<QStackedWidget*>(m_listPage);
    m_body->addWidget(m_listPage);

    m_empty = new QWidget(pages);
    m_empty->setObjectName(name + QStringLiteral("Empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(32, 32, 32, 32);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* icon = new PaintedIcon(empty.icon, 64, VorlinColors::faintToken, m_empty);
    icon->setObjectName(name + QStringLiteral("EmptyIcon"));
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new StyledText(empty.title, TextRole::TitleMedium, m_empty);
    title->setObjectName(name + QStringLiteral("EmptyTitle"));
    title->setWeight(QFont::DemiBold);
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle = new StyledText(empty.subtitle, TextRole::BodySmall, m_empty);
    subtitle->setObjectName(name + QStringLiteral("EmptySubtitle"));
    subtitle->setColorToken(VorlinColors::mutedToken);
    subtitle->setWrap(true);
    subtitle->setHorizontalAlignment(Qt::AlignHCenter);
    subtitle->setMaximumWidth(420);
    emptyColumn->addWidget(subtitle, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(6);
    auto* addNow = new QPushButton(QStringLiteral("Add Now"), m_empty);
    setVariant(addNow, variant::tonal);
    addNow->setObjectName(name + QStringLiteral("AddNow"));
    // "Add Now" and the floating button both go to addPressed.
    connect(addNow, &QPushButton::clicked, this, [this] { addPressed(); });
    emptyColumn->addWidget(addNow, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    pages->addWidget(m_empty);

    // The 88 px bottom margin leaves room under the last row for the floating add button, which
    // sits 16 px from the bottom and is at least 48 px tall.
    m_scroll = new RowList(QMargins(16, 8, 16, 88), pages);
    m_scroll->setObjectName(name + QStringLiteral("List"));
    pages->addWidget(m_scroll);

    m_fab =
        new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken, QStringLiteral("Add"), this);
    m_fab->setObjectName(name + QStringLiteral("Add"));
    setVariant(m_fab, variant::fab);
    connect(m_fab, &QPushButton::clicked, this, [this] { addPressed(); });
    // Hidden until showRows; loading, error and custom pages hide it again.
    m_fab->hide();
    placeFloating();
}

void ProfileEntryTab::showLoading() {
    m_body->setCurrentWidget(m_loading);
    m_fab->hide();
    if (m_corner)
        m_corner->hide();
}

void ProfileEntryTab::showError(const QString& error) {
    m_error->setMessage(error);
    m_body->setCurrentWidget(m_error);
    m_fab->hide();
    if (m_corner)
        m_corner->hide();
}

// Shows the rows, or the empty message when there are none, and brings back the floating controls.
void ProfileEntryTab::showRows(QList<RowList::Row> rows) {
    auto* pages = static_cast<QStackedWidget*>(m_listPage);
    const bool none = rows.isEmpty();
    const int scrolled = m_scroll->setRows(std::move(rows));
    m_body->setCurrentWidget(m_listPage);
    pages->setCurrentWidget(none ? m_empty : static_cast<QWidget*>(m_scroll));
    // setRows's result is handed back to scrollBackTo only after the list page is current.
    m_scroll->scrollBackTo(scrolled);
    m_fab->show();
    if (m_corner)
        m_corner->setVisible(m_cornerVisible && !none);
    placeFloating();
}

// Adds the page to the stack on first use, so later calls just switch to it; both floating
// controls stay hidden while it shows.
void ProfileEntryTab::showPage(QWidget* page) {
    if (m_body->indexOf(page) < 0)
        m_body->addWidget(page);
    m_body->setCurrentWidget(page);
    m_fab->hide();
    if (m_corner)
        m_corner->hide();
}

// The control moves onto the tab, hidden, and is placed at the top right; showRows decides when it
// shows.
void ProfileEntryTab::setCornerControl(QWidget* control) {
    m_corner = control;
    control->setParent(this);
    control->hide();
    placeFloating();
}

void ProfileEntryTab::setCornerVisible(bool visible) {
    m_cornerVisible = visible;
}

void ProfileEntryTab::setTopRoom(int room) {
    m_scroll->setTopRoom(room);
}

// Confirms and deletes one entry in a detached task, then invalidates provider so the list
// reloads.
void ProfileEntryTab::deleteEntry(const QString& message,
                                  QCoro::Task<void> (ProfileRepository::*remove)(QString), const QString& id,
                                  const kit::state::detail::ProviderBase& provider) {
    // The tab and the container are held by QPointer because the task can outlive both; the
    // provider is held by address and must outlive the task.
    QPointer<ProfileEntryTab> self(this);
    QPointer<kit::state::ProviderContainer> c(container());
    const kit::state::detail::ProviderBase* p = &provider;
    kit::async::runDetached(
        [self, c, p, remove, id, message]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            std::function<QCoro::Task<void>()> onConfirm = [c, remove, id]() -> QCoro::Task<void> {
                // A coroutine that is called at once with its values as parameters, so the copies
                // live in the coroutine frame instead of in a lambda object that is gone once
                // onConfirm returns.
                return [](QPointer<kit::state::ProviderContainer> container, decltype(remove) fn,
                          QString entryId) -> QCoro::Task<void> {
                    // With the container gone, the delete is skipped without an error.
                    if (!container)
                        co_return;
                    const std::shared_ptr<ProfileRepository> repository =
                        container->read(profileRepositoryProvider);
                    co_await (repository.get()->*fn)(entryId);
                }(c, remove, id);
            };
            // An error from the dialog or the repository is shown as "Failed to delete: …", and
            // the provider is then left alone.
            try {
                co_await confirmDelete(self, message, onConfirm);
            } catch (...) {
                const QString error = errorText(std::current_exception());
                if (self)
                    kit::ui::showWriteFailure(self, QStringLiteral("Failed to delete: "), error,
                                              kit::ui::FailureLook::danger);
                co_return;
            }
            // Reached whether the user confirmed or cancelled, so the list reloads in both cases.
            if (c)
                c->invalidate(*p);
        },
        QStringLiteral("Deleting a profile entry"));
}

void ProfileEntryTab::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloating();
}

// Puts the add button 16 px from the bottom right, at least 96 by 48 px, and the corner control 8
// px from the top at the right edge. Both are raised above the stack, and this runs again on each
// resize.
void ProfileEntryTab::placeFloating() {
    const QSize fab = m_fab->sizeHint().expandedTo(QSize(96, 48));
    m_fab->setGeometry(width() - fab.width() - 16, height() - fab.height() - 16, fab.width(), fab.height());
    m_fab->raise();
    if (m_corner) {
        const QSize corner = m_corner->sizeHint();
        m_corner->setGeometry(width() - corner.width() - 16, 8, corner.width(), corner.height());
        m_corner->raise();
    }
}

// Rounded card whose layout is a QHBoxLayout. Callers cast card->layout() to QHBoxLayout and fill
// it, so that layout type must stay.
EntryCard::EntryCard(const QString& objectName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
}

void EntryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, p.surface());
    painter.setPen(QPen(p.line(), 1));
    painter.drawPath(path);
}

// A 40 px rounded square in fill with the icon in ink, inset 10 px, so the icon is 20 px.
EntryIcon::EntryIcon(const QString& icon, VorlinColors::Token fill, VorlinColors::Token ink, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_fill(fill)
    , m_ink(ink) {
    setFixedSize(40, 40);
}

void EntryIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, p.color(m_fill));
    paintIcon(painter, m_icon, QRectF(rect()).adjusted(10, 10, -10, -10), p.color(m_ink));
}

// Rounded tag for one text. A remove button is added only when onRemove is given.
TextChip::TextChip(const QString& text, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_text(text) {
    setObjectName(QStringLiteral("textChip"));
    auto* row = new QHBoxLayout(this);
    // The right margin shrinks to 2 px when the remove button sits there.
    row->setContentsMargins(10, 3, onRemove ? 2 : 10, 3);
    row->setSpacing(2);
    auto* label = new StyledText(text, TextRole::LabelMedium, this);
    label->setObjectName(QStringLiteral("chipText"));
    // Long text is cut in the middle.
    label->setCutsInMiddle(true);
    row->addWidget(label);
    if (onRemove) {
        auto* remove = new IconButton(QStringLiteral("close"), 14, this);
        remove->setObjectName(QStringLiteral("chipRemove"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setFixedSize(22, 22);
        connect(remove, &QAbstractButton::clicked, this, [onRemove] { onRemove(); });
        row->addWidget(remove);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, p.accentTint());
    painter.setPen(QPen(p.line(), 1));
    painter.drawPath(path);
}

// Small rounded label whose text, fill and optional border all take their colour from token.
ColorPill::ColorPill(const QString& text, VorlinColors::Token token, bool bordered, QWidget* parent)
    : QWidget(parent)
    , m_token(token)
    , m_bordered(bordered) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    m_text = new StyledText(text, TextRole::LabelSmall, this);
    m_text->setObjectName(QStringLiteral("pillText"));
    m_text->setColorToken(token);
    row->addWidget(m_text);
    setMinimumWidth(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ColorPill::text() const {
    return m_text->text();
}

// Changes only the text colour; the fill and border keep m_token.
void ColorPill::setTextToken(VorlinColors::Token token) {
    m_text->setColorToken(token);
}

void ColorPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tokens(this).color(m_token);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The fill uses the token at 12% opacity, and the border, when present, at 40%.
    painter.fillPath(path, withOpacity(color, 0.12));
    if (m_bordered) {
        painter.setPen(QPen(withOpacity(color, 0.4), 1));
        painter.drawPath(path);
    }
}

// Makes a StyledText with the given role and object name.
StyledText* entryText(const QString& text, TextRole role, const QString& objectName, QWidget* parent) {
    auto* label = new StyledText(text, role, parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace vorlin
