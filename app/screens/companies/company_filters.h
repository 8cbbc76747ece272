#pragma once

#include "models/company.h"
#include "models/status_counts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vorlin {

// What the companies list can be ordered by.
enum class CompanySort { name, status, interestLevel, updatedDate };

// The search and filters of the companies list.
struct CompanyFilters {
    QString search;
    QSet<QString> statuses;
    std::optional<int> interest;
    std::optional<QString> industry;

    bool active() const { return !statuses.isEmpty() || interest || industry || !search.isEmpty(); }
};

// The fetched companies with what filtering and sorting compare worked out once: the lower-cased
// names in one buffer, a number for each status, industry and location (whose lower-cased keys are
// kept once each), and each order made on first use.
class CompanyIndex {
public:
    explicit CompanyIndex(QList<Company> companies);

    const QList<Company>& companies() const { return m_companies; }
    int size() const { return static_cast<int>(m_companies.size()); }
    // How many companies count under each status.
    const StatusCounts& statusCounts() const { return m_statusCounts; }
    // The industries the companies name, each once, in code-point order.
    const QStringList& industries() const { return m_industries; }

    // The positions of the companies that pass, in sort order. A search matches the name, industry or
    // location in any case; statuses match any of the set; interest and industry match exactly. Equal
    // keys keep the fetched order in both directions.
    std::vector<int> rows(const CompanyFilters& filters, CompanySort sort, bool ascending) const;

private:
    const std::vector<int>& order(CompanySort sort, bool ascending) const;
    // Company k's status in the pipeline; -1 without one or for another status.
    int statusPosition(size_t k) const { return m_statusId[k] < m_pipelineStatuses ? m_statusId[k] : -1; }

    QList<Company> m_companies;
    // Company k's name, lower-cased, is m_names[m_nameStart[k]..m_nameStart[k+1]).
    QString m_names;
    std::vector<int> m_nameStart;
    std::vector<int> m_statusId;   // into m_statusNames; -1 without a status
    QStringList m_statusNames;     // the pipeline's statuses first, then any other seen
    int m_pipelineStatuses = 0;    // the first ids of m_statusNames
    std::vector<int> m_industryId; // into m_industries; -1 without an industry
    QStringList m_industryKeys;    // m_industries lower-cased
    std::vector<int> m_locationId; // into m_locationKeys; -1 without a location
    QStringList m_locationKeys;    // each location once, lower-cased
    std::vector<int> m_interest;   // 0 without a level
    std::vector<qint64> m_updated;
    StatusCounts m_statusCounts;
    QStringList m_industries;
    mutable std::array<std::vector<int>, 8> m_orders;
    mutable std::array<bool, 8> m_ordered{};
};

} // namespace vorlin
