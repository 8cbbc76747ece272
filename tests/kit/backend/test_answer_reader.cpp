// The answer readers against QJsonDocument: what they take comes out exactly as Qt reads it (key order,
// integer or double, every string unit), and what is not one value of the expected shape is refused.

#include <backend/answer_reader.h>
#include <backend/backend_exception.h>

#include <QJsonDocument>
#include <QTest>

using namespace kit::backend;

namespace {

// Selects the reader a data row goes through: readRowList, readRowObject or readJsonValue.
enum class Reader { Rows, Object, Value };

// A value written out with every detail == would let pass unnoticed: the kinds of numbers, the members
// in their order, the strings' UTF-16 units.
QString described(const QJsonValue& value) {
    // Builds a text that differs wherever two values differ in number kind, member order or string
    // units; QJsonValue's == hides those differences.
    switch (value.type()) {
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue& item : value.toArray())
            items << described(item);
        return u'[' + items.join(u',') + u']';
    }
    case QJsonValue::Object: {
        QStringList members;
        const QJsonObject object = value.toObject();
        // QJsonObject iterates its keys in sorted order, so the member order written here is the
        // order Qt keeps after reading.
        for (auto it = object.begin(); it != object.end(); ++it)
            members << described(it.key()) + u':' + described(it.value());
        return u'{' + members.join(u',') + u'}';
    }
    // Each string is written as the hex of its raw UTF-16 code units in host byte order. A lone
    // surrogate or an embedded U+0000 therefore shows up exactly; on a little-endian machine the
    // string A becomes s'4100'.
    case QJsonValue::String: {
        const QString text = value.toString();
        return QStringLiteral("s'%1'").arg(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toHex()));
    }
    // A JSON number arrives as either qlonglong or double. The QVariant type name is written
    // first, and a double is printed with 17 significant digits, enough to tell apart any two
    // doubles. So 1 read as an integer and 1 read as a double describe differently.
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(number.metaType().name()),
                                            number.typeId() == QMetaType::Double
                                                ? QString::number(value.toDouble(), 'g', 17)
                                                : QString::number(value.toInteger()));
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

// Value leaves the switch rather than returning inside it, so every path reaches a return and
// readJsonValue handles any single value.
QJsonValue read(Reader reader, const QByteArray& body) {
    switch (reader) {
    case Reader::Rows:
        return readRowList(body);
    case Reader::Object:
        return readRowObject(body);
    case Reader::Value:
        break;
    }
    return readJsonValue(body);
}

// What Qt reads of the body; a bare scalar as the one item of a list.
QJsonValue qtReading(const QByteArray& body) {
    // Builds the reference result for a body, as QJsonDocument reads it. An array or an object is
    // returned as parsed.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    // An empty or all-blank body counts as null, matching what readJsonValue is expected to give
    // for nothing.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    // QJsonDocument accepts only an array or an object at top level, so a bare scalar is wrapped
    // in brackets and read back as the list's first item. For example, the body 42 becomes item 0
    // of the list [42].
    return QJsonDocument::fromJson('[' + body + ']').array().at(0);
}

} // namespace

// Registered so Reader can serve as a QTest data column.
Q_DECLARE_METATYPE(Reader)

namespace {

void row(Reader reader, const char* name, const QByteArray& body) {
    QTest::newRow(name) << reader << body;
}

void rows(const char* name, const QByteArray& body) {
    row(Reader::Rows, name, body);
}

} // namespace

class TestAnswerReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every body here is one well-formed value of the reader's shape. The rows cover escapes,
    // surrogates, key order and repeated keys, integers at and beyond the 64-bit bounds, extreme
    // doubles, and deep nesting, which are the places where a reader is most likely to part from
    // QJsonDocument.
    void readsAsQtDoes_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QByteArray>("body");
        rows("empty list", "[]");
        rows("empty list in white space", " \t\r\n[ \n ] \n");
        rows("empty rows", "[{},{}]");
        rows("escapes", "[{\"s\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\tz\"}]");
        rows("unknown escape", "[{\"s\":\"\\q\\'\"}]");
        rows("\\u escapes", "[{\"s\":\"\\u0041\\u00e9\\u4e2d\\u0000x\"}]");
        rows("\\u surrogate pair", "[{\"s\":\"\\ud83d\\ude00\"}]");
        rows("lone surrogates", "[{\"s\":\"\\ud800 \\udc00\"}]");
        rows("UTF-8", "[{\"s\":\"Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80\",\"\xc3\xa9\":1}]");
        rows("escaped keys", "[{\"\\u0062\":1,\"a\\\"\":2,\"\\u00e9\":3,\"z\":4}]");
        rows("keys out of order", "[{\"zeta\":1,\"alpha\":2,\"Mid\":3,\"mid\":4,\"\":5}]");
        // The expected result is whatever QJsonDocument keeps for the repeated key a; the row's
        // name says that is the last value, 3.
        rows("a repeated key keeps its last value", "[{\"a\":1,\"b\":2,\"a\":3}]");
        rows("integers", "[{\"a\":0,\"b\":-0,\"c\":42,\"d\":-17,\"e\":9007199254740993}]");
        // These integers sit just inside and just outside the qint64 range. The description shows
        // whichever number kind Qt chooses for each, so the reader has to switch kinds at the same
        // point.
        rows("64-bit bounds", "[{\"a\":9223372036854775807,\"b\":-9223372036854775808,"
                              "\"c\":9223372036854775808,\"d\":-9223372036854775809}]");
        rows("fractions and exponents", "[{\"a\":1.5,\"b\":-2.25e-3,\"c\":1E2,\"d\":1.0,\"e\":0.1,\"f\":5e-"
                                        "324,\"g\":1.7976931348623157e308}]");
        rows("long number", "[{\"a\":123456789012345678901234567890}]");
        rows("raw control characters in a string", "[{\"s\":\"x\ny\tz\x01\"}]");
        rows("literals", "[{\"t\":true,\"f\":false,\"n\":null}]");
        rows("nested", "[{\"o\":{\"b\":[1,{\"c\":[]},[[null]]],\"a\":{}},\"l\":[1.5,\"x\",{\"k\":\"v\"}]}]");
        rows("white space everywhere", " [ { \"a\" : 1 , \"b\" :\t[ 1 ,2 ] } ,\n{ } ] ");
        // Makes 500 identical rows plus a closing empty object, 501 rows in all.
        rows("many rows",
             QByteArray("[") + QByteArray("{\"id\":1,\"name\":\"x\\u00e9\"},").repeated(500) + "{}]");
        row(Reader::Object, "object", " {\"b\":[1,2.5],\"a\":\"\\u00e9\",\"a\":null} ");
        row(Reader::Object, "empty object", "{}");
        row(Reader::Value, "value: nothing", "");
        row(Reader::Value, "value: white space", " \n");
        row(Reader::Value, "value: integer", "42");
        row(Reader::Value, "value: big integer", " 9223372036854775808 ");
        row(Reader::Value, "value: fraction", "-0.5e1");
        row(Reader::Value, "value: text", "\"a\\u00e9\\n\"");
        row(Reader::Value, "value: false", "false");
        row(Reader::Value, "value: null", "null");
        row(Reader::Value, "value: list", "[1,\"x\",[]]");
        row(Reader::Value, "value: object", "{\"b\":1,\"a\":2}");
    }

    void readsAsQtDoes() {
        QFETCH(Reader, reader);
        QFETCH(QByteArray, body);
        // The descriptions are compared first, so a mismatch is reported with its number kinds and
        // string units visible. Qt's own == then checks equality as well.
        QCOMPARE(described(read(reader, body)), described(qtReading(body)));
        QCOMPARE(read(reader, body), qtReading(body));
    }

    // Each body is refused for one reason: it is not the reader's shape, it carries more than one
    // value or trailing data, it is cut short, its UTF-8 is invalid, overlong or encodes a
    // surrogate, or its escape or literal is malformed. Other rows hold a number too large for a
    // double or nesting 1100 levels deep.
    void refusesWhatIsNotOneValueOfItsShape_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QByteArray>("body");
        rows("nothing", "");
        rows("white space", " \n");
        rows("an object", "{\"a\":1}");
        rows("a scalar", "5");
        rows("items that are not rows", "[{},1]");
        rows("a list of lists", "[[]]");
        rows("two lists", "[{}],[{}]");
        rows("a trailing value", "[{}] 5");
        rows("a trailing comma", "[{\"a\":1},]");
        rows("a member's trailing comma", "[{\"a\":1,}]");
        rows("cut in a row", "[{\"a\":1");
        rows("cut in a string", "[{\"a\":\"bc");
        rows("cut after a row", "[{\"a\":1},");
        rows("cut before the end", "[{\"a\":1}");
        rows("invalid UTF-8", "[{\"a\":\"\xff\"}]");
        rows("overlong UTF-8", "[{\"a\":\"\xc0\xaf\"}]");
        rows("UTF-8 surrogate", "[{\"a\":\"\xed\xa0\x80\"}]");
        rows("cut UTF-8", "[{\"a\":\"\xe6\x9d\"}]");
        rows("a bad \\u escape", "[{\"a\":\"\\u12g4\"}]");
        rows("a key that is not text", "[{1:2}]");
        rows("a bad literal", "[{\"a\":nul}]");
        rows("a number out of range", "[{\"a\":1e400}]");
        // Builds 1100 opening brackets and 1100 closing ones inside a row's member, nesting the
        // value 1100 levels deep.
        rows("too deep", "[{\"a\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}]");
        row(Reader::Object, "object: a list", "[{}]");
        row(Reader::Object, "object: two objects", "{} {}");
        row(Reader::Object, "object: nothing", "");
        row(Reader::Object, "object: cut", "{\"a\":");
        row(Reader::Value, "value: two values", "1 2");
        row(Reader::Value, "value: two lists", "[1],[2]");
        row(Reader::Value, "value: a list and a value", "[], 5");
        row(Reader::Value, "value: cut text", "\"abc");
        row(Reader::Value, "value: bad literal", "nul");
        row(Reader::Value, "value: a closing bracket", "]");
        row(Reader::Value, "value: invalid UTF-8", "\"\xff\"");
    }

    // Reached only when read() throws; if it returns, QFAIL ends the row.
    void refusesWhatIsNotOneValueOfItsShape() {
        QFETCH(Reader, reader);
        QFETCH(QByteArray, body);
        try {
            read(reader, body);
            QFAIL("the body was read");
        } catch (const BackendException& e) {
            // A refusal must be a BackendException with code bad_answer and status 200: the HTTP
            // exchange itself succeeded and only the body could not be read.
            QCOMPARE(e.code(), QStringLiteral("bad_answer"));
            QCOMPARE(e.status(), 200);
        }
    }
};

QTEST_GUILESS_MAIN(TestAnswerReader)
#include "test_answer_reader.moc"
