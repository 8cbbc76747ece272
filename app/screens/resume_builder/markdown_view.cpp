#include "screens/resume_builder/markdown_view.h"

#include <QScrollBar>
#include <QTextDocument>

namespace vorlin {

MarkdownView::MarkdownView(QWidget* parent)
    : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(16);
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
    // Setting the text scrolls back to the top; the reader's place is kept.
    QScrollBar* vertical = verticalScrollBar();
    const int position = vertical->value();
    document()->setMarkdown(m_markdown, QTextDocument::MarkdownDialectGitHub);
    vertical->setValue(position);
}

QVariant MarkdownView::loadResource(int, const QUrl&) {
    return {};
}

} // namespace vorlin
