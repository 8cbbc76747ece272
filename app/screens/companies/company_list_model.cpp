/*
 * Exposes a filtered selection of an index's companies to Qt views. present() swaps in the index
 * and the row positions. data() maps each row through those positions to a Company and answers the
 * display and custom roles. The pending set marks the companies shown with an action due.
 */
#include "screens/companies/company_list_model.h"

#include "core/dates.h"

namespace vorlin {

CompanyListModel::CompanyListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void CompanyListModel::present(std::shared_ptr<const CompanyIndex> source, std::vector<int> rows,
                               QSet<QString> pending) {
    // With the same index and rows, only the pending set can have changed, so this emits
    // dataChanged for PendingRole across all rows instead of resetting the model.
    if (source == m_source && rows == m_rows) {
        if (pending != m_pending) {
            m_pending = std::move(pending);
            if (!m_rows.empty())
                emit dataChanged(index(0), index(rowCount() - 1), {PendingRole});
        }
        return;
    }
    // Any other change resets the model, since the row count and every row's company may differ.
    beginResetModel();
    m_source = std::move(source);
    m_rows = std::move(rows);
    m_pending = std::move(pending);
    endResetModel();
}

int CompanyListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const Company& CompanyListModel::company(int row) const {
    return m_source->companies()[m_rows[static_cast<size_t>(row)]];
}

QVariant CompanyListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Company& c = company(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return c.name;
    case IdRole:
        return c.id;
    case PendingRole:
        return isPending(index.row());
    case StatusRole:
        return c.status.value_or(QString());
    case SubtitleRole:
        return subtitle(c);
    case TrailingRole:
        return trailing(c);
    default:
        return {};
    }
}

bool CompanyListModel::isPending(int row) const {
    // The empty check skips the hash lookup when nothing is pending.
    return !m_pending.isEmpty() && m_pending.contains(company(row).id);
}

QString CompanyListModel::subtitle(const Company& c) {
    if (c.industry && c.location)
        return *c.industry + QStringLiteral(" \u00B7 ") + *c.location;
    return c.industry ? *c.industry : c.location.value_or(QString());
}

QString CompanyListModel::trailing(const Company& c) {
    return dates::usLocale().toString(c.updatedAt, QStringLiteral("dd MMM"));
}

} // namespace vorlin
