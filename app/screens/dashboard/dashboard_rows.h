#pragma once

#include "models/activity_log.h"
#include "models/dashboard_stats.h"
#include "models/interview.h"

#include <QDateTime>
#include <QList>

#include <functional>

class QWidget;

namespace vorlin::dashboard {

// The rows of the dashboard's blocks: an upcoming interview, an overdue action with its box to tick,
// and an activity entry.
QWidget* interviewRow(const Interview& interview);
QWidget* actionRow(const OverdueAction& overdue, std::function<void()> onComplete);
QWidget* activityRow(const ActivityLog& entry, const QDateTime& now);

// Whether two lists of overdue actions show the same.
bool sameActions(const QList<OverdueAction>& a, const QList<OverdueAction>& b);

} // namespace vorlin::dashboard
