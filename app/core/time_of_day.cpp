/*
 * Parses typed times of day with one regular expression and writes them back in twelve-hour form.
 */
#include "core/time_of_day.h"

#include <QRegularExpression>

namespace vorlin {

std::optional<QTime> parseTime(const QString& text) {
    // Example: "930pm" has no colon, so the hour takes "9", the minute "30" and the suffix "PM",
    // giving 21:30.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):?(\\d{2})?\\s*(AM|PM)?$"));
    // simplified trims and collapses the spacing; upper case lets the pattern match only "AM" and
    // "PM".
    const QString normalised = text.simplified().toUpper();
    const QRegularExpressionMatch match = pattern.match(normalised);
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minute = match.hasCaptured(2) ? match.captured(2).toInt() : 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const QString period = match.captured(3);
    if (period == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (period == QLatin1String("AM") && hour == 12)
        hour = 0;
    return QTime(hour, minute);
}

QString formatTimeOfDay(const QTime& time) {
    const int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int periodHour = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(periodHour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(hour >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

} // namespace vorlin
