/*
 * Maps status words to palette tokens and paints two kinds of status mark. A StatusBadge is a
 * coloured dot followed by the label; a StatusPill is a tinted rounded rectangle holding a dot and
 * a label in the dot's colour. Each class has a static sizeFor and paint that take everything as
 * arguments, so painted lists can draw them without a widget; sizeHint and paintEvent simply pass
 * in the widget's own state and palette. Measuring and painting share badgeLook, pillFont and the
 * pill constants, so any change to these affects both. statusLabel turns underscore words into
 * spaced text before anything is measured or drawn.
 */
#include "widgets/status_badge.h"

#include "core/fonts.h"
#include "widgets/painting.h"

#include <QPainter>

#include <cmath>

namespace vorlin {

namespace {

using Token = VorlinColors::Token;

// Comparisons are exact and case-sensitive, so "Applied" is blue but "applied" falls through to
// faint.
Token statusToken(const QString& s) {
    if (s == QLatin1String("Interested"))
        return VorlinColors::statusNeutralToken;
    if (s == QLatin1String("Applied") || s == QLatin1String("In Contact") ||
        s == QLatin1String("submitted") || s == QLatin1String("acknowledged") ||
        s == QLatin1String("negotiating"))
        return VorlinColors::statusBlueToken;
    if (s == QLatin1String("Interviewing") || s == QLatin1String("in_progress") ||
        s == QLatin1String("pending"))
        return VorlinColors::statusAmberToken;
    if (s == QLatin1String("Offer Received") || s == QLatin1String("accepted") ||
        s == QLatin1String("advanced") || s == QLatin1String("offer"))
        return VorlinColors::statusGreenToken;
    if (s == QLatin1String("Rejected") || s == QLatin1String("declined"))
        return VorlinColors::statusRedToken;
    if (s == QLatin1String("Closed") || s == QLatin1String("expired"))
        return VorlinColors::statusMutedToken;
    // Unknown words and the empty string are faint.
    return VorlinColors::faintToken;
}

Token softToken(Token status) {
    switch (status) {
    case VorlinColors::statusNeutralToken:
        return VorlinColors::statusNeutralTintToken;
    case VorlinColors::statusBlueToken:
        return VorlinColors::statusBlueTintToken;
    case VorlinColors::statusAmberToken:
        return VorlinColors::statusAmberTintToken;
    case VorlinColors::statusGreenToken:
        return VorlinColors::statusGreenTintToken;
    case VorlinColors::statusRedToken:
        return VorlinColors::statusRedTintToken;
    // Faint, muted and every other token end here, so an unknown status gets a muted tint behind a
    // faint dot.
    default:
        return VorlinColors::statusMutedTintToken;
    }
}

// Holds the dot diameter, the gap from dot to text, the label font and line height, and the token
// of the label's ink for one badge size.
struct BadgeLook {
    qreal diameter;
    qreal gap;
    QFont font;
    qreal lineHeight;
    Token color;
};

BadgeLook badgeLook(StatusBadgeSize size) {
    if (size == StatusBadgeSize::small) {
        const TextStyle& s = textStyles().labelSmall;
        // The small size uses a fixed letter spacing of 0.2 instead of the style's own. Both sizes
        // use the style's font size as the line height.
        return {6, 5, fonts::font(s.family, s.size, s.weight, 0.2), qreal(s.size), VorlinColors::ink2Token};
    }
    const TextStyle& s = textStyles().labelLarge;
    return {8, 7, fonts::font(s.family, s.size, s.weight, s.letterSpacing), qreal(s.size),
            VorlinColors::inkToken};
}

// These are the pill's height, corner radius, left and right insets, dot diameter and dot-to-label
// gap. sizeFor and paint both read them.
constexpr qreal pillHeight = 22;
constexpr qreal pillRadius = 5;
constexpr qreal pillLeft = 6;
constexpr qreal pillRight = 8;
constexpr qreal pillDot = 7;
constexpr qreal pillGap = 8;

QFont pillFont() {
    const TextStyle& s = textStyles().labelMedium;
    return fonts::font(s.family, s.size, s.weight, s.letterSpacing);
}

} // namespace

VorlinColors::Token statusColorToken(const QString& status) {
    return statusToken(status);
}

QColor statusColor(const VorlinColors& palette, const QString& status) {
    return palette.color(statusToken(status));
}

QColor statusColor(const QWidget* context, const QString& status) {
    return statusColor(tokens(context), status);
}

QColor statusSoftColor(const VorlinColors& palette, const QString& status) {
    return palette.color(softToken(statusToken(status)));
}

QColor statusSoftColor(const QWidget* context, const QString& status) {
    return statusSoftColor(tokens(context), status);
}

// A word without an underscore comes back unchanged, so "In Contact" keeps its case.
QString statusLabel(const QString& status) {
    if (!status.contains(QLatin1Char('_')))
        return status;
    // Empty pieces from doubled or edge underscores are kept, so "a__b" gives "A  B" with two
    // spaces.
    QStringList pieces = status.split(QLatin1Char('_'));
    for (QString& piece : pieces)
        if (!piece.isEmpty())
            piece = piece.left(1).toUpper() + piece.mid(1);
    return pieces.join(QLatin1Char(' '));
}

// ---- StatusBadge

StatusBadge::StatusBadge(const QString& status, StatusBadgeSize size, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusBadge::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    // updateGeometry comes first because a new label can change the width that sizeHint reports.
    updateGeometry();
    update();
}

QColor StatusBadge::dotColor() const {
    return statusColor(this, m_status);
}

QSize StatusBadge::sizeFor(const QString& status, StatusBadgeSize size) {
    const BadgeLook look = badgeLook(size);
    // Width is dot plus gap plus label advance, and height is the larger of dot and line height. A
    // small badge with a 40.2-px label is 6 + 5 + 40.2 = 51.2 wide, rounded up to 52.
    const qreal width = look.diameter + look.gap + textAdvance(look.font, statusLabel(status));
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(std::max(look.diameter, look.lineHeight))));
}

void StatusBadge::paint(QPainter& painter, const QPointF& topLeft, const QString& status,
                        StatusBadgeSize size, const VorlinColors& palette) {
    const BadgeLook look = badgeLook(size);
    const qreal height = std::max(look.diameter, look.lineHeight);
    // save and restore keep the dot's pen, brush and antialiasing from leaking into the caller's
    // painter; the text is drawn after the restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColor(palette, status));
    painter.drawEllipse(
        QRectF(topLeft.x(), topLeft.y() + (height - look.diameter) / 2, look.diameter, look.diameter));
    painter.restore();
    paintTextLine(
        painter, look.font, look.lineHeight,
        QPointF(topLeft.x() + look.diameter + look.gap, topLeft.y() + (height - look.lineHeight) / 2),
        statusLabel(status), palette.color(look.color));
}

QSize StatusBadge::sizeHint() const {
    return sizeFor(m_status, m_size);
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize natural = sizeHint();
    // The badge is centred vertically when the widget is taller than the badge's natural height.
    paint(painter, QPointF(0, (height() - natural.height()) / 2.0), m_status, m_size, tokens(this));
}

// ---- StatusPill

QColor StatusPillSpec::resolvedDotColor(const VorlinColors& palette) const {
    // An explicit colour wins, then a token, then the status word.
    if (dotColor)
        return *dotColor;
    if (dotToken)
        return palette.color(*dotToken);
    const QString word = status.value_or(QString());
    // "Closed" and "expired" take muted here, not the statusMuted token that statusColor gives
    // them.
    if (word == QLatin1String("Closed") || word == QLatin1String("expired"))
        return palette.muted();
    // A missing status has become the empty word by this point, so it comes out faint.
    return statusColor(palette, word);
}

QColor StatusPillSpec::resolvedBackground(const VorlinColors& palette) const {
    // The same order as for the dot applies: explicit colour, then token, then the status's soft
    // colour.
    if (background)
        return *background;
    if (backgroundToken)
        return palette.color(*backgroundToken);
    // A missing status leads through faint to the muted tint.
    return statusSoftColor(palette, status.value_or(QString()));
}

StatusPill::StatusPill(StatusPillSpec content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StatusPill::StatusPill(const std::optional<QString>& status, const QString& label,
                       const std::optional<QColor>& dotColor, const std::optional<QColor>& background,
                       QWidget* parent)
    : StatusPill(StatusPillSpec{status, label, dotColor, background, std::nullopt, std::nullopt}, parent) {}

void StatusPill::setContent(StatusPillSpec content) {
    m_content = std::move(content);
    updateGeometry();
    update();
}

QColor StatusPill::dotColor() const {
    return m_content.resolvedDotColor(tokens(this));
}

QColor StatusPill::background() const {
    return m_content.resolvedBackground(tokens(this));
}

QSize StatusPill::sizeFor(const StatusPillSpec& content) {
    // Width is left inset, dot, gap, label advance and right inset; height stays pillHeight
    // whatever the font. A 50-px label gives 6 + 7 + 8 + 50 + 8 = 79.
    const qreal width = pillLeft + pillDot + pillGap + textAdvance(pillFont(), content.label) + pillRight;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(pillHeight));
}

void StatusPill::paint(QPainter& painter, const QPointF& topLeft, const StatusPillSpec& content,
                       const VorlinColors& palette) {
    // The width comes from sizeFor, so the painted pill matches the hint; it is rounded up to an
    // int, so the background can run up to a pixel past the content.
    const QSize size = sizeFor(content);
    const QColor dot = content.resolvedDotColor(palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(content.resolvedBackground(palette));
    painter.drawRoundedRect(QRectF(topLeft, QSizeF(size.width(), pillHeight)), pillRadius, pillRadius);
    painter.setBrush(dot);
    painter.drawEllipse(
        QRectF(topLeft.x() + pillLeft, topLeft.y() + (pillHeight - pillDot) / 2, pillDot, pillDot));
    painter.restore();
    const QFont font = pillFont();
    const qreal lineHeight = textStyles().labelMedium.size; // line height 1.0
    paintTextLine(
        painter, font, lineHeight,
        QPointF(topLeft.x() + pillLeft + pillDot + pillGap, topLeft.y() + (pillHeight - lineHeight) / 2),
        content.label, dot);
}

QSize StatusPill::sizeHint() const {
    return sizeFor(m_content);
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pill is centred vertically in the widget, whose height can exceed pillHeight.
    paint(painter, QPointF(0, (height() - pillHeight) / 2), m_content, tokens(this));
}

} // namespace vorlin
