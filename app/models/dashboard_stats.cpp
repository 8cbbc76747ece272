#include "models/dashboard_stats.h"

namespace vorlin {

int DashboardStats::countFor(const QString& status) const {
    for (const auto& [word, count] : countsByStatus) {
        if (word == status)
            return count;
    }
    return 0;
}

} // namespace vorlin
