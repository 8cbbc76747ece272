/*
 * Builds compact JSON text whose object members keep the order they were given. Each OrderedJson
 * holds one kind and its payload, and the object, array and raw factories set that kind. write
 * then appends the value recursively into one buffer with no spaces. Raw bytes are pasted in
 * unchanged. parseJsonObject reads the other way, through QJsonDocument, and throws
 * FormatException.
 */
#include "ordered_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace vorlin {

namespace {

// Escapes the UTF-8 bytes one at a time. Bytes of multibyte characters are 0x80 or above once cast
// to unsigned char, so they pass through unchanged.
void writeString(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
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
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

OrderedJson::OrderedJson(bool value)
    : m_kind(Kind::Bool)
    , m_bool(value) {}

OrderedJson::OrderedJson(int value)
    : m_kind(Kind::Number)
    , m_number(value) {}

OrderedJson::OrderedJson(const QString& value)
    : m_kind(Kind::String)
    , m_text(value) {}

OrderedJson::OrderedJson(const char* value)
    : OrderedJson(QString::fromUtf8(value)) {}

OrderedJson OrderedJson::object(std::initializer_list<Member> members) {
    return object(QList<Member>(members));
}

OrderedJson OrderedJson::object(QList<Member> members) {
    OrderedJson json;
    json.m_kind = Kind::Object;
    json.m_members = std::move(members);
    return json;
}

OrderedJson OrderedJson::array(std::initializer_list<OrderedJson> items) {
    return array(QList<OrderedJson>(items));
}

OrderedJson OrderedJson::array(QList<OrderedJson> items) {
    OrderedJson json;
    json.m_kind = Kind::Array;
    json.m_items = std::move(items);
    return json;
}

OrderedJson OrderedJson::raw(QByteArray json) {
    OrderedJson value;
    value.m_kind = Kind::Raw;
    value.m_raw = std::move(json);
    return value;
}

QByteArray OrderedJson::toJson() const {
    QByteArray out;
    write(out);
    return out;
}

void OrderedJson::write(QByteArray& out) const {
    switch (m_kind) {
    case Kind::Null:
        out += "null";
        break;
    case Kind::Bool:
        out += m_bool ? "true" : "false";
        break;
    case Kind::Number:
        out += QByteArray::number(m_number);
        break;
    case Kind::String:
        writeString(out, m_text);
        break;
    case Kind::Raw:
        out += m_raw;
        break;
    case Kind::Array:
        out += '[';
        // Commas go only between items, so an empty list writes "[]" and an empty map "{}".
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                out += ',';
            m_items[i].write(out);
        }
        out += ']';
        break;
    case Kind::Object:
        out += '{';
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (i > 0)
                out += ',';
            // Keys are escaped like strings and written in list order; a duplicate key is written
            // as many times as it was given.
            writeString(out, m_members[i].first);
            out += ':';
            m_members[i].second.write(out);
        }
        out += '}';
        break;
    }
}

// what() carries the "FormatException: " prefix, while m_message keeps the bare message.
FormatException::FormatException(const QString& message)
    : std::runtime_error(QStringLiteral("FormatException: %1").arg(message).toStdString())
    , m_message(message) {}

QJsonObject parseJsonObject(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(QStringLiteral("%1 (at offset %2)").arg(error.errorString()).arg(error.offset));
    // Well-formed JSON whose top level is a list or a single value is refused too.
    if (!document.isObject())
        throw FormatException(QStringLiteral("The JSON text is not an object."));
    return document.object();
}

} // namespace vorlin
