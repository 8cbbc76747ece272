/*
 * Shows the company model through the card delegate and narrows mouse handling to the card. A
 * press is marked on the delegate only when it lands inside a row's card part. A release outside
 * the card part is passed on at a point away from every row, and leaving the view repaints it to
 * drop the hover.
 */
#include "screens/companies/company_list_view.h"

#include "screens/companies/company_row_delegate.h"
#include "widgets/painted_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace vorlin {

CompanyListView::CompanyListView(QWidget* parent)
    : RowsView(parent)
    , m_model(new CompanyListModel(this))
    , m_delegate(new CompanyRowDelegate(this)) {
    setObjectName(QStringLiteral("companiesList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Hover events let the delegate receive State_MouseOver for the row under the pointer.
    viewport()->setAttribute(Qt::WA_Hover);
}

void CompanyListView::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press in the padding clears the pressed row, so no card shows as pressed.
    m_delegate->setPressed(onCard(index, event->position().toPoint()) ? index : QModelIndex());
    viewport()->update();
}

void CompanyListView::mouseReleaseEvent(QMouseEvent* event) {
    m_delegate->setPressed(QModelIndex());
    viewport()->update();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!onCard(index, event->position().toPoint())) {
        // A release in the padding around the card is no tap on a row.
        QMouseEvent none(event->type(), QPointF(-1, -1), event->globalPosition(), event->button(),
                         event->buttons(), event->modifiers());
        QListView::mouseReleaseEvent(&none);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void CompanyListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    viewport()->update();
}

bool CompanyListView::onCard(const QModelIndex& index, const QPoint& point) const {
    // cardPart needs the row count because only the first and last rows carry extra top or bottom
    // padding.
    return index.isValid() &&
           CompanyRowDelegate::cardPart(visualRect(index), index.row(), m_model->rowCount()).contains(point);
}

} // namespace vorlin
