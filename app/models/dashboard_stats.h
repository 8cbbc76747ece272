#pragma once

#include "models/action_item.h"
#include "models/status_counts.h"

#include <QList>
#include <QString>

#include <utility>

namespace vorlin {

// The dashboard's counters; a value, never changed after it is built.
struct DashboardStats {
    // Companies under each of `shownStatuses()`.
    StatusCounts countsByStatus;
    int interviewsThisWeek = 0;
    int overdueActions = 0;
    int pendingOffers = 0;

    int countFor(const QString& status) const { return countsByStatus.countFor(status); }

    // The statuses the dashboard shows a figure of.
    static const QStringList& shownStatuses();
};

// One row of the dashboard's overdue list; a value, never changed after it is built.
struct OverdueAction {
    ActionItem action;
    // The action's company name, or "—" when it has no company or the name is missing.
    QString companyName;
};

} // namespace vorlin
