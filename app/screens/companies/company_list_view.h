#pragma once

#include "screens/companies/company_list_model.h"

#include "widgets/rows_view.h"

#include <QListView>

namespace vorlin {

class CompanyRowDelegate;

// The list of companies: a press shows on the card only, and a release in the padding around the card
// is no tap on a row; the current row is drawn as hovered while the list has focus.
class CompanyListView : public RowsView {
public:
    explicit CompanyListView(QWidget* parent = nullptr);

    CompanyListModel* companies() const { return m_model; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool onCard(const QModelIndex& index, const QPoint& point) const;

    CompanyListModel* m_model;
    CompanyRowDelegate* m_delegate;
};

} // namespace vorlin
