#pragma once

class QMenu;
class QWidget;

namespace vorlin {

// Opens `menu` under `anchor`, kept inside `anchor`'s window: it ends at the anchor's right edge when
// it would pass the window's, and opens above the anchor when it would pass the window's bottom.
void popupInWindow(QMenu* menu, QWidget* anchor);

} // namespace vorlin
