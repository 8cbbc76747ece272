/*
 * Builds a read-only index over the fetched companies and answers filtered, sorted queries against
 * it. The constructor walks the companies once. It packs the lower-cased names into one buffer
 * with start offsets, and it turns each status, industry and location into a small integer id, so
 * rows() compares integers and scans short key lists instead of re-reading strings. rows()
 * resolves the filters to ids, takes the requested order from order(), and keeps the positions
 * that pass every filter. order() sorts on the first request for each sort and direction and
 * caches the result.
 */
#include "screens/companies/company_filters.h"

#include "widgets/status_badge.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace vorlin {

namespace {

// Appends `text` lower-cased: ASCII in place, anything else as QString lowers it (which may change its
// length).
void appendLower(QString& keys, const QString& text) {
    // Only an all-ASCII text is lowered in place below; any other text goes through toLower, whose
    // result can differ in length from the input, so indexing in place would not line up.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        keys += text.toLower();
        return;
    }
    // Only the units appended here are lowered: keys "ab" plus "Cd" lowers units 2 and 3, giving
    // "abcd".
    const qsizetype at = keys.size();
    keys += text;
    QChar* const units = keys.data();
    for (qsizetype i = at; i < keys.size(); ++i)
        if (units[i] >= u'A' && units[i] <= u'Z')
            units[i] = QChar(units[i].unicode() + (u'a' - u'A'));
}

// The number of `text` in `ids`, the next one when it is new.
int idOf(QHash<QString, int>& ids, const QString& text, bool* added = nullptr) {
    auto found = ids.constFind(text);
    const bool isNew = found == ids.constEnd();
    if (isNew)
        found = ids.insert(text, static_cast<int>(ids.size()));
    if (added)
        *added = isNew;
    return *found;
}

// Whether each key holds `needle`.
std::vector<char> containing(const QStringList& keys, QStringView needle) {
    // One byte per key, 1 when the key contains the needle, indexed by the same id as the key
    // list.
    std::vector<char> hits(static_cast<size_t>(keys.size()));
    for (qsizetype i = 0; i < keys.size(); ++i)
        hits[static_cast<size_t>(i)] = keys[i].contains(needle) ? 1 : 0;
    return hits;
}

} // namespace

CompanyIndex::CompanyIndex(QList<Company> companies)
    : m_companies(std::move(companies)) {
    // m_nameStart gets one extra entry so company k's name always ends at m_nameStart[k + 1], the
    // last company's included.
    const auto n = static_cast<size_t>(m_companies.size());
    m_nameStart.reserve(n + 1);
    m_statusId.reserve(n);
    m_industryId.reserve(n);
    m_locationId.reserve(n);
    m_interest.reserve(n);
    m_updated.reserve(n);
    // Seeding the status ids with the pipeline gives the pipeline statuses ids 0 to
    // m_pipelineStatuses - 1 in pipeline order, which statusPosition uses as their rank; any other
    // status seen later gets a higher id.
    const QStringList& pipeline = pipelineStatuses();
    m_statusNames = pipeline;
    m_pipelineStatuses = static_cast<int>(pipeline.size());
    QHash<QString, int> statusIds;
    for (const QString& status : pipeline)
        idOf(statusIds, status);
    QHash<QString, int> industryIds;
    QHash<QString, int> locationIds;
    // The buffer is reserved at the total original name length; lowering a non-ASCII name can
    // change its length, so this is only a sizing hint.
    qsizetype nameLength = 0;
    for (const Company& c : std::as_const(m_companies))
        nameLength += c.name.size();
    m_names.reserve(nameLength);
    for (const Company& c : std::as_const(m_companies)) {
        m_nameStart.push_back(static_cast<int>(m_names.size()));
        appendLower(m_names, c.name);
        int statusId = -1;
        if (c.status) {
            bool added = false;
            statusId = idOf(statusIds, *c.status, &added);
            // A status first seen here is appended, keeping m_statusNames[id] the name of each id.
            if (added)
                m_statusNames << *c.status;
        }
        m_statusCounts.add(c.status);
        m_statusId.push_back(statusId);
        m_industryId.push_back(c.industry ? idOf(industryIds, *c.industry) : -1);
        int locationId = -1;
        if (c.location) {
            bool added = false;
            locationId = idOf(locationIds, *c.location, &added);
            // Each new location is stored once, lower-cased, at the index equal to its id.
            if (added)
                m_locationKeys << c.location->toLower();
        }
        m_locationId.push_back(locationId);
        // A missing interest level is stored as 0, so rows() also checks the optional when
        // filtering by interest.
        m_interest.push_back(c.interestLevel.value_or(0));
        // Stored as milliseconds so the date sort compares integers.
        m_updated.push_back(c.updatedAt.toMSecsSinceEpoch());
    }
    m_nameStart.push_back(static_cast<int>(m_names.size()));

    // Industries in code-point order, and each company's id renumbered to match.
    m_industries.reserve(industryIds.size());
    // Industry ids were handed out in order of first appearance; the sorted list then defines the
    // final ids. Seen order "Retail", "Energy" gives ids 0 and 1; sorted, Energy becomes 0 and
    // Retail 1, so renumbered is {1, 0}.
    for (auto it = industryIds.constBegin(); it != industryIds.constEnd(); ++it)
        m_industries << it.key();
    std::sort(m_industries.begin(), m_industries.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    std::vector<int> renumbered(static_cast<size_t>(industryIds.size()));
    m_industryKeys.reserve(m_industries.size());
    for (int i = 0; i < m_industries.size(); ++i) {
        renumbered[static_cast<size_t>(industryIds.value(m_industries[i]))] = i;
        m_industryKeys << m_industries[i].toLower();
    }
    for (int& id : m_industryId)
        if (id >= 0)
            id = renumbered[static_cast<size_t>(id)];
}

const std::vector<int>& CompanyIndex::order(CompanySort sort, bool ascending) const {
    // Each sort and direction has its own cache slot, the sort times two plus one when ascending:
    // status ascending uses slot 3, updatedDate descending slot 6, and eight slots cover the four
    // sorts.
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
            // Companies without a pipeline status rank at -1, so they come before every pipeline
            // status when ascending.
            return statusPosition(ka) - statusPosition(kb);
        case CompanySort::interestLevel:
            return m_interest[ka] - m_interest[kb];
        case CompanySort::updatedDate:
            return m_updated[ka] < m_updated[kb] ? -1 : (m_updated[ka] > m_updated[kb] ? 1 : 0);
        }
        return 0;
    };
    // Descending flips the comparison instead of reversing the sorted result, so stable_sort keeps
    // equal keys in fetched order in both directions.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? compare(a, b) < 0 : compare(a, b) > 0; });
    // Later calls with the same sort and direction return this vector without sorting again.
    m_ordered[slot] = true;
    return order;
}

std::vector<int> CompanyIndex::rows(const CompanyFilters& filters, CompanySort sort, bool ascending) const {
    const QString needle = filters.search.toLower();
    std::vector<char> allowedStatus;
    if (!filters.statuses.isEmpty()) {
        // Indexed by status id, and left empty when no status is chosen, which the loop below
        // reads as no status filter. A chosen status that no company has sets no entry, so it
        // selects nothing.
        allowedStatus.assign(static_cast<size_t>(m_statusNames.size()), 0);
        for (int i = 0; i < m_statusNames.size(); ++i)
            allowedStatus[static_cast<size_t>(i)] = filters.statuses.contains(m_statusNames[i]) ? 1 : 0;
    }
    // -2 means no industry filter. -3 is never a company's id, since those are -1 or 0 and up, so
    // an industry that no company has filters out every company.
    int industry = -2; // any
    if (filters.industry) {
        // The binary search uses the same comparator the constructor sorted m_industries with.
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

    std::vector<char> industryHits;
    std::vector<char> locationHits;
    // Slicing a view of the buffer checks a name without building a new string.
    const QStringView names(m_names);
    if (!needle.isEmpty()) {
        // Whether the needle occurs in each industry and location key is worked out once per call,
        // so each company then needs only an id lookup.
        industryHits = containing(m_industryKeys, needle);
        locationHits = containing(m_locationKeys, needle);
    }
    auto searchMatches = [&](size_t k) {
        const int start = m_nameStart[k];
        const int length = m_nameStart[k + 1] - start;
        // A name shorter than the needle cannot contain it, so the substring check is skipped.
        if (length >= needle.size() && names.mid(start, length).contains(needle))
            return true;
        const int industryId = m_industryId[k];
        const int locationId = m_locationId[k];
        return (industryId >= 0 && industryHits[static_cast<size_t>(industryId)]) ||
               (locationId >= 0 && locationHits[static_cast<size_t>(locationId)]);
    };

    const std::vector<int>& sorted = order(sort, ascending);
    std::vector<int> rows;
    rows.reserve(sorted.size());
    for (const int i : sorted) {
        const auto k = static_cast<size_t>(i);
        if (!allowedStatus.empty()) {
            const int status = m_statusId[k];
            // A company without a status has id -1 and fails every status filter.
            if (status < 0 || !allowedStatus[static_cast<size_t>(status)])
                continue;
        }
        // Since 0 also stands for no level, the optional is checked so that companies without a
        // level never pass an interest filter.
        if (byInterest && (!m_companies[i].interestLevel || m_interest[k] != interest))
            continue;
        if (industry != -2 && m_industryId[k] != industry)
            continue;
        if (!needle.isEmpty() && !searchMatches(k))
            continue;
        rows.push_back(i);
    }
    return rows;
}

} // namespace vorlin
