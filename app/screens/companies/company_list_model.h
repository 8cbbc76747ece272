#pragma once

#include "screens/companies/company_filters.h"

#include <QAbstractListModel>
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

} // namespace vorlin
