/*
 * Pure helpers that turn the shared fetched list into positions within it: filterInterviews serves
 * the list's outcome and search filters, and groupByDate serves the calendar's dots and day list.
 * Neither copies rows.
 */
#include "screens/interviews/interview_filters.h"

#include <QStringList>

namespace vorlin {

std::vector<int> filterInterviews(const QList<ListedInterview>& rows, const QSet<QString>& outcomes,
                                  const QString& search) {
    std::vector<int> kept;
    kept.reserve(static_cast<size_t>(rows.size()));
    // The chosen outcomes are few: compared directly, with no hash of each row's outcome.
    const QStringList wanted(outcomes.begin(), outcomes.end());
    for (int i = 0; i < rows.size(); ++i) {
        const ListedInterview& row = rows[i];
        // An empty outcome set means no outcome filter at all.
        if (!wanted.isEmpty() && !wanted.contains(row.outcome))
            continue;
        // An empty search is contained in every string, so it keeps every row.
        if (!row.searchText.contains(search))
            continue;
        kept.push_back(i);
    }
    return kept;
}

QHash<QDate, std::vector<int>> groupByDate(const QList<ListedInterview>& rows) {
    QHash<QDate, std::vector<int>> days;
    for (int i = 0; i < rows.size(); ++i)
        if (const std::optional<QDateTime>& moment = rows[i].moment)
            days[moment->date()].push_back(i);
    return days;
}

} // namespace vorlin
