#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include <functional>
#include <vector>

namespace vorlin {

// The list view every list's rows are shown in: one column of rows, each as high as its delegate says at
// the view's width, scrolled by the pixel. It lays the rows out itself, as one pass over their heights
// (no per-row layout items), so that new rows after a filter change cost little more than their number.
// It owns what every list's rows share: the current row (the arrows, Home, End and the page keys move
// it), Return, Enter or Space on it emitting clicked() as a click does, a right click or the Menu key
// asking for a row's menu, and the hovered (where the viewport takes hover events) and focused states
// the delegate paints.
class RowsView : public QListView {
public:
    explicit RowsView(QWidget* parent = nullptr);

    // Runs with the row whose menu is asked for and where to show it (global).
    void setOnMenu(std::function<void(const QModelIndex& index, const QPoint& global)> onMenu) {
        m_onMenu = std::move(onMenu);
    }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    // The height of `row` at `width`; by default the delegate's size hint for `option` (made once for
    // all rows of a layout).
    virtual int rowHeight(int row, int width, const QStyleOptionViewItem& option) const;
    // When every row but the first and the last is as high: that height at `width` (the first and last
    // are asked for by rowHeight), so that a layout does not ask each row; else 0.
    virtual int middleRowHeight(int width) const;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutIfPending() const;
    int rowAt(int y) const;
    void setHovered(const QModelIndex& index);

    // The top of each row in the column, and the column's height after them.
    std::vector<int> m_tops;
    int m_laidOutWidth = -1;
    QPersistentModelIndex m_hovered;
    std::function<void(const QModelIndex&, const QPoint&)> m_onMenu;
};

} // namespace vorlin
