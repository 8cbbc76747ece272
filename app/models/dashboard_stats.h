#pragma once

#include "models/action_item.h"

#include <QList>
#include <QString>

#include <utility>

namespace vorlin {

// The dashboard's counters; a value, never changed after it is built.
struct DashboardStats {
    // Companies per status word ("Unknown" for those without one), in the order the words first
    // occurred in the fetched rows.
    QList<std::pair<QString, int>> countsByStatus;
    int interviewsThisWeek = 0;
    int overdueActions = 0;
    int pendingOffers = 0;

    // The count for `status`, 0 when it has none.
    int countFor(const QString& status) const;
};

// One row of the dashboard's overdue list; a value, never changed after it is built.
struct OverdueAction {
    ActionItem action;
    // The action's company name, or "—" when it has no company or the name is missing.
    QString companyName;
};

} // namespace vorlin
