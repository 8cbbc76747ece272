#include "row_json.h"

#include <QSet>

#include <array>

namespace local_backend {

namespace {

// Type oids of pg_type, fixed for every PostgreSQL.
enum : unsigned {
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

constexpr std::array<bool, 256> escapedBytes() {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 0x20; ++c)
        escaped[size_t(c)] = true;
    escaped['"'] = true;
    escaped['\\'] = true;
    return escaped;
}

constexpr std::array<bool, 256> kEscaped = escapedBytes();

// Where the text form of the session's timestamps differs from their JSON: a 'T' between date and
// time, and a zone offset of whole hours with its minutes ("+00" is "+00:00").
void appendTimestamp(QByteArray& out, QByteArrayView text) {
    const qsizetype space = text.indexOf(' ');
    out += '"';
    if (space < 0) {
        out += text; // infinity, -infinity
        out += '"';
        return;
    }
    QByteArrayView time = text.sliced(space + 1);
    const bool bc = time.endsWith(" BC");
    if (bc)
        time.chop(3);
    out += text.first(space);
    out += 'T';
    out += time;
    qsizetype sign = time.lastIndexOf('+');
    if (sign < 0)
        sign = time.lastIndexOf('-');
    if (sign >= 0 && time.size() - sign == 3)
        out += ":00";
    if (bc)
        out += " BC";
    out += '"';
}

} // namespace

void appendJsonString(QByteArray& out, QByteArrayView text) {
    out += '"';
    const char* data = text.data();
    const qsizetype size = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (!kEscaped[c])
            continue;
        out.append(data + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(data + plain, size - plain);
    out += '"';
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
    return written.contains(type) ? expr : QStringLiteral("to_json(") + expr + u')';
}

void RowJson::append(QByteArray& out, const ResultRow& row) {
    const int columns = row.columns();
    if (m_keys.size() != columns) {
        m_keys.clear();
        m_kinds.clear();
        for (int c = 0; c < columns; ++c) {
            QByteArray key(c == 0 ? "{" : ",");
            appendJsonString(key, row.name(c));
            key += ':';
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
            case kDate:
            default:
                m_kinds.append(Kind::String);
            }
        }
    }
    if (columns == 0)
        out += '{';
    for (int c = 0; c < columns; ++c) {
        out += m_keys.at(c);
        if (row.isNull(c)) {
            out += "null";
            continue;
        }
        const QByteArrayView value = row.value(c);
        switch (m_kinds.at(c)) {
        case Kind::String:
            appendJsonString(out, value);
            break;
        case Kind::Raw:
            out += value;
            break;
        case Kind::Number:
            // NaN and the infinities are no JSON numbers
            if (value == "NaN" || value == "Infinity" || value == "-Infinity")
                appendJsonString(out, value);
            else
                out += value;
            break;
        case Kind::Boolean:
            out += value == "t" ? "true" : "false";
            break;
        case Kind::Timestamp:
            appendTimestamp(out, value);
            break;
        }
    }
    out += '}';
}

} // namespace local_backend
