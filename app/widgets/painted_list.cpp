/*
 * Runs a list from callbacks. PaintedListView keeps the Rows callbacks and feeds their count and
 * data to a PaintedListModel. A delegate sizes and paints each row by calling back into the view.
 * The first and last rows are taller by the start and end rooms, and paintedRect removes those
 * rooms before any callback sees the rect. New rows go through presentKeepingPlace so the current
 * row and the scroll survive the model reset. The mouse handlers track the pressed row and turn
 * releases beside a row's card into misses.
 */
#include "widgets/painted_list.h"

#include "core/vorlin_colors.h"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <ui/keyboard.h>

namespace vorlin {

namespace {

class PaintedRowDelegate : public QAbstractItemDelegate {
public:
    explicit PaintedRowDelegate(PaintedListView* view)
        : QAbstractItemDelegate(view)
        , m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int width = m_view->viewport()->width();
        // Row 0 gets the start room and the last row the end room, so a single row gets both, the
        // same sum as PaintedListView::rowHeight.
        int height = m_view->painted().height ? m_view->painted().height(index.row(), width) : 0;
        if (index.row() == 0)
            height += m_view->startRoom();
        if (index.row() == index.model()->rowCount() - 1)
            height += m_view->endRoom();
        return QSize(width, height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!m_view->painted().paint)
            return;
        const QRect rect = m_view->paintedRect(option.rect, index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The keyboard's row shows as the pointer's does.
        const PaintedListView::Rows& rows = m_view->painted();
        // Focus counts only while the view itself has focus, so the current row stops being marked
        // once focus leaves the list.
        const bool focused = option.state.testFlag(QStyle::State_HasFocus) && m_view->hasFocus();
        bool pointed = option.state.testFlag(QStyle::State_MouseOver);
        // The hover state covers the whole item, so with joined cards the pointer is tested
        // against the row's card in viewport coordinates.
        if (pointed && rows.joinedCards && rows.card)
            pointed =
                rows.card(rect, index.row()).contains(m_view->viewport()->mapFromGlobal(QCursor::pos()));
        const bool marked = pointed || focused;
        rows.paint(*painter, rect, index.row(), marked);
        if (focused) {
            // A row of one joined card is ringed inside the card's edge, with smaller corners.
            const QRect card = rows.card ? rows.card(rect, index.row()) : rect;
            const qreal inset = rows.joinedCards ? 2 : 1;
            // With a 2-pixel pen, the inset keeps the ring inside the card. Separate cards get
            // 12-pixel corners, and all other rows get 8.
            const qreal radius = rows.card && !rows.joinedCards ? 12 : 8;
            painter->setPen(QPen(m_view->colors().ring(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(card).adjusted(inset, inset, -inset, -inset), radius, radius);
        }
        painter->restore();
    }

private:
    PaintedListView* m_view;
};

} // namespace

bool openCurrentRowOnEnter(QAbstractItemView* view, QKeyEvent* event) {
    const QModelIndex current = view->currentIndex();
    // Other keys, or a view with no current row, leave the event untouched for the caller.
    if (!kit::ui::isActivationKey(event) || !current.isValid())
        return false;
    event->accept();
    emit view->clicked(current);
    return true;
}

void presentKeepingPlace(QListView* view, int keyRole, const std::function<void()>& reset) {
    const QModelIndex current = view->currentIndex();
    const QVariant key = current.isValid() ? current.data(keyRole) : QVariant();
    const int currentRow = current.isValid() ? current.row() : -1;
    // The key, row and scroll value are read before reset, because the reset discards the old
    // indexes.
    const int scrolled = view->verticalScrollBar()->value();
    reset();
    // Nothing was current and the list was at the top, so the new layout already shows the right
    // place.
    if (currentRow < 0 && scrolled == 0)
        return;
    const QAbstractItemModel* model = view->model();
    const int count = model->rowCount();
    int found = -1;
    if (key.isValid()) {
        // The first row whose key equals the old one wins. Without a key, the old position is
        // reused if it still exists.
        for (int row = 0; row < count && found < 0; ++row)
            if (model->index(row, 0).data(keyRole) == key)
                found = row;
    } else if (currentRow < count) {
        found = currentRow;
    }
    // Laying out the items first gives the scroll bar the range of the new rows before the old
    // value is set back.
    view->doItemsLayout();
    if (found >= 0)
        view->selectionModel()->setCurrentIndex(model->index(found, 0), QItemSelectionModel::NoUpdate);
    view->verticalScrollBar()->setValue(scrolled);
}

void PaintedListModel::present(int count, Data data) {
    beginResetModel();
    m_count = count;
    m_data = std::move(data);
    endResetModel();
}

int PaintedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant PaintedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count || !m_data)
        return {};
    // A request for the accessible text role is answered with the display role, the row's main
    // text.
    return m_data(index.row(), role == Qt::AccessibleTextRole ? int(Qt::DisplayRole) : role);
}

PaintedListView::PaintedListView(QWidget* parent)
    : RowsView(parent)
    , m_model(new PaintedListModel(this)) {
    setModel(m_model);
    setItemDelegate(new PaintedRowDelegate(this));
    viewport()->setAttribute(Qt::WA_Hover);
}

int PaintedListView::middleRowHeight(int) const {
    // The width is ignored. The result is whatever the rows set as uniformHeight, or 0 when they
    // set none.
    return m_rows.uniformHeight;
}

int PaintedListView::rowHeight(int row, int width, const QStyleOptionViewItem&) const {
    int height = m_rows.height ? m_rows.height(row, width) : 0;
    if (row == 0)
        height += m_startRoom;
    if (row == m_model->rowCount() - 1)
        height += m_endRoom;
    return height;
}

void PaintedListView::present(Rows rows) {
    // The count and data are copied out before rows is moved into m_rows. m_rows is replaced
    // before the model reset, so any relayout during the reset already sizes and paints the new
    // rows.
    presentKeepingPlace(this, KeyRole, [&] {
        const int count = rows.count;
        PaintedListModel::Data data = rows.data;
        m_rows = std::move(rows);
        m_model->present(count, std::move(data));
    });
}

const VorlinColors& PaintedListView::colors() const {
    return tokens(this);
}

QRect PaintedListView::paintedRect(const QRect& itemRect, int row) const {
    QRect rect = itemRect;
    if (row == 0)
        rect.setTop(rect.top() + m_startRoom);
    if (row == m_model->rowCount() - 1)
        rect.setBottom(rect.bottom() - m_endRoom);
    return rect;
}

bool PaintedListView::onCard(const QModelIndex& index, const QPoint& point) const {
    // Rows without a card callback count their whole painted rect as the card.
    return index.isValid() &&
           (!m_rows.card ||
            m_rows.card(paintedRect(visualRect(index), index.row()), index.row()).contains(point));
}

void PaintedListView::setPressed(const QModelIndex& index) {
    if (index == m_pressed)
        return;
    const QRect before = visualRect(m_pressed);
    m_pressed = index;
    // Both the old and the new pressed rows are repainted, so the pressed look moves between them.
    viewport()->update(before);
    viewport()->update(visualRect(index));
}

void PaintedListView::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first and sets the current row. The row is marked pressed only when
    // the press lands on its card.
    QListView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    setPressed(onCard(index, at) ? index : QModelIndex());
}

void PaintedListView::mouseReleaseEvent(QMouseEvent* event) {
    setPressed(QModelIndex());
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (index.isValid() && !onCard(index, at)) {
        // A release beside the row's card is no tap on the row.
        QMouseEvent none(event->type(), QPointF(-1, -1), event->globalPosition(), event->button(),
                         event->buttons(), event->modifiers());
        QListView::mouseReleaseEvent(&none);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

} // namespace vorlin
