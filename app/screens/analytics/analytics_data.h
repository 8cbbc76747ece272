#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <utility>

namespace vorlin {

// The figures of one user's search.
struct AnalyticsData {
    // Companies per status ("Unknown" without one) and interviews per outcome ("pending" without one),
    // each in the order the words were first met.
    QList<std::pair<QString, int>> statusCounts;
    QList<std::pair<QString, int>> outcomeCounts;
    // Companies whose status is not "Interested"; of those, the ones whose status is not "Applied".
    int applied = 0;
    int heardBack = 0;

    int countFor(const QString& status) const;
};

// Counts `companies` rows (their "status") and `interviews` rows (their "outcome"). A value that is
// neither text nor null throws.
AnalyticsData analyticsFromRows(const QJsonArray& companies, const QJsonArray& interviews);

// The top of the funnel's value axis: the largest count plus 2, kept within 5 to 100.
double funnelAxisTop(int largestCount);

// A share of 0 to 1 as a whole percentage, halves away from zero ("67%").
QString percentText(double share);

} // namespace vorlin
