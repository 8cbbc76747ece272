#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>
#include <stdexcept>

namespace vorlin {

// A JSON value whose object keys keep the order they were given in (QJsonObject sorts them). Written
// compactly, as UTF-8, with only the escapes JSON requires.
class OrderedJson {
public:
    using Member = QPair<QString, OrderedJson>;

    OrderedJson() = default; // null
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(const QString& value);
    OrderedJson(const char* value);

    static OrderedJson object(std::initializer_list<Member> members);
    static OrderedJson object(QList<Member> members);
    static OrderedJson array(std::initializer_list<OrderedJson> items);
    static OrderedJson array(QList<OrderedJson> items);
    // JSON text that is already written, put in as it is.
    static OrderedJson raw(QByteArray json);

    QByteArray toJson() const;

private:
    enum class Kind { Null, Bool, Number, String, Array, Object, Raw };

    void write(QByteArray& out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_number = 0;
    QString m_text;
    QByteArray m_raw;
    QList<OrderedJson> m_items;
    QList<Member> m_members;
};

// Text that should have been JSON of a certain shape and is not; what() is "FormatException: " and the
// message.
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The JSON object in `json`; throws FormatException when it is no JSON or no object.
QJsonObject parseJsonObject(const QByteArray& json);

} // namespace vorlin
