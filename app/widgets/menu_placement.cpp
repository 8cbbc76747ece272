#include "widgets/menu_placement.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace vorlin {

// Positions the menu by its size hint in global coordinates. It flips left or up when the menu
// would leave the window, then clamps it into the window, pinning it to the left or top edge when
// the menu is larger than the window.
void popupInWindow(QMenu* menu, QWidget* anchor) {
    if (!menu || !anchor)
        return;
    const QWidget* window = anchor->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect from(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QSize size = menu->sizeHint();
    int x = from.left();
    // right()+1 is the exclusive edge. In an 800-wide window at x 0, a 200-wide menu under an
    // anchor spanning 700 to 759 would end at 900, so it starts at 560 instead.
    if (x + size.width() > area.right() + 1)
        x = from.right() + 1 - size.width();
    int y = from.bottom() + 1;
    if (y + size.height() > area.bottom() + 1)
        y = from.top() - size.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    menu->popup(QPoint(x, y));
}

} // namespace vorlin
