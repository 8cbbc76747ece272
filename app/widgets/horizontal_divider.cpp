/*
 * Paints a one-pixel-high line in the palette's line colour across its full width. It stretches
 * horizontally and keeps a fixed height.
 */
#include "widgets/horizontal_divider.h"

#include "core/vorlin_colors.h"

#include <QPainter>

namespace vorlin {

HorizontalDivider::HorizontalDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HorizontalDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).line());
}

} // namespace vorlin
