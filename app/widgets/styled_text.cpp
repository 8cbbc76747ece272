/*
 * Paints text in a named text role, with optional overrides of family, size, weight, spacing,
 * italic, line height and colour. The text is either one line cut at the end or in the middle, or
 * wrapped to a limited number of lines. Measurements are cached in m_measures, keyed by font: the
 * advance, the layout for one width, the size hint and up to eight heightForWidth results.
 * changed() drops the whole cache and has to follow any setter that affects text, font or layout.
 * computeLayout builds the lines that paintEvent draws one below another at lineHeightPixels
 * spacing.
 */
#include "widgets/styled_text.h"

#include "core/fonts.h"

#include <ui/keyboard.h>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vorlin {

namespace {

// The characters a text layout always breaks a line at.
bool hasLineBreak(const QString& text) {
    // Returns at the first break found; empty text has none.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

StyledText::StyledText(const QString& text, TextRole role, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_role(role) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StyledText::setText(const QString& text) {
    // Unchanged text keeps the cache. The other setters call changed even when given their current
    // value.
    if (text == m_text)
        return;
    m_text = text;
    changed();
}

void StyledText::setRole(TextRole role) {
    m_role = role;
    changed();
}

void StyledText::setSize(int pixelSize) {
    m_size = pixelSize;
    changed();
}

void StyledText::setWeight(int weight) {
    m_weight = weight;
    changed();
}

void StyledText::setLetterSpacing(qreal spacing) {
    m_letterSpacing = spacing;
    changed();
}

void StyledText::setLineHeight(qreal factor) {
    m_lineHeight = factor;
    changed();
}

void StyledText::setItalic(bool italic) {
    m_italic = italic;
    changed();
}

void StyledText::setFamily(const QString& family) {
    m_family = family;
    changed();
}

// A token clears any fixed colour, so whichever of setColorToken and setFixedColor ran last wins.
// Only update is needed because colour does not affect measurement.
void StyledText::setColorToken(VorlinColors::Token token) {
    m_token = token;
    m_fixedColor = QColor();
    update();
}

void StyledText::setFixedColor(const QColor& color) {
    m_fixedColor = color;
    update();
}

QColor StyledText::currentColor() const {
    // A valid fixed colour comes first, then an explicit token, then the role's token.
    if (m_fixedColor.isValid())
        return m_fixedColor;
    return tokens(this).color(m_token.value_or(roleColorToken(m_role)));
}

void StyledText::setWrap(bool wrap) {
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    // Height-for-width is enabled only while wrapping.
    policy.setHeightForWidth(wrap);
    policy.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(policy);
    changed();
}

void StyledText::setCutsInMiddle(bool middle) {
    m_cutsInMiddle = middle;
    changed();
}

void StyledText::setMaxLines(int lines) {
    // Negative limits become 0, which computeLayout treats as no limit.
    m_maxLines = std::max(0, lines);
    changed();
}

void StyledText::setHorizontalAlignment(Qt::Alignment alignment) {
    // Vertical bits are dropped. Alignment does not change measurements, so the cache is kept.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QFont StyledText::textFont() const {
    const TextStyle& style = textStyles().style(m_role);
    // Each override that is not set falls back to the role's style.
    return fonts::font(m_family.isEmpty() ? style.family : m_family, m_size.value_or(style.size),
                       m_weight.value_or(style.weight), m_letterSpacing.value_or(style.letterSpacing),
                       m_italic.value_or(style.italic));
}

qreal StyledText::lineHeightPixels() const {
    const TextStyle& style = textStyles().style(m_role);
    // Line height is font size times factor: 14 with a factor of 1.5 gives 21 pixels.
    return m_size.value_or(style.size) * m_lineHeight.value_or(style.height);
}

StyledText::Measures& StyledText::measuresFor(const QFont& font) const {
    // A cache made for another font is discarded whole, so every cached value is rebuilt for the
    // new font.
    if (!m_measures || !(m_measures->font == font))
        m_measures = Measures{font, {}, {}, {}, {}, {}};
    return *m_measures;
}

qreal StyledText::advanceOf(Measures& measures) const {
    if (!measures.advance)
        measures.advance = QFontMetricsF(measures.font).horizontalAdvance(m_text);
    return *measures.advance;
}

const StyledText::Layout& StyledText::layoutFor(Measures& measures, qreal width) const {
    // Only one width's layout is kept; asking for a different width recomputes and replaces it.
    if (measures.layoutWidth != width) {
        measures.layout = computeLayout(measures, width);
        measures.layoutWidth = width;
    }
    return measures.layout;
}

StyledText::Layout StyledText::computeLayout(Measures& measures, qreal width) const {
    Layout result;
    const QFont& font = measures.font;
    // One line with no break in it: its width is all there is to know.
    if (!m_wrap && !hasLineBreak(m_text)) {
        const qreal advance = advanceOf(measures);
        // The 0.01 tolerance keeps rounding noise from counting as truncation.
        result.truncated = advance > width + 0.01;
        result.lines.append(m_cutsInMiddle ? fittedInMiddle(m_text, advance, font, width)
                                           : fittedText(m_text, advance, font, width));
        return result;
    }
    const QFontMetricsF metrics(font);
    // Wrapped text keeps up to m_maxLines lines, with 0 meaning no limit. Unwrapped text
    // containing breaks keeps one line.
    const int limit = m_wrap ? m_maxLines : 1;
    QString text = m_text;
    // Line feeds become LineSeparator, which the later loops look for.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Reaching the limit while text remains leaves the new line unused and marks truncation.
        // With a limit of 2 and text that wraps to three lines, the third createLine sets
        // truncated.
        if (limit > 0 && ranges.size() == limit) {
            result.truncated = true;
            break;
        }
        // Unwrapped lines get a practically unbounded width; a wrapped line is at least 1 pixel
        // wide even when the widget is zero wide.
        line.setLineWidth(m_wrap ? std::max<qreal>(width, 1) : 1e9);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const bool last = i == ranges.size() - 1;
        // The last unwrapped line takes the rest of the text, and the check below cuts it at its
        // first separator and marks it truncated.
        QString line = text.mid(ranges[i].first, last && !m_wrap ? -1 : ranges[i].second);
        if (!m_wrap) {
            const qsizetype separator = line.indexOf(QChar::LineSeparator);
            if (separator >= 0) {
                line.truncate(separator);
                result.truncated = true;
            }
        }
        // Trailing separators are removed so they are neither measured nor drawn.
        while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back() == QLatin1Char('\n')))
            line.chop(1);
        // Only the last kept line gets an ellipsis: always when text was dropped, otherwise only
        // when it is too wide.
        if (last && result.truncated)
            line = withEllipsis(line, font, width);
        else if (last && metrics.horizontalAdvance(line) > width + 0.01) {
            result.truncated = true;
            line = withEllipsis(line, font, width);
        }
        result.lines.append(line);
    }
    // Empty output still yields one empty line, so shownLineCount is at least 1.
    if (result.lines.isEmpty())
        result.lines.append(QString());
    return result;
}

bool StyledText::isTruncated() const {
    // Truncation is judged at the widget's current width.
    return layoutFor(measuresFor(textFont()), width()).truncated;
}

int StyledText::shownLineCount() const {
    return static_cast<int>(layoutFor(measuresFor(textFont()), width()).lines.size());
}

QSize StyledText::sizeHint() const {
    Measures& measures = measuresFor(textFont());
    if (measures.sizeHint)
        return *measures.sizeHint;
    const QFontMetricsF metrics(measures.font);
    // Text without a newline reuses the cached advance of the whole text.
    const bool oneParagraph = !m_text.contains(QLatin1Char('\n'));
    qreal widest = 0;
    qsizetype paragraphs = 0;
    for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, oneParagraph ? advanceOf(measures) : metrics.horizontalAdvance(paragraph));
        ++paragraphs;
        // Unwrapped, only the first paragraph is measured and one line counted, matching the
        // single line that computeLayout keeps.
        if (!m_wrap)
            break;
    }
    // Wrapped, there is one line per paragraph up to m_maxLines: 3 paragraphs, a limit of 2 and a
    // line height of 21 give a height of 42.
    if (m_wrap && m_maxLines > 0)
        paragraphs = std::min<qsizetype>(paragraphs, m_maxLines);
    const int w = static_cast<int>(std::ceil(widest));
    measures.sizeHint =
        QSize(w, static_cast<int>(std::ceil(std::max<qsizetype>(paragraphs, 1) * lineHeightPixels())));
    return *measures.sizeHint;
}

QSize StyledText::minimumSizeHint() const {
    // Wrapped, the height comes from heightForWidth and the least it takes is a line per paragraph. The
    // height at the natural width can be more (an italic line wraps there), and a minimum above the
    // height for the width given leaves blank space at the end of a scrolled column.
    return QSize(0, sizeHint().height());
}

bool StyledText::hasHeightForWidth() const {
    return m_wrap;
}

int StyledText::heightForWidth(int width) const {
    if (!m_wrap)
        return sizeHint().height();
    Measures& measures = measuresFor(textFont());
    for (const auto& [w, h] : measures.heights)
        if (w == width)
            return h;
    const int height =
        static_cast<int>(std::ceil(computeLayout(measures, width).lines.size() * lineHeightPixels()));
    // A layout asks for a few widths while it settles.
    if (measures.heights.size() >= 8)
        measures.heights.erase(measures.heights.begin());
    // The oldest entry is dropped first, so at most eight widths are kept.
    measures.heights.emplace_back(width, height);
    return height;
}

void StyledText::changed() {
    // The cache is cleared first, so updateGeometry and updateCutTip measure anew.
    m_measures.reset();
    updateGeometry();
    update();
    updateCutTip();
}

void StyledText::updateCutTip() {
    // With middle cutting, the full text becomes the tooltip only while it is cut. Without middle
    // cutting, the tooltip is left as it is.
    if (m_cutsInMiddle)
        setToolTip(isTruncated() ? m_text : QString());
}

void StyledText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Truncation depends on width, so the tooltip is rechecked on every resize.
    updateCutTip();
}

void StyledText::paintEvent(QPaintEvent*) {
    Measures& measures = measuresFor(textFont());
    const Layout layout = layoutFor(measures, width());
    const QFont font = measures.font;
    const qreal lineHeight = lineHeightPixels();
    const QFontMetricsF metrics(font);
    const QColor color = currentColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    qreal top = 0;
    for (const QString& line : layout.lines) {
        qreal x = 0;
        if (m_alignment & (Qt::AlignHCenter | Qt::AlignRight)) {
            const qreal free =
                width() - (line == m_text ? advanceOf(measures) : metrics.horizontalAdvance(line));
            // Right alignment puts all the free space to the left, centring puts half. A 150-px
            // line in a 200-px widget starts at 50 or 25.
            x = (m_alignment & Qt::AlignRight) ? free : free / 2;
        }
        paintTextLine(painter, font, lineHeight, QPointF(x, top), line, color);
        top += lineHeight;
    }
}

void StyledText::setClickable(bool clickable) {
    m_clickable = clickable;
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
        // When the activates property is already true, only Tab focus is set again, so no second
        // key handler is added. The handler checks m_clickable, so turning clicking off silences
        // it.
        if (!property(kit::ui::activatesProperty).toBool())
            kit::ui::activateOnKeys(
                this,
                [this] {
                    if (m_clickable)
                        emit clicked();
                },
                4);
        else
            setFocusPolicy(Qt::TabFocus);
    } else {
        unsetCursor();
        // Not clickable also means not focusable.
        setFocusPolicy(Qt::NoFocus);
    }
}

void StyledText::mousePressEvent(QMouseEvent* event) {
    // The press is accepted so it does not pass on to the parent.
    if (m_clickable && event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void StyledText::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_clickable) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A release outside the widget, such as after dragging off it, emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace vorlin
