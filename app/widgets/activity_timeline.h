#pragma once

#include "models/activity_log.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vorlin {

class StyledText;

// A company's activity entries as a vertical timeline, in the order given: per entry a coloured icon by
// type, the type word, the source (unless "manual"), the relative time, the text (four lines until
// tapped) and the user's note, with a button that opens the note dialog. The timeline changes no entry
// itself: a saved note is handed to onAnnotate, and shows once the owner gives the entries again.
class ActivityTimeline : public QWidget {
    Q_OBJECT

public:
    // Stores the note text of the entry; returns when it is stored.
    using AnnotateCallback = std::function<QCoro::Task<void>(const ActivityLog&, const QString&)>;
    using Clock = std::function<QDateTime()>;

    explicit ActivityTimeline(const QList<ActivityLog>& entries = {}, AnnotateCallback onAnnotate = {},
                              QWidget* parent = nullptr);

    // Rows are updated in place by position; a row keeps its expanded state.
    void setEntries(const QList<ActivityLog>& entries);
    const QList<ActivityLog>& entries() const { return m_entries; }
    void setOnAnnotate(AnnotateCallback onAnnotate);
    // "Now" for the relative times (the current time by default).
    void setClock(Clock clock);

    // Rows are made as they scroll into view; this many exist now.
    int builtEntryCount() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // Icon name and colour of an activity type; the colours are the same in both themes.
    static QString iconForType(const QString& type);
    static QColor colorForType(const QString& type);

    // The note dialog (title "Add Note"); completes with the trimmed text, or none when cancelled.
    static QCoro::Task<std::optional<QString>> showAnnotateDialog(QWidget* anchor,
                                                                  std::optional<QString> current);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Entry;
    friend class Entry;

    void buildMore();
    void scheduleBuildMore();
    void annotate(int index);

    QList<ActivityLog> m_entries;
    AnnotateCallback m_onAnnotate;
    Clock m_clock;
    QStackedLayout* m_stack;
    StyledText* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QList<Entry*> m_rows;
    bool m_buildScheduled = false;
};

} // namespace vorlin
