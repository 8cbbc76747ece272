#pragma once

#include <QString>
#include <QTime>

#include <optional>

namespace vorlin {

// Reads a typed time of day (the interview form's `_parseTime`): one or two digits of hour, an optional
// colon, optionally two digits of minute, and an optional AM or PM, in any case and with any spacing
// around. "10:30 AM", "10:30am" and "1030" give 10:30, "930pm" 21:30, "9" 9:00, "12 am" 0:00. The hour
// must be 0-23 and the minute 0-59 before AM/PM apply; a 24-hour hour stands with either suffix
// ("13 PM" is 13:00). Anything else gives none.
std::optional<QTime> parseTime(const QString& text);

// Writes a time of day as "h:mm AM" / "h:mm PM" (the form's `_formatTimeOfDay`): 0:05 gives
// "12:05 AM", 12:00 "12:00 PM", 21:30 "9:30 PM". parseTime reads it back to the same hour and minute.
QString formatTimeOfDay(const QTime& time);

} // namespace vorlin
