#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <stdexcept>

namespace vorlin {

// A JSON text that does not read: bad syntax, bad UTF-8, a number out of range, nesting too deep.
class JsonSyntaxError : public std::runtime_error {
public:
    JsonSyntaxError()
        : std::runtime_error("unreadable JSON") {}
};

// A strict pull reader over UTF-8 JSON bytes that takes exactly what QJsonDocument::fromJson takes
// (its leniencies included: "1." and ".5" as numbers, an unknown escape as the character itself,
// lone surrogates from \u escapes, at most 1024 nested lists and maps) and refuses what it refuses,
// with JsonSyntaxError. The bytes must outlive the reader and the values it hands out.
class JsonReader {
public:
    enum class Kind { Null, Bool, Number, String, List, Map };

    // One scalar value as read; a list or map is read past and kept as its kind only.
    struct Value {
        Kind kind = Kind::Null;
        bool boolean = false;
        // Number: whole within the 64-bit range as written, else a double.
        bool isInteger = false;
        qint64 integer = 0;
        double number = 0;
        // String: the bytes between the quotes, with escapes when `escaped`.
        QByteArrayView raw;
        bool escaped = false;
    };

    explicit JsonReader(QByteArrayView json)
        : m_at(json.data())
        , m_end(json.data() + json.size()) {}

    // The next value is a list: enters it; false (and the list is left) when it is empty.
    bool enterList();
    // After an item: true when another follows, false (and the list is left) at the list's end.
    bool nextItem();
    // The next value is a map: enters it and reads the first key; false (and the map is left) when it
    // is empty.
    bool enterMap();
    // After a member's value: true and the next key when another member follows, false (and the map
    // is left) at the map's end.
    bool nextMember();
    // The current member's key equals the ASCII `name`.
    bool keyIs(QLatin1StringView name) const;
    // The kind of the next value, by its first byte (anything unknown counts as a number).
    Kind peek();

    // Reads the next value whole; lists and maps are checked to their end.
    Value read();
    void skip() { read(); }
    // Only white space is left.
    void finish();

    // A string value's text.
    static QString text(const Value& value);

private:
    const char* m_at;
    const char* m_end;
    int m_depth = 0;
    // the last key read, as bytes; `m_keyText` when it held escapes
    QByteArrayView m_key;
    bool m_keyEscaped = false;
    QString m_keyText;

    [[noreturn]] static void fail();
    char space();
    void enter();
    void readKey();
    void readString(Value& value);
    void readNumber(Value& value);
    void readLiteral(const char* rest);
};

} // namespace vorlin
