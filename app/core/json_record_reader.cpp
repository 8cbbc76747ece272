/*
 * Reads record fields straight from JsonReader values, going through QJsonValue and JsonRow only
 * when the direct path does not give an answer. TextPool shares one QString among repeats of a
 * short unescaped string. FieldReader reads field i from m_values[i], keyed by m_keys[i]: each
 * typed getter tries the raw value first, and otherwise builds a one-member JsonRow with rowOf and
 * hands the key to JsonRow's getter of the same name. countListItems counts a list's items by
 * scanning bytes, without a parse.
 */
#include "core/json_record_reader.h"

#include "core/dates.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace vorlin {

namespace {

// Longer texts are rarely repeated; a load with many distinct short ones stops sharing new ones.
constexpr qsizetype kLongestShared = 64;
constexpr qsizetype kMostShared = 4096;

// A list or map becomes an empty array or object, since Value keeps only the kind; the last return
// is reached only for a kind outside the enum.
QJsonValue jsonValueOf(const JsonReader::Value& value) {
    switch (value.kind) {
    case JsonReader::Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case JsonReader::Kind::Bool:
        return QJsonValue(value.boolean);
    case JsonReader::Kind::Number:
        return value.isInteger ? QJsonValue(value.integer) : QJsonValue(value.number);
    case JsonReader::Kind::String:
        return QJsonValue(JsonReader::text(value));
    case JsonReader::Kind::List:
        return QJsonArray();
    case JsonReader::Kind::Map:
        return QJsonObject();
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

QString TextPool::text(const JsonReader::Value& value) {
    // Escaped strings and strings over 64 bytes are decoded every time; a 10-byte string met 1000
    // times is decoded once.
    if (value.escaped || value.raw.size() > kLongestShared)
        return JsonReader::text(value);
    const auto found = m_texts.constFind(value.raw);
    if (found != m_texts.cend())
        return *found;
    QString text = JsonReader::text(value);
    // Past 4096 entries new texts are still returned, just not stored.
    if (m_texts.size() < kMostShared)
        m_texts.insert(value.raw, text);
    return text;
}

bool FieldReader::absent(size_t i) const {
    // Both a missing field and a JSON null count as absent.
    return !m_values[i] || m_values[i]->kind == JsonReader::Kind::Null;
}

JsonRow FieldReader::rowOf(size_t i) const {
    QJsonObject row;
    // A missing field gives an empty object, so JsonRow's getter sees no key.
    if (m_values[i])
        row.insert(QLatin1StringView(m_keys[i]), jsonValueOf(*m_values[i]));
    return JsonRow(row, m_record);
}

QString FieldReader::text(size_t i) const {
    if (m_values[i] && m_values[i]->kind == JsonReader::Kind::String)
        return JsonReader::text(*m_values[i]);
    // A number, bool or container is left to JsonRow's text rules.
    return rowOf(i).text(m_keys[i]);
}

QString FieldReader::sharedText(size_t i) const {
    // Without a pool, or for a non-string, this is the same as text.
    if (m_pool && m_values[i] && m_values[i]->kind == JsonReader::Kind::String)
        return m_pool->text(*m_values[i]);
    return text(i);
}

std::optional<QString> FieldReader::optionalText(size_t i) const {
    if (absent(i))
        return std::nullopt;
    return text(i);
}

std::optional<QString> FieldReader::optionalSharedText(size_t i) const {
    if (absent(i))
        return std::nullopt;
    return sharedText(i);
}

std::optional<int> FieldReader::optionalInteger(size_t i) const {
    if (absent(i))
        return std::nullopt;
    const JsonReader::Value& v = *m_values[i];
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    if (v.kind == JsonReader::Kind::Number) {
        // A double counts only when whole and within int: 3.0 gives 3, while 2.5, 5000000000 and
        // strings go to JsonRow.
        if (v.isInteger && v.integer >= lowest && v.integer <= highest)
            return int(v.integer);
        if (!v.isInteger && std::isfinite(v.number) && std::trunc(v.number) == v.number &&
            v.number >= lowest && v.number <= highest)
            return int(v.number);
    }
    return rowOf(i).optionalInteger(m_keys[i]);
}

QDateTime FieldReader::dateTime(size_t i) const {
    if (m_values[i] && m_values[i]->kind == JsonReader::Kind::String) {
        const JsonReader::Value& v = *m_values[i];
        // A time stamp is short ASCII: read it without making a QString.
        constexpr qsizetype longest = 48;
        std::optional<QDateTime> parsed;
        // Raw bytes of at most 48 fit the buffer; a string with any byte at or above 0x80 is
        // decoded as UTF-8 instead.
        if (!v.escaped && v.raw.size() <= longest) {
            char16_t units[longest];
            bool ascii = true;
            for (qsizetype k = 0; k < v.raw.size(); ++k) {
                const auto c = static_cast<unsigned char>(v.raw[k]);
                ascii = ascii && c < 0x80;
                units[k] = c;
            }
            if (ascii)
                parsed = dates::parseIso(QStringView(units, v.raw.size()));
            else
                parsed = dates::parseIso(JsonReader::text(v));
        } else {
            parsed = dates::parseIso(JsonReader::text(v));
        }
        // A string that fails to parse is still handed to JsonRow.
        if (parsed)
            return *parsed;
    }
    return rowOf(i).dateTime(m_keys[i]);
}

// Counts the commas at depth 1 plus one, but only when some item is a list or map: "[{},{}]" gives
// 2, while "[1,2,3]" gives 0.
qsizetype countListItems(QByteArrayView body) {
    qsizetype items = 0;
    int depth = 0;
    bool inText = false;
    bool any = false;
    for (qsizetype k = 0; k < body.size(); ++k) {
        const char c = body[k];
        if (inText) {
            // A backslash skips the next byte, so \" does not end the string.
            if (c == '\\')
                ++k;
            else if (c == '"')
                inText = false;
            continue;
        }
        switch (c) {
        case '"':
            inText = true;
            break;
        case '[':
        case '{':
            if (depth == 1)
                any = true;
            ++depth;
            break;
        case ']':
        case '}':
            --depth;
            break;
        case ',':
            if (depth == 1)
                ++items;
            break;
        default:
            break;
        }
        // Stops at the bracket that closes the outer list; in [{"a":[1,2]},{}] the inner comma
        // sits at depth 3 and is not counted, giving 2.
        if (depth == 0 && k > 0 && c == ']')
            break;
    }
    return any ? items + 1 : 0;
}

} // namespace vorlin
