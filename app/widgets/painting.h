#pragma once

#include "core/app_theme.h"
#include "core/vorlin_colors.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

class QPainter;
class QPainterPath;

namespace vorlin {

// The sizes, weights and spacings of the theme's text styles (their colours are the light palette's;
// painted components take colours from tokens() instead).
const TextTheme& textStyles();

// The token a text style of the theme is coloured with.
VorlinColors::Token roleColorToken(TextRole role);

// Paints one line of plain text in a line box `lineHeight` high whose top left corner is `topLeft`,
// cut with an ellipsis at `maxWidth` (none when negative). The box shares out its height over the font's
// ascent and descent.
void paintTextLine(QPainter& painter, const QFont& font, qreal lineHeight, const QPointF& topLeft,
                   const QString& text, const QColor& color, qreal maxWidth = -1);

// A row's two lines from `left`, each cut at `width`: `title` in ink over `subtitle` in the muted colour,
// 2 apart, centred together in the height `height` that starts at `top`; the title alone is centred
// when there is no subtitle.
void paintTitleOverSubtitle(QPainter& painter, qreal left, qreal top, qreal width, qreal height,
                            const TextStyle& titleStyle, const QString& title, const TextStyle& subtitleStyle,
                            const QString& subtitle, const VorlinColors& colors);

// The value `kept` holds for `key`, made by `make` when it holds none; `kept` starts afresh once it holds
// `bound` values. The reference lasts until the next call with `kept`.
template <typename Key, typename Value, typename Make>
const Value& keptValue(QHash<Key, Value>& kept, const Key& key, qsizetype bound, Make make) {
    const auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    if (kept.size() >= bound)
        kept.clear();
    return *kept.insert(key, make());
}

// `text` as shown in `width` (cut with an ellipsis when it does not fit), given its natural width.
QString fittedText(const QString& text, qreal natural, const QFont& font, qreal width);
// The same, cut in the middle: the start and the end of a long name stay.
QString fittedInMiddle(const QString& text, qreal natural, const QFont& font, qreal width);

// The card of a list row: `card` with corners of `radius`, filled in `fill` and outlined in one pixel of
// `outline` just inside its edge.
void paintCard(QPainter& painter, const QRect& card, int radius, const QColor& fill, const QColor& outline);

// Fills the rounded rectangle `shape` (corners of `radius`) in `color` as fillPath would; from a kept
// picture of it when the painter draws unscaled on whole pixels, since the raster engine hands an
// antialiased fill of many spans to worker threads, which costs more than the fill.
void paintRoundedShape(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color);

// Fills the rounded rectangle `shape` (corners of `radius`) in `fill`, then in `overlay` when it is valid,
// and strokes its one-pixel outline in `outline` over them, as fillPath and drawPath would; from a kept
// picture of it when the painter draws unscaled on whole pixels. At an opacity the shape fades as a whole.
void paintOutlinedShape(QPainter& painter, const QRectF& shape, qreal radius, const QColor& fill,
                        const QColor& overlay, const QColor& outline);

// The theme's focus ring of a round control: a 2-pixel circle in `ring` just inside `square`.
void paintFocusCircle(QPainter& painter, const QRectF& square, const QColor& ring);

// Fills the antialiased circle inside `square` in `color`; from a kept picture of it when the square lies
// on whole pixels and the painter draws unscaled.
void paintDisc(QPainter& painter, const QRectF& square, const QColor& color);

// Fills the ellipse inside `bounds` with the painter's brush, as drawEllipse would. On whole pixels of a
// raster device it fills a few rows at a time: the raster engine hands a fill of many antialiased spans
// to worker threads, and starting them costs more than a small fill.
void fillEllipseInRows(QPainter& painter, const QRectF& bounds);

// `line` cut to fit in `width` with an ellipsis after it (always added, also when `line` fits).
QString withEllipsis(QString line, const QFont& font, qreal width);

// The width `text` takes on one line in `font`.
qreal textAdvance(const QFont& font, const QString& text);

// Where the baseline of a line box `lineHeight` high lies below its top.
qreal baselineInLineBox(const QFont& font, qreal lineHeight);

// Paints the embedded icon `name` (core/icons.h) into `rect` in `color`.
void paintIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color,
               bool filled = false);

// `color` at `opacity` (0-1) of full alpha.
QColor withOpacity(const QColor& color, qreal opacity);

// Channel-wise blend of two colours (alpha included) at `t` (0 gives `from`).
QColor lerpColor(const QColor& from, const QColor& to, qreal t);

} // namespace vorlin
