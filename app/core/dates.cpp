#include "core/dates.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QTime>

namespace vorlin::dates {

const QLocale& usLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

namespace {

const QRegularExpression& isoPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "(?:[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,6}))?)?"
                       "([Zz]|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    return pattern;
}

// Not a Qt::LocalTime value: written with "Z" and compared as UTC.
bool isUtcKind(const QDateTime& value) {
    return value.timeSpec() != Qt::LocalTime;
}

// A local wall-clock time. One that falls into a forward jump of the clock does not exist; it is
// read with the offset in force before the jump, so it lands after the jump instead of failing.
QDateTime localTime(const QDate& day, const QTime& time) {
    const QDateTime value(day, time, Qt::LocalTime);
    if (value.isValid())
        return value;
    const QDateTime dayBefore(day.addDays(-1), time, Qt::LocalTime);
    const int offset = dayBefore.isValid() ? dayBefore.offsetFromUtc() : 0;
    return QDateTime(day, time, Qt::UTC).addSecs(-offset).toLocalTime();
}

int number(const QRegularExpressionMatch& match, int group) {
    return match.capturedView(group).toInt();
}

} // namespace

std::optional<QDateTime> parseIso(const QString& text) {
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(number(match, 1), number(match, 2), number(match, 3));
    if (!day.isValid())
        return std::nullopt;
    if (!match.hasCaptured(4))
        return localTime(day, QTime(0, 0));

    int msecs = 0;
    if (match.hasCaptured(7)) {
        const QString digits = (match.captured(7) + QStringLiteral("00")).left(3);
        msecs = digits.toInt();
    }
    const QTime time(number(match, 4), number(match, 5), match.hasCaptured(6) ? number(match, 6) : 0, msecs);
    if (!time.isValid())
        return std::nullopt;
    if (!match.hasCaptured(8))
        return localTime(day, time);

    int offsetSeconds = 0;
    if (match.hasCaptured(9)) {
        const int hours = number(match, 10);
        const int minutes = match.hasCaptured(11) ? number(match, 11) : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60;
        if (match.capturedView(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    return QDateTime(day, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<QDate> parseDay(const QString& text) {
    const std::optional<QDateTime> value = parseIso(text);
    if (!value)
        return std::nullopt;
    return value->date();
}

QString toIso(const QDateTime& value) {
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    if (!value.isValid())
        return {};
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
