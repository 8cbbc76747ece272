/*
 * Turns result rows that hold PostgreSQL's text form into JSON objects, written straight into a
 * growing byte buffer. RowJson::append learns each column's key and kind from a row and reuses
 * them while the column count stays the same. For every row it first adds up the most bytes each
 * value can take and grows the buffer once. It then writes keys and values through the string,
 * timestamp and copy helpers, and trims the buffer to what was written. rowJsonColumn decides in
 * the SQL which columns arrive in their own text form and which the database must already turn
 * into JSON, which RowJson then copies unchanged.
 */
#include "row_json.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>

namespace local_backend {

namespace {

// Type oids of pg_type, fixed for every PostgreSQL.
enum : unsigned {
    // These are the oids RowJson::append sorts into kinds; any type not named here is written as a
    // JSON string.
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kJson = 114,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
    kJsonb = 3802,
};

// Marks the bytes a JSON string cannot hold as they are: every control byte below 0x20, the quote
// and the backslash. Bytes of 0x80 and up are not marked, so UTF-8 passes through unchanged.
constexpr std::array<bool, 256> escapedBytes() {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 0x20; ++c)
        escaped[size_t(c)] = true;
    escaped['"'] = true;
    escaped['\\'] = true;
    return escaped;
}

constexpr std::array<bool, 256> kEscaped = escapedBytes();

constexpr char kHex[] = "0123456789abcdef";

// The most bytes a text of `size` bytes takes as a JSON string.
constexpr qsizetype jsonStringBound(qsizetype size) {
    return 2 + 6 * size;
}

// The empty check keeps memcpy away from the data pointer of an empty view.
char* copied(char* to, QByteArrayView text) {
    if (!text.isEmpty())
        std::memcpy(to, text.data(), size_t(text.size()));
    return to + text.size();
}

// Writes `text` as a JSON string at `to`, which has room for jsonStringBound() bytes; returns its end.
char* writeJsonString(char* to, QByteArrayView text) {
    *to++ = '"';
    const char* data = text.data();
    const qsizetype size = text.size();
    // `plain` is where the run of bytes not yet copied starts; a run is copied only when an escape
    // interrupts it, and the last run after the loop. For "a\nb" the run "a" is copied at the
    // newline, then \n is written, then "b" at the end.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (!kEscaped[c])
            continue;
        std::memcpy(to, data + plain, size_t(i - plain));
        to += i - plain;
        plain = i + 1;
        *to++ = '\\';
        switch (c) {
        case '\b':
            *to++ = 'b';
            break;
        case '\f':
            *to++ = 'f';
            break;
        case '\n':
            *to++ = 'n';
            break;
        case '\r':
            *to++ = 'r';
            break;
        case '\t':
            *to++ = 't';
            break;
        case '"':
        case '\\':
            *to++ = char(c);
            break;
        default:
            *to++ = 'u';
            *to++ = '0';
            *to++ = '0';
            *to++ = kHex[c >> 4];
            *to++ = kHex[c & 0xf];
        }
    }
    to = copied(to, text.sliced(plain));
    *to++ = '"';
    return to;
}

// The most bytes writeTimestamp() writes for a text of `size` bytes.
constexpr qsizetype timestampBound(qsizetype size) {
    // The two quotes and an appended ":00" add five bytes; the 'T' takes the place of the space,
    // and " BC" is taken off and written back, so neither adds any.
    return size + 5;
}

// Where the text form of the session's timestamps differs from their JSON: a 'T' between date and
// time, and a zone offset of whole hours with its minutes ("+00" is "+00:00").
char* writeTimestamp(char* to, QByteArrayView text) {
    // No space means there is no date and time part, as with infinity; such text is only quoted.
    const qsizetype space = text.indexOf(' ');
    *to++ = '"';
    if (space < 0) {
        to = copied(to, text); // infinity, -infinity
        *to++ = '"';
        return to;
    }
    QByteArrayView time = text.sliced(space + 1);
    // " BC" is taken off before the zone sign is searched, so that the offset ends `time`, and it
    // is put back after the added minutes.
    const bool bc = time.endsWith(" BC");
    if (bc)
        time.chop(3);
    to = copied(to, text.first(space));
    *to++ = 'T';
    to = copied(to, time);
    // The zone's sign is the last '+' of the time part, else its last '-'; only an offset of a
    // sign and two digits gets ":00". So "12:30:00+02" ends as "12:30:00+02:00", "+05:30" is left
    // alone, and a time without a zone has no sign and stays unchanged.
    qsizetype sign = time.lastIndexOf('+');
    if (sign < 0)
        sign = time.lastIndexOf('-');
    if (sign >= 0 && time.size() - sign == 3)
        to = copied(to, ":00");
    if (bc)
        to = copied(to, " BC");
    *to++ = '"';
    return to;
}

bool notANumber(QByteArrayView value) {
    return value == "NaN" || value == "Infinity" || value == "-Infinity";
}

} // namespace

// Grows `out` by the bound, writes in place, then shrinks it to the bytes actually written.
void appendJsonString(QByteArray& out, QByteArrayView text) {
    const qsizetype start = out.size();
    out.resize(start + jsonStringBound(text.size()));
    out.resize(writeJsonString(out.data() + start, text) - out.constData());
}

QString rowJsonColumn(const QString& type, const QString& expr) {
    static const QSet<QString> written{
        QStringLiteral("boolean"),
        QStringLiteral("smallint"),
        QStringLiteral("integer"),
        QStringLiteral("bigint"),
        QStringLiteral("numeric"),
        QStringLiteral("real"),
        QStringLiteral("double precision"),
        QStringLiteral("text"),
        QStringLiteral("character varying"),
        QStringLiteral("character"),
        QStringLiteral("uuid"),
        QStringLiteral("date"),
        QStringLiteral("timestamp without time zone"),
        QStringLiteral("timestamp with time zone"),
        QStringLiteral("json"),
        QStringLiteral("jsonb"),
    };
    // Types in the set arrive in their text form and RowJson converts them itself. Any other type,
    // an array for instance, is wrapped in to_json() and comes back as json, which RowJson copies
    // unchanged as Raw.
    return written.contains(type) ? expr : QStringLiteral("to_json(") + expr + u')';
}

void RowJson::append(QByteArray& out, const ResultRow& row) {
    const int columns = row.columns();
    // The cache is keyed on the column count alone, so it is right only while every row comes from
    // the same statement; a different count rebuilds keys and kinds.
    if (m_keys.size() != columns) {
        m_keys.clear();
        m_kinds.clear();
        m_keysSize = 0;
        for (int c = 0; c < columns; ++c) {
            // The first key carries the opening brace and every later one carries the comma, so
            // the writing loop below adds no separators of its own.
            QByteArray key(c == 0 ? "{" : ",");
            appendJsonString(key, row.name(c));
            key += ':';
            m_keysSize += key.size();
            m_keys.append(key);
            switch (row.type(c)) {
            case kBool:
                m_kinds.append(Kind::Boolean);
                break;
            case kInt2:
            case kInt4:
            case kInt8:
            case kFloat4:
            case kFloat8:
            case kNumeric:
                m_kinds.append(Kind::Number);
                break;
            case kJson:
            case kJsonb:
                m_kinds.append(Kind::Raw);
                break;
            case kTimestamp:
            case kTimestampTz:
                m_kinds.append(Kind::Timestamp);
                break;
            // A date, like every type not listed above, is written as a quoted string as it
            // stands.
            case kDate:
            default:
                m_kinds.append(Kind::String);
            }
        }
    }
    // Each row is written straight into `out`, in room made once for the most it can take.
    qsizetype bound = 2 + m_keysSize;
    // The 2 is for the braces. For each value: null takes 4, a Number its size plus 2 for the
    // quotes that NaN needs, a Boolean 5 for "false", Raw its size. A row with one column a
    // holding "1" bounds to 2 + 5 + 3 = 10 bytes and writes {"a":1}, which is 7.
    for (int c = 0; c < columns; ++c) {
        if (row.isNull(c)) {
            bound += 4;
            continue;
        }
        const qsizetype size = row.value(c).size();
        switch (m_kinds.at(c)) {
        case Kind::String:
            bound += jsonStringBound(size);
            break;
        case Kind::Raw:
            bound += size;
            break;
        case Kind::Number:
            bound += size + 2;
            break;
        case Kind::Boolean:
            bound += 5;
            break;
        case Kind::Timestamp:
            bound += timestampBound(size);
            break;
        }
    }
    const qsizetype start = out.size();
    // Reserving at least double the capacity means that appending many rows grows the buffer a
    // logarithmic number of times rather than once per row.
    if (out.capacity() - start < bound)
        out.reserve(std::max(start + bound, 2 * out.capacity()));
    out.resize(start + bound);
    char* to = out.data() + start;
    // With no columns there is no key to carry the brace, so it is written here and the row
    // becomes {}.
    if (columns == 0)
        *to++ = '{';
    for (int c = 0; c < columns; ++c) {
        to = copied(to, m_keys.at(c));
        if (row.isNull(c)) {
            to = copied(to, "null");
            continue;
        }
        const QByteArrayView value = row.value(c);
        switch (m_kinds.at(c)) {
        case Kind::String:
            to = writeJsonString(to, value);
            break;
        case Kind::Raw:
            to = copied(to, value);
            break;
        case Kind::Number:
            // NaN and the infinities are no JSON numbers
            to = notANumber(value) ? writeJsonString(to, value) : copied(to, value);
            break;
        case Kind::Boolean:
            // PostgreSQL writes a boolean as "t" or "f"; anything but "t" is written as false.
            to = copied(to, value == "t" ? QByteArrayView("true") : QByteArrayView("false"));
            break;
        case Kind::Timestamp:
            to = writeTimestamp(to, value);
            break;
        }
    }
    *to++ = '}';
    // Trims the bound down to the bytes written.
    out.resize(to - out.constData());
}

} // namespace local_backend
