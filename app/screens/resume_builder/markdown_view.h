#pragma once

#include <QString>
#include <QTextBrowser>

namespace vorlin {

// Read-only, selectable GitHub-flavoured Markdown that opens no link and loads no resource. A new text
// keeps the reader's scroll position; texts set within one event-loop turn are drawn once.
class MarkdownView : public QTextBrowser {
    Q_OBJECT

public:
    explicit MarkdownView(QWidget* parent = nullptr);

    void setMarkdownText(const QString& markdown);
    // The text last given, drawn or about to be.
    QString markdownText() const { return m_markdown; }
    // Draws a text still waiting for the next turn now.
    void flush();

    QVariant loadResource(int type, const QUrl& name) override;

    // The text as the view gives it to the document: lines of a paragraph kept apart.
    static QString shownMarkdown(const QString& markdown);

private:
    void render();

    QString m_markdown;
    QString m_rendered;
    bool m_pending = false;
};

} // namespace vorlin
