/*
 * Parses and writes the ISO-8601 texts the program stores while keeping local times apart from
 * times with a zone. parseIso yields a Qt::LocalTime value for a text without a zone and a UTC
 * value for one with a zone. toIso, identical and hash all tell the two kinds apart through
 * isUtcKind. A function-local static clock, shared by now and setClock, lets tests fix the present
 * moment.
 */
#include "core/dates.h"

#include <QHashFunctions>
#include <QTime>

#include <ctime>
#include <utility>

namespace vorlin::dates {

const QLocale& usLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

void readLocalZoneOnce() {
#if defined(__GLIBC__)
    // The same file, named: the C library then reads it on the first conversion only.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // The leading colon makes glibc read the rest as a file path, and tzset loads it at once; a TZ
    // set before this call is left as it was by the return above.
    qputenv("TZ", ":/etc/localtime");
    tzset();
#endif
}

namespace {

std::function<QDateTime()>& clockOverride() {
    // Empty until setClock stores a function, and it lasts the whole run, so a clock one test sets
    // stays until another setClock replaces or clears it.
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime now() {
    const std::function<QDateTime()>& clock = clockOverride();
    return clock ? clock() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock) {
    clockOverride() = std::move(clock);
}

namespace {

// Reads `count` ASCII digits at `at`; -1 when any is missing.
int digits(QStringView text, qsizetype at, int count) {
    // The bound check comes first so a short text reads nothing past its end; a sign, space or
    // other non-digit among the characters also gives -1, never a partial value.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Not a Qt::LocalTime value: written with "Z" and compared as UTC.
bool isUtcKind(const QDateTime& value) {
    // Qt::UTC, an offset from UTC and a named zone all count as the UTC kind.
    return value.timeSpec() != Qt::LocalTime;
}

// A local wall-clock time. One that falls into a forward jump of the clock does not exist; it is
// read with the offset in force before the jump, so it lands after the jump instead of failing.
QDateTime localTime(const QDate& day, const QTime& time) {
    const QDateTime value(day, time, Qt::LocalTime);
    if (value.isValid())
        return value;
    // Example: with an offset of 3600 on the day before, a missing 02:30 is taken as 02:30 UTC
    // less 3600 seconds, 01:30 UTC, which converts to a local time just after the jump; with no
    // valid day before, the offset is 0.
    const QDateTime dayBefore(day.addDays(-1), time, Qt::LocalTime);
    const int offset = dayBefore.isValid() ? dayBefore.offsetFromUtc() : 0;
    return QDateTime(day, time, Qt::UTC).addSecs(-offset).toLocalTime();
}

} // namespace

std::optional<QDateTime> parseIso(QStringView text) {
    const qsizetype n = text.size();
    // YYYY-MM-DD
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int dayOfMonth = digits(text, 8, 2);
    if (year < 0 || month < 0 || dayOfMonth < 0 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QDate day(year, month, dayOfMonth);
    if (!day.isValid())
        return std::nullopt;
    if (n == 10)
        return localTime(day, QTime(0, 0));

    // [Tt ]HH:mm
    const char16_t separator = text[10].unicode();
    if (separator != u'T' && separator != u't' && separator != u' ')
        return std::nullopt;
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    if (hour < 0 || minute < 0 || n < 16 || text[13] != u':')
        return std::nullopt;
    qsizetype at = 16;
    // :ss, then [.,] and one to six digits
    int second = 0;
    int msecs = 0;
    if (at < n && text[at] == u':') {
        second = digits(text, at + 1, 2);
        if (second < 0)
            return std::nullopt;
        at += 3;
        if (at < n && (text[at] == u'.' || text[at] == u',')) {
            const qsizetype start = ++at;
            // Stops after seven digits so a seventh is seen and rejected below rather than left
            // over for the zone check.
            while (at < n && at - start < 7 && text[at] >= u'0' && text[at] <= u'9')
                ++at;
            const qsizetype count = at - start;
            if (count == 0 || count > 6)
                return std::nullopt;
            // Only the first three digits count and absent ones read as zero: ".5" gives 500 ms,
            // ".123456" gives 123.
            for (qsizetype i = 0; i < 3; ++i)
                msecs = msecs * 10 + (i < count ? text[start + i].unicode() - u'0' : 0);
        }
    }
    const QTime time(hour, minute, second, msecs);
    if (!time.isValid())
        return std::nullopt;
    if (at == n)
        return localTime(day, time);

    // Z, or [+-]hh with an optional [:]mm
    int offsetSeconds = 0;
    const char16_t zone = text[at].unicode();
    if (zone == u'Z' || zone == u'z') {
        ++at;
    } else if (zone == u'+' || zone == u'-') {
        const int hours = digits(text, at + 1, 2);
        if (hours < 0)
            return std::nullopt;
        at += 3;
        int minutes = 0;
        if (at < n) {
            const bool colon = text[at] == u':';
            minutes = digits(text, at + (colon ? 1 : 0), 2);
            if (minutes < 0)
                return std::nullopt;
            at += colon ? 3 : 2;
        }
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (at != n)
        return std::nullopt;
    // Subtracting the offset turns the written wall time into UTC: "10:00+05:30" has an offset of
    // 19800 seconds and gives 04:30 UTC, while "-0800" gives -28800 and adds eight hours.
    const QDateTime utc = QDateTime(day, time, Qt::UTC).addSecs(-offsetSeconds);
    // A moment outside the years 1 to 9999 could not be written back.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc;
}

std::optional<QDate> parseDay(const QString& text) {
    const std::optional<QDateTime> value = parseIso(text);
    if (!value)
        return std::nullopt;
    // For a zoned text this is the UTC date, which differs from the written day when the offset
    // crosses midnight.
    return value->date();
}

QString toIso(const QDateTime& value) {
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    if (!value.isValid())
        return {};
    // A local time keeps its wall-clock fields and gets no zone; any other kind is converted to
    // UTC first, so the appended Z holds.
    if (!isUtcKind(value))
        return value.toString(format);
    return value.toUTC().toString(format) + QLatin1Char('Z');
}

QString toDay(const QDate& value) {
    if (!value.isValid())
        return {};
    return value.toString(QStringLiteral("yyyy-MM-dd"));
}

bool identical(const QDateTime& a, const QDateTime& b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // Two invalid values count as the same, as in hash. A local and a UTC value at one millisecond
    // still differ, since toIso writes them differently.
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && isUtcKind(a) == isUtcKind(b);
}

bool identical(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || identical(*a, *b);
}

size_t hash(const QDateTime& value, size_t seed) {
    if (!value.isValid())
        return qHash(0, seed);
    return qHashMulti(seed, value.toMSecsSinceEpoch(), isUtcKind(value));
}

} // namespace vorlin::dates
