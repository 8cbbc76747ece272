#pragma once

#include "screens/companies/company_filters.h"
#include "widgets/vorlin_list_row.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QSet>

#include <memory>
#include <vector>

namespace vorlin {

// The shown rows of the companies list: positions into an index of the fetched companies, and which
// of them have an action due.
class CompanyListModel : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1, PendingRole, StatusRole, SubtitleRole, TrailingRole };

    explicit CompanyListModel(QObject* parent = nullptr);

    // Shows `rows` of `source`; a change of the pending set alone repaints without a reset.
    void present(std::shared_ptr<const CompanyIndex> source, std::vector<int> rows, QSet<QString> pending);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Company& company(int row) const;
    // Whether the company of `row` has an action due.
    bool isPending(int row) const;

    // "Industry · Location", either alone, or empty.
    static QString subtitle(const Company& company);
    // `updatedAt` as "dd MMM".
    static QString trailing(const Company& company);

private:
    std::shared_ptr<const CompanyIndex> m_source;
    std::vector<int> m_rows;
    QSet<QString> m_pending;
};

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

// The list of companies: a press shows on the card only, and a release in the padding around the card
// is no tap on a row. The arrow, Home, End and page keys move the current row, drawn as hovered while
// the list has focus, and Enter on it emits clicked() as a click does.
class CompanyListView : public QListView {
public:
    explicit CompanyListView(QWidget* parent = nullptr);

    CompanyListModel* companies() const { return m_model; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool onCard(const QModelIndex& index, const QPoint& point) const;

    CompanyListModel* m_model;
    CompanyRowDelegate* m_delegate;
};

} // namespace vorlin
