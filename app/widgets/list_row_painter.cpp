/*
 * Lays out and paints one list row from left to right: a coloured dot in a 14-wide slot, the title
 * and an optional subtitle on a shared baseline, an optional status pill, and right-aligned
 * trailing text. measure computes every rectangle together with the natural widths of the title
 * and subtitle. layout, shownTitle, shownSubtitle and paint each call measure afresh and then fit
 * the texts to the widths it gives. paint can take a TextWidths cache so that repeated rows do not
 * measure the same strings again.
 */
#include "widgets/list_row_painter.h"

#include "core/fonts.h"
#include "widgets/painting.h"

#include <QPainter>

#include <cmath>

namespace vorlin {

namespace {

constexpr qreal sidePadding = 16;
constexpr qreal dotSlot = 14;
constexpr qreal dotSize = 8;
constexpr qreal gap = 12;
constexpr qreal trailingLineHeight = 16; // 12 * 16 / 12

qreal titleLineHeight() {
    const TextStyle& s = textStyles().bodyMedium;
    // A line's height is the style's font size times its line-height factor.
    return s.size * s.height;
}

qreal subtitleLineHeight() {
    const TextStyle& s = textStyles().bodySmall;
    return s.size * s.height;
}

} // namespace

QFont ListRowPainter::titleFont() {
    const TextStyle& s = textStyles().bodyMedium;
    return fonts::font(s.family, s.size, 500, s.letterSpacing);
}

QFont ListRowPainter::subtitleFont() {
    const TextStyle& s = textStyles().bodySmall;
    return fonts::font(s.family, s.size, s.weight, s.letterSpacing);
}

QFont ListRowPainter::trailingFont() {
    // The face is monospaced, so its figures are tabular.
    return fonts::font(fonts::mono(), 12, 400, 0.24);
}

namespace {

struct RowFonts {
    QFont title = ListRowPainter::titleFont();
    QFont subtitle = ListRowPainter::subtitleFont();
    QFont trailing = ListRowPainter::trailingFont();
};

// The geometry with the natural widths of the title and subtitle, measured once.
struct Measured {
    ListRowPainter::Geometry geometry;
    qreal titleNatural = 0;
    qreal subtitleNatural = 0;
};

Measured measure(const QRect& rect, const ListRowPainter::Content& content, const RowFonts& fonts,
                 ListRowPainter::TextWidths* widths = nullptr) {
    Measured m;
    ListRowPainter::Geometry& g = m.geometry;
    const QRectF r(rect);
    const qreal midY = r.center().y();
    qreal left = r.left() + sidePadding;
    qreal right = r.right() - sidePadding;

    // The dot is centred in its slot, so its left edge is 16 + (14 - 8) / 2 = 19 from the row's
    // left.
    g.dot = QRectF(left + (dotSlot - dotSize) / 2, midY - dotSize / 2, dotSize, dotSize);
    left += dotSlot + gap;

    // The trailing text always keeps its full width; only the title and subtitle shrink.
    const qreal trailingWidth = widths ? widths->trailing(fonts.trailing, content.trailingText)
                                       : textAdvance(fonts.trailing, content.trailingText);
    g.trailing =
        QRectF(right - trailingWidth, midY - trailingLineHeight / 2, trailingWidth, trailingLineHeight);
    // For example, in a 400-wide row right starts at 384. A 40-wide trailing text then leaves
    // right at 384 - 40 - 12 = 332.
    right -= trailingWidth + gap;

    if (content.pill) {
        const QSize pill = StatusPill::sizeFor(*content.pill);
        g.pill = QRectF(right - pill.width(), midY - pill.height() / 2.0, pill.width(), pill.height());
        right -= pill.width() + gap;
    }

    // The room is clamped at zero, so a narrow row with wide trailing text gives zero text widths
    // rather than negative ones.
    const qreal available = std::max<qreal>(0, right - left);
    const qreal titleNatural =
        widths ? widths->title(fonts.title, content.title) : textAdvance(fonts.title, content.title);
    m.titleNatural = titleNatural;
    // Without a subtitle, the title takes up to all of the available room.
    qreal titleWidth = std::min(titleNatural, available);
    qreal subtitleWidth = 0;
    const bool hasSubtitle = !content.subtitle.isEmpty();
    if (hasSubtitle) {
        // One gap separates the title from the subtitle, and the two share what is left after it.
        const qreal space = std::max<qreal>(0, available - gap);
        const qreal subtitleNatural = widths ? widths->subtitle(fonts.subtitle, content.subtitle)
                                             : textAdvance(fonts.subtitle, content.subtitle);
        m.subtitleNatural = subtitleNatural;
        const qreal half = space / 2;
        // Example: space 200 gives half 100. A title of 80 and a subtitle of 150 overflow, but the
        // title fits in half, so the subtitle gets 120. A title and subtitle of 150 each get 100
        // apiece.
        if (titleNatural + subtitleNatural <= space) {
            titleWidth = titleNatural;
            subtitleWidth = subtitleNatural;
        } else if (titleNatural <= half) {
            titleWidth = titleNatural;
            subtitleWidth = space - titleNatural;
        } else if (subtitleNatural <= half) {
            subtitleWidth = subtitleNatural;
            titleWidth = space - subtitleNatural;
        } else {
            titleWidth = subtitleWidth = half;
        }
    }

    // Title and subtitle stand on one baseline; the pair is centred in the row.
    const qreal titleBox = titleLineHeight();
    const qreal titleBaseline = baselineInLineBox(fonts.title, titleBox);
    qreal ascent = titleBaseline;
    qreal descent = titleBox - titleBaseline;
    qreal subtitleBaseline = 0;
    if (hasSubtitle) {
        const qreal box = subtitleLineHeight();
        subtitleBaseline = baselineInLineBox(fonts.subtitle, box);
        ascent = std::max(ascent, subtitleBaseline);
        descent = std::max(descent, box - subtitleBaseline);
    }
    // Ascent and descent are each the larger of the two lines' values, so the taller line decides
    // the pair's height, which is then centred on midY.
    const qreal baseline = midY - (ascent + descent) / 2 + ascent;
    g.title = QRectF(left, baseline - titleBaseline, titleWidth, titleBox);
    if (hasSubtitle)
        g.subtitle =
            QRectF(left + titleWidth + gap, baseline - subtitleBaseline, subtitleWidth, subtitleLineHeight());
    return m;
}

} // namespace

qreal ListRowPainter::TextWidths::advance(QHash<QString, qreal>& known, const QFont& font,
                                          const QString& text) {
    // Widths are stored per string in `known`, and textAdvance runs only for strings that are not
    // already there.
    return keptValue(known, text, 4096, [&] { return textAdvance(font, text); });
}

ListRowPainter::Geometry ListRowPainter::layout(const QRect& rect, const Content& content) {
    return measure(rect, content, RowFonts()).geometry;
}

QString ListRowPainter::shownTitle(const QRect& rect, const Content& content) {
    const RowFonts fonts;
    const Measured m = measure(rect, content, fonts);
    // This measures again with the same fonts and rectangle as paint, so the returned text matches
    // what paint would draw.
    return fittedText(content.title, m.titleNatural, fonts.title, m.geometry.title.width());
}

QString ListRowPainter::shownSubtitle(const QRect& rect, const Content& content) {
    if (content.subtitle.isEmpty())
        return {};
    const RowFonts fonts;
    const Measured m = measure(rect, content, fonts);
    return fittedText(content.subtitle, m.subtitleNatural, fonts.subtitle, m.geometry.subtitle.width());
}

void ListRowPainter::paint(QPainter& painter, const QRect& rect, const Content& content,
                           const VorlinColors& palette, bool hovered, bool pressed, TextWidths* widths) {
    const RowFonts fonts;
    const Measured m = measure(rect, content, fonts, widths);
    const Geometry& g = m.geometry;
    // save and restore keep the antialiasing hint, the empty pen and the brush to the background
    // and the dot. The text painting that follows starts from the caller's painter state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (pressed)
        painter.fillRect(rect, palette.pressed());
    else if (hovered)
        painter.fillRect(rect, palette.hover());
    painter.setPen(Qt::NoPen);
    // A dot token, when set, takes precedence over the fixed dotColor.
    painter.setBrush(content.dotToken ? palette.color(*content.dotToken) : content.dotColor);
    painter.drawEllipse(g.dot);
    painter.restore();

    paintTextLine(painter, fonts.title, g.title.height(), g.title.topLeft(),
                  fittedText(content.title, m.titleNatural, fonts.title, g.title.width()), palette.ink());
    // The subtitle rectangle stays null when the subtitle is empty, because measure never sets it
    // then.
    if (!g.subtitle.isNull())
        paintTextLine(painter, fonts.subtitle, g.subtitle.height(), g.subtitle.topLeft(),
                      fittedText(content.subtitle, m.subtitleNatural, fonts.subtitle, g.subtitle.width()),
                      palette.muted());
    if (content.pill)
        StatusPill::paint(painter, g.pill.topLeft(), *content.pill, palette);
    // The trailing text is not shortened, because its rectangle is always its full natural width.
    paintTextLine(painter, fonts.trailing, g.trailing.height(), g.trailing.topLeft(), content.trailingText,
                  palette.faint());
}

} // namespace vorlin
