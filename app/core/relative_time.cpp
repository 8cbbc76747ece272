/*
 * Turns the time between two moments into a coarse English phrase; the one-argument form measures
 * against the current local time, and count() writes the numbered phrases with a rounded figure.
 */
#include "core/relative_time.h"

#include <algorithm>
#include <cmath>

namespace vorlin {

namespace {

QString count(double value, const char* unit) {
    return QStringLiteral("%1 %2 ago").arg(std::llround(value)).arg(QLatin1String(unit));
}

} // namespace

QString relativeTime(const QDateTime& moment, const QDateTime& now) {
    // A moment after now gives a negative span, which is clamped to zero, so it reads as "a moment
    // ago".
    const qint64 elapsedMs = std::max<qint64>(0, moment.msecsTo(now));
    const double seconds = elapsedMs / 1000.0;
    const double minutes = seconds / 60;
    const double hours = minutes / 60;
    const double days = hours / 24;
    // Months are taken as 30 days and years as 365, so 364 days gives 12.13 months and reads "12
    // months ago".
    const double months = days / 30;
    const double years = days / 365;
    if (seconds < 45)
        return QStringLiteral("a moment ago");
    if (seconds < 90)
        return QStringLiteral("a minute ago");
    if (minutes < 45)
        return count(minutes, "minutes");
    if (minutes < 90)
        return QStringLiteral("about an hour ago");
    if (hours < 24)
        return count(hours, "hours");
    if (hours < 48)
        return QStringLiteral("a day ago");
    if (days < 30)
        return count(days, "days");
    if (days < 60)
        return QStringLiteral("about a month ago");
    if (days < 365)
        return count(months, "months");
    if (years < 2)
        return QStringLiteral("about a year ago");
    return count(years, "years");
}

QString relativeTime(const QDateTime& moment) {
    return relativeTime(moment, QDateTime::currentDateTime());
}

} // namespace vorlin
