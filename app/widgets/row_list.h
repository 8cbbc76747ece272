#pragma once

#include <QList>
#include <QMargins>
#include <QScrollArea>

class QVBoxLayout;

namespace vorlin {

// A list page's rows in a column that scrolls up and down, 8 apart, on the page's own colour.
class RowList : public QScrollArea {
public:
    // A row that names the record it shows in this property keeps the keyboard focus across a
    // replaceRows: the part of the new row for the same record with the focused part's object name
    // takes it.
    static constexpr const char* rowKeyProperty = "rowKey";

    explicit RowList(const QMargins& margins, QWidget* parent = nullptr);

    // Puts `rows` in place of the rows shown (deleting those) and returns where the list was scrolled to.
    int replaceRows(const QList<QWidget*>& rows);
    // Fits the column to its rows and scrolls back to `position`; called once the list is in view.
    void scrollBackTo(int position);
    // Room above the first row.
    void setTopRoom(int room);

private:
    QWidget* m_rowsBox;
    QVBoxLayout* m_rows;
};

} // namespace vorlin
