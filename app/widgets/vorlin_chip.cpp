/*
 * Implements a pill-shaped choice chip showing a label, optionally followed by a count, that fades
 * between its selected and unselected looks. Changing the label, count or count display goes
 * through textChanged, which drops the cached text width and fitted text so both are measured
 * again; setSelected restarts a 0-to-1 animation whose value the colour getters and paintEvent
 * blend by. paintEvent fits the text into the chip's width with a middle ellipsis, keeping the
 * result until the room changes. When shown, a chip joins its visible direct siblings in one
 * keyboard group, and while it is narrower than its hint its whole text is the tooltip.
 */
#include "widgets/vorlin_chip.h"

#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "widgets/painting.h"

#include <ui/button_text.h>
#include <ui/dialog.h>

#include <ui/keyboard.h>

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>

#include <cmath>

#include <algorithm>

namespace vorlin {

namespace {

// Chips are a fixed 28 pixels tall, with 12 pixels of padding at each side of 13-pixel text.
constexpr int chipHeight = 28;
constexpr int padding = 12;
constexpr int fontSize = 13;

QColor fillFor(bool selected, const VorlinColors& p) {
    return selected ? p.accentTint() : p.raised();
}

QColor outlineFor(bool selected, const VorlinColors& p) {
    return selected ? withOpacity(p.accent(), 0.45) : p.line();
}

} // namespace

VorlinChip::VorlinChip(const QString& label, int count, bool selected, std::function<void()> onTap,
                       QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_count(count)
    , m_selected(selected)
    , m_fromSelected(selected)
    , m_animation(new QVariantAnimation(this))
    , m_font(fonts::font(fonts::sans(), fontSize, 500))
    , m_textTop(baselineInLineBox(m_font, fontSize) - QFontMetricsF(m_font).ascent()) {
    m_text.setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    kit::ui::setToggleButton(this);
    kit::ui::setButtonText(this, displayText());
    m_animation->setDuration(animationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Every animation step repaints, since the fill and outline are blended by the current value.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A chip given an empty function does nothing when clicked.
        if (m_onTap)
            m_onTap();
    });
    setOnTap(std::move(onTap));
}

void VorlinChip::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    textChanged();
}

void VorlinChip::setCount(int count) {
    if (count == m_count)
        return;
    m_count = count;
    textChanged();
}

void VorlinChip::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    // A change while fading starts from the colour shown.
    m_fromSelected = m_selected;
    m_selected = selected;
    // Stopping then starting restarts from 0 even while a fade is running.
    m_animation->stop();
    m_animation->start();
    update();
}

void VorlinChip::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
}

void VorlinChip::setShowsCount(bool shows) {
    if (shows == m_showsCount)
        return;
    m_showsCount = shows;
    textChanged();
}

QString VorlinChip::displayText() const {
    if (!m_showsCount)
        return m_label;
    // A label Tags with count 3 shows as Tags · 3.
    return QStringLiteral("%1 \u00B7 %2").arg(m_label).arg(m_count);
}

bool VorlinChip::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QColor VorlinChip::fillColor() const {
    const VorlinColors& p = tokens(this);
    if (!isAnimating())
        return fillFor(m_selected, p);
    // Mid-fade the colour is blended from the old look to the new one by the animation value: at
    // 0.25 it is a quarter of the way.
    return lerpColor(fillFor(m_fromSelected, p), fillFor(m_selected, p),
                     m_animation->currentValue().toReal());
}

QColor VorlinChip::outlineColor() const {
    const VorlinColors& p = tokens(this);
    if (!isAnimating())
        return outlineFor(m_selected, p);
    return lerpColor(outlineFor(m_fromSelected, p), outlineFor(m_selected, p),
                     m_animation->currentValue().toReal());
}

QColor VorlinChip::textColor() const {
    const VorlinColors& p = tokens(this);
    // The text colour switches at once and is not faded.
    return m_selected ? p.accent() : p.ink2();
}

qreal VorlinChip::naturalWidth() const {
    // -1 marks the width as unmeasured; textChanged sets it back to -1.
    if (m_naturalWidth < 0)
        m_naturalWidth = textAdvance(m_font, displayText());
    return m_naturalWidth;
}

void VorlinChip::textChanged() {
    m_naturalWidth = -1;
    // -1 never equals a real room, so the next paint fits the text again.
    m_textRoom = -1;
    kit::ui::setButtonText(this, displayText());
    updateGeometry();
    update();
    updateCutTip();
}

void VorlinChip::updateCutTip() {
    setToolTip(width() < sizeHint().width() ? displayText() : QString());
}

void VorlinChip::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    updateCutTip();
}

QSize VorlinChip::sizeHint() const {
    // A text 60 pixels wide gives a hint of 84 by 28, the width rounded up.
    const qreal width = 2 * padding + naturalWidth();
    return QSize(static_cast<int>(std::ceil(width)), chipHeight);
}

QSize VorlinChip::minimumSizeHint() const {
    constexpr int leastText = 48;
    // A chip may shrink to 48 pixels of text plus padding, 72 in all, unless its hint is already
    // smaller.
    return QSize(std::min(sizeHint().width(), 2 * padding + leastText), chipHeight);
}

void VorlinChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    const VorlinColors& p = tokens(this);
    const QColor hover = underMouse() && isEnabled() ? p.hover() : QColor();
    // A fade lays the new look over the old one, each a kept picture.
    const qreal shown = isAnimating() ? m_animation->currentValue().toReal() : 1.0;
    if (shown < 1.0)
        paintOutlinedShape(painter, shape, radius, fillFor(m_fromSelected, p), hover,
                           outlineFor(m_fromSelected, p));
    if (shown > 0.0) {
        painter.setOpacity(shown);
        paintOutlinedShape(painter, shape, radius, fillFor(m_selected, p), hover, outlineFor(m_selected, p));
        painter.setOpacity(1.0);
    }

    const qreal room = width() - 2 * padding;
    const qreal natural = naturalWidth();
    // Clamped to the room, so a cut text starts at the padding when centred.
    const qreal textWidth = std::min<qreal>(natural, room);
    const qreal lineHeight = fontSize; // line height 1.0
    // Fitting and preparing the static text happen only when the room differs from the last paint
    // or textChanged reset it.
    if (m_textRoom != room) {
        m_textRoom = room;
        m_text.setText(fittedInMiddle(displayText(), natural, m_font, room));
        m_text.prepare(QTransform(), m_font);
    }
    // Centres the 13-pixel line: in a 28-pixel chip its top is at 7.5.
    const QPointF topLeft((width() - textWidth) / 2, (height() - lineHeight) / 2);
    painter.setFont(m_font);
    painter.setPen(textColor());
    painter.drawStaticText(QPointF(topLeft.x(), topLeft.y() + m_textTop), m_text);
    // The ring shows only for focus that did not come from a click.
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(p.ring(), 2));
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void VorlinChip::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // Grouping again at every show takes in chips shown or added since.
    groupWithSiblings();
}

// The chips side by side under one parent are one group of choices: one Tab stop (the selected chip),
// the arrow keys moving among them in the order they are laid out.
void VorlinChip::groupWithSiblings() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    QList<VorlinChip*> chips;
    for (VorlinChip* chip : parent->findChildren<VorlinChip*>(Qt::FindDirectChildrenOnly))
        if (!chip->isHidden())
            chips << chip;
    // A single visible chip gets no group.
    if (chips.size() < 2)
        return;
    // Chips are ordered by their index in the layout; stable_sort keeps the child order for equal
    // indices, such as chips outside the layout, which all get -1 and come first.
    if (QLayout* layout = parent->layout())
        std::stable_sort(chips.begin(), chips.end(), [layout](VorlinChip* a, VorlinChip* b) {
            return layout->indexOf(a) < layout->indexOf(b);
        });
    QList<QAbstractButton*> items;
    QAbstractButton* selected = nullptr;
    for (VorlinChip* chip : std::as_const(chips)) {
        items << chip;
        // The first selected chip is the group's Tab stop; with none selected a null is passed.
        if (!selected && chip->isSelected())
            selected = chip;
    }
    kit::ui::makeKeyGroup(parent, items, selected);
}

void VorlinChip::focusInEvent(QFocusEvent* event) {
    // The ring marks all focus but a click's, so that it stays on after an action moved the focus.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
}

void VorlinChip::focusOutEvent(QFocusEvent* event) {
    // Any focus out clears the flag, so the next focus in decides afresh whether the ring shows.
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace vorlin
