#pragma once

#include "core/optional_text.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vorlin {

// A row or other JSON object that does not have the shape a record needs: a required key missing or
// null, a value of another type, or a date-time text that does not parse. The message names the
// record, the key and the expected kind, never the value.
class TypeError : public std::runtime_error {
public:
    explicit TypeError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The text form of any JSON value: a text as it is, a whole number without a fraction ("5"), another
// number in its shortest form ("3.8"), "true"/"false", "null", a list or map as compact JSON.
QString jsonText(const QJsonValue& value);

// Typed reads of one row for a record's `fromJson`. "Absent" means missing or null throughout.
class JsonRow {
public:
    JsonRow(const QJsonObject& object, const char* record)
        : m_object(object)
        , m_record(QString::fromLatin1(record)) {}

    QJsonValue value(const char* key) const;
    // Present and not null.
    bool has(const char* key) const;

    // Required: absent, or a value of another kind, throws.
    QString text(const char* key) const;
    bool boolean(const char* key) const;
    int integer(const char* key) const;
    // A strictly read ISO-8601 text (a text that does not parse throws).
    QDateTime dateTime(const char* key) const;

    // Optional: absent gives none, a value of another kind throws.
    std::optional<QString> optionalText(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    std::optional<int> optionalInteger(const char* key) const;
    std::optional<qint64> optionalInteger64(const char* key) const;
    std::optional<QDateTime> optionalDateTime(const char* key) const;
    std::optional<QJsonObject> optionalObject(const char* key) const;

    // Absent gives the fallback, a value of another kind throws.
    QString textOr(const char* key, const QString& fallback) const;
    bool boolOr(const char* key, bool fallback) const;
    int integerOr(const char* key, int fallback) const;

    // A list whose elements must all be texts; absent gives an empty list, another kind throws.
    QStringList textList(const char* key) const;
    // A list whose elements must all be texts; any value that is not a list gives an empty list.
    QStringList lenientTextList(const char* key) const;
    // A calendar day: absent gives none, a value that is not a text throws, a text that is no
    // ISO-8601 date gives none.
    std::optional<QDate> lenientDay(const char* key) const;
    // Any value as its text form; absent gives none.
    std::optional<QString> anyAsText(const char* key) const;

    // Throws the error for `key`, which should have been `expected` ("text", "an integer", ...).
    [[noreturn]] void fail(const char* key, const char* expected) const;

private:
    QJsonObject m_object;
    QString m_record;

    QString describe(const char* key) const;
};

// A row's text value for showing it: none when the key is absent or holds another kind of value.
std::optional<QString> textOf(const QJsonObject& row, const QString& key);

// Helpers for `toJson`: none as null.
QJsonValue toJsonValue(const std::optional<QString>& value);
QJsonValue toJsonValue(const std::optional<int>& value);
QJsonValue toJsonValue(const std::optional<qint64>& value);
QJsonValue toJsonValue(const std::optional<bool>& value);
QJsonValue toJsonValue(const std::optional<QJsonObject>& value);
inline QJsonValue toJsonValue(const OptionalText& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
// A date-time as full ISO-8601 text, none as null.
QJsonValue isoValue(const QDateTime& value);
QJsonValue isoValue(const std::optional<QDateTime>& value);
// A calendar day as "YYYY-MM-DD", none as null.
QJsonValue dayValue(const std::optional<QDate>& value);

} // namespace vorlin
