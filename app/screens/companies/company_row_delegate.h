#pragma once

#include "widgets/vorlin_list_row.h"

#include <QAbstractItemDelegate>
#include <QListView>
#include <QPersistentModelIndex>

namespace vorlin {

// Paints each row from the model's roles as a part of one card: rounded at the top of the first row
// and the bottom of the last, with a divider indented 16 between rows.
class CompanyRowDelegate : public QAbstractItemDelegate {
public:
    explicit CompanyRowDelegate(QListView* view);

    void setPressed(const QPersistentModelIndex& index) { m_pressed = index; }

    // The part of the card a row's rectangle holds (without the padding around the card).
    static QRect cardPart(const QRect& rect, int row, int rows);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QListView* m_view;
    QPersistentModelIndex m_pressed;
    mutable VorlinListRow::TextWidths m_widths;
};

} // namespace vorlin
