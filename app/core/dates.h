#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace vorlin::dates {

// The locale every shown date, time and amount is written in (en_US).
const QLocale& usLocale();

// Has the C library read the local time zone once for the rest of the run: with TZ unset, it looks at
// /etc/localtime again on every local-time conversion, which costs more than the conversion. A change of
// the machine's zone is then seen on the next start. Call first in main, before any thread starts.
void readLocalZoneOnce();

// Reads an ISO-8601 text strictly: "YYYY-MM-DD" (local midnight), optionally followed by "T" (or a
// space), "HH:mm", optional ":ss" and up to six fractional digits (kept to the millisecond), and an
// optional zone "Z", "+hh", "+hhmm" or "+hh:mm" (or "-"). A text with a zone gives that instant in UTC;
// one without is local time. Anything else, or a day or time the calendar does not have, gives none.
std::optional<QDateTime> parseIso(QStringView text);

// Reads a calendar day from "YYYY-MM-DD" or a longer ISO-8601 text as `parseIso` takes it: the day of
// the time as read (the UTC day when the text carries a zone). A text that is no date gives none.
std::optional<QDate> parseDay(const QString& text);

// "yyyy-MM-ddTHH:mm:ss.zzz", followed by "Z" for a UTC time; a local time has no zone. A time held
// with another offset or zone is written as its UTC instant. An invalid time gives an empty text.
QString toIso(const QDateTime& value);

// "yyyy-MM-dd"; an invalid day gives an empty text.
QString toDay(const QDate& value);

// The present moment the screens work with: the system clock unless a test set another (an empty
// function restores it).
QDateTime now();
void setClock(std::function<QDateTime()> clock);

// The same instant and both UTC or both not.
bool identical(const QDateTime& a, const QDateTime& b);
bool identical(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);

// A hash that agrees with `identical`.
size_t hash(const QDateTime& value, size_t seed = 0);

} // namespace vorlin::dates
