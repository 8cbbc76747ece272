/*
 * Implements a wrapping layout over a plain list of items it owns. One routine, arrange, walks the
 * visible items and breaks lines by width; it only measures for heightForWidth and places the
 * items in setGeometry, so the height reserved matches what gets placed. minimumSize is the widest
 * single item, since any item may sit on a line alone, and sizeHint is every item on one line.
 */
#include "flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kit::ui {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt removes each item from the list, so the loop ends when takeAt(0) returns null.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing) {
    m_horizontalSpacing = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing) {
    m_verticalSpacing = spacing;
    invalidate();
}

void FlowLayout::setCentered(bool centered) {
    m_centered = centered;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

// No expanding directions: the layout asks for no more room than its lines need.
Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(leastSize(item));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::leastSize(const QLayoutItem* item) {
    const QSize least = item->minimumSize();
    const QWidget* widget = item->widget();
    if (!widget)
        return least;
    // Example: an item whose minimumSize is 200 wide on a widget whose own hint and minimum width
    // are 80 counts as 80 wide; the clamp also keeps the result between 0 and 200.
    const int own = std::max(widget->minimumSizeHint().width(), widget->minimumWidth());
    return QSize(std::clamp(own, 0, least.width()), least.height());
}

QSize FlowLayout::sizeHint() const {
    // On one line.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++visible;
    }
    if (visible > 1)
        width += (visible - 1) * m_horizontalSpacing;
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height used from rect's top, bottom margin included; with apply false nothing is
// moved.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int y = area.y();
    QList<std::pair<QLayoutItem*, QSize>> line;
    int lineWidth = 0;
    int lineHeight = 0;
    auto finishLine = [&] {
        if (apply) {
            int x = area.x() + (m_centered ? std::max(0, (area.width() - lineWidth) / 2) : 0);
            for (const auto& [item, hint] : line) {
                item->setGeometry(
                    QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
                x += hint.width() + m_horizontalSpacing;
            }
        }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A new line, unless this item is the first of its line (an item wider than the area stays alone).
        if (!line.isEmpty() && lineWidth + m_horizontalSpacing + hint.width() > area.width()) {
            finishLine();
            y += lineHeight + m_verticalSpacing;
            lineWidth = 0;
            lineHeight = 0;
        }
        lineWidth += (line.isEmpty() ? 0 : m_horizontalSpacing) + hint.width();
        lineHeight = std::max(lineHeight, hint.height());
        line.append({item, hint});
    }
    finishLine();
    // With no visible items y stays at the area's top and lineHeight is 0, so the result is just
    // the top and bottom margins.
    return y + lineHeight - rect.y() + margins.bottom();
}

} // namespace kit::ui
