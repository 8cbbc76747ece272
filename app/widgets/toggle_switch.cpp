/*
 * Draws the on/off switch from the active palette at every paint, with no animation: the track,
 * thumb and focus outline depend only on the checked, enabled and focus states.
 */
#include "widgets/toggle_switch.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlin {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    const bool on = isChecked();
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Insets 4 pixels top and bottom and 1 at each side: at the 52 by 32 hint the track is 50 by
    // 24, radius 12.
    const QRectF track = QRectF(rect()).adjusted(1, 4, -1, -4);
    const qreal radius = track.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, on ? palette.accent() : palette.sunken());
    if (!on)
        painter.strokePath(shape, QPen(palette.lineStrong(), 1.5));
    if (hasFocus())
        painter.strokePath(shape, QPen(palette.ring(), 2));
    // On a 24-pixel track the thumb is 18 pixels, 3 from the right end, when on, and 14 pixels, 5
    // from the left end, when off.
    const qreal thumb = on ? track.height() - 6 : track.height() - 10;
    const qreal x = on ? track.right() - 3 - thumb : track.left() + 5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? palette.onAccent() : palette.ink3());
    painter.drawEllipse(QRectF(x, track.center().y() - thumb / 2, thumb, thumb));
}

} // namespace vorlin
