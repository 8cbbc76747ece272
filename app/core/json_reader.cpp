/*
 * Implements JsonReader as a cursor m_at moving toward m_end, with m_depth counting the lists and
 * maps that are open. Callers walk containers with enterList/nextItem and enterMap/nextMember,
 * read each value with read or skip, and end with finish; read uses the same calls to check the
 * nested containers it steps over. Every syntax problem goes through fail, which throws
 * JsonSyntaxError, so no method returns a partial result. Strings are only validated while
 * reading; their escapes are decoded later by text, and only when a string held any.
 */
#include "core/json_reader.h"

#include <QByteArray>

#include <cctype>
#include <cstring>

namespace vorlin {

namespace {

// The 1024th nested opening is accepted, and the 1025th fails in enter.
constexpr int kDeepest = 1024;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Steps over one UTF-8 sequence of two or more bytes starting at `at` (a byte >= 0x80); false when it
// is not one: overlong, a surrogate, above U+10FFFF, or cut short.
bool skipUtf8(const char*& at, const char* end) {
    const auto* u = reinterpret_cast<const unsigned char*>(at);
    const qsizetype left = end - at;
    const unsigned char lead = u[0];
    int length = 0;
    // The allowed range of the second byte; the special leads narrow it: E0 needs A0 or more (no
    // overlong three-byte forms), ED at most 9F (no surrogates, so ED A0 80 fails), F0 needs 90 or
    // more, and F4 at most 8F (nothing above U+10FFFF).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Leads C0 and C1 (overlong two-byte forms), F5 to FF and stray continuation bytes 80 to
        // BF all land here.
        return false;
    }
    // `left < length` catches a sequence cut off by the end of the input.
    if (left < length || u[1] < low || u[1] > high)
        return false;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(u[i]))
            return false;
    }
    at += length;
    return true;
}

bool isHexDigit(char c) {
    // The cast to unsigned char keeps bytes at or above 0x80 from reaching isxdigit as negative
    // values.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Maps the byte after a backslash to one UTF-16 unit; 'u' escapes are handled by the caller.
char16_t escapedUnit(char escaped) {
    switch (escaped) {
    case 'b':
        return 0x08;
    case 'f':
        return 0x0C;
    case 'n':
        return 0x0A;
    case 'r':
        return 0x0D;
    case 't':
        return 0x09;
    default:
        // '"', '\\', '/', and any other byte as the character of that code
        return char16_t(static_cast<unsigned char>(escaped));
    }
}

} // namespace

void JsonReader::fail() {
    throw JsonSyntaxError();
}

char JsonReader::space() {
    while (m_at < m_end && isSpace(*m_at))
        ++m_at;
    // Returns the next byte without consuming it, or '\0' at the end; since a NUL byte in the
    // input looks the same, callers also test m_at against m_end.
    return m_at < m_end ? *m_at : '\0';
}

void JsonReader::enter() {
    if (++m_depth > kDeepest)
        fail();
}

bool JsonReader::enterList() {
    if (space() != '[' || m_at >= m_end)
        fail();
    ++m_at;
    enter();
    // An empty list undoes enter's depth step at once; otherwise an input that ends after '['
    // fails here.
    if (space() == ']' && m_at < m_end) {
        ++m_at;
        --m_depth;
        return false;
    }
    if (m_at >= m_end)
        fail();
    return true;
}

bool JsonReader::nextItem() {
    const char c = space();
    if (m_at >= m_end)
        fail();
    // The byte is consumed whatever it is; after a ',' the next read checks that a value follows,
    // so "[1,]" fails there.
    ++m_at;
    if (c == ']') {
        --m_depth;
        return false;
    }
    if (c != ',')
        fail();
    return true;
}

bool JsonReader::enterMap() {
    if (space() != '{' || m_at >= m_end)
        fail();
    ++m_at;
    enter();
    const char c = space();
    if (m_at >= m_end)
        fail();
    if (c == '}') {
        ++m_at;
        --m_depth;
        return false;
    }
    // The first member must open with a key string; "{1:2}" fails here.
    if (c != '"')
        fail();
    readKey();
    return true;
}

bool JsonReader::nextMember() {
    const char c = space();
    if (m_at >= m_end)
        fail();
    ++m_at;
    if (c == '}') {
        --m_depth;
        return false;
    }
    // After a comma a key must follow, so a trailing comma as in {"a":1,} fails.
    if (c != ',' || space() != '"' || m_at >= m_end)
        fail();
    readKey();
    return true;
}

void JsonReader::readKey() {
    Value key;
    readString(key);
    // m_key points into the input bytes; the decoded m_keyText is built only when the key held
    // escapes.
    m_key = key.raw;
    m_keyEscaped = key.escaped;
    if (m_keyEscaped)
        m_keyText = text(key);
    if (space() != ':' || m_at >= m_end)
        fail();
    ++m_at;
    // Leaves the cursor on the value's first byte, and fails when the input ends after the colon.
    space();
    if (m_at >= m_end)
        fail();
}

bool JsonReader::keyIs(QLatin1StringView name) const {
    if (m_keyEscaped)
        return m_keyText == name;
    // An unescaped key is compared byte for byte: "id" matches only the two bytes 'i' and 'd'.
    return m_key.size() == name.size() && std::memcmp(m_key.data(), name.data(), size_t(name.size())) == 0;
}

JsonReader::Kind JsonReader::peek() {
    switch (space()) {
    case 'n':
        return Kind::Null;
    case 't':
    case 'f':
        return Kind::Bool;
    case '"':
        return Kind::String;
    case '[':
        return Kind::List;
    case '{':
        return Kind::Map;
    // '-', digits and any other byte fall here; read then refuses what is not a number.
    default:
        return Kind::Number;
    }
}

void JsonReader::readLiteral(const char* rest) {
    const size_t length = std::strlen(rest);
    // the literal's first byte is read already; a closing byte must follow
    if (size_t(m_end - m_at) < length + 1 || std::memcmp(m_at, rest, length) != 0)
        fail();
    m_at += length;
}

// At the opening quote.
void JsonReader::readString(Value& value) {
    ++m_at;
    const char* start = m_at;
    bool escaped = false;
    while (true) {
        // plain ASCII runs first
        while (m_at < m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"' || c == '\\' || c >= 0x80)
                break;
            ++m_at;
        }
        // Reaching the end before the closing quote fails.
        if (m_at >= m_end)
            fail();
        const char c = *m_at;
        if (c == '"')
            break;
        if (c == '\\') {
            escaped = true;
            if (m_end - m_at < 2)
                fail();
            if (m_at[1] == 'u') {
                if (m_end - m_at < 6)
                    fail();
                for (int i = 2; i < 6; ++i) {
                    if (!isHexDigit(m_at[i]))
                        fail();
                }
                m_at += 6;
            } else {
                // Any other escaped byte is accepted, as the header's leniencies describe.
                m_at += 2;
            }
        } else if (!skipUtf8(m_at, m_end)) {
            fail();
        }
    }
    value.kind = Kind::String;
    // raw excludes both quotes, and the cursor then steps past the closing one.
    value.raw = QByteArrayView(start, m_at - start);
    value.escaped = escaped;
    ++m_at;
}

// The bytes a number may hold, then read as QJsonDocument reads them.
void JsonReader::readNumber(Value& value) {
    const char* start = m_at;
    bool whole = true;
    if (m_at < m_end && *m_at == '-')
        ++m_at;
    // A leading zero takes no further digits, so in "012" the number stops after '0' and the
    // following "12" fails the caller's next check.
    if (m_at < m_end && *m_at == '0') {
        ++m_at;
    } else {
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    // No digits are required around the point, so "1." and ".5" are scanned as numbers.
    if (m_at < m_end && *m_at == '.') {
        ++m_at;
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
        whole = false;
    }
    if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
        whole = false;
        ++m_at;
        if (m_at < m_end && (*m_at == '-' || *m_at == '+'))
            ++m_at;
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    // As with literals, a number that ends the input fails.
    if (m_at >= m_end)
        fail();
    const qsizetype length = m_at - start;
    value.kind = Kind::Number;
    value.raw = QByteArrayView(start, length);
    // short whole numbers without the general conversion
    if (whole && length > 0 && length <= 18 && (length > 1 || *start != '-')) {
        const char* p = start;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        qint64 n = 0;
        for (; p < m_at; ++p)
            n = n * 10 + (*p - '0');
        value.isInteger = true;
        value.integer = negative ? -n : n;
        value.number = double(value.integer);
        return;
    }
    const QByteArray text = QByteArray::fromRawData(start, length);
    bool ok = false;
    if (whole) {
        // A longer whole number that does not fit in 64 bits, such as 9223372036854775808, falls
        // through to a double.
        const qlonglong n = text.toLongLong(&ok);
        if (ok) {
            value.isInteger = true;
            value.integer = n;
            value.number = double(n);
            return;
        }
    }
    const double d = text.toDouble(&ok);
    // An empty run, such as the one left when peek counted an unknown byte as a number, or a bare
    // "-" fails here.
    if (!ok)
        fail();
    value.isInteger = false;
    value.number = d;
}

JsonReader::Value JsonReader::read() {
    Value value;
    const char c = space();
    if (m_at >= m_end)
        fail();
    switch (c) {
    case 'n':
        ++m_at;
        readLiteral("ull");
        value.kind = Kind::Null;
        break;
    case 't':
        ++m_at;
        readLiteral("rue");
        value.kind = Kind::Bool;
        value.boolean = true;
        break;
    case 'f':
        ++m_at;
        readLiteral("alse");
        value.kind = Kind::Bool;
        break;
    case '"':
        readString(value);
        break;
    case '[':
        value.kind = Kind::List;
        // A container's items are read only to check them; the returned Value keeps just its kind.
        if (enterList()) {
            do
                read();
            while (nextItem());
        }
        break;
    case '{':
        value.kind = Kind::Map;
        if (enterMap()) {
            do
                read();
            while (nextMember());
        }
        break;
    // A ',' or ']' where a value belongs fails, as in "[,1]"; a stray '}' fails through the number
    // path instead.
    case ',':
    case ']':
        fail();
    default:
        readNumber(value);
        break;
    }
    return value;
}

void JsonReader::finish() {
    space();
    // Any byte other than white space after the last value fails.
    if (m_at != m_end)
        fail();
}

QString JsonReader::text(const Value& value) {
    if (!value.escaped)
        return QString::fromUtf8(value.raw);
    QString result;
    result.reserve(value.raw.size());
    const char* at = value.raw.data();
    const char* end = at + value.raw.size();
    while (at < end) {
        const char* run = at;
        while (at < end && *at != '\\')
            ++at;
        if (at > run)
            result.append(QString::fromUtf8(run, at - run));
        if (at >= end)
            break;
        if (at[1] == 'u') {
            const QByteArray unit = QByteArray::fromHex(QByteArray(at + 2, 4));
            result.append(QChar(
                char16_t(static_cast<unsigned char>(unit[0]) << 8 | static_cast<unsigned char>(unit[1]))));
            at += 6;
        } else {
            result.append(QChar(escapedUnit(at[1])));
            at += 2;
        }
    }
    return result;
}

} // namespace vorlin
