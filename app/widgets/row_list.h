#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

namespace vorlin {

class RowsLayout;

// A list page's rows in a column that scrolls up and down, 8 apart, on the page's own colour.
// Its rows are whole widgets, not painted by a delegate as the other lists' are, because each row holds
// controls of its own that a person reaches with the pointer and by Tab (a row's edit, delete, unlink
// and link buttons, an action's check box, a chip or a link inside a card), and because rows of wrapped
// text are as high as their laid-out widgets say, which a painted row would have to measure again.
// The keys are those of the painted lists: a row's card opens or acts on Return or Space (TabCard), Up
// and Down move the focus to the row above or below, and the Menu key asks the focused row for its menu.
// Rows are kept by key: a row whose key and stamp are unchanged keeps its widget (and its focus), so a
// change of one record makes and lays out that row alone. A row with a shape is made only once it comes
// near the view: rows of one shape are equally high at a given width, so one made row sizes them all.
class RowList : public QScrollArea {
public:
    // Each made row carries its key in this property.
    static constexpr const char* rowKeyProperty = "rowKey";

    struct Row {
        QString key;
        // Empty: the row's height needs the row itself, so it is made at once.
        QString shape;
        std::function<QWidget*()> make;
        // What the row shows; rows with equal stamps show the same.
        std::shared_ptr<const void> stamp;
        bool (*sameStamp)(const void*, const void*) = nullptr;

        template <typename T> void setStamp(T value) {
            stamp = std::make_shared<const T>(std::move(value));
            sameStamp = [](const void* a, const void* b) {
                return *static_cast<const T*>(a) == *static_cast<const T*>(b);
            };
        }
        template <typename T>
        static Row of(QString key, T stamp, std::function<QWidget*()> make, QString shape = {}) {
            Row row;
            row.key = std::move(key);
            row.shape = std::move(shape);
            row.make = std::move(make);
            row.setStamp(std::move(stamp));
            return row;
        }
    };

    explicit RowList(const QMargins& margins, QWidget* parent = nullptr);

    // Shows `rows` in place of the rows shown and returns where the list was scrolled to. The focused part
    // of a row that is made again passes to the part with the same object name in its new widget.
    int setRows(QList<Row> rows);
    // Fits the column to its rows and scrolls back to `position`; called once the list is in view.
    void scrollBackTo(int position);
    // Room above the first row.
    void setTopRoom(int room);
    // A control (the page's floating button) that comes after the rows in Tab order.
    void setFollower(QWidget* follower) { m_follower = follower; }

    // The rows made so far, top to bottom.
    QList<QWidget*> madeRows() const;
    // The widget of the row with `key`, made if it was not yet; null without such a row.
    QWidget* rowWidget(const QString& key);
    int rowCount() const { return static_cast<int>(m_entries.size()); }

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class RowsLayout;

    struct Entry {
        Row row;
        QPointer<QWidget> widget;
        int height = -1; // measured at m_measuredWidth; -1 when not measured
        int y = 0;
    };

    QWidget* makeRow(Entry& entry);
    int heightOf(Entry& entry, int width);
    int rowWidth() const;
    // Positions the rows, makes those in view (and `ahead`, those near it) and sizes the column.
    void place(bool ahead);
    void forgetHeights();
    // Puts the rows made since the last call in the keyboard order where they are shown.
    void orderNewRows();

    QWidget* m_rowsBox;
    QMargins m_margins;
    std::vector<Entry> m_entries;
    QHash<QString, int> m_shapeHeights;
    int m_measuredWidth = -1;
    bool m_placing = false;
    bool m_madeRows = false;
    QPointer<QWidget> m_follower;
};

// A record's row: keyed by its id and stamped with its JSON, or with itself where it compares whole.
inline QString rowKeyOf(const QJsonObject& record) {
    return record.value(QLatin1String("id")).toString();
}
template <typename T> QString rowKeyOf(const T& record) {
    return record.id;
}
inline QJsonObject rowStampOf(const QJsonObject& record) {
    return record;
}
template <typename T> QJsonObject rowStampOf(const T& record) {
    return record.toJson();
}
template <typename T, typename MakeRow>
RowList::Row recordRow(const T& record, MakeRow makeRow, QString shape = {}) {
    return RowList::Row::of(
        rowKeyOf(record), rowStampOf(record), [makeRow, record] { return makeRow(record); },
        std::move(shape));
}

} // namespace vorlin
