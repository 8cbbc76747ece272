#include "screens/companies/company_list_view.h"

#include "screens/companies/company_row_delegate.h"
#include "widgets/painted_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace vorlin {

CompanyListView::CompanyListView(QWidget* parent)
    : QListView(parent)
    , m_model(new CompanyListModel(this))
    , m_delegate(new CompanyRowDelegate(this)) {
    setObjectName(QStringLiteral("companiesList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setResizeMode(QListView::Adjust);
    verticalScrollBar()->setSingleStep(24);
}

void CompanyListView::keyPressEvent(QKeyEvent* event) {
    if (!openCurrentRowOnEnter(this, event))
        QListView::keyPressEvent(event);
}

void CompanyListView::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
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

void CompanyListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows span the width, so their size hints change with it.
    scheduleDelayedItemsLayout();
}

bool CompanyListView::onCard(const QModelIndex& index, const QPoint& point) const {
    return index.isValid() &&
           CompanyRowDelegate::cardPart(visualRect(index), index.row(), m_model->rowCount()).contains(point);
}

} // namespace vorlin
