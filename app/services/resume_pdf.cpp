#include "resume_pdf.h"

#include "core/fonts.h"
#include "core/lazy_library.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmark.h>

#include <memory>

namespace vorlin {

namespace {

constexpr qreal kPageWidth = 612;
constexpr qreal kPageHeight = 792;
constexpr qreal kMargin = 48;
constexpr qreal kTextWidth = kPageWidth - 2 * kMargin;
constexpr qreal kMm = 72.0 / 25.4;
constexpr qreal kDiscDiameter = 2 * kMm;
constexpr qreal kDiscLeft = 5 * kMm;
constexpr qreal kDiscTop = 1.5 * kMm;
constexpr qreal kDiscRight = 2 * kMm;
constexpr qreal kDividerBand = 4;

const QString kFamily = QStringLiteral("Noto Sans");

// The Markdown parser's functions, bound on the first export.
struct Cmark {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(cmark_node_first_child);
    VORLIN_LAZY_FUNCTION(cmark_node_free);
    VORLIN_LAZY_FUNCTION(cmark_node_get_heading_level);
    VORLIN_LAZY_FUNCTION(cmark_node_get_literal);
    VORLIN_LAZY_FUNCTION(cmark_node_get_type);
    VORLIN_LAZY_FUNCTION(cmark_node_next);
    VORLIN_LAZY_FUNCTION(cmark_parse_document);
};

const Cmark& cmarkLibrary() {
    return lazyFunctions<Cmark>(VORLIN_CMARK_SONAME);
}

struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
};

struct Block {
    QList<Run> runs;
    qreal size = 10;
    QColor color = Qt::black;
    qreal above = 0;
    qreal below = 0;
    bool bullet = false;
    bool dividerAfter = false;
};

QString literalOf(cmark_node* node) {
    const char* literal = cmarkLibrary().cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// All text beneath the node, without formatting or separators.
QString textContent(cmark_node* node) {
    switch (cmarkLibrary().cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
        return literalOf(node);
    case CMARK_NODE_SOFTBREAK:
        return QStringLiteral("\n");
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_IMAGE:
        return {};
    default: {
        QString out;
        for (cmark_node* child = cmarkLibrary().cmark_node_first_child(node); child;
             child = cmarkLibrary().cmark_node_next(child))
            out += textContent(child);
        return out;
    }
    }
}

void inlineRuns(cmark_node* node, bool bold, bool italic, QList<Run>& out) {
    switch (cmarkLibrary().cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
        out.append({literalOf(node), bold, italic});
        return;
    case CMARK_NODE_SOFTBREAK:
        out.append({QStringLiteral("\n"), bold, italic});
        return;
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_IMAGE:
        return;
    case CMARK_NODE_STRONG:
        bold = true;
        break;
    case CMARK_NODE_EMPH:
        italic = true;
        break;
    default:
        break;
    }
    for (cmark_node* child = cmarkLibrary().cmark_node_first_child(node); child;
         child = cmarkLibrary().cmark_node_next(child))
        inlineRuns(child, bold, italic, out);
}

Block plain(const QString& text, qreal size, bool bold, qreal above, qreal below) {
    Block block;
    block.runs.append({text, bold, false});
    block.size = size;
    block.above = above;
    block.below = below;
    return block;
}

void renderBlock(cmark_node* node, QList<Block>& out) {
    switch (cmarkLibrary().cmark_node_get_type(node)) {
    case CMARK_NODE_HTML_BLOCK:
        return;
    case CMARK_NODE_HEADING: {
        const int level = cmarkLibrary().cmark_node_get_heading_level(node);
        if (level == 1) {
            out.append(plain(textContent(node), 22, true, 4, 4));
            return;
        }
        if (level == 2) {
            Block block = plain(textContent(node), 14, true, 12, 4);
            block.color = QColor(0x2A, 0x2A, 0x2A);
            block.dividerAfter = true;
            out.append(block);
            return;
        }
        if (level == 3) {
            out.append(plain(textContent(node), 12, true, 8, 2));
            return;
        }
        break;
    }
    case CMARK_NODE_PARAGRAPH: {
        Block block;
        inlineRuns(node, false, false, block.runs);
        block.below = 6;
        out.append(block);
        return;
    }
    case CMARK_NODE_LIST:
        for (cmark_node* item = cmarkLibrary().cmark_node_first_child(node); item;
             item = cmarkLibrary().cmark_node_next(item)) {
            if (cmarkLibrary().cmark_node_get_type(item) != CMARK_NODE_ITEM)
                continue;
            QString text;
            for (cmark_node* child = cmarkLibrary().cmark_node_first_child(item); child;
                 child = cmarkLibrary().cmark_node_next(child))
                text += textContent(child);
            Block block = plain(text, 10, false, 1, 1);
            block.bullet = true;
            out.append(block);
        }
        return;
    default:
        break;
    }
    const QString text = textContent(node).trimmed();
    if (!text.isEmpty())
        out.append(plain(text, 10, false, 0, 4));
}

QFont pdfFont(qreal size, bool bold, bool italic) {
    QFont font(kFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setKerning(true);
    return font;
}

// A piece of one style placed on a line.
struct Piece {
    QString text;
    int style = 0; // bit 0 bold, bit 1 italic
    qreal x = 0;
    qreal width = 0;
};

struct Line {
    QList<Piece> pieces;
};

class Layout {
public:
    Layout(QPdfWriter& writer, QPainter& painter, ResumePdf& result)
        : m_writer(writer)
        , m_painter(painter)
        , m_result(result) {}

    void place(const Block& block) {
        m_y += block.above;
        const qreal indent = block.bullet ? kDiscLeft + kDiscDiameter + kDiscRight : 0;
        const QList<Line> lines = wrap(block, kTextWidth - indent);
        const auto& metrics = metricsFor(block.size);
        const qreal lineHeight = metrics.ascent + metrics.descent;
        bool first = true;
        for (const Line& line : lines) {
            if (m_y + lineHeight > kPageHeight - kMargin && m_y > kMargin + 0.01)
                newPage();
            if (first && block.bullet)
                disc(m_y + kDiscTop);
            first = false;
            draw(line, block, kMargin + indent, m_y, metrics.ascent, lineHeight);
            m_y += lineHeight;
        }
        if (block.dividerAfter) {
            if (m_y + kDividerBand > kPageHeight - kMargin)
                newPage();
            rule(m_y + kDividerBand / 2);
            m_y += kDividerBand;
        }
        m_y += block.below;
    }

private:
    struct Metrics {
        qreal ascent = 0;
        qreal descent = 0;
    };

    const Metrics& metricsFor(qreal size) {
        auto it = m_metrics.find(size);
        if (it == m_metrics.end()) {
            Metrics metrics;
            for (int style = 0; style < 4; ++style) {
                const QFontMetricsF fm(pdfFont(size, style & 1, style & 2), &m_writer);
                metrics.ascent = std::max(metrics.ascent, fm.ascent());
                metrics.descent = std::max(metrics.descent, fm.descent());
            }
            it = m_metrics.insert(size, metrics);
        }
        return *it;
    }

    const QFontMetricsF& fm(qreal size, int style) {
        const qint64 key = qint64(size * 100) * 4 + style;
        auto it = m_fontMetrics.find(key);
        if (it == m_fontMetrics.end())
            it = m_fontMetrics.insert(
                key, std::make_shared<QFontMetricsF>(pdfFont(size, style & 1, style & 2), &m_writer));
        return **it;
    }

    // Greedy line breaking at spaces; a word wider than the line is cut between characters; a line feed
    // always ends the line.
    QList<Line> wrap(const Block& block, qreal width) {
        QList<Line> lines(1);
        qreal x = 0;
        // The word being collected, as pieces, and the space before it.
        QList<Piece> word;
        qreal wordWidth = 0;
        Piece space;
        bool hasSpace = false;

        const auto newLine = [&] {
            lines.append(Line());
            x = 0;
        };
        const auto flushWord = [&] {
            if (word.isEmpty())
                return;
            const qreal spaceWidth = hasSpace ? space.width : 0;
            if (!lines.last().pieces.isEmpty()) {
                if (x + spaceWidth + wordWidth > width) {
                    newLine();
                } else if (hasSpace) {
                    space.x = x;
                    lines.last().pieces.append(space);
                    x += spaceWidth;
                }
            }
            for (Piece piece : word) {
                while (piece.width > width - x) {
                    if (x > 0) {
                        newLine();
                        continue;
                    }
                    if (piece.text.size() <= 1)
                        break;
                    const QFontMetricsF& metrics = fm(block.size, piece.style);
                    qsizetype fit = 1;
                    while (fit < piece.text.size() &&
                           metrics.horizontalAdvance(piece.text.left(fit + 1)) <= width)
                        ++fit;
                    const QString head = piece.text.left(fit);
                    lines.last().pieces.append(Piece{head, piece.style, 0, metrics.horizontalAdvance(head)});
                    newLine();
                    piece.text = piece.text.mid(fit);
                    piece.width = metrics.horizontalAdvance(piece.text);
                }
                piece.x = x;
                lines.last().pieces.append(piece);
                x += piece.width;
            }
            word.clear();
            wordWidth = 0;
            hasSpace = false;
        };

        for (const Run& run : block.runs) {
            const int style = (run.bold ? 1 : 0) | (run.italic ? 2 : 0);
            const QFontMetricsF& metrics = fm(block.size, style);
            qsizetype i = 0;
            const QString& text = run.text;
            while (i < text.size()) {
                const QChar c = text[i];
                if (c == QLatin1Char('\n')) {
                    flushWord();
                    hasSpace = false;
                    newLine();
                    ++i;
                    continue;
                }
                if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                    flushWord();
                    qsizetype j = i;
                    while (j < text.size() && (text[j] == QLatin1Char(' ') || text[j] == QLatin1Char('\t')))
                        ++j;
                    const QString spaces = text.mid(i, j - i);
                    if (hasSpace) {
                        space.text += spaces;
                        space.width += metrics.horizontalAdvance(spaces);
                    } else {
                        space = Piece{spaces, style, 0, metrics.horizontalAdvance(spaces)};
                        hasSpace = true;
                    }
                    i = j;
                    continue;
                }
                qsizetype j = i;
                while (j < text.size() && text[j] != QLatin1Char('\n') && text[j] != QLatin1Char(' ') &&
                       text[j] != QLatin1Char('\t'))
                    ++j;
                const QString part = text.mid(i, j - i);
                const qreal partWidth = metrics.horizontalAdvance(part);
                word.append(Piece{part, style, 0, partWidth});
                wordWidth += partWidth;
                i = j;
            }
        }
        flushWord();
        return lines;
    }

    void draw(const Line& line, const Block& block, qreal left, qreal top, qreal ascent, qreal height) {
        // Neighbouring pieces of one style are drawn as one run.
        qsizetype i = 0;
        while (i < line.pieces.size()) {
            const int style = line.pieces[i].style;
            QString text = line.pieces[i].text;
            const qreal x = line.pieces[i].x;
            qreal width = line.pieces[i].width;
            qsizetype j = i + 1;
            while (j < line.pieces.size() && line.pieces[j].style == style) {
                text += line.pieces[j].text;
                width = line.pieces[j].x + line.pieces[j].width - x;
                ++j;
            }
            const QFont font = pdfFont(block.size, style & 1, style & 2);
            m_painter.setFont(font);
            m_painter.setPen(block.color);
            m_painter.drawText(QPointF(left + x, top + ascent), text);
            PdfDrawnItem item;
            item.kind = PdfDrawnItem::Kind::Run;
            item.page = m_page;
            item.rect = QRectF(left + x, top, width, height);
            item.text = text;
            item.bold = style & 1;
            item.italic = style & 2;
            item.size = block.size;
            item.color = block.color;
            m_result.items.append(item);
            i = j;
        }
    }

    void disc(qreal top) {
        const QRectF rect(kMargin + kDiscLeft, top, kDiscDiameter, kDiscDiameter);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(Qt::black);
        m_painter.drawEllipse(rect);
        m_painter.setBrush(Qt::NoBrush);
        m_result.items.append({PdfDrawnItem::Kind::Disc, m_page, rect, {}, false, false, 0, Qt::black});
    }

    void rule(qreal middle) {
        const QColor grey(0xCC, 0xCC, 0xCC);
        const QRectF rect(kMargin, middle - 0.5, kTextWidth, 1);
        m_painter.fillRect(rect, grey);
        m_result.items.append({PdfDrawnItem::Kind::Rule, m_page, rect, {}, false, false, 0, grey});
    }

    void newPage() {
        m_writer.newPage();
        ++m_page;
        m_y = kMargin;
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    ResumePdf& m_result;
    int m_page = 0;
    qreal m_y = kMargin;
    QHash<qreal, Metrics> m_metrics;
    QHash<qint64, std::shared_ptr<QFontMetricsF>> m_fontMetrics;
};

struct NodeFree {
    void operator()(cmark_node* node) const { cmarkLibrary().cmark_node_free(node); }
};

} // namespace

ResumePdf buildResumePdf(const QString& markdown, const QString& title) {
    fonts::load();
    fonts::loadFamily(kFamily);
    const QByteArray source = markdown.toUtf8();
    std::unique_ptr<cmark_node, NodeFree> document(
        cmarkLibrary().cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    QList<Block> blocks;
    for (cmark_node* node = cmarkLibrary().cmark_node_first_child(document.get()); node;
         node = cmarkLibrary().cmark_node_next(node))
        renderBlock(node, blocks);

    ResumePdf result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(title);
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        Layout layout(writer, painter, result);
        for (const Block& block : blocks)
            layout.place(block);
        painter.end();
        result.pageCount = 1;
        for (const PdfDrawnItem& item : result.items)
            result.pageCount = std::max(result.pageCount, item.page + 1);
    }
    return result;
}

} // namespace vorlin
