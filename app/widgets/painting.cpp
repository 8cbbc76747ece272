#include "widgets/painting.h"

#include "core/icons.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlin {

const TextTheme& textStyles() {
    static const TextTheme theme = AppTheme::textTheme(VorlinColors::light());
    return theme;
}

VorlinColors::Token roleColorToken(TextRole role) {
    switch (role) {
    case TextRole::BodyMedium:
    case TextRole::LabelMedium:
        return VorlinColors::ink2Token;
    case TextRole::BodySmall:
    case TextRole::LabelSmall:
        return VorlinColors::mutedToken;
    default:
        return VorlinColors::inkToken;
    }
}

qreal baselineInLineBox(const QFont& font, qreal lineHeight) {
    const QFontMetricsF metrics(font);
    const qreal natural = metrics.ascent() + metrics.descent();
    if (natural <= 0)
        return lineHeight;
    return metrics.ascent() * lineHeight / natural;
}

qreal textAdvance(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString withEllipsis(QString line, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    const QChar ellipsis(0x2026);
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    QString shown = line + ellipsis;
    while (!line.isEmpty() && metrics.horizontalAdvance(shown) > width) {
        line.chop(1);
        shown = line + ellipsis;
    }
    return shown;
}

void paintTextLine(QPainter& painter, const QFont& font, qreal lineHeight, const QPointF& topLeft,
                   const QString& text, const QColor& color, qreal maxWidth) {
    QString shown = text;
    if (maxWidth >= 0 && textAdvance(font, shown) > maxWidth + 0.01)
        shown = withEllipsis(shown, font, maxWidth);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + baselineInLineBox(font, lineHeight)), shown);
    painter.restore();
}

void paintIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color, bool filled) {
    const QIcon icon = vorlinIcon(name, filled, color);
    if (icon.isNull())
        return;
    icon.paint(&painter, rect.toAlignedRect());
}

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor c = color;
    c.setAlphaF(color.alphaF() * opacity);
    return c;
}

QColor lerpColor(const QColor& from, const QColor& to, qreal t) {
    t = std::clamp<qreal>(t, 0, 1);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

} // namespace vorlin
