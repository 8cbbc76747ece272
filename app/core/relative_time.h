#pragma once

#include <QDateTime>
#include <QString>

namespace vorlin {

// How long ago `moment` was, in English: "a moment ago" (also for a moment in the future), "a minute
// ago", "5 minutes ago", "about an hour ago", "3 hours ago", "a day ago", "4 days ago", "about a month
// ago", "5 months ago", "about a year ago", "3 years ago". Every figure is rounded to the nearest whole
// number, halves away from zero.
QString relativeTime(const QDateTime& moment, const QDateTime& now);
QString relativeTime(const QDateTime& moment);

} // namespace vorlin
