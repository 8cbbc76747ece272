#include "screens/companies/company_filters.h"

#include "widgets/status_badge.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace vorlin {

CompanyIndex::CompanyIndex(QList<Company> companies)
    : m_companies(std::move(companies)) {
    const auto n = static_cast<size_t>(m_companies.size());
    m_keyStart.reserve(3 * n + 1);
    m_statusId.reserve(n);
    m_industryId.reserve(n);
    m_interest.reserve(n);
    m_updated.reserve(n);
    const QStringList& pipeline = pipelineStatuses();
    m_statusNames = pipeline;
    m_pipelineStatuses = static_cast<int>(pipeline.size());
    QHash<QString, int> statusIds;
    for (int i = 0; i < pipeline.size(); ++i)
        statusIds.insert(pipeline[i], i);
    QHash<QString, int> industryIds;
    qsizetype keyLength = 0;
    for (const Company& c : std::as_const(m_companies))
        keyLength +=
            c.name.size() + (c.industry ? c.industry->size() : 0) + (c.location ? c.location->size() : 0);
    m_keys.reserve(keyLength);
    auto appendKey = [this](const QString& text) {
        m_keyStart.push_back(static_cast<int>(m_keys.size()));
        m_keys += text.toLower();
    };
    for (const Company& c : std::as_const(m_companies)) {
        appendKey(c.name);
        appendKey(c.industry.value_or(QString()));
        appendKey(c.location.value_or(QString()));
        int statusId = -1;
        if (c.status) {
            auto found = statusIds.constFind(*c.status);
            if (found == statusIds.constEnd()) {
                found = statusIds.insert(*c.status, static_cast<int>(m_statusNames.size()));
                m_statusNames << *c.status;
            }
            statusId = *found;
            ++m_statusCounts[*c.status];
        }
        m_statusId.push_back(statusId);
        int industryId = -1;
        if (c.industry) {
            auto found = industryIds.constFind(*c.industry);
            if (found == industryIds.constEnd())
                found = industryIds.insert(*c.industry, static_cast<int>(industryIds.size()));
            industryId = *found;
        }
        m_industryId.push_back(industryId);
        m_interest.push_back(c.interestLevel.value_or(0));
        m_updated.push_back(c.updatedAt.toMSecsSinceEpoch());
    }
    m_keyStart.push_back(static_cast<int>(m_keys.size()));

    // Industries in code-point order, and each company's id renumbered to match.
    m_industries.reserve(industryIds.size());
    for (auto it = industryIds.constBegin(); it != industryIds.constEnd(); ++it)
        m_industries << it.key();
    std::sort(m_industries.begin(), m_industries.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    std::vector<int> renumbered(static_cast<size_t>(industryIds.size()));
    for (int i = 0; i < m_industries.size(); ++i)
        renumbered[static_cast<size_t>(industryIds.value(m_industries[i]))] = i;
    for (int& id : m_industryId)
        if (id >= 0)
            id = renumbered[static_cast<size_t>(id)];
}

bool CompanyIndex::searchMatches(size_t k, QStringView needle) const {
    const QStringView keys(m_keys);
    for (size_t field = 3 * k; field < 3 * k + 3; ++field) {
        const int start = m_keyStart[field];
        const int length = m_keyStart[field + 1] - start;
        if (length >= needle.size() && keys.mid(start, length).contains(needle))
            return true;
    }
    return false;
}

const std::vector<int>& CompanyIndex::order(CompanySort sort, bool ascending) const {
    const size_t slot = static_cast<size_t>(sort) * 2 + (ascending ? 1 : 0);
    std::vector<int>& order = m_orders[slot];
    if (m_ordered[slot])
        return order;
    order.resize(static_cast<size_t>(m_companies.size()));
    std::iota(order.begin(), order.end(), 0);
    auto compare = [this, sort](int a, int b) -> int {
        const auto ka = static_cast<size_t>(a);
        const auto kb = static_cast<size_t>(b);
        switch (sort) {
        case CompanySort::name:
            return QString::compare(m_companies[a].name, m_companies[b].name);
        case CompanySort::status:
            return statusPosition(ka) - statusPosition(kb);
        case CompanySort::interestLevel:
            return m_interest[ka] - m_interest[kb];
        case CompanySort::updatedDate:
            return m_updated[ka] < m_updated[kb] ? -1 : (m_updated[ka] > m_updated[kb] ? 1 : 0);
        }
        return 0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? compare(a, b) < 0 : compare(a, b) > 0; });
    m_ordered[slot] = true;
    return order;
}

std::vector<int> CompanyIndex::rows(const CompanyFilters& filters, CompanySort sort, bool ascending) const {
    const QString needle = filters.search.toLower();
    std::vector<char> allowedStatus;
    if (!filters.statuses.isEmpty()) {
        allowedStatus.assign(static_cast<size_t>(m_statusNames.size()), 0);
        for (int i = 0; i < m_statusNames.size(); ++i)
            allowedStatus[static_cast<size_t>(i)] = filters.statuses.contains(m_statusNames[i]) ? 1 : 0;
    }
    int industry = -2; // any
    if (filters.industry) {
        const auto found =
            std::lower_bound(m_industries.begin(), m_industries.end(), *filters.industry,
                             [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
        // An industry no company has matches none.
        industry = found != m_industries.end() && *found == *filters.industry
                       ? static_cast<int>(found - m_industries.begin())
                       : -3;
    }
    const int interest = filters.interest ? *filters.interest : 0;
    const bool byInterest = filters.interest.has_value();

    const std::vector<int>& sorted = order(sort, ascending);
    std::vector<int> rows;
    rows.reserve(sorted.size());
    for (const int i : sorted) {
        const auto k = static_cast<size_t>(i);
        if (!allowedStatus.empty()) {
            const int status = m_statusId[k];
            if (status < 0 || !allowedStatus[static_cast<size_t>(status)])
                continue;
        }
        if (byInterest && (!m_companies[i].interestLevel || m_interest[k] != interest))
            continue;
        if (industry != -2 && m_industryId[k] != industry)
            continue;
        if (!needle.isEmpty() && !searchMatches(k, needle))
            continue;
        rows.push_back(i);
    }
    return rows;
}

} // namespace vorlin
