#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QTextList>
#include <QTimer>

namespace vorlin {

// Read-only, selectable GitHub-flavoured Markdown that opens no link and loads no resource. A new text
// keeps the reader's scroll position; texts given before the last drawing is painted are drawn once, after
// that paint (or a frame after the last drawing when no paint comes). A text that extends
// the one shown (a draft as it streams) re-renders only its last top-level block (of a bullet list, only
// its last item), and redraws only the blocks of it that changed.
class MarkdownView : public QTextBrowser {
    Q_OBJECT

public:
    explicit MarkdownView(QWidget* parent = nullptr);

    void setMarkdownText(const QString& markdown);
    // Adds `piece` to the end of the text.
    void appendMarkdownText(const QString& piece);
    // The text last given, drawn or about to be.
    QString markdownText() const { return m_markdown; }
    // Draws a text still waiting for its frame now.
    void flush();

    QVariant loadResource(int type, const QUrl& name) override;

    // The text as the view gives it to the document: lines of a paragraph kept apart.
    static QString shownMarkdown(const QString& markdown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void schedule();
    void render();
    // Renders the top-level blocks of m_markdown from `from` (a block's start) at the cursor, which is at
    // the document's end; `separate` when content comes before. With `redraw`, `from` is the last block
    // drawn (or the last item of a list drawn), and its drawing is replaced. False, changing nothing, when
    // the last item no longer goes on with its list as drawn.
    bool appendBlocks(QTextCursor& cursor, qsizetype from, bool separate, bool redraw);

    QString m_markdown;
    // The tail, the last top-level block drawn (or its last item): where it starts in the text, where the
    // document's content before it ends, and whether there is any.
    qsizetype m_tailSource = 0;
    int m_tailFrom = 0;
    bool m_tailSeparate = false;
    // Whether the tail is the last item of a list drawn, and that list.
    bool m_tailInList = false;
    QPointer<QTextList> m_tailList;
    // A text with link reference definitions is rendered whole: a reference may sit in any block.
    bool m_whole = false;
    // The document shows the blocks of m_markdown before m_tailSource; m_dirty: the text changed since.
    bool m_shown = false;
    bool m_dirty = false;
    bool m_pending = false;
    // The last drawing has been painted (or there is none).
    bool m_painted = true;
    QTimer m_frame;
    QElapsedTimer m_lastRender;
};

} // namespace vorlin
