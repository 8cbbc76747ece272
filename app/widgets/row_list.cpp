#include "widgets/row_list.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariant>

namespace vorlin {

RowList::RowList(const QMargins& margins, QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_rowsBox = new QWidget(this);
    m_rowsBox->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_rowsBox);
    m_rows->setContentsMargins(margins);
    m_rows->setSpacing(8);
    m_rows->addStretch(1);
    setWidget(m_rowsBox);
}

int RowList::replaceRows(const QList<QWidget*>& rows) {
    const int scrolled = verticalScrollBar()->value();
    QVariant focusedKey;
    QString focusedName;
    if (QWidget* focused = QApplication::focusWidget(); focused && m_rowsBox->isAncestorOf(focused)) {
        QWidget* row = focused;
        while (row->parentWidget() != m_rowsBox)
            row = row->parentWidget();
        focusedKey = row->property(rowKeyProperty);
        focusedName = focused->objectName();
    }
    m_rowsBox->setUpdatesEnabled(false);
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i) {
        rows[i]->setParent(m_rowsBox);
        m_rows->insertWidget(i, rows[i]);
        rows[i]->show();
    }
    m_rowsBox->setUpdatesEnabled(true);
    if (focusedKey.isValid()) {
        for (QWidget* row : rows) {
            if (row->property(rowKeyProperty) != focusedKey)
                continue;
            QWidget* part = row->objectName() == focusedName ? row : row->findChild<QWidget*>(focusedName);
            if (part && part->focusPolicy() != Qt::NoFocus)
                part->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    return scrolled;
}

void RowList::scrollBackTo(int position) {
    m_rowsBox->adjustSize();
    verticalScrollBar()->setValue(position);
}

void RowList::setTopRoom(int room) {
    QMargins margins = m_rows->contentsMargins();
    margins.setTop(room);
    m_rows->setContentsMargins(margins);
}

} // namespace vorlin
