#include "screens/resume_builder/markdown_view.h"

#include "core/lazy_library.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>

#include <cmark.h>

#include <memory>

namespace vorlin {

namespace {

constexpr int kMargin = 16;
constexpr qint64 kFrameMs = 16;

// GitHub's dialect, where `_x_` is emphasis like `*x*` (the reader's underline extension is left out).
constexpr auto kFeatures = QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub &
                                                           ~QTextDocument::MarkdownFeatures::Int(0x4000));

struct Cmark {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(cmark_node_first_child);
    VORLIN_LAZY_FUNCTION(cmark_node_free);
    VORLIN_LAZY_FUNCTION(cmark_node_get_end_line);
    VORLIN_LAZY_FUNCTION(cmark_node_get_list_type);
    VORLIN_LAZY_FUNCTION(cmark_node_get_start_line);
    VORLIN_LAZY_FUNCTION(cmark_node_get_type);
    VORLIN_LAZY_FUNCTION(cmark_node_last_child);
    VORLIN_LAZY_FUNCTION(cmark_node_next);
    VORLIN_LAZY_FUNCTION(cmark_parse_document);
};

const Cmark& cmark() {
    return lazyFunctions<Cmark>(VORLIN_CMARK_SONAME);
}

struct NodeFree {
    void operator()(cmark_node* node) const { cmark().cmark_node_free(node); }
};

// The top-level blocks of a text: where each starts (the first at 0, with any blank lines before it), the
// line, from 1, it starts on, and the lines, from 1, that end inside a paragraph. When the last block is a
// bullet list: its items, and where the last of them starts.
struct Blocks {
    QList<qsizetype> starts;
    QList<int> lines;
    QList<int> breaks;
    int lastListItems = 0;
    qsizetype lastItemStart = -1;
};

Blocks readBlocks(QStringView text) {
    const QByteArray source = text.toUtf8();
    std::unique_ptr<cmark_node, NodeFree> document(
        cmark().cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    Blocks blocks;
    QList<int> nodeLines;
    cmark_node* last = nullptr;
    for (cmark_node* node = cmark().cmark_node_first_child(document.get()); node;
         node = cmark().cmark_node_next(node)) {
        last = node;
        const int start = cmark().cmark_node_get_start_line(node);
        nodeLines.append(start);
        if (cmark().cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH)
            continue;
        for (int line = start; line < cmark().cmark_node_get_end_line(node); ++line)
            blocks.breaks.append(line);
    }
    int lastItemLine = 0;
    if (last && cmark().cmark_node_get_type(last) == CMARK_NODE_LIST &&
        cmark().cmark_node_get_list_type(last) == CMARK_BULLET_LIST) {
        for (cmark_node* item = cmark().cmark_node_first_child(last); item;
             item = cmark().cmark_node_next(item))
            ++blocks.lastListItems;
        if (cmark_node* item = cmark().cmark_node_last_child(last))
            lastItemLine = cmark().cmark_node_get_start_line(item);
        // The item's line is the line after the last block's start that the walk below reaches.
        nodeLines.append(lastItemLine);
    }
    blocks.starts = {0};
    blocks.lines = {1};
    // Lines end as the parser ends them: at a line feed, a carriage return, or both.
    qsizetype at = 0;
    int line = 1;
    for (qsizetype i = 1; i < nodeLines.size(); ++i) {
        while (line < nodeLines[i] && at < text.size()) {
            const QChar c = text[at++];
            if (c == QLatin1Char('\r') && at < text.size() && text[at] == QLatin1Char('\n'))
                ++at;
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                ++line;
        }
        if (lastItemLine > 0 && i + 1 == nodeLines.size()) {
            blocks.lastItemStart = line == lastItemLine ? at : -1;
        } else if (at > blocks.starts.last()) {
            blocks.starts.append(at);
            blocks.lines.append(line);
        }
    }
    return blocks;
}

bool hasReferences(QStringView text) {
    static const QRegularExpression reference(QStringLiteral("\\[[^\\]\\n]*\\]:"));
    return text.contains(QLatin1String("]:")) && reference.match(text).hasMatch();
}

// The first block of `part` that goes into a document: a thematic break alone starts after an empty block
// that, after other content, it does not have.
QTextBlock firstBlock(const QTextDocument& part, bool separate) {
    QTextBlock block = part.begin();
    if (separate && part.blockCount() > 1 && block.length() == 1 && !block.textList() &&
        !block.blockFormat().nonBreakableLines())
        block = block.next();
    return block;
}

// The lists of a part, by their index there, with the lists that stand for them in the shown document.
using Lists = QHash<int, QTextList*>;

// Adds `block` and the part's blocks after it at the cursor, at the end of its document, with their formats
// and lists; after a block break when `separate`.
void appendFrom(QTextCursor& cursor, QTextBlock block, bool separate, Lists& lists) {
    for (; block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(QTextFormat::ObjectIndex);
        if (separate) {
            cursor.insertBlock(format, block.charFormat());
        } else {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(block.charFormat());
        }
        separate = true;
        if (QTextList* list = block.textList()) {
            const auto it = lists.constFind(list->objectIndex());
            if (it == lists.constEnd())
                lists.insert(list->objectIndex(), cursor.createList(list->format()));
            else
                (*it)->add(cursor.block());
        }
        for (auto it = block.begin(); !it.atEnd(); ++it)
            cursor.insertText(it.fragment().text(), it.fragment().charFormat());
    }
}

// Adds the blocks of `part` at the cursor, at the end of its document; after a block break when `separate`.
// A part with a table goes in as a fragment.
void appendPart(QTextCursor& cursor, const QTextDocument& part, bool separate, Lists lists) {
    if (!part.rootFrame()->childFrames().isEmpty()) {
        if (separate)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertFragment(QTextDocumentFragment(&part));
        return;
    }
    appendFrom(cursor, firstBlock(part, separate), separate, lists);
}

// The lengths of a block's runs of text in one format, with the format.
QList<std::pair<int, QTextCharFormat>> formatRuns(const QTextBlock& block) {
    QList<std::pair<int, QTextCharFormat>> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!runs.isEmpty() && runs.last().second == format)
            runs.last().first += fragment.length();
        else
            runs.append({fragment.length(), format});
    }
    return runs;
}

QTextBlockFormat withoutList(QTextBlockFormat format) {
    format.clearProperty(QTextFormat::ObjectIndex);
    return format;
}

// Whether `shown` is `block` of a part as appendFrom adds it, its list standing for the part's as the
// lists met so far do.
bool drawnAs(const QTextBlock& block, const QTextBlock& shown, Lists& lists) {
    if (block.text() != shown.text() || block.charFormat() != shown.charFormat() ||
        withoutList(block.blockFormat()) != withoutList(shown.blockFormat()) ||
        formatRuns(block) != formatRuns(shown))
        return false;
    const QTextList* list = block.textList();
    QTextList* shownList = shown.textList();
    if (!list || !shownList) {
        if (list || shownList)
            return false;
    } else {
        const auto it = lists.constFind(list->objectIndex());
        if (it == lists.constEnd()) {
            // A list the part starts here stands for one the document starts here.
            if (list->format() != shownList->format() || shownList->itemNumber(shown) != 0)
                return false;
            lists.insert(list->objectIndex(), shownList);
        } else if (*it != shownList) {
            return false;
        }
    }
    return true;
}

// Draws `part` in place of the document's content after `at` (the end of the content before it, if any:
// `separate`), the part's lists in `lists` going on with the document's. The blocks drawn there before
// that are as the part has them stay, with their layout.
void redrawPart(QTextCursor& cursor, const QTextDocument& part, int at, bool separate, Lists lists) {
    QTextDocument* document = cursor.document();
    const QList<QTextFrame*> frames = document->rootFrame()->childFrames();
    if (!part.isEmpty() && part.rootFrame()->childFrames().isEmpty() &&
        (frames.isEmpty() || frames.last()->lastPosition() < at)) {
        QTextBlock block = firstBlock(part, separate);
        QTextBlock shown = document->findBlock(at);
        if (separate)
            shown = shown.next();
        bool kept = false;
        for (; block.isValid() && shown.isValid() && drawnAs(block, shown, lists);
             block = block.next(), shown = shown.next())
            kept = true;
        if (kept && !shown.isValid()) {
            cursor.movePosition(QTextCursor::End);
            appendFrom(cursor, block, true, lists);
            return;
        }
        // The first block not kept is drawn again in place: removing the block break before it could
        // take the block before out of its list.
        if (kept && block.isValid()) {
            cursor.setPosition(shown.position());
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            appendFrom(cursor, block, false, lists);
            return;
        }
    }
    cursor.setPosition(at);
    // Removing from the end of an empty block gives it the format of the block removed after it.
    const QTextBlockFormat format = cursor.blockFormat();
    const QTextCharFormat chars = cursor.blockCharFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (separate) {
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(chars);
    } else {
        // The document's one block, as a new document has it.
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
    }
    if (!part.isEmpty())
        appendPart(cursor, part, separate, lists);
}

QTextDocument* emptyDocument(QObject* parent, const QFont& font) {
    auto* document = new QTextDocument(parent);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    document->setDocumentMargin(kMargin);
    return document;
}

// Whether `part` is one list of `items` blocks.
bool isOneBlockAnItem(const QTextDocument& part, int items) {
    const QTextList* list = part.begin().textList();
    if (!list || part.blockCount() != items)
        return false;
    for (QTextBlock block = part.begin(); block.isValid(); block = block.next())
        if (block.textList() != list)
            return false;
    return true;
}

bool endsInHardBreak(QStringView line) {
    return line.endsWith(QLatin1Char('\\')) || line.endsWith(QLatin1String("  "));
}

// `text` with a hard break at the end of each of `breaks`, lines from 1 in order.
QString withBreaks(QStringView text, const QList<int>& breaks) {
    if (breaks.isEmpty())
        return text.toString();
    QString out;
    out.reserve(text.size() + 2 * breaks.size());
    qsizetype copied = 0;
    qsizetype at = 0; // the start of line `line`
    int line = 1;
    for (const int target : breaks) {
        for (; line < target && at >= 0; ++line) {
            at = text.indexOf(QLatin1Char('\n'), at);
            if (at >= 0)
                ++at;
        }
        const qsizetype end = at < 0 ? -1 : text.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            break;
        const qsizetype content = end > at && text[end - 1] == QLatin1Char('\r') ? end - 1 : end;
        if (!endsInHardBreak(text.mid(at, content - at))) {
            out += text.mid(copied, content - copied);
            out += QLatin1String("  ");
            copied = content;
        }
        at = end + 1;
        ++line;
    }
    out += text.mid(copied);
    return out;
}

} // namespace

// The lines of a paragraph outside lists end in a hard break, so they show as written, as in the PDF:
// a resume's contact lines stay apart. (In a list item a break would start a new item.)
QString MarkdownView::shownMarkdown(const QString& markdown) {
    return withBreaks(markdown, readBlocks(markdown).breaks);
}

MarkdownView::MarkdownView(QWidget* parent)
    : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(kMargin);
    document()->setUndoRedoEnabled(false);
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, &MarkdownView::render);
}

void MarkdownView::setMarkdownText(const QString& markdown) {
    // Blocks before the last stay as drawn while the new text begins with the same text.
    const bool keeps = markdown.size() >= m_tailSource &&
                       QStringView(markdown).left(m_tailSource) == QStringView(m_markdown).left(m_tailSource);
    if (!keeps)
        m_shown = false;
    if (m_shown && !m_dirty && markdown == m_markdown)
        return;
    m_markdown = markdown;
    m_dirty = true;
    schedule();
}

void MarkdownView::appendMarkdownText(const QString& piece) {
    if (piece.isEmpty())
        return;
    m_markdown += piece;
    m_dirty = true;
    schedule();
}

void MarkdownView::schedule() {
    if (m_pending)
        return;
    m_pending = true;
    // Once the last drawing is on the screen, the text is drawn as soon as the reads queued now are taken;
    // before that, at its paint, or a frame after the last drawing when no paint comes (hidden, or changed
    // out of sight).
    if (m_painted) {
        m_frame.start(0);
        return;
    }
    const qint64 since = m_lastRender.isValid() ? m_lastRender.elapsed() : kFrameMs;
    m_frame.start(int(std::max<qint64>(0, kFrameMs - since)));
}

void MarkdownView::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    m_painted = true;
    if (m_pending)
        m_frame.start(0);
}

void MarkdownView::flush() {
    if (!m_pending)
        return;
    m_frame.stop();
    render();
}

void MarkdownView::render() {
    m_pending = false;
    m_lastRender.start();
    if (!m_dirty)
        return;
    m_dirty = false;
    m_painted = false;
    if (m_shown && !m_whole && !hasReferences(QStringView(m_markdown).mid(m_tailSource))) {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        const bool drawn = appendBlocks(cursor, m_tailSource, m_tailSeparate, true);
        cursor.endEditBlock();
        if (drawn)
            return;
    }
    // Built in a document without a layout, then laid out once: building into the shown document lays it
    // out again after every block. Setting the document scrolls back to the top; the reader's place is kept.
    QScrollBar* vertical = verticalScrollBar();
    const int position = vertical->value();
    QTextDocument* next = emptyDocument(this, font());
    m_whole = hasReferences(m_markdown);
    m_tailList = nullptr;
    m_tailInList = false;
    if (m_whole) {
        next->setMarkdown(shownMarkdown(m_markdown), kFeatures);
    } else {
        QTextCursor cursor(next);
        appendBlocks(cursor, 0, false, false);
    }
    m_shown = true;
    // The editor's own first document goes with the switch; later ones are this view's.
    const QPointer<QTextDocument> previous = document();
    setDocument(next);
    if (previous && previous->parent() == this)
        previous->deleteLater();
    vertical->setValue(position);
}

bool MarkdownView::appendBlocks(QTextCursor& cursor, qsizetype from, bool separate, bool redraw) {
    const QStringView text = QStringView(m_markdown).mid(from);
    // One reading of the text gives the blocks and where their paragraphs' lines break.
    const Blocks blocks = readBlocks(text);
    const QList<qsizetype>& starts = blocks.starts;
    qsizetype nextBreak = 0;
    QList<int> breaks;
    // One scratch document for all the blocks: setting its text clears it.
    QTextDocument part;
    part.setUndoRedoEnabled(false);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const bool last = i + 1 == starts.size();
        const qsizetype end = last ? text.size() : starts[i + 1];
        const bool redraws = redraw && i == 0;
        breaks.clear();
        for (; nextBreak < blocks.breaks.size() && (last || blocks.breaks[nextBreak] < blocks.lines[i + 1]);
             ++nextBreak)
            breaks.append(blocks.breaks[nextBreak] - blocks.lines[i] + 1);
        part.setMarkdown(withBreaks(text.mid(starts[i], end - starts[i]), breaks), kFeatures);
        Lists lists;
        const bool continues = redraws && m_tailInList;
        if (continues) {
            // The text from the last item of a list drawn: its list goes on with that list.
            const QTextList* list = part.begin().textList();
            if (!list || !m_tailList || !part.rootFrame()->childFrames().isEmpty() ||
                list->format() != m_tailList->format())
                return false;
            lists.insert(list->objectIndex(), m_tailList);
        }
        const int at = redraws ? m_tailFrom : cursor.position();
        if (redraws)
            redrawPart(cursor, part, m_tailFrom, separate, lists);
        else if (!part.isEmpty())
            appendPart(cursor, part, separate, lists);
        if (last) {
            // A bullet list drawn one block an item is drawn again from its last item: the items before it
            // are closed.
            const QTextBlock shown = cursor.document()->lastBlock();
            if (blocks.lastListItems >= 2 && blocks.lastItemStart > starts[i] && shown.textList() &&
                isOneBlockAnItem(part, blocks.lastListItems)) {
                m_tailSource = from + blocks.lastItemStart;
                m_tailFrom = shown.position() - 1;
                m_tailSeparate = true;
                m_tailList = shown.textList();
                m_tailInList = true;
            } else if (!continues) {
                m_tailSource = from + starts[i];
                m_tailFrom = at;
                m_tailSeparate = separate;
                m_tailList = nullptr;
                m_tailInList = false;
            }
        }
        separate = separate || !part.isEmpty();
    }
    return true;
}

QVariant MarkdownView::loadResource(int type, const QUrl&) {
    // An empty value, not an invalid one: the document would read a local file itself.
    if (type == QTextDocument::ImageResource)
        return QImage();
    return QByteArray();
}

} // namespace vorlin
