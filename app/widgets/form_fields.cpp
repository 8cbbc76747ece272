/*
 * Helpers and small widgets for the form dialogs: captioned fields with hidden message lines, text
 * areas sized in lines, menus whose items carry values as data, a scroll area for long forms, the
 * dialog button row and a button-like date row. formTextField creates the edit, wraps it with
 * labelledField and then appends fieldMessage to that box's layout, so the box must exist first.
 * Text-area height always goes through fitTextAreaLines: formTextArea calls it once, and
 * GrowingTextArea calls it on every content change and resize. FormScrollArea asks for the form's
 * full height and uses an event filter to ask its layout again whenever the form's rows change.
 */
#include "widgets/form_fields.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/labels.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <ui/button_text.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlin {

// `size` sets both sides. The colour is looked up by token at every paint, so it follows the
// active palette.
PaintedIcon::PaintedIcon(const QString& icon, int size, VorlinColors::Token token, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_token(token) {
    setFixedSize(size, size);
}

void PaintedIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIcon(painter, m_icon, QRectF(rect()), tokens(this).color(m_token));
}

StyledText* fieldCaption(const QString& text, QWidget* parent) {
    auto* label = new StyledText(text, TextRole::LabelMedium, parent);
    label->setColorToken(VorlinColors::mutedToken);
    return label;
}

// Reparents `field` into the box, below the caption with a 6 px gap. The box's layout is the
// QVBoxLayout that fieldMessage later appends to.
QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldCaption(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QLineEdit* formLineEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

// `box` must already have a layout, as labelledField gives it. The message goes last, under the
// field, and stays hidden until setError shows it.
StyledText* fieldMessage(QWidget* box, const QString& objectName, const QString& text) {
    auto* message = new StyledText(text, TextRole::BodySmall, box);
    message->setObjectName(objectName);
    message->setColorToken(VorlinColors::dangerToken);
    message->hide();
    box->layout()->addWidget(message);
    return message;
}

QString FormTextField::text() const {
    return edit->text();
}

void FormTextField::setError(const QString& message) const {
    error->setText(message);
    error->setVisible(!message.isEmpty());
}

// This goes by visibility, so a message line hidden by any other means reads as empty.
QString FormTextField::shownError() const {
    return error->isVisible() ? error->text() : QString();
}

FormTextField formTextField(const QString& name, const QString& label, const QString& hint,
                            const QString& icon, QWidget* parent) {
    FormTextField field;
    field.edit = formLineEdit(name, parent);
    field.edit->setPlaceholderText(hint);
    // The icon becomes an action at the edit's leading edge, tinted in the muted colour of the
    // parent's palette.
    if (!icon.isEmpty())
        field.edit->addAction(vorlinIcon(icon, false, tokens(parent).muted()), QLineEdit::LeadingPosition);
    field.box = labelledField(label, field.edit, parent);
    // With the name "email", for example, the message line is named "emailError".
    field.error = fieldMessage(field.box, name + QStringLiteral("Error"));
    return field;
}

// Finds the ring by its object name and does nothing when there is none, so call it after the
// button has been made busy. On a 100 by 40 button the ring lands at (42, 12).
void useSmallBusyRing(QPushButton* button) {
    if (auto* ring = button->findChild<kit::ui::ProgressRing*>(QStringLiteral("buttonBusyRing"))) {
        ring->setDiameter(16);
        ring->setStrokeWidth(2);
        ring->setGeometry((button->width() - 16) / 2, (button->height() - 16) / 2, 16, 16);
    }
}

QPlainTextEdit* formTextArea(const QString& objectName, int lines, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    // Tab moves the focus to the next widget instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    fitTextAreaLines(edit, lines);
    return edit;
}

void fitTextAreaLines(QPlainTextEdit* edit, int lines) {
    edit->ensurePolished();
    // The style sheet's border and padding are the field's contents margins, known before it is laid out.
    // The text takes its lines and the document's margins; the field shows its scroll bar unless another
    // margin and a pixel are left below them.
    const QMargins frame = edit->contentsMargins();
    // Worked example: 3 lines at a line spacing of 20 with a document margin of 4 give 60 + 12 + 1
    // = 73; frame margins of 9 above and 9 below make it 91.
    const int height = static_cast<int>(std::ceil(lines * QFontMetricsF(edit->font()).lineSpacing() +
                                                  3 * edit->document()->documentMargin() + 1)) +
                       frame.top() + frame.bottom();
    // The constraints are changed only when the height differs or the field is not yet fixed, so
    // repeated calls with the same line count leave the widget untouched.
    if (height != edit->height() || edit->minimumHeight() != edit->maximumHeight())
        edit->setFixedHeight(height);
}

GrowingTextArea::GrowingTextArea(const QString& objectName, int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines) {
    setObjectName(objectName);
    setTabChangesFocus(true);
    // Refits on every text change. The call below also sizes an empty field to minLines from the
    // start.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { fit(); });
    fit();
}

// A width change rewraps the text and can change the line count, so the height is fitted again.
void GrowingTextArea::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingTextArea::fit() {
    ensurePolished();
    int lines = 0;
    // Counts visual lines: each block adds its wrapped line count, and a block with no layout or
    // no lines counts as 1. Two paragraphs, one wrapping to 3 lines, give 4.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // Up to the most lines the field grows and shows no scroll bar; past that it scrolls.
    setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // With minLines 2 and maxLines 6, 9 lines of text fix the height at 6 lines and turn the
    // scroll bar on.
    fitTextAreaLines(this, std::clamp(lines, m_minLines, m_maxLines));
}

QComboBox* formMenu(const QString& objectName, const QStringList& values, const QStringList& labels,
                    QWidget* parent) {
    auto* menu = new QComboBox(parent);
    menu->setObjectName(objectName);
    // When `labels` is shorter, the value is its own label: values {"a","b"} with labels {"A"}
    // give the items "A" and "b".
    for (qsizetype i = 0; i < values.size(); ++i)
        menu->addItem(labels.value(i, values[i]), values[i]);
    return menu;
}

QComboBox* formMenu(const QString& objectName, const LabelTable& table, QWidget* parent) {
    QStringList labels;
    for (const LabelTable::Entry& entry : table.entries())
        labels << entry.second;
    // The labels come from each entry's second element in table order, and they pair by index with
    // table.values().
    return formMenu(objectName, table.values(), labels, parent);
}

void selectMenuValue(QComboBox* menu, const QString& value) {
    int index = menu->findData(value);
    // findData returns -1 when no item holds `value`; the value is then appended with itself as
    // its label and selected.
    if (index < 0) {
        menu->addItem(value, value);
        index = menu->count() - 1;
    }
    menu->setCurrentIndex(index);
}

QString menuValue(const QComboBox* menu) {
    // With nothing selected, currentData is invalid and this returns an empty string.
    return menu->currentData().toString();
}

namespace {

// The card's colour rising from transparent over the last few pixels of the visible form.
class FadeEdge : public QWidget {
public:
    // 24 px high. It lets mouse events through, so clicks on the rows under the fade still reach
    // the form.
    explicit FadeEdge(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("formScrollFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor card = tokens(this).raised();
        // A vertical gradient from the card colour at zero opacity at the top to the full card
        // colour at the bottom.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, withOpacity(card, 0));
        gradient.setColorAt(1, card);
        painter.fillRect(rect(), gradient);
    }
};

// Tells the scroll area's layout that the form asks for another height, so the dialog's card grows (up
// to its window) when rows appear in the form, and shrinks when they go.
class FormHeightWatch : public QObject {
public:
    // Parented to the form, so it is deleted with the form. The filter only watches and never
    // consumes an event.
    FormHeightWatch(QScrollArea* area, QWidget* form)
        : QObject(form)
        , m_area(area) {
        form->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // The form receives LayoutRequest when its layout's hints change; updateGeometry makes the
        // area's parent layout read sizeHint again.
        if (event->type() == QEvent::LayoutRequest)
            m_area->updateGeometry();
        return false;
    }

private:
    QScrollArea* m_area;
};

} // namespace

FormScrollArea::FormScrollArea(QWidget* parent)
    : QScrollArea(parent)
    , m_fade(new FadeEdge(this)) {
    // widgetResizable makes the form take the viewport's width, and the horizontal scroll bar is
    // turned off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QScrollBar* bar = verticalScrollBar();
    // The fade depends on both the scroll position and the range, so either signal places it
    // again.
    connect(bar, &QScrollBar::valueChanged, this, [this] { placeFade(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { placeFade(); });
    placeFade();
}

void FormScrollArea::setForm(QWidget* form) {
    if (QLayout* layout = form->layout()) {
        QMargins margins = layout->contentsMargins();
        // The bottom margin is raised to at least endRoom: a margin of 8 becomes 12, and a margin
        // of 20 stays 20.
        margins.setBottom(std::max(margins.bottom(), endRoom));
        layout->setContentsMargins(margins);
    }
    setWidget(form);
    form->setAutoFillBackground(false);
    // Each call installs a new watch on the form it is given.
    new FormHeightWatch(this, form);
}

QSize FormScrollArea::sizeHint() const {
    if (!widget())
        return QScrollArea::sizeHint();
    return QSize(widget()->sizeHint().width(), widget()->sizeHint().height() + 2);
}

void FormScrollArea::revealField(QWidget* field) {
    // The box that holds the field's caption and message is the form's direct child.
    QWidget* box = field;
    // Climbs to the ancestor that is a direct child of the form. A field outside this form ends at
    // a top-level widget, in which case no scrolling happens but the field still gets the focus.
    while (box->parentWidget() && box->parentWidget() != widget())
        box = box->parentWidget();
    if (box->parentWidget() == widget()) {
        // A message shown just now counts: the layouts from the field's box up to this area take it in
        // before the box is brought into view.
        for (QWidget* level = field->parentWidget(); level; level = level->parentWidget()) {
            // sendEvent delivers the request at once, so each layout from the field's parent up to
            // this area recalculates now, and ensureWidgetVisible sees the new geometry.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(level, &request);
            if (level == this)
                break;
        }
        // Leaves no horizontal margin and endRoom above and below the box.
        ensureWidgetVisible(box, 0, endRoom);
    }
    field->setFocus(Qt::OtherFocusReason);
}

void FormScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeFade();
}

void FormScrollArea::placeFade() {
    const QRect port = viewport()->geometry();
    // QRect::bottom is the last pixel row, so bottom + 1 - 24 puts the fade over the viewport's
    // last 24 rows.
    m_fade->setGeometry(port.left(), port.bottom() + 1 - m_fade->height(), port.width(), m_fade->height());
    const QScrollBar* bar = verticalScrollBar();
    // Shown only when the form can scroll and is not already at the end.
    m_fade->setVisible(bar->maximum() > 0 && bar->value() < bar->maximum());
    // Raised so the fade stays above the viewport, which is a sibling inside the area.
    m_fade->raise();
}

DialogButtonRow dialogButtonRow(const QString& mainLabel, const QString& objectNamePrefix, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(objectNamePrefix + QStringLiteral("Cancel"));
    setVariant(cancel, variant::text);
    auto* main = new QPushButton(kit::ui::buttonText(mainLabel), parent);
    // Named "<prefix>Save" whatever its label says.
    main->setObjectName(objectNamePrefix + QStringLiteral("Save"));
    kit::ui::setDialogMainButton(main);
    row->addWidget(cancel);
    row->addWidget(main);
    return {row, cancel, main};
}

void closeThenRun(const kit::ui::DialogHandle<bool>& handle, std::function<void()> onSaved) {
    // The handle is copied before close because the reference may point into the dialog that
    // closing destroys, as closeAsSaved passes its own member.
    const kit::ui::DialogHandle<bool> dialog = handle;
    dialog.close(true);
    if (onSaved)
        onSaved();
}

// The icon and the text let mouse events through, so a press anywhere on them acts on the row as
// one button. The clear button does not, so its click emits cleared() and not clicked().
DateFieldRow::DateFieldRow(const QString& icon, QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(10);
    m_icon = new PaintedIcon(icon, 20, VorlinColors::mutedToken, this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new StyledText(QString(), TextRole::BodyLarge, this);
    m_text->setObjectName(QStringLiteral("dateFieldText"));
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_clear = new IconButton(QStringLiteral("close"), 16, this);
    m_clear->setObjectName(QStringLiteral("dateFieldClear"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setFixedSize(36, 36);
    m_clear->hide();
    connect(m_clear, &QAbstractButton::clicked, this, &DateFieldRow::cleared);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
}

void DateFieldRow::setText(const QString& text) {
    m_text->setText(text);
    // Also sets the base class's text, so QAbstractButton::text() matches what the row shows.
    QAbstractButton::setText(text);
}

QString DateFieldRow::shownText() const {
    return m_text->text();
}

void DateFieldRow::setClearVisible(bool visible) {
    m_clear->setVisible(visible);
}

QSize DateFieldRow::sizeHint() const {
    // As high as a text field: its font's line, 11 of padding and a 1 px border above and below.
    const QFontMetrics metrics(QApplication::font("QLineEdit"));
    // For example, a 17 px font line gives 41, which is raised to the 44 minimum; the width hint
    // is 160.
    return QSize(160, std::max(44, metrics.height() + 24));
}

// Drawn as the theme draws a text field: filled, a 1 px border (2 px in the accent with the focus),
// radius 5.
void DateFieldRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    const bool focused = hasFocus();
    const qreal border = focused ? 2 : 1;
    // The rect is inset by half the pen width so the stroke stays inside the widget: a 2 px focus
    // pen insets it by 1.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    // A disabled row gets no fill; the hover or pressed tint is painted over the base fill.
    painter.fillPath(path, isEnabled() ? palette.sunken() : Qt::transparent);
    if (underMouse() || isDown())
        painter.fillPath(path, isDown() ? palette.pressed() : palette.hover());
    // Disabled takes precedence over focus, and focus over the plain line colour.
    const QColor edge = !isEnabled() ? palette.lineFaint() : focused ? palette.accent() : palette.line();
    painter.setPen(QPen(edge, border));
    painter.drawPath(path);
}

// The hover tint depends on underMouse(), so entering and leaving the row repaint it.
void DateFieldRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void DateFieldRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace vorlin
