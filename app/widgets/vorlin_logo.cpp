/*
 * Draws the application's mark, either through the VorlinLogo widget or through the static paint
 * and paintMark for any caller with its own QPainter. paint fills the rounded tile when boxed,
 * then hands over to paintMark, which places three discs and a halo on a grid derived from the
 * width. The widget only fixes its square size and paints with the palette from tokens(this).
 */
#include "widgets/vorlin_logo.h"

#include "core/vorlin_colors.h"
#include "widgets/painting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorlin {

namespace {

// Alpha of the halo disc behind the lowest dot; the boxed mark uses the higher value against its
// tile.
constexpr qreal plainHalo = 0.18;
constexpr qreal boxedHalo = 0.22;

QColor dotColor(bool boxed, const VorlinColors& palette) {
    return boxed ? QColor(Qt::white) : palette.accent();
}

} // namespace

VorlinLogo::VorlinLogo(qreal size, bool boxed, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_boxed(boxed) {
    // Rounded up, so a size of 20.5 gets a 21 by 21 widget and the mark is not clipped.
    const int edge = static_cast<int>(std::ceil(size));
    setFixedSize(edge, edge);
}

QColor VorlinLogo::markColor() const {
    return dotColor(m_boxed, tokens(this));
}

qreal VorlinLogo::haloOpacity() const {
    return m_boxed ? boxedHalo : plainHalo;
}

QSize VorlinLogo::sizeHint() const {
    const int edge = static_cast<int>(std::ceil(m_size));
    return QSize(edge, edge);
}

void VorlinLogo::paint(QPainter& painter, QPointF topLeft, qreal size, bool boxed,
                       const VorlinColors& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (boxed) {
        QPainterPath tile;
        // Corner radius scales with the side: a 40 pixel tile gets 9.2 pixel corners.
        tile.addRoundedRect(QRectF(topLeft, QSizeF(size, size)), 0.23 * size, 0.23 * size);
        painter.fillPath(tile, QColor::fromRgba(tileColor));
    }
    paintMark(painter, topLeft, size, dotColor(boxed, palette), boxed ? boxedHalo : plainHalo);
    painter.restore();
}

void VorlinLogo::paintMark(QPainter& painter, QPointF topLeft, qreal width, const QColor& color,
                           qreal haloOpacity) {
    const qreal s = width;
    // Worked through for width 100: margin m = 22, step c = 28 and radius r = 10, so the discs are
    // centred at (50, 78), (78, 22) and (50, 50).
    const qreal m = 0.22 * s;
    const qreal c = (s - 2 * m) / 2;
    const qreal r = 0.1 * s;
    const QPointF low = topLeft + QPointF(m + c, m + 2 * c);
    const QPointF high = topLeft + QPointF(m + 2 * c, m);
    const QPointF middle = topLeft + QPointF(m + c, m + c);

    QColor halo = color;
    halo.setAlphaF(haloOpacity);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto disc = [](QPointF center, qreal radius) {
        return QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    };
    // Halo first so the solid discs draw over it; it has radius 2r, and the lowest dot is drawn at
    // 1.4r on top of it.
    painter.setBrush(halo);
    fillEllipseInRows(painter, disc(low, 2 * r));
    painter.setBrush(color);
    fillEllipseInRows(painter, disc(high, r));
    fillEllipseInRows(painter, disc(middle, r));
    fillEllipseInRows(painter, disc(low, 1.4 * r));
    painter.restore();
}

void VorlinLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_size, m_boxed, tokens(this));
}

} // namespace vorlin
