#pragma once

class QWidget;

namespace vorlin {

// Makes `viewport` paint the page's canvas under its rows itself, so that a repaint of the list paints
// the list alone and not every widget behind it.
void paintCanvasUnder(QWidget* viewport);

} // namespace vorlin
