#include "screens/resume_builder/markdown_view.h"

#include "core/lazy_library.h"

#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>

#include <cmark.h>

#include <memory>

namespace vorlin {

namespace {

constexpr int kMargin = 16;

// GitHub's dialect, where `_x_` is emphasis like `*x*` (the reader's underline extension is left out).
constexpr auto kFeatures = QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub &
                                                           ~QTextDocument::MarkdownFeatures::Int(0x4000));

struct Cmark {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(cmark_node_first_child);
    VORLIN_LAZY_FUNCTION(cmark_node_free);
    VORLIN_LAZY_FUNCTION(cmark_node_get_end_line);
    VORLIN_LAZY_FUNCTION(cmark_node_get_start_line);
    VORLIN_LAZY_FUNCTION(cmark_node_get_type);
    VORLIN_LAZY_FUNCTION(cmark_node_next);
    VORLIN_LAZY_FUNCTION(cmark_parse_document);
};

const Cmark& cmark() {
    return lazyFunctions<Cmark>(VORLIN_CMARK_SONAME);
}

struct NodeFree {
    void operator()(cmark_node* node) const { cmark().cmark_node_free(node); }
};

bool endsInHardBreak(QStringView line) {
    return line.endsWith(QLatin1Char('\\')) || line.endsWith(QLatin1String("  "));
}

} // namespace

// The lines of a paragraph outside lists end in a hard break, so they show as written, as in the PDF:
// a resume's contact lines stay apart. (In a list item a break would start a new item.)
QString MarkdownView::shownMarkdown(const QString& markdown) {
    const QByteArray source = markdown.toUtf8();
    std::unique_ptr<cmark_node, NodeFree> document(
        cmark().cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    QList<int> breaks; // lines, from 1, that end inside a paragraph
    for (cmark_node* node = cmark().cmark_node_first_child(document.get()); node;
         node = cmark().cmark_node_next(node)) {
        if (cmark().cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH)
            continue;
        for (int line = cmark().cmark_node_get_start_line(node); line < cmark().cmark_node_get_end_line(node);
             ++line)
            breaks.append(line);
    }
    if (breaks.isEmpty())
        return markdown;
    QString out;
    out.reserve(markdown.size() + 2 * breaks.size());
    const QStringView text(markdown);
    qsizetype copied = 0;
    qsizetype at = 0; // the start of line `line`
    int line = 1;
    for (const int target : breaks) {
        for (; line < target && at >= 0; ++line) {
            at = markdown.indexOf(QLatin1Char('\n'), at);
            if (at >= 0)
                ++at;
        }
        const qsizetype end = at < 0 ? -1 : markdown.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            break;
        const qsizetype content = end > at && markdown[end - 1] == QLatin1Char('\r') ? end - 1 : end;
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

MarkdownView::MarkdownView(QWidget* parent)
    : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(kMargin);
}

void MarkdownView::setMarkdownText(const QString& markdown) {
    m_markdown = markdown;
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &MarkdownView::render, Qt::QueuedConnection);
}

void MarkdownView::flush() {
    if (m_pending)
        render();
}

void MarkdownView::render() {
    m_pending = false;
    if (m_markdown == m_rendered && !document()->isEmpty())
        return;
    m_rendered = m_markdown;
    // Parsed into a document without a layout, then laid out once: parsing into the shown document lays
    // it out again after every block. Setting the text scrolls back to the top; the reader's place is kept.
    QScrollBar* vertical = verticalScrollBar();
    const int position = vertical->value();
    auto* next = new QTextDocument(this);
    next->setDefaultFont(font());
    next->setDocumentMargin(kMargin);
    next->setMarkdown(shownMarkdown(m_markdown), kFeatures);
    // The editor's own first document goes with the switch; later ones are this view's.
    const QPointer<QTextDocument> previous = document();
    setDocument(next);
    if (previous && previous->parent() == this)
        previous->deleteLater();
    vertical->setValue(position);
}

QVariant MarkdownView::loadResource(int type, const QUrl&) {
    // An empty value, not an invalid one: the document would read a local file itself.
    if (type == QTextDocument::ImageResource)
        return QImage();
    return QByteArray();
}

} // namespace vorlin
