/*
 * Implements the typed reads of one JSON object row and the helpers that turn values back into
 * JSON or text. A required read fetches the value for a key and checks its kind. On a mismatch it
 * calls fail, which throws a TypeError naming the record, the key and the kind it found, never the
 * value. Optional reads first return none for an absent value (missing or null) and then run the
 * same checks, and the "Or" reads sit on top of them. Every whole-number check goes through
 * wholeNumber.
 */
#include "core/json_row.h"

#include "core/dates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

namespace vorlin {

namespace {

// Gives the words that fill "is %2" in the messages, so a wrong value reads like "is a number,
// expected text"; Undefined falls out of the switch to "missing".
const char* kindOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "text";
    case QJsonValue::Array:
        return "a list";
    case QJsonValue::Object:
        return "a map";
    case QJsonValue::Undefined:
        break;
    }
    return "missing";
}

bool absent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// The number as a whole number within [low, high], or none when it has a fraction or lies outside.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 low, qint64 high) {
    // The double test runs first, so a fraction such as 2.5, or an infinite value, is refused
    // before any integer conversion.
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    // toInteger returns this default when the value is not a whole number that fits qint64, such
    // as 1e19. So the lowest qint64 itself can never come back as a real result.
    const qint64 missing = std::numeric_limits<qint64>::min();
    const qint64 n = value.toInteger(missing);
    if (n == missing || n < low || n > high)
        return std::nullopt;
    return n;
}

} // namespace

TypeError::TypeError(const QString& message)
    : std::runtime_error(message.toStdString()) {}

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Up to 2^53 a double holds every whole number exactly, so 5.0 prints as "5". A whole
        // number beyond that, and any fraction, takes the shortest 'g' form instead.
        constexpr qint64 exact = qint64(1) << 53;
        if (const std::optional<qint64> n = wholeNumber(value, -exact, exact))
            return QString::number(*n);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and Undefined both become "null"; anyAsText never reaches Undefined because it checks
    // has first.
    return QStringLiteral("null");
}

QJsonValue JsonRow::value(const char* key) const {
    // A missing key yields Undefined, which fail tells apart from null: "is missing" versus "is
    // null".
    return m_object.value(QLatin1String(key));
}

bool JsonRow::has(const char* key) const {
    return !absent(value(key));
}

QString JsonRow::describe(const char* key) const {
    // Gives "record: 'key'"; for example, record "Application" and key "status" give "Application:
    // 'status'".
    return QStringLiteral("%1: '%2'").arg(m_record, QLatin1String(key));
}

void JsonRow::fail(const char* key, const char* expected) const {
    const QJsonValue v = value(key);
    if (v.isUndefined())
        throw TypeError(
            QStringLiteral("%1 is missing, expected %2").arg(describe(key), QLatin1String(expected)));
    throw TypeError(QStringLiteral("%1 is %2, expected %3")
                        .arg(describe(key), QLatin1String(kindOf(v)), QLatin1String(expected)));
}

QString JsonRow::text(const char* key) const {
    const QJsonValue v = value(key);
    if (!v.isString())
        fail(key, "text");
    return v.toString();
}

bool JsonRow::boolean(const char* key) const {
    const QJsonValue v = value(key);
    if (!v.isBool())
        fail(key, "a boolean");
    return v.toBool();
}

namespace {

std::optional<int> intValue(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const std::optional<qint64> n =
        wholeNumber(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The range check in wholeNumber keeps the narrowing to int exact.
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

} // namespace

int JsonRow::integer(const char* key) const {
    if (const std::optional<int> n = intValue(value(key)))
        return *n;
    // A fraction such as 2.5, or 3e9 (beyond int's 2147483647), fails here the same as text or
    // null would.
    fail(key, "an integer");
}

QDateTime JsonRow::dateTime(const char* key) const {
    const QJsonValue v = value(key);
    if (!v.isString())
        fail(key, "an ISO-8601 date-time text");
    const std::optional<QDateTime> parsed = dates::parseIso(v.toString());
    // A text that does not parse gets its own message, separate from fail's "expected" form.
    if (!parsed)
        throw TypeError(QStringLiteral("%1 is not an ISO-8601 date-time").arg(describe(key)));
    return *parsed;
}

std::optional<QString> JsonRow::optionalText(const char* key) const {
    const QJsonValue v = value(key);
    // Null gives none here, whereas text() throws "is null, expected text".
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        fail(key, "text");
    return v.toString();
}

std::optional<bool> JsonRow::optionalBool(const char* key) const {
    if (!has(key))
        return std::nullopt;
    // A present value of another kind throws through boolean's own check.
    return boolean(key);
}

std::optional<int> JsonRow::optionalInteger(const char* key) const {
    const QJsonValue v = value(key);
    if (absent(v))
        return std::nullopt;
    if (const std::optional<int> n = intValue(v))
        return n;
    fail(key, "an integer");
}

std::optional<qint64> JsonRow::optionalInteger64(const char* key) const {
    if (!has(key))
        return std::nullopt;
    const QJsonValue v = value(key);
    if (v.isDouble()) {
        // The low end is one above the lowest qint64, because wholeNumber reads that number as
        // toInteger's failure value.
        if (const std::optional<qint64> n =
                wholeNumber(v, std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max()))
            return n;
    }
    fail(key, "an integer");
}

std::optional<QDateTime> JsonRow::optionalDateTime(const char* key) const {
    if (!has(key))
        return std::nullopt;
    return dateTime(key);
}

std::optional<QJsonObject> JsonRow::optionalObject(const char* key) const {
    if (!has(key))
        return std::nullopt;
    const QJsonValue v = value(key);
    if (!v.isObject())
        fail(key, "a map");
    return v.toObject();
}

// A value of the wrong kind still throws, because the optional read throws before value_or can
// apply the fallback.
QString JsonRow::textOr(const char* key, const QString& fallback) const {
    return optionalText(key).value_or(fallback);
}

bool JsonRow::boolOr(const char* key, bool fallback) const {
    return optionalBool(key).value_or(fallback);
}

int JsonRow::integerOr(const char* key, int fallback) const {
    return optionalInteger(key).value_or(fallback);
}

QStringList JsonRow::textList(const char* key) const {
    if (!has(key))
        return {};
    // Only a present value that is not a list throws here; the element check is left to
    // lenientTextList.
    if (!value(key).isArray())
        fail(key, "a list of texts");
    return lenientTextList(key);
}

QStringList JsonRow::lenientTextList(const char* key) const {
    const QJsonValue v = value(key);
    if (!v.isArray())
        return {};
    const QJsonArray array = v.toArray();
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        // Even the lenient read throws on a non-text element, naming that element's kind; only a
        // value that is not a list is let through, as an empty list.
        if (!element.isString())
            throw TypeError(QStringLiteral("%1 holds %2, expected a list of texts")
                                .arg(describe(key), QLatin1String(kindOf(element))));
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QDate> JsonRow::lenientDay(const char* key) const {
    // optionalText throws on a present value that is not text, so only a text reaches the day
    // parse.
    const std::optional<QString> t = optionalText(key);
    if (!t)
        return std::nullopt;
    return dates::parseDay(*t);
}

std::optional<QString> JsonRow::anyAsText(const char* key) const {
    if (!has(key))
        return std::nullopt;
    return jsonText(value(key));
}

QJsonValue toJsonValue(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJsonValue(const std::optional<int>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJsonValue(const std::optional<qint64>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJsonValue(const std::optional<bool>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJsonValue(const std::optional<QJsonObject>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue isoValue(const QDateTime& value) {
    // An invalid date-time, such as a default-constructed one, is written as null like an absent
    // one.
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    return dates::toIso(value);
}

QJsonValue isoValue(const std::optional<QDateTime>& value) {
    return value ? isoValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue dayValue(const std::optional<QDate>& value) {
    if (!value || !value->isValid())
        return QJsonValue(QJsonValue::Null);
    return dates::toDay(*value);
}

// Unlike the JsonRow reads, this never throws: null, a number or a missing key all give none.
std::optional<QString> textOf(const QJsonObject& row, const QString& key) {
    const QJsonValue value = row.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace vorlin
