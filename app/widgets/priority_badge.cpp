/*
 * Shows an action item's priority as a 16-pixel icon followed by its word, painted by the static
 * paint so that a list can draw a badge without making a widget; the widget only calls paint with
 * its own priority and the palette from tokens(this). The word, the icon and the icon colour are
 * each chosen through levelOf, so every priority falls into one of three cases. sizeFor measures
 * exactly what paint lays out (icon, gap, label advance), so sizeHint and the painting agree.
 */
#include "widgets/priority_badge.h"

#include "core/fonts.h"
#include "widgets/painting.h"

#include <QPainter>

#include <cmath>

namespace vorlin {

namespace {

// The icon's side, which is also the badge's whole height in sizeFor.
constexpr qreal iconSize = 16;
constexpr qreal gap = 3;

enum class Level { high, medium, low };

// Compares case-sensitively with the whole string: "High", " high" or an empty optional all count
// as low.
Level levelOf(const std::optional<QString>& priority) {
    if (priority == QStringLiteral("high"))
        return Level::high;
    if (priority == QStringLiteral("medium"))
        return Level::medium;
    return Level::low;
}

QFont labelFont() {
    const TextStyle& s = textStyles().labelMedium;
    return fonts::font(s.family, s.size, s.weight, s.letterSpacing);
}

} // namespace

PriorityBadge::PriorityBadge(const std::optional<QString>& priority, QWidget* parent)
    : QWidget(parent)
    , m_priority(priority) {
    // Fixed both ways, so the badge always takes its sizeHint, which minimumSizeHint also returns.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PriorityBadge::setPriority(const std::optional<QString>& priority) {
    m_priority = priority;
    // The label's width, and so the size hint, changes with the priority, so the layout is asked
    // again.
    updateGeometry();
    update();
}

QString PriorityBadge::labelFor(const std::optional<QString>& priority) {
    switch (levelOf(priority)) {
    case Level::high:
        return QStringLiteral("High");
    case Level::medium:
        return QStringLiteral("Medium");
    case Level::low:
        break;
    }
    return QStringLiteral("Low");
}

QString PriorityBadge::iconFor(const std::optional<QString>& priority) {
    switch (levelOf(priority)) {
    case Level::high:
        return QStringLiteral("keyboard_arrow_up");
    case Level::medium:
        return QStringLiteral("drag_handle");
    case Level::low:
        break;
    }
    return QStringLiteral("keyboard_arrow_down");
}

QColor PriorityBadge::iconColorFor(const std::optional<QString>& priority, const VorlinColors& palette) {
    switch (levelOf(priority)) {
    case Level::high:
        return palette.danger();
    case Level::medium:
        return palette.warning();
    case Level::low:
        break;
    }
    return palette.faint();
}

QColor PriorityBadge::iconColor() const {
    return iconColorFor(m_priority, tokens(this));
}

QSize PriorityBadge::sizeFor(const std::optional<QString>& priority) {
    const qreal width = iconSize + gap + textAdvance(labelFont(), labelFor(priority));
    // Rounded up so the label is never clipped: an advance of 24.4 gives 16 + 3 + 24.4 = 43.4, a
    // width of 44.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(iconSize));
}

void PriorityBadge::paint(QPainter& painter, const QPointF& topLeft, const std::optional<QString>& priority,
                          const VorlinColors& palette) {
    paintIcon(painter, iconFor(priority), QRectF(topLeft, QSizeF(iconSize, iconSize)),
              iconColorFor(priority, palette));
    // A line box as high as the font size, centred on the icon: a size of 12 would put its top (16
    // - 12) / 2 = 2 below the icon's top.
    const qreal lineHeight = textStyles().labelMedium.size; // line height 1.0
    paintTextLine(painter, labelFont(), lineHeight,
                  QPointF(topLeft.x() + iconSize + gap, topLeft.y() + (iconSize - lineHeight) / 2),
                  labelFor(priority), palette.ink2());
}

QSize PriorityBadge::sizeHint() const {
    return sizeFor(m_priority);
}

void PriorityBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The badge starts at the left edge and is centred in a widget taller than the icon.
    paint(painter, QPointF(0, (height() - iconSize) / 2), m_priority, tokens(this));
}

} // namespace vorlin
