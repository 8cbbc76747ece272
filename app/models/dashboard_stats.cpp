/*
 * Holds the two fixed statuses whose company counts the dashboard shows.
 */
#include "models/dashboard_stats.h"

namespace vorlin {

const QStringList& DashboardStats::shownStatuses() {
    static const QStringList statuses{QStringLiteral("Interviewing"), QStringLiteral("In Contact")};
    return statuses;
}

} // namespace vorlin
