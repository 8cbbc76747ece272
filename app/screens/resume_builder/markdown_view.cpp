#include "screens/resume_builder/markdown_view.h"

#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>

namespace vorlin {

namespace {
constexpr int kMargin = 16;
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
    next->setMarkdown(m_markdown, QTextDocument::MarkdownDialectGitHub);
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
