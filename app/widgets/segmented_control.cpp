/*
 * Draws a row of equal-width segments and keeps one of them selected. Each segment is a child
 * Button that only takes clicks, hover, press and focus; the control's own paintEvent draws the
 * selection fill, icons, labels, dividers and outline from the buttons' geometry. layoutButtons
 * splits the current width among the buttons on construction and on every resize, so the painted
 * boxes and the clickable buttons stay the same. A click on an unselected segment calls
 * setSelectedIndex and then emits selectionChanged, while setSelectedIndex on its own changes the
 * selection silently. keyGroup rebuilds the keyboard group so that its entry point is the selected
 * segment.
 */
#include "widgets/segmented_control.h"

#include "core/vorlin_colors.h"
#include "widgets/painting.h"

#include <ui/button_text.h>
#include <ui/keyboard.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlin {

namespace {

// These sizes in pixels are shared by segmentWidth and paintEvent, so a label is painted in
// exactly the room it was measured for.
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
constexpr int kPadding = 12;

// This is the single font used for both measuring and painting labels, which keeps sizeHint in
// step with what is drawn.
QFont labelFont() {
    return textStyles().labelLarge.font();
}

} // namespace

// One segment: takes the clicks and the keyboard focus; the control paints it.
class SegmentedControl::Button : public QAbstractButton {
public:
    Button(const QString& label, QWidget* parent)
        : QAbstractButton(parent) {
        kit::ui::setButtonText(this, label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Only the hover or pressed wash and the focus ring are drawn here, over the parent's painting
    // of this segment; an idle, unfocused segment draws nothing of its own.
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !hasFocus())
            return;
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inside the control's rounded outline.
        const QRectF outer = QRectF(parentWidget()->rect()).translated(-pos());
        QPainterPath shape;
        shape.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
        painter.setClipPath(shape);
        // isDown holds while the mouse is pressed on the button, so the pressed colour wins over
        // hover.
        painter.fillRect(rect(), isDown() ? p.pressed() : p.hover());
        if (hasFocus()) {
            painter.setPen(QPen(p.ring(), 2));
            // The rect is inset by one pixel so the 2-pixel ring lies inside the button instead of
            // half outside it.
            painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }
};

// The selection is clamped into range: with 3 segments, 5 becomes 2 and -1 becomes 0. With no
// segments the upper bound is max(0, -1) = 0, so m_selected is 0 although no button exists at that
// index.
SegmentedControl::SegmentedControl(const QList<Segment>& segments, int selected, QWidget* parent)
    : QWidget(parent)
    , m_segments(segments)
    , m_selected(std::clamp(selected, 0, std::max(0, static_cast<int>(segments.size()) - 1))) {
    setObjectName(QStringLiteral("segmentedControl"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new Button(segments[i].label, this);
        // The name comes from the label, so two segments with the same label get the same object
        // name.
        button->setObjectName(QStringLiteral("segment_") + segments[i].label);
        // Clicking the segment that is already selected emits nothing. Otherwise the selection is
        // stored before the signal, so slots already read the new selectedIndex.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (i == m_selected)
                return;
            setSelectedIndex(i);
            Q_EMIT selectionChanged(i);
        });
        m_buttons << button;
    }
    // Geometry is set before the key group is built, and keyGroup reads m_selected after it has
    // been clamped.
    layoutButtons();
    keyGroup();
}

// One Tab stop, on the chosen segment; the arrow keys move among the segments.
void SegmentedControl::keyGroup() {
    QList<QAbstractButton*> buttons;
    for (auto* button : std::as_const(m_buttons))
        buttons << button;
    // buttons.value returns nullptr for an index with no button, which is the case for a control
    // with no segments.
    kit::ui::makeKeyGroup(this, buttons, buttons.value(m_selected));
}

void SegmentedControl::setSelectedIndex(int index) {
    if (index < 0 || index >= count() || index == m_selected)
        return;
    m_selected = index;
    update();
    // While focus is inside the control the group is left unchanged, so moving the selection does
    // not disturb the keyboard focus. It is rebuilt only by a later call made while focus is
    // elsewhere.
    if (!isAncestorOf(QApplication::focusWidget()))
        keyGroup();
}

QString SegmentedControl::selectedLabel() const {
    // value() returns a default Segment when the index has no entry, so an empty list gives an
    // empty label.
    return m_segments.value(m_selected).label;
}

// Every segment gets the width of the widest label plus icon, gap and padding on both sides. A
// widest label of 61.3 px rounds up to 62, giving 24 + 18 + 8 + 62 = 112.
int SegmentedControl::segmentWidth() const {
    int widest = 0;
    for (const Segment& s : m_segments)
        widest = std::max(widest, static_cast<int>(std::ceil(textAdvance(labelFont(), s.label))));
    return kPadding * 2 + kIconSize + kIconGap + widest;
}

QSize SegmentedControl::sizeHint() const {
    // For example, 3 segments of width 112 give a hint of 336 x 40.
    return QSize(segmentWidth() * count(), height);
}

void SegmentedControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void SegmentedControl::layoutButtons() {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        // Edges are integer fractions of the full width, so the segments tile it with no gaps. At
        // width 100 with 3 segments the edges fall at 0, 33, 66 and 100, giving widths 33, 33 and
        // 34.
        const int left = width() * i / n;
        const int right = width() * (i + 1) / n;
        m_buttons[i]->setGeometry(left, 0, right - left, height);
    }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    const VorlinColors& p = tokens(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel outline drawn at the end on whole pixels inside the
    // widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    painter.setClipPath(shape);

    const QFont font = labelFont();
    const qreal lineHeight = textStyles().labelLarge.lineHeight();
    for (int i = 0; i < count(); ++i) {
        const QRectF box = m_buttons[i]->geometry();
        const bool selected = i == m_selected;
        if (selected)
            painter.fillRect(box, p.accentTint());
        const QString& label = m_segments[i].label;
        // The label width is capped at the room left after padding, icon and gap, so a control
        // narrower than its hint passes paintTextLine a smaller width than the label's advance.
        const qreal textWidth =
            std::min(textAdvance(font, label), box.width() - kPadding * 2 - kIconSize - kIconGap);
        const qreal contentWidth = kIconSize + kIconGap + textWidth;
        // Icon and label are centred as one block. A box 112 wide holding 18 + 8 + 50 = 76 of
        // content starts at box.left() + 18.
        const qreal x = box.left() + (box.width() - contentWidth) / 2;
        const QColor ink = selected ? p.ink() : p.ink2();
        paintIcon(painter, m_segments[i].icon,
                  QRectF(x, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize), ink);
        paintTextLine(painter, font, lineHeight,
                      QPointF(x + kIconSize + kIconGap, box.center().y() - lineHeight / 2), label, ink,
                      textWidth);
        // Each segment except the first gets a divider on its left edge; the clip keeps the
        // divider's ends inside the rounded shape.
        if (i > 0) {
            painter.setPen(QPen(p.lineStrong(), 1));
            painter.drawLine(QPointF(box.left() + 0.5, 0), QPointF(box.left() + 0.5, height));
        }
    }
    // The outline is stroked last and without the clip, so it lies over the fills and the
    // dividers.
    painter.setClipping(false);
    painter.setPen(QPen(p.lineStrong(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace vorlin
