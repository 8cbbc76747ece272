/*
 * Lays out a QListView's rows itself. doItemsLayout sums each row's height, from the delegate or
 * from a subclass's shared middle height, into m_tops: the top of every row plus the column's end.
 * visualRect, indexAt, scrollTo, moveCursor and paintEvent each first run any pending layout and
 * then read only m_tops. The scroll bar's value is the vertical offset, and updateGeometries sets
 * its range from the column's height. Hover follows the viewport's hover events and is painted by
 * the delegate together with focus; keys go first to the shared open helper, and menus go to
 * m_onMenu.
 */
#include "widgets/rows_view.h"

#include "widgets/painted_list.h"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vorlin {

RowsView::RowsView(QWidget* parent)
    : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The offset is in pixels, so a single scroll step is made 24 pixels rather than one.
    verticalScrollBar()->setSingleStep(24);
}

// The width reaches the delegate only through option.rect, which doItemsLayout sets to the
// viewport's width with zero height.
int RowsView::rowHeight(int row, int width, const QStyleOptionViewItem& option) const {
    Q_UNUSED(width);
    const QModelIndex index = model()->index(row, 0, rootIndex());
    return itemDelegateForIndex(index)->sizeHint(option, index).height();
}

// No shared middle height by default, so every row is measured.
int RowsView::middleRowHeight(int) const {
    return 0;
}

void RowsView::doItemsLayout() {
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    const int width = viewport()->width();
    // count + 1 entries: the last holds the column's total height, so each row's height is the
    // next top minus its own.
    m_tops.resize(static_cast<size_t>(count) + 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, width, 0);
    // A middle height is used only with three or more rows; with 5 rows and a middle of 40, rows 1
    // to 3 take 40 each and only rows 0 and 4 ask rowHeight.
    const int middle = count > 2 ? middleRowHeight(width) : 0;
    int y = 0;
    for (int row = 0; row < count; ++row) {
        m_tops[static_cast<size_t>(row)] = y;
        y += middle > 0 && row > 0 && row < count - 1 ? middle : rowHeight(row, width, option);
    }
    m_tops[static_cast<size_t>(count)] = y;
    m_laidOutWidth = width;
    if (m_hovered.isValid() && m_hovered.row() >= count)
        m_hovered = QModelIndex();
    // The item view's own part: the pending layout is done, the scroll bars are set, the rows repainted.
    QAbstractItemView::doItemsLayout();
}

// Binary search over the tops, leaving out the end entry: upper_bound finds the first top above y,
// and the row before it holds y. With tops {0, 30, 70, 100}, y = 45 finds 70 at index 2, giving
// row 1; y = 150 reaches the range's end, index 3, and is clamped to row 2; a negative y clamps to
// row 0.
int RowsView::rowAt(int y) const {
    const int count = static_cast<int>(m_tops.size()) - 1;
    if (count <= 0)
        return -1;
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return std::clamp(static_cast<int>(after - m_tops.begin()) - 1, 0, count - 1);
}

void RowsView::layOutIfPending() const {
    // As QListView does: geometry asked for while a layout is pending comes from the new layout.
    const_cast<RowsView*>(this)->executeDelayedItemsLayout();
}

QRect RowsView::visualRect(const QModelIndex& index) const {
    layOutIfPending();
    // A row needs both its own top and the next one, so an index at or past the laid-out count
    // gets an empty rectangle. The rectangle is in viewport coordinates, shifted up by the scroll
    // offset.
    if (!index.isValid() || index.model() != model() || index.row() + 1 >= static_cast<int>(m_tops.size()))
        return {};
    const auto row = static_cast<size_t>(index.row());
    return QRect(0, m_tops[row] - verticalOffset(), viewport()->width(), m_tops[row + 1] - m_tops[row]);
}

QModelIndex RowsView::indexAt(const QPoint& point) const {
    layOutIfPending();
    // y is in column coordinates; points below the last row or outside the viewport's width hit no
    // row.
    const int y = point.y() + verticalOffset();
    if (!model() || m_tops.size() < 2 || y < 0 || y >= m_tops.back() || point.x() < 0 ||
        point.x() >= viewport()->width())
        return {};
    return model()->index(rowAt(y), 0, rootIndex());
}

void RowsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    layOutIfPending();
    if (!index.isValid() || index.row() + 1 >= static_cast<int>(m_tops.size()))
        return;
    const int top = m_tops[static_cast<size_t>(index.row())];
    const int bottom = m_tops[static_cast<size_t>(index.row()) + 1];
    const int shown = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    // EnsureVisible moves only as far as needed, and for a row taller than the view min(top,
    // bottom - shown) shows its top. With a 100-high view at 0 and a row from 150 to 180, the
    // value becomes 80.
    switch (hint) {
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (bottom > value + shown)
            value = std::min(top, bottom - shown);
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = bottom - shown;
        break;
    case PositionAtCenter:
        value = top - (shown - (bottom - top)) / 2;
        break;
    }
    // The scroll bar clamps the value to its range, so a hint near either end stops at the
    // column's edge.
    bar->setValue(value);
}

QModelIndex RowsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    layOutIfPending();
    const int count = static_cast<int>(m_tops.size()) - 1;
    if (!model() || count <= 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row, the backward and page moves pick row 0, and the forward moves do too
    // (-1 + 1).
    const int row = current.isValid() ? current.row() : -1;
    const int shown = viewport()->height();
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
    case MoveLeft:
        next = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
    case MoveRight:
        next = row + 1;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = count - 1;
        break;
    case MovePageUp:
        // Page moves land on the row that lies a viewport's height above or below the current
        // row's top; rowAt clamps past either end.
        next = row < 0 ? 0 : rowAt(m_tops[static_cast<size_t>(row)] - shown);
        break;
    case MovePageDown:
        next = row < 0 ? 0 : rowAt(m_tops[static_cast<size_t>(row)] + shown);
        break;
    }
    // Clamped, so moving past the first or last row stays on it.
    return model()->index(std::clamp(next, 0, count - 1), 0, rootIndex());
}

int RowsView::horizontalOffset() const {
    return 0;
}

int RowsView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool RowsView::isIndexHidden(const QModelIndex&) const {
    return false;
}

// Selection mode is NoSelection, so a selection rectangle changes nothing.
void RowsView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion RowsView::visualRegionForSelection(const QItemSelection&) const {
    return {};
}

void RowsView::updateGeometries() {
    const int total = m_tops.empty() ? 0 : m_tops.back();
    const int shown = viewport()->height();
    verticalScrollBar()->setPageStep(shown);
    // The range ends where the column's last pixel meets the viewport's bottom; a column shorter
    // than the view does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, total - shown));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// Moves the drawn pixels by the delta, leaving the uncovered strip to be repainted; rows are drawn
// at positions computed from the current offset.
void RowsView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
}

void RowsView::paintEvent(QPaintEvent* event) {
    layOutIfPending();
    // The smaller of the laid-out and the model's row counts, so rows added since the last layout
    // are not painted past m_tops.
    const int count =
        std::min(static_cast<int>(m_tops.size()) - 1, model() ? model()->rowCount(rootIndex()) : 0);
    if (!model() || count <= 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Hover, focus and selection are cleared from the base state, so each row adds back only what
    // applies to it.
    const QStyle::State state =
        option.state & ~QStyle::State_MouseOver & ~QStyle::State_HasFocus & ~QStyle::State_Selected;
    const QModelIndex current = currentIndex();
    // The current row is drawn focused only while the view or its viewport has focus.
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    // Only the rows that the damaged area touches are painted, found by rowAt at its top and
    // bottom edges.
    const int first = rowAt(area.top() + verticalOffset());
    const int last = rowAt(area.bottom() + verticalOffset());
    QPainter painter(viewport());
    for (int row = first; row <= last && row < count; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == m_hovered);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void RowsView::setHovered(const QModelIndex& index) {
    if (index == m_hovered)
        return;
    // Both the old and the new row are repainted; an invalid index gives an empty rect, which
    // repaints nothing.
    const QRect before = visualRect(m_hovered);
    m_hovered = index;
    viewport()->update(before);
    viewport()->update(visualRect(index));
}

bool RowsView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setHovered(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovered(QModelIndex());
        break;
    default:
        break;
    }
    // Passed on in every case, so the base view still handles the event.
    return QListView::viewportEvent(event);
}

void RowsView::keyPressEvent(QKeyEvent* event) {
    // Keys the shared helper does not take go to QListView, whose navigation asks moveCursor for
    // the next row.
    if (!openCurrentRowOnEnter(this, event))
        QListView::keyPressEvent(event);
}

void RowsView::contextMenuEvent(QContextMenuEvent* event) {
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
    // The Menu key uses the current row; a mouse right click uses the row under the pointer.
    const QModelIndex index = byKey ? currentIndex() : indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // Without a callback or a row, the base view handles the event as usual.
    if (!m_onMenu || !index.isValid()) {
        QListView::contextMenuEvent(event);
        return;
    }
    event->accept();
    const QRect rect = visualRect(index);
    // By key, the menu opens 24 pixels into the row at its vertical middle; by mouse, where the
    // click was.
    const QPoint at =
        byKey ? viewport()->mapToGlobal(QPoint(rect.left() + 24, rect.center().y())) : event->globalPos();
    m_onMenu(index, at);
}

void RowsView::resizeEvent(QResizeEvent* event) {
    // A new width schedules a full relayout, since rows span the width and their heights may
    // change with it; with the same width only the height changed, so just the scroll range is set
    // again.
    QAbstractItemView::resizeEvent(event);
    // Rows span the width, so their heights may change with it.
    if (viewport()->width() != m_laidOutWidth)
        scheduleDelayedItemsLayout();
    else
        updateGeometries();
}

} // namespace vorlin
