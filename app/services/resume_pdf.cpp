/*
 * Turns a resume written in Markdown into a US Letter PDF, along with a list of what was drawn and
 * where. buildResumePdf parses the text with cmark and flattens the top-level nodes into styled
 * Blocks: headings, paragraphs and list lines. A Layout then places those blocks down the pages,
 * wrapping lines, breaking pages and recording each run, disc and rule in the result's items.
 * Characters that Noto Sans lacks are drawn glyph by glyph from a fallback font, and Fallbacks
 * records which glyphs were drawn. Once the writer has finished, completeTextLayer appends
 * character maps so the text of those glyphs can be extracted from the PDF; the one Fallbacks
 * object is shared by the layout and that last step.
 */
#include "resume_pdf.h"

#include "core/fonts.h"
#include "core/lazy_library.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <cmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlin {

namespace {

// Page geometry in points, the unit of a writer set to 72 dots per inch: US Letter, 612 by 792,
// with a 48-point margin on every side, leaving 516 points for text.
constexpr qreal kPageWidth = 612;
constexpr qreal kPageHeight = 792;
constexpr qreal kMargin = 48;
constexpr qreal kTextWidth = kPageWidth - 2 * kMargin;
// Points per millimetre, about 2.835; the disc measures below are given in millimetres through it.
constexpr qreal kMm = 72.0 / 25.4;
// A list disc is 2 mm across, stands 5 mm in from its level's left edge and 1.5 mm below the line
// top, with 2 mm before the text; so each level steps in 9 mm, about 25.5 points, and level 0 text
// starts near 73.5 points from the page edge.
constexpr qreal kDiscDiameter = 2 * kMm;
constexpr qreal kDiscLeft = 5 * kMm;
constexpr qreal kDiscTop = 1.5 * kMm;
constexpr qreal kDiscRight = 2 * kMm;
// Vertical space, in points, that a level 2 heading's divider takes; the rule is drawn at its
// middle.
constexpr qreal kDividerBand = 4;
// How far each list level's text stands in: the disc with its space on both sides.
constexpr qreal kListStep = kDiscLeft + kDiscDiameter + kDiscRight;

// The primary family; buildResumePdf loads it before layout, and pdfFont asks for it in every
// style.
const QString kFamily = QStringLiteral("Noto Sans");
// Tried in order for a character that Noto Sans lacks, before the platform's own choice: outline fonts,
// which embed in a PDF (a colour emoji font's bitmaps do not).
const char* const kFallbackFamilies[] = {"Noto Sans Symbols2", "Noto Sans Symbols", "Noto Sans Math",
                                         "Symbola", "DejaVu Sans"};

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

// A stretch of text in one style, as inlineRuns flattens a paragraph; wrap joins neighbouring runs
// without adding space between them.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
};

// One laid-out unit: a heading, a paragraph or a list line. Size is in points; above and below are
// the empty space, in points, added before its first line and after its last.
struct Block {
    QList<Run> runs;
    qreal size = 10;
    QColor color = Qt::black;
    qreal above = 0;
    qreal below = 0;
    // List blocks: the depth of the list, from 0, and whether the block begins an item.
    int level = -1;
    // A level of -1, for blocks outside lists, makes Layout's indent (level + 1) * kListStep zero.
    bool bullet = false;
    // Only level 2 headings set this; place then draws a grey rule under the block.
    bool dividerAfter = false;
};

// cmark gives no literal for container nodes, so they read as empty text here.
QString literalOf(cmark_node* node) {
    const char* literal = cmarkLibrary().cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// All text beneath the node, without formatting or separators.
QString textContent(cmark_node* node) {
    // Images are dropped together with their alt text. Line breaks turn into line feeds, which
    // wrap always honours as line ends. Every other container contributes its children's text in
    // order.
    switch (cmarkLibrary().cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
        return literalOf(node);
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        return QStringLiteral("\n");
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

// Flattens a paragraph's inline nodes into runs, depth first. Strong and emphasis set their flag
// for everything below them, so nested markup combines: in **a *b*** the run a is bold, and b is
// bold and italic. Links and other containers pass their flags through unchanged.
void inlineRuns(cmark_node* node, bool bold, bool italic, QList<Run>& out) {
    switch (cmarkLibrary().cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
        out.append({literalOf(node), bold, italic});
        return;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        out.append({QStringLiteral("\n"), bold, italic});
        return;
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

// A block of a single upright run in black, outside any list, with the bold, size and spacing
// given.
Block plain(const QString& text, qreal size, bool bold, qreal above, qreal below) {
    Block block;
    block.runs.append({text, bold, false});
    block.size = size;
    block.above = above;
    block.below = below;
    return block;
}

// Each item on its own line after its disc; an item's further paragraphs on lines of their own beneath its
// first, and a nested list one step further in.
void renderList(cmark_node* list, int level, QList<Block>& out) {
    // Lists become flat blocks: one bulleted head per item, then the item's other children as
    // unbulleted blocks at the same level, with nested lists recursing one level deeper. List text
    // keeps no bold or italic, because textContent drops inline formatting.
    const Cmark& cmark = cmarkLibrary();
    for (cmark_node* item = cmark.cmark_node_first_child(list); item; item = cmark.cmark_node_next(item)) {
        if (cmark.cmark_node_get_type(item) != CMARK_NODE_ITEM)
            continue;
        // Each item gets a head block with a disc, 1 point of space above and 10-point text, even
        // when it has no text of its own.
        Block head = plain(QString(), 10, false, 1, 0);
        head.bullet = true;
        head.level = level;
        cmark_node* child = cmark.cmark_node_first_child(item);
        // A first child that is a list is left to the loop below, so the head stays empty with
        // only its disc.
        if (child && cmark.cmark_node_get_type(child) != CMARK_NODE_LIST) {
            head.runs.first().text = textContent(child);
            child = cmark.cmark_node_next(child);
        }
        out.append(head);
        for (; child; child = cmark.cmark_node_next(child)) {
            if (cmark.cmark_node_get_type(child) == CMARK_NODE_LIST) {
                renderList(child, level + 1, out);
                continue;
            }
            Block more = plain(textContent(child), 10, false, 0, 0);
            more.level = level;
            out.append(more);
        }
        // Adds one more point after the item's last block, which may belong to a nested list;
        // where nested lists close together, the gap grows by one point per level.
        out.last().below += 1;
    }
}

// Maps one top-level node to blocks. Headings of levels 1 to 3 get 22, 14 and 12 points bold,
// paragraphs keep their inline styles, lists go to renderList and raw HTML is dropped.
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
        // Headings of levels 4 to 6 fall through to the plain treatment below, as 10-point regular
        // text.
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
        renderList(node, 0, out);
        return;
    default:
        break;
    }
    // Any other block, such as a code block or a block quote, becomes its bare text at 10 points;
    // one with no text after trimming, such as a thematic break, adds nothing.
    const QString text = textContent(node).trimmed();
    if (!text.isEmpty())
        out.append(plain(text, 10, false, 0, 4));
}

// Every font measured or drawn for the PDF comes from here, so the widths wrap measures match what
// draw sets.
QFont pdfFont(qreal size, bool bold, bool italic) {
    QFont font(kFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setKerning(true);
    // Any letter spacing turns the font's ligatures off, so the text layer keeps every letter as typed;
    // a hair above normal leaves the advances as they were.
    font.setLetterSpacing(QFont::PercentageSpacing, 100.001);
    return font;
}

// Code points treated as invisible: covered counts them as present in Noto Sans, so they never
// send text to a fallback font.
bool isDefaultIgnorable(char32_t c) {
    return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// The code point at `i`, and how many UTF-16 units it takes.
char32_t codePointAt(const QString& text, qsizetype i, int& units) {
    // An unpaired surrogate is returned as itself with one unit, so a scan always advances.
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    units = 1;
    return c.unicode();
}

// The font's PostScript name, from its name table: the name the PDF gives its embedded copy.
QByteArray postscriptName(const QRawFont& font) {
    // Reads the name table as big-endian 16-bit fields. Any read past the table's end gives 0, so
    // a short or missing table yields no records and an empty name.
    const QByteArray table = font.fontTable("name");
    const auto u16 = [&](qsizetype at) {
        return at + 2 <= table.size() ? (quint16(quint8(table[at])) << 8) | quint8(table[at + 1]) : 0;
    };
    // The header holds the record count at byte 2 and the string storage offset at byte 4. Records
    // are 12 bytes each from byte 6, with the platform at +0, the name ID at +6, the length at +8
    // and the offset into storage at +10; name ID 6 is the PostScript name.
    const int count = u16(2);
    const qsizetype strings = u16(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        if (u16(record + 6) != 6)
            continue;
        const int platform = u16(record);
        const qsizetype length = u16(record + 8), offset = strings + u16(record + 10);
        if (offset + length > table.size())
            continue;
        const QByteArray raw = table.mid(offset, length);
        // Platform 1 strings are single bytes and are taken as they are. Platform 3 strings are
        // UTF-16 big-endian, and keeping every second byte from index 1 takes the low byte of each
        // unit, which is enough for the ASCII a PostScript name holds.
        if (platform == 1)
            return raw;
        if (platform == 3) {
            QByteArray name;
            for (qsizetype k = 1; k < raw.size(); k += 2)
                name += raw[k];
            return name;
        }
    }
    return {};
}

// A character drawn from a fallback font, or none found (`font` -1).
struct FallbackGlyph {
    int font = -1;
    quint32 glyph = 0;
};

// The fonts for characters that the PDF's own font lacks, and which of their glyphs were drawn, in the
// order drawn: the PDF numbers a font's glyphs in that order, and its text layer gets their characters
// from here (the PDF writer maps only characters of the Basic Multilingual Plane back from glyphs).
class Fallbacks {
public:
    // Printable characters below 0x250, tab, line feed and ignorables count as covered without
    // asking the font. Any other character is looked up in the primary font for the style, which
    // is opened on first use.
    bool covered(char32_t c, int style) {
        if ((c >= 0x20 && c < 0x250) || c == '\t' || c == '\n' || isDefaultIgnorable(c))
            return true;
        QRawFont& primary = m_primary[style];
        if (!primary.isValid())
            primary = QRawFont::fromFont(pdfFont(10, style & 1, style & 2));
        return primary.supportsCharacter(uint(c));
    }

    // True as soon as one code point of the text is not covered in this style, which lets callers
    // take the plain path for most text.
    bool needed(const QString& text, int style) {
        for (qsizetype i = 0; i < text.size();) {
            int units = 1;
            if (!covered(codePointAt(text, i, units), style))
                return true;
            i += units;
        }
        return false;
    }

    // Results, including not-found ones, are cached per character and shared by all styles. The
    // named fallback families are tried in order, then the glyph the platform substitutes when it
    // lays out the character in Noto Sans. Glyph index 0, the missing-glyph box, counts as not
    // found.
    FallbackGlyph find(char32_t c) {
        auto it = m_found.constFind(c);
        if (it != m_found.constEnd())
            return *it;
        FallbackGlyph found;
        for (const char* family : kFallbackFamilies) {
            const int index = fontIndex(QRawFont::fromFont(QFont(QString::fromLatin1(family))),
                                        QString::fromLatin1(family));
            if (index >= 0 && m_fonts[index].raw.supportsCharacter(uint(c))) {
                found = {index, glyphOf(m_fonts[index].raw, c)};
                break;
            }
        }
        if (found.font < 0) {
            // The platform's choice, as text drawn in Noto Sans would get it.
            QTextLayout layout(QString::fromUcs4(&c, 1), pdfFont(10, false, false));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns()) {
                const int index = fontIndex(run.rawFont(), QString());
                if (index >= 0 && m_fonts[index].raw.supportsCharacter(uint(c)) &&
                    !run.glyphIndexes().isEmpty() && run.glyphIndexes().first() != 0) {
                    found = {index, run.glyphIndexes().first()};
                    break;
                }
            }
        }
        // Clears the font index as well, so a zero glyph reads as not found (font -1) everywhere.
        if (found.glyph == 0)
            found = {};
        m_found.insert(c, found);
        return found;
    }

    // A copy at the given pixel size; at 72 dots per inch, pixels equal points.
    QRawFont sized(int font, qreal size) {
        QRawFont raw = m_fonts[font].raw;
        raw.setPixelSize(size);
        return raw;
    }

    // Records each glyph once, in first-drawn order; the position of its character in drawn, plus
    // one, is the code that toUnicodeMap gives it.
    void drawn(int font, quint32 glyph, char32_t c) {
        Font& f = m_fonts[font];
        if (!f.glyphs.contains(glyph)) {
            f.glyphs.insert(glyph);
            f.drawn.push_back(c);
        }
    }

    // The PDF with the text layer of each fallback font made whole.
    QByteArray completeTextLayer(const QByteArray& pdf) const;

private:
    // One fallback font, identified by its PostScript name, with the glyphs drawn from it and
    // their characters in drawn order.
    struct Font {
        QRawFont raw;
        QByteArray postscriptName;
        QSet<quint32> glyphs;
        std::vector<char32_t> drawn;
    };

    // Gives glyph 0, the missing glyph, when the font has none for the character.
    static quint32 glyphOf(const QRawFont& raw, char32_t c) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        return glyphs.value(0);
    }

    // Its index among the fonts kept, added when new; -1 when the family asked for is not installed.
    int fontIndex(QRawFont raw, const QString& family) {
        // A family name that differs from the one asked for means the platform substituted another
        // font, and that counts as not installed. A font without a PostScript name cannot be
        // matched in the PDF, so it is refused too.
        if (!raw.isValid() || (!family.isEmpty() && raw.familyName() != family))
            return -1;
        const QByteArray name = postscriptName(raw);
        if (name.isEmpty())
            return -1;
        // Fonts reached both by family and through the platform's substitution share one entry,
        // matched by PostScript name, as completeTextLayer finds them in the PDF by that name.
        for (int i = 0; i < int(m_fonts.size()); ++i)
            if (m_fonts[i].postscriptName == name)
                return i;
        raw.setPixelSize(10);
        m_fonts.push_back({raw, name, {}, {}});
        return int(m_fonts.size()) - 1;
    }

    // Noto Sans in each style, indexed by the style bits (1 bold, 2 italic); covered fills each
    // one lazily.
    QRawFont m_primary[4];
    QHash<char32_t, FallbackGlyph> m_found;
    std::vector<Font> m_fonts;
};

// Builds a ToUnicode CMap that maps the 2-byte codes 1, 2, 3 … to the given characters in order,
// each written as UTF-16 hex, so U+1D400 becomes D835DC00. Entries are written in sections of at
// most 100, the limit of one beginbfchar block.
QByteArray toUnicodeMap(const std::vector<char32_t>& characters) {
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (size_t from = 0; from < characters.size(); from += 100) {
        const size_t to = std::min(characters.size(), from + 100);
        map += QByteArray::number(qulonglong(to - from)) + " beginbfchar\n";
        for (size_t i = from; i < to; ++i) {
            map += '<' + QByteArray::number(qulonglong(i + 1), 16).rightJustified(4, '0').toUpper() + "> <";
            for (const QChar unit : QString::fromUcs4(&characters[i], 1))
                map += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0').toUpper();
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Appends new versions of the fallback fonts' character maps as an incremental update, which leaves every
// byte the writer wrote where it was.
QByteArray Fallbacks::completeTextLayer(const QByteArray& pdf) const {
    QByteArray objects;
    QList<QPair<int, qsizetype>> offsets;
    for (const Font& font : m_fonts) {
        if (font.drawn.empty())
            continue;
        const QByteArray base = "/BaseFont /" + font.postscriptName + '\n';
        // Finds the font's entry by its BaseFont line. Matches inside objects with no /Type0 ahead
        // of the name, such as a descendant font with the same name, are skipped, so the hit is
        // the composite font that holds /ToUnicode.
        qsizetype at = pdf.indexOf(base);
        while (at >= 0 && pdf.lastIndexOf("/Type0", at) < pdf.lastIndexOf(" obj", at))
            at = pdf.indexOf(base, at + 1);
        if (at < 0)
            continue;
        // The /ToUnicode entry must lie before the object's endobj; its value is an indirect
        // reference, whose object number is read from the text after the key.
        const qsizetype end = pdf.indexOf("endobj", at);
        const qsizetype key = pdf.indexOf("/ToUnicode ", at);
        if (key < 0 || key > end)
            continue;
        const int object = pdf.mid(key + 11, 12).split(' ').value(0).toInt();
        if (object <= 0)
            continue;
        const QByteArray map = toUnicodeMap(font.drawn);
        // Offsets count from the original bytes plus the objects queued so far; shift later
        // corrects for a newline added before them.
        offsets.append({object, pdf.size() + objects.size()});
        // Writes a new object with the same number, generation 0, which replaces the writer's map
        // for readers that follow the new cross-reference section.
        objects += QByteArray::number(object) + " 0 obj\n<< /Length " + QByteArray::number(map.size()) +
                   " >>\nstream\n" + map + "endstream\nendobj\n";
    }
    if (offsets.isEmpty())
        return pdf;
    // Takes the last trailer's dictionary body and its startxref value; the body is copied into
    // the new trailer, and the value becomes /Prev, which links the new section to the old one.
    static const QRegularExpression trailerFields(
        QStringLiteral("trailer\\s*<<(.*)>>\\s*startxref\\s*(\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch trailer =
        trailerFields.match(QString::fromLatin1(pdf.mid(pdf.lastIndexOf("trailer"))));
    // Without a readable trailer the PDF is returned unchanged, with the writer's own maps.
    if (!trailer.hasMatch())
        return pdf;
    QByteArray update = pdf;
    if (!update.endsWith('\n'))
        update += '\n';
    const qsizetype shift = update.size() - pdf.size();
    update += objects;
    const qsizetype xref = update.size();
    // A new cross-reference section: the required free entry for object 0, then one single-entry
    // subsection per replaced object in ascending number, each offset padded to 10 digits;
    // startxref points at this section.
    update += "xref\n0 1\n0000000000 65535 f \n";
    std::sort(offsets.begin(), offsets.end());
    for (const auto& [object, offset] : offsets)
        update += QByteArray::number(object) + " 1\n" +
                  QByteArray::number(qlonglong(offset + shift)).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<" + trailer.captured(1).toLatin1() + "/Prev " + trailer.captured(2).toLatin1() +
              "\n>>\nstartxref\n" + QByteArray::number(qlonglong(xref)) + "\n%%EOF\n";
    return update;
}

// A piece of one style placed on a line.
struct Piece {
    QString text;
    int style = 0; // bit 0 bold, bit 1 italic
    // x is where the piece starts from the line's left edge and width is its advance, both in
    // points.
    qreal x = 0;
    qreal width = 0;
};

struct Line {
    QList<Piece> pieces;
};

// Places blocks one after another down the pages, keeping the current page and the y of the next
// line. For each run, disc and rule it draws, it appends a PdfDrawnItem to the result.
class Layout {
public:
    Layout(QPdfWriter& writer, QPainter& painter, ResumePdf& result, Fallbacks& fallbacks)
        : m_writer(writer)
        , m_painter(painter)
        , m_result(result)
        , m_fallbacks(fallbacks) {}

    // A line that would cross the bottom margin starts a new page, unless the page is still empty
    // at its top margin, so an oversized line cannot start pages endlessly. For example, a level 0
    // item is indented 25.5 points and wraps at about 490.5 points, while text outside lists wraps
    // at 516.
    void place(const Block& block) {
        m_y += block.above;
        const qreal indent = (block.level + 1) * kListStep;
        const QList<Line> lines = wrap(block, kTextWidth - indent);
        const auto& metrics = metricsFor(block.size);
        const qreal lineHeight = metrics.ascent + metrics.descent;
        bool first = true;
        for (const Line& line : lines) {
            if (m_y + lineHeight > kPageHeight - kMargin && m_y > kMargin + 0.01)
                newPage();
            // Only the first line of a bulleted block gets a disc, at its level's left edge plus
            // kDiscLeft; wrapped lines line up with the text.
            if (first && block.bullet)
                disc(kMargin + block.level * kListStep + kDiscLeft, m_y + kDiscTop);
            first = false;
            draw(line, block, kMargin + indent, m_y, metrics.ascent, lineHeight);
            m_y += lineHeight;
        }
        // The rule gets its own page check, so it can move to the next page away from its heading.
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

    // One ascent and descent per size, the largest over all four styles, so every line of a block
    // has the same height whatever styles it mixes.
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
        // The key packs the size in hundredths with the style in the two low bits: 10 points bold
        // and italic gives 1000 * 4 + 3 = 4003. The metrics live behind shared pointers, so the
        // references returned stay valid when the hash grows.
        const qint64 key = qint64(size * 100) * 4 + style;
        auto it = m_fontMetrics.find(key);
        if (it == m_fontMetrics.end())
            it = m_fontMetrics.insert(
                key, std::make_shared<QFontMetricsF>(pdfFont(size, style & 1, style & 2), &m_writer));
        return **it;
    }

    // The text's width as `draw` sets it: characters that Noto Sans lacks in their fallback font.
    qreal advance(const QString& text, qreal size, int style) {
        const QFontMetricsF& metrics = fm(size, style);
        // Text that Noto Sans covers in full is measured in one call, which includes the kerning
        // between its letters.
        if (!m_fallbacks.needed(text, style))
            return metrics.horizontalAdvance(text);
        qreal width = 0;
        forEachSegment(text, style, [&](const QString& part, FallbackGlyph glyph, char32_t) {
            width += glyph.font < 0 ? metrics.horizontalAdvance(part) : glyphAdvance(glyph, size);
        });
        return width;
    }

    // The fallback glyph's horizontal advance at the block's size.
    qreal glyphAdvance(FallbackGlyph glyph, qreal size) {
        return m_fallbacks.sized(glyph.font, size)
            .advancesForGlyphIndexes(QList<quint32>{glyph.glyph})
            .value(0)
            .x();
    }

    // Calls `step` for each stretch of text Noto Sans has (glyph.font -1) and each character it lacks that a
    // fallback font has.
    template <typename Step> void forEachSegment(const QString& text, int style, Step step) {
        qsizetype from = 0;
        for (qsizetype i = 0; i < text.size();) {
            int units = 1;
            const char32_t c = codePointAt(text, i, units);
            // Covered characters, and any that no fallback font has, stay in the current stretch
            // that is drawn with Noto Sans.
            const FallbackGlyph glyph = m_fallbacks.covered(c, style) ? FallbackGlyph{} : m_fallbacks.find(c);
            if (glyph.font >= 0) {
                if (i > from)
                    step(text.mid(from, i - from), FallbackGlyph{}, 0);
                step(text.mid(i, units), glyph, c);
                from = i + units;
            }
            i += units;
        }
        if (from < text.size())
            step(text.mid(from), FallbackGlyph{}, 0);
    }

    // Greedy line breaking at spaces; a word wider than the line is cut between characters; a line feed
    // always ends the line.
    QList<Line> wrap(const Block& block, qreal width) {
        // Starts with one empty line, so an empty block still takes one line height; each line
        // feed adds a line, even at the end of the text.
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
        // Places the collected word. The space before it is kept only when the line already has
        // pieces and the word fits after it; on a fresh line, or when the word moves to a new
        // line, the space is dropped. Pieces of one word from different runs stay together, since
        // only spaces and line feeds end a word.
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
                // A piece wider than the room left first moves to a fresh line. If it is still
                // wider than a whole line, the longest prefix that fits, at least one character,
                // is cut onto its own line and the rest is tried again.
                while (piece.width > width - x) {
                    if (x > 0) {
                        newLine();
                        continue;
                    }
                    // A single UTF-16 unit cannot be cut, so it is placed as it is and overflows.
                    if (piece.text.size() <= 1)
                        break;
                    // step(at) is 2 when the unit at `at` is a low surrogate, so a surrogate pair
                    // is never split; candidate prefixes grow one code point at a time while their
                    // width fits.
                    const auto step = [&](qsizetype at) {
                        return at < piece.text.size() && piece.text[at].isLowSurrogate() ? 2 : 1;
                    };
                    qsizetype fit = step(1) == 2 ? 2 : 1;
                    while (fit < piece.text.size() &&
                           advance(piece.text.left(fit + step(fit + 1)), block.size, piece.style) <= width)
                        fit += step(fit + 1);
                    // Reached when the piece is one surrogate pair, which, like a single unit, is
                    // placed as it is.
                    if (fit >= piece.text.size())
                        break;
                    const QString head = piece.text.left(fit);
                    lines.last().pieces.append(
                        Piece{head, piece.style, 0, advance(head, block.size, piece.style)});
                    newLine();
                    piece.text = piece.text.mid(fit);
                    piece.width = advance(piece.text, block.size, piece.style);
                }
                piece.x = x;
                lines.last().pieces.append(piece);
                x += piece.width;
            }
            word.clear();
            wordWidth = 0;
            hasSpace = false;
        };

        // Words are measured in their run's style; spaces are measured with the run's metrics
        // alone.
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
                    // Spaces that span a run boundary join the one pending space piece, which
                    // keeps the style of the first run.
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
                const qreal partWidth = advance(part, block.size, style);
                word.append(Piece{part, style, 0, partWidth});
                wordWidth += partWidth;
                i = j;
            }
        }
        flushWord();
        return lines;
    }

    // Draws one line from its top-left corner. Each merged run is recorded as a PdfDrawnItem whose
    // rect spans from the first piece's x to the last piece's end and the full line height, with
    // the joined text, including the spaces kept.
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
            // Fully covered text goes to drawText in one call. Otherwise covered stretches are
            // drawn as text and each fallback character as a one-glyph run from its font,
            // advancing by the same widths wrap measured, so positions match the layout.
            if (!m_fallbacks.needed(text, style)) {
                m_painter.drawText(QPointF(left + x, top + ascent), text);
            } else {
                qreal at = left + x;
                const QFontMetricsF& metrics = fm(block.size, style);
                forEachSegment(text, style, [&](const QString& part, FallbackGlyph glyph, char32_t c) {
                    if (glyph.font < 0) {
                        m_painter.drawText(QPointF(at, top + ascent), part);
                        at += metrics.horizontalAdvance(part);
                        return;
                    }
                    QGlyphRun run;
                    run.setRawFont(m_fallbacks.sized(glyph.font, block.size));
                    run.setGlyphIndexes({glyph.glyph});
                    run.setPositions({QPointF(0, 0)});
                    m_painter.drawGlyphRun(QPointF(at, top + ascent), run);
                    // Recording the glyph after drawing it gives completeTextLayer its character.
                    m_fallbacks.drawn(glyph.font, glyph.glyph, c);
                    at += glyphAdvance(glyph, block.size);
                });
            }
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

    // A filled black circle kDiscDiameter across, recorded as a Disc item with no text.
    void disc(qreal left, qreal top) {
        const QRectF rect(left, top, kDiscDiameter, kDiscDiameter);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(Qt::black);
        m_painter.drawEllipse(rect);
        m_painter.setBrush(Qt::NoBrush);
        m_result.items.append({PdfDrawnItem::Kind::Disc, m_page, rect, {}, false, false, 0, Qt::black});
    }

    // A 1-point light grey bar across the text width, centred on `middle`, recorded as a Rule
    // item.
    void rule(qreal middle) {
        const QColor grey(0xCC, 0xCC, 0xCC);
        const QRectF rect(kMargin, middle - 0.5, kTextWidth, 1);
        m_painter.fillRect(rect, grey);
        m_result.items.append({PdfDrawnItem::Kind::Rule, m_page, rect, {}, false, false, 0, grey});
    }

    // Starts the next page at the top margin; items drawn afterwards carry the new page index.
    void newPage() {
        m_writer.newPage();
        ++m_page;
        m_y = kMargin;
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    ResumePdf& m_result;
    Fallbacks& m_fallbacks;
    int m_page = 0;
    qreal m_y = kMargin;
    QHash<qreal, Metrics> m_metrics;
    QHash<qint64, std::shared_ptr<QFontMetricsF>> m_fontMetrics;
};

// Frees the parsed document tree through the same lazily bound library.
struct NodeFree {
    void operator()(cmark_node* node) const { cmarkLibrary().cmark_node_free(node); }
};

} // namespace

// Fonts are loaded before any font is measured; then the Markdown is parsed and flattened to
// blocks and laid out. Only the document's top-level children are handed to renderBlock.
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
    Fallbacks fallbacks;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, matching the layout constants; the
        // margins are zero because Layout applies its own.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(title);
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        Layout layout(writer, painter, result, fallbacks);
        for (const Block& block : blocks)
            layout.place(block);
        // Ending the painter and leaving the writer's scope finish the PDF into the buffer before
        // its bytes are read back.
        painter.end();
        // The page count is one more than the highest page index any item carries, and at least 1,
        // so a document with nothing drawn reports one page.
        result.pageCount = 1;
        for (const PdfDrawnItem& item : result.items)
            result.pageCount = std::max(result.pageCount, item.page + 1);
    }
    buffer.close();
    // Patches in the maps for fallback glyphs; the bytes come back unchanged when none were drawn.
    result.bytes = fallbacks.completeTextLayer(result.bytes);
    return result;
}

} // namespace vorlin
