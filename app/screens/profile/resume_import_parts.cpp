/*
 * Builds the widgets shared by the resume import's steps: small factories for icons, wrapping
 * texts, buttons, scroll areas, card titles and cards, plus two rows the user answers on. TickRow
 * pairs a checkbox with a field's parsed and current values and reports each toggle through its
 * callback. entryRow shows one extracted entry with an optional duplicate warning and a segmented
 * choice whose index is cast straight to ImportAction. The callers hold the state, and these
 * widgets only report choices back through the callbacks they are given.
 */
#include "screens/profile/resume_import_parts.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <ui/button_text.h>
#include <ui/keyboard.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlin::resume_import {

namespace {

// One color shared by the warning icon and the text of the duplicate line, so the two always
// match.
const QColor kDuplicateOrange = QColor::fromRgba(0xFFEF6C00);

} // namespace

QLabel* iconLabel(const QString& name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The pixmap is rendered at size×size and the label is fixed to that size, so a request for 16
    // gives a 16×16 label that layouts cannot stretch.
    label->setPixmap(vorlinIcon(name, false, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

StyledText* text(const QString& value, TextRole role, QWidget* parent, const QString& name) {
    auto* t = new StyledText(value, role, parent);
    t->setWrap(true);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

QPushButton* button(const QString& label, const QString& icon, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(kit::ui::buttonText(label), parent);
    b->setObjectName(name);
    // The icon takes the on-accent color from tokens(parent), so the button is tinted for the
    // theme its parent resolves to.
    if (!icon.isEmpty())
        b->setIcon(vorlinIcon(icon, false, tokens(parent).onAccent()));
    return b;
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // Being resizable, the content follows the viewport's width, so wrapping texts reflow rather
    // than scrolling sideways.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    // Neither the content nor the viewport fills its background, so whatever is behind the scroll
    // area shows through.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

void addTitle(QVBoxLayout* column, QWidget* title) {
    auto* line = new QHBoxLayout;
    // The side margins of 12 match those of TickRow and entryRow, which keeps a card's title in
    // line with its rows.
    line->setContentsMargins(12, 0, 12, 4);
    line->addWidget(title);
    column->addLayout(line);
}

QFrame* card(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    setVariant(frame, variant::card);
    return frame;
}

TickRow::TickRow(const QString& title, const QString& parsed, const QString& current, bool ticked,
                 std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("headerRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("headerTick"));
    m_box->setChecked(ticked);
    // Connected only after setChecked above, so setting the initial state does not call
    // m_onChange. Every later toggle does, whether it comes from the box, a row click or a key.
    connect(m_box, &QCheckBox::toggled, this, [this](bool on) { m_onChange(on); });
    // The row is the Tab stop, with the ring around all of it; Return and Space tick it.
    m_box->setFocusPolicy(Qt::NoFocus);
    kit::ui::activateOnKeys(this, [this] { m_box->toggle(); });
    // AlignTop keeps the tick beside the title when the lines below it wrap.
    row->addWidget(m_box, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* t = text(title, TextRole::TitleSmall, this, QStringLiteral("headerRowTitle"));
    t->setWeight(500);
    lines->addWidget(t);
    lines->addWidget(
        text(QStringLiteral("Parsed: ") + parsed, TextRole::BodyMedium, this, QStringLiteral("parsedLine")));
    // An empty current value leaves out the "Current:" line entirely rather than showing it blank.
    if (!current.isEmpty()) {
        auto* c = text(QStringLiteral("Current: ") + current, TextRole::BodyMedium, this,
                       QStringLiteral("currentLine"));
        c->setColorToken(VorlinColors::mutedToken);
        lines->addWidget(c);
    }
    row->addLayout(lines, 1);
}

void TickRow::mouseReleaseEvent(QMouseEvent* event) {
    // Toggles only for a left-button release still inside the row, so pressing and then dragging
    // out of the row does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_box->toggle();
}

QWidget* entryRow(const QString& title, const QString& subtitle, ImportAction action,
                  const std::optional<QString>& duplicate, std::function<void(ImportAction)> onChange,
                  QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("entryRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* t = text(title, TextRole::BodyLarge, row, QStringLiteral("entryTitle"));
    t->setWeight(500);
    column->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* s = text(subtitle, TextRole::BodyMedium, row, QStringLiteral("entrySubtitle"));
        s->setSize(13);
        s->setColorToken(VorlinColors::mutedToken);
        column->addWidget(s);
    }
    // Any duplicate value, even an empty string, adds both the warning line and the Replace
    // segment.
    if (duplicate) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(iconLabel(QStringLiteral("warning"), 16, kDuplicateOrange, row));
        auto* d = text(QStringLiteral("Looks like duplicate of \"%1\"").arg(*duplicate), TextRole::BodySmall,
                       row, QStringLiteral("duplicateLine"));
        d->setItalic(true);
        d->setFixedColor(kDuplicateOrange);
        line->addWidget(d, 1);
        column->addLayout(line);
    }
    // The segment index is cast to and from ImportAction below, so the segments must stay in the
    // order Skip, Add, Replace. Without a duplicate, only indices 0 and 1 exist.
    QList<SegmentedControl::Segment> segments{{QStringLiteral("Skip"), QStringLiteral("close")},
                                              {QStringLiteral("Add"), QStringLiteral("add")}};
    if (duplicate)
        segments.append({QStringLiteral("Replace"), QStringLiteral("swap_horiz")});
    auto* choice = new SegmentedControl(segments, static_cast<int>(action), row);
    choice->setObjectName(QStringLiteral("entryChoice"));
    // The row is the connection's context, so the connection ends when the row is destroyed.
    // onChange is captured by value.
    QObject::connect(choice, &SegmentedControl::selectionChanged, row,
                     [onChange](int index) { onChange(static_cast<ImportAction>(index)); });
    column->addSpacing(4);
    column->addWidget(choice, 0, Qt::AlignLeft);
    return row;
}

} // namespace vorlin::resume_import
