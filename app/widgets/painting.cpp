/*
 * Holds the shared painting helpers: text styles and role colours, fitting a line with an
 * ellipsis, rounded shapes, cards, discs, focus circles and single text lines. The costly helpers
 * keep results in static tables (stamped shape pictures, disc images and laid-out lines), filled
 * through keptValue with a count per table. Each falls back to drawing straight onto the painter
 * when the painter is transformed, scaled for the device, not plain source-over, or, for text, not
 * a raster engine.
 */
#include "widgets/painting.h"

#include "core/icons.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace vorlin {

const TextTheme& textStyles() {
    // Built once from the light palette on first use and shared by every caller. Text colours are
    // chosen separately, through roleColorToken.
    static const TextTheme theme = AppTheme::textTheme(VorlinColors::light());
    return theme;
}

VorlinColors::Token roleColorToken(TextRole role) {
    // Medium body and label text take the second ink, small body and label text the muted colour,
    // and every other role the main ink.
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
    // The spare line height is split in proportion to ascent and descent. Ascent 12 and descent 4
    // in a 20-pixel line put the baseline at 12 × 20 / 16 = 15. A font with no height puts the
    // baseline at the bottom of the box.
    return metrics.ascent() * lineHeight / natural;
}

qreal textAdvance(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString withEllipsis(QString line, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    const QChar ellipsis(0x2026);
    // Trailing spaces go first, so the ellipsis follows the last visible character.
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    QString shown = line + ellipsis;
    // One character is cut at a time until the text plus the ellipsis fits. If even the ellipsis
    // alone is too wide, the ellipsis alone is returned.
    while (!line.isEmpty() && metrics.horizontalAdvance(shown) > width) {
        line.chop(1);
        shown = line + ellipsis;
    }
    return shown;
}

QString fittedText(const QString& text, qreal natural, const QFont& font, qreal width) {
    // The 0.01 allowance keeps a text that is wider than the space only by rounding from being
    // cut.
    if (natural <= width + 0.01)
        return text;
    return withEllipsis(text, font, width);
}

QString fittedInMiddle(const QString& text, qreal natural, const QFont& font, qreal width) {
    if (natural <= width + 0.01)
        return text;
    // Unlike fittedText, a long text keeps its start and end and loses its middle, through Qt's
    // own eliding.
    return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width);
}

namespace {

// Paints `draw` (given a painter and the shape's place) from a kept picture of it when the painter draws
// unscaled on whole pixels, else straight onto the painter. `colors` and the shape's place within whole
// pixels tell the pictures apart, so each pixel is covered as on the target.
template <typename Draw>
void stampShape(QPainter& painter, const QRectF& shape, qreal radius, std::initializer_list<QRgb> colors,
                const Draw& draw) {
    // The picture is one pixel larger on each side, rounded out to whole pixels, so antialiased
    // edges that spill past the shape are kept.
    const QRect whole = shape.adjusted(-1, -1, 1, 1).toAlignedRect();
    const QPaintDevice* device = painter.device();
    // Any transform, a device pixel ratio other than 1, another composition mode, no antialiasing
    // or an area above 131072 pixels draws directly.
    if (!painter.transform().isIdentity() || !device || device->devicePixelRatioF() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !painter.testRenderHint(QPainter::Antialiasing) || qint64(whole.width()) * whole.height() > 131072) {
        draw(painter, shape);
        return;
    }
    // at is the shape's offset inside the picture. Its fraction of a pixel is keyed, so shapes at
    // different sub-pixel positions get separate pictures.
    const QPointF at = shape.topLeft() - QPointF(whole.topLeft());
    // Offsets, sizes and radius are stored in 1/256 pixel, followed by the colours, and the raw
    // bytes form the key. For example, a width of 40.5 is stored as 10368.
    QVarLengthArray<qint32, 12> values{whole.width(),
                                       whole.height(),
                                       qRound(at.x() * 256),
                                       qRound(at.y() * 256),
                                       qRound(shape.width() * 256),
                                       qRound(shape.height() * 256),
                                       qRound(radius * 256)};
    for (const QRgb color : colors)
        values.append(static_cast<qint32>(color));
    // Small pictures (chips, badges) are many; a few large ones (list cards) are kept apart.
    static QHash<QByteArray, QImage> small;
    static QHash<QByteArray, QImage> large;
    // 16384 pixels (128 by 128, for example) divides the two tables, and the choice also picks the
    // count passed to keptValue.
    const bool isSmall = qint64(whole.width()) * whole.height() <= 16384;
    const QByteArray key(reinterpret_cast<const char*>(values.constData()),
                         static_cast<qsizetype>(values.size() * sizeof(qint32)));
    // A missing picture is drawn once into a transparent premultiplied image with antialiasing, at
    // the shape's offset. It is then drawn at the whole-pixel corner.
    const QImage& picture = keptValue(isSmall ? small : large, key, isSmall ? 64 : 16, [&] {
        QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter on(&image);
        on.setRenderHint(QPainter::Antialiasing);
        draw(on, QRectF(at, shape.size()));
        on.end();
        return image;
    });
    painter.drawImage(whole.topLeft(), picture);
}

void fillRounded(QPainter& on, const QRectF& shape, qreal radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    on.fillPath(path, color);
}

// Strokes the one-pixel outline `outline` of `card` (inset by half a pixel, corners of `radius`) at the
// corners only, the straight sides as plain rectangles.
void strokeCardOutline(QPainter& painter, const QPainterPath& outline, const QRect& card, int radius,
                       const QColor& color) {
    // corner is one more than the radius. A 100 by 40 card at the origin with radius 8 gets
    // 9-pixel corner clips at x 0 and 91 and y 0 and 31, and straight sides 82 and 22 pixels long.
    const int corner = radius + 1;
    const int right = card.right() + 1 - corner;
    const int bottom = card.bottom() + 1 - corner;
    painter.save();
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // A card too small for four separate corners has its whole outline stroked instead.
    if (card.width() < 2 * corner || card.height() < 2 * corner) {
        painter.drawPath(outline);
        painter.restore();
        return;
    }
    for (const QPoint& at :
         {card.topLeft(), QPoint(right, card.top()), QPoint(card.left(), bottom), QPoint(right, bottom)}) {
        painter.save();
        painter.setClipRect(QRect(at, QSize(corner, corner)), Qt::IntersectClip);
        painter.drawPath(outline);
        painter.restore();
    }
    painter.restore();
    // The straight sides are filled as one-pixel rectangles between the corner squares, directly
    // in the outline colour.
    painter.fillRect(QRect(card.left() + corner, card.top(), card.width() - 2 * corner, 1), color);
    painter.fillRect(QRect(card.left() + corner, card.bottom(), card.width() - 2 * corner, 1), color);
    painter.fillRect(QRect(card.left(), card.top() + corner, 1, card.height() - 2 * corner), color);
    painter.fillRect(QRect(card.right(), card.top() + corner, 1, card.height() - 2 * corner), color);
}

} // namespace

void paintRoundedShape(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color) {
    // At an opacity the picture would blend its edges in two steps.
    if (painter.opacity() != 1.0) {
        fillRounded(painter, shape, radius, color);
        return;
    }
    // The colour's RGBA, alpha included, is the only colour in the key.
    stampShape(painter, shape, radius, {color.rgba()},
               [&](QPainter& on, const QRectF& at) { fillRounded(on, at, radius, color); });
}

void paintOutlinedShape(QPainter& painter, const QRectF& shape, qreal radius, const QColor& fill,
                        const QColor& overlay, const QColor& outline) {
    // An invalid overlay is keyed as 0 and skipped when drawing, so a fill and outline without an
    // overlay reuse one picture.
    stampShape(painter, shape, radius, {fill.rgba(), overlay.isValid() ? overlay.rgba() : 0, outline.rgba()},
               [&](QPainter& on, const QRectF& at) {
                   fillRounded(on, at, radius, fill);
                   if (overlay.isValid())
                       fillRounded(on, at, radius, overlay);
                   QPainterPath path;
                   path.addRoundedRect(at, radius, radius);
                   on.save();
                   on.setPen(QPen(outline, 1));
                   on.setBrush(Qt::NoBrush);
                   on.drawPath(path);
                   on.restore();
               });
}

void paintCard(QPainter& painter, const QRect& card, int radius, const QColor& fill, const QColor& outline) {
    // A half-pixel inset puts the one-pixel outline on whole pixels, and the fill uses the same
    // inset shape so that fill and outline meet.
    const QRectF inset = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inset, radius, radius);
    paintRoundedShape(painter, inset, radius, fill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    strokeCardOutline(painter, shape, card, radius, outline);
    painter.restore();
}

void fillEllipseInRows(QPainter& painter, const QRectF& bounds) {
    const QTransform toDevice = painter.deviceTransform();
    const QPaintEngine* engine = painter.paintEngine();
    // Banding needs a device transform that is a pure translation by whole pixels, and a raster
    // engine. Otherwise the ellipse is drawn once.
    const bool wholePixels = toDevice.type() <= QTransform::TxTranslate &&
                             toDevice.dx() == std::floor(toDevice.dx()) &&
                             toDevice.dy() == std::floor(toDevice.dy());
    if (!wholePixels || !engine || engine->type() != QPaintEngine::Raster) {
        painter.drawEllipse(bounds);
        return;
    }
    // Eight rows of an antialiased edge stay well below the spans the engine would share out.
    constexpr int rows = 8;
    const QRect box = bounds.toAlignedRect();
    // Each band is eight rows high and one pixel wider on each side than the aligned box, and its
    // clip is intersected with any clip already set.
    for (int top = box.top(); top <= box.bottom(); top += rows) {
        painter.save();
        painter.setClipRect(QRect(box.left() - 1, top, box.width() + 2, rows), Qt::IntersectClip);
        painter.drawEllipse(bounds);
        painter.restore();
    }
}

void paintFocusCircle(QPainter& painter, const QRectF& square, const QColor& ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by one pixel, the 2-pixel pen lies wholly inside the square.
    painter.drawEllipse(square.adjusted(1, 1, -1, -1));
    painter.restore();
}

void paintDisc(QPainter& painter, const QRectF& square, const QColor& color) {
    const QRect whole = square.toRect();
    const int diameter = whole.width();
    const QPaintDevice* device = painter.device();
    // Only a square on whole pixels with a positive diameter, drawn unscaled at full opacity with
    // source-over, uses a kept image. Every other case draws through fillEllipseInRows.
    if (QRectF(whole) != square || whole.height() != diameter || diameter <= 0 ||
        !painter.transform().isIdentity() || !device || device->devicePixelRatioF() != 1.0 ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        fillEllipseInRows(painter, square);
        painter.restore();
        return;
    }
    static QHash<QPair<int, QRgb>, QImage> kept;
    // Discs are keyed by diameter and RGBA, so dots of the same size and colour share one image.
    const QImage& disc = keptValue(kept, QPair<int, QRgb>(diameter, color.rgba()), 32, [&] {
        QImage image(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter on(&image);
        on.setRenderHint(QPainter::Antialiasing);
        on.setPen(Qt::NoPen);
        on.setBrush(color);
        fillEllipseInRows(on, QRectF(0, 0, diameter, diameter));
        on.end();
        return image;
    });
    painter.drawImage(whole.topLeft(), disc);
}

namespace {

// A line laid out once, and where its top lies below the top of its line box.
struct LaidOutLine {
    QStaticText text;
    qreal top = 0;
};

// The font and text, and the line height and the device's resolution.
using LineKey = QPair<QPair<QFont, QString>, QPair<int, int>>;

QHash<LineKey, LaidOutLine>& laidOutLines() {
    static QHash<LineKey, LaidOutLine> lines;
    // The post routine is registered once, by this static's initialiser on the first call.
    static const bool released = [] {
        // The lines hold font engines, which must go before the application's fonts do.
        qAddPostRoutine([] { laidOutLines() = {}; });
        return true;
    }();
    Q_UNUSED(released);
    return lines;
}

} // namespace

void paintTitleOverSubtitle(QPainter& painter, qreal left, qreal top, qreal width, qreal height,
                            const TextStyle& titleStyle, const QString& title, const TextStyle& subtitleStyle,
                            const QString& subtitle, const VorlinColors& colors) {
    if (subtitle.isEmpty()) {
        // Without a subtitle, the title's line box alone is centred in the height.
        paintTextLine(painter, titleStyle.font(), titleStyle.lineHeight(),
                      QPointF(left, top + (height - titleStyle.lineHeight()) / 2.0), title, colors.ink(),
                      width);
        return;
    }
    // The title, a 2-pixel gap and the subtitle are centred as one block. A height of 44 with line
    // heights 20 and 16 puts the title at top + 3 and the subtitle at top + 25.
    const qreal first = top + (height - titleStyle.lineHeight() - 2 - subtitleStyle.lineHeight()) / 2.0;
    paintTextLine(painter, titleStyle.font(), titleStyle.lineHeight(), QPointF(left, first), title,
                  colors.ink(), width);
    paintTextLine(painter, subtitleStyle.font(), subtitleStyle.lineHeight(),
                  QPointF(left, first + titleStyle.lineHeight() + 2), subtitle, colors.muted(), width);
}

void paintTextLine(QPainter& painter, const QFont& font, qreal lineHeight, const QPointF& topLeft,
                   const QString& text, const QColor& color, qreal maxWidth) {
    // A negative maxWidth turns fitting off. Otherwise the text is cut first, so the cache holds
    // the shown text.
    const QString shown = maxWidth >= 0 ? fittedText(text, textAdvance(font, text), font, maxWidth) : text;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QPaintDevice* device = painter.device();
    // Empty text, a scaling or rotating transform, and engines other than raster draw with
    // drawText at the computed baseline and keep nothing.
    if (shown.isEmpty() || painter.transform().type() > QTransform::TxTranslate || !device ||
        !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster) {
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + baselineInLineBox(font, lineHeight)), shown);
        painter.restore();
        return;
    }
    // Lists paint the same rows' lines again and again: each is shaped once.
    const LineKey key(QPair<QFont, QString>(font, shown),
                      QPair<int, int>(qRound(lineHeight * 64), device->logicalDpiY()));
    // The key holds the font, the shown text, the line height in 1/64 pixel and the device's
    // logical vertical DPI, so a change in any of them lays the line out again.
    const LaidOutLine& line = keptValue(laidOutLines(), key, 2048, [&] {
        LaidOutLine laidOut;
        laidOut.text.setTextFormat(Qt::PlainText);
        laidOut.text.setText(shown);
        laidOut.text.prepare(QTransform(), font);
        // drawStaticText places text by its top, so the stored top is the baseline within the box
        // minus the ascent.
        laidOut.top = baselineInLineBox(font, lineHeight) - QFontMetricsF(font).ascent();
        return laidOut;
    });
    painter.drawStaticText(QPointF(topLeft.x(), topLeft.y() + line.top), line.text);
    painter.restore();
}

void paintIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color, bool filled) {
    const QIcon icon = vorlinIcon(name, filled, color);
    // A name that gives no icon paints nothing.
    if (icon.isNull())
        return;
    icon.paint(&painter, rect.toAlignedRect());
}

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor c = color;
    // The opacity multiplies the colour's own alpha: alpha 0.5 at opacity 0.4 gives 0.2.
    c.setAlphaF(color.alphaF() * opacity);
    return c;
}

QColor lerpColor(const QColor& from, const QColor& to, qreal t) {
    t = std::clamp<qreal>(t, 0, 1);
    // t is clamped to 0..1 and each channel, alpha included, is rounded: 0 to 255 at t 0.5 gives
    // 128.
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

} // namespace vorlin
