// List answers read straight from their bytes against the document reading they replace: the same
// records, or the same failure with the same message.
#include "core/json_reader.h"
#include "core/json_row.h"
#include "models/company.h"
#include "models/contact.h"
#include "repositories/repository_support.h"

#include <backend/answer_reader.h>
#include <backend/backend_exception.h>

#include <QJsonDocument>
#include <QTest>

using namespace vorlin;

namespace {

// "rows:N", "unreadable", or "TypeError: <message>".
template <class T> QString outcomeOf(const std::function<QList<T>()>& read, QList<T>* records) {
    // Runs one reader and turns its result into a comparable string; records are written only on
    // success, so after any failure the caller's list keeps its prior (empty) contents. Only a
    // BackendException with code "bad_answer" maps to "unreadable"; any other backend code yields
    // its bare message, and exceptions of other types escape and fail the test.
    try {
        *records = read();
        return QStringLiteral("rows:%1").arg(records->size());
    } catch (const kit::backend::BackendException& e) {
        return e.code() == QLatin1String("bad_answer") ? QStringLiteral("unreadable") : e.message();
    } catch (const TypeError& e) {
        return QStringLiteral("TypeError: ") + e.message();
    }
}

// Reads the same body along two paths: parsing into a document and building records from its rows,
// and building records straight from the bytes with `fromBytes`. Both must give the identical
// outcome string, including any error message, and equal records by operator== and by their
// written JSON.
template <class T>
void compareReaders(const QByteArray& body, QList<T> (*fromBytes)(QByteArrayView), const QString& expected) {
    QList<T> documentRecords;
    QList<T> byteRecords;
    const QString viaDocument = outcomeOf<T>(
        [&] { return repository::records<T>(kit::backend::readRowList(body)); }, &documentRecords);
    const QString viaBytes =
        outcomeOf<T>([&] { return repository::recordsOf(body, fromBytes); }, &byteRecords);
    QCOMPARE(viaBytes, viaDocument);
    // A prefix test, since a TypeError outcome carries its message after "TypeError: "; QVERIFY2
    // prints the actual outcome when it fails.
    QVERIFY2(viaDocument.startsWith(expected), qPrintable(viaDocument));
    // After a failure both lists are still empty, so the loop below checks nothing and only the
    // outcome strings matter.
    QCOMPARE(byteRecords.size(), documentRecords.size());
    for (qsizetype i = 0; i < byteRecords.size(); ++i) {
        QVERIFY(byteRecords[i] == documentRecords[i]);
        QCOMPARE(byteRecords[i].toJson(), documentRecords[i].toJson());
    }
}

// A full company row with every key; tests change one key at a time through companyWith, so no
// other field in it may be invalid. glassdoor_url starts as null, and the two timestamps differ in
// zone and fraction.
const char* const kCompany =
    R"({"id":"c1","user_id":"u1","name":"Acme","industry":"Tech","size":"51-200","location":"Berlin",)"
    R"("website":"https://acme.example","glassdoor_url":null,"notes":"Met at a fair","status":"Applied",)"
    R"("interest_level":4,"current_round":"Phone screen","contact_origin":"Referral",)"
    R"("created_at":"2025-03-01T14:30:00.000","updated_at":"2025-03-02T09:15:30.250Z"})";

// A full contact row whose phone starts as null.
const char* const kContact =
    R"({"id":"p1","user_id":"u1","name":"Ada","email":"ada@example.com","phone":null,)"
    R"("linkedin_url":"https://li.example/ada","role":"hiring_manager","job_title":"CTO","notes":"Met"})";

// The JSON object `object` with `key` set to the JSON text `value` (added when it has no such key), or
// removed when `value` is null.
QByteArray rowWith(const char* object, const char* key, const char* value) {
    // The key is found as the literal text "key": at its first occurrence, so an escaped spelling
    // of the key is never matched and the pair is only inserted.
    QByteArray row(object);
    const QByteArray name = QByteArray("\"") + key + "\":";
    const qsizetype at = row.indexOf(name);
    if (at >= 0) {
        qsizetype end = at + name.size();
        int depth = 0;
        bool inText = false;
        // Scans the old value, skipping quoted text and escaped characters and tracking list and
        // map depth, until a comma or the row's closing brace at depth 0 ends it.
        for (; end < row.size(); ++end) {
            const char c = row[end];
            if (inText) {
                if (c == '\\')
                    ++end;
                else if (c == '"')
                    inText = false;
            } else if (c == '"') {
                inText = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            } else if ((c == ',' || c == '}') && depth == 0) {
                break;
            }
        }
        // A value followed by a comma is removed with that comma; the last value leaves a dangling
        // comma before '}', which is removed instead. For example, dropping "notes" from kContact
        // leaves ..."CTO",} and then ..."CTO"}.
        const bool last = row[end] == '}';
        row.remove(at, end - at + (last ? 0 : 1));
        if (last && row[row.size() - 2] == ',')
            row.remove(row.size() - 2, 1);
    }
    // The new pair goes right after the opening brace with a trailing comma, so a replaced key
    // moves to the front; this stays valid JSON only while another key follows.
    if (value)
        row.insert(1, name + value + ",");
    return row;
}

QByteArray companyWith(const char* key, const char* value) {
    return rowWith(kCompany, key, value);
}

// Wraps one row as a one-item list body.
QByteArray listOf(const QByteArray& row) {
    return '[' + row + ']';
}

// The record of one row as each reader reads it: from its document, and from the bytes of a list.
template <class T> QList<T> readBoth(const QByteArray& row) {
    // The first record comes from the row as a document object, the second from the list reader;
    // value(0) gives a default record if that list comes back empty.
    return {T::fromJson(QJsonDocument::fromJson(row).object()), T::listFromJson(listOf(row)).value(0)};
}

// An empty text stays a present empty text through reading, writing, comparing and hashing; null and
// a missing key both read as absent.
template <class T> void checkEmptyText(const char* object, const char* key) {
    // The reference record reads the key as JSON null; every absent reading below must equal it
    // and hash the same.
    const QString name = QString::fromLatin1(key);
    const T null = T::fromJson(QJsonDocument::fromJson(rowWith(object, key, "null")).object());
    for (const T& empty : readBoth<T>(rowWith(object, key, R"("")"))) {
        const QJsonValue written = empty.toJson().value(name);
        // An empty text must be written back as an empty JSON string, not as null or dropped.
        QVERIFY(written.isString());
        QCOMPARE(written.toString(), QString());
        QVERIFY(T::fromJson(empty.toJson()) == empty);
        // A null pointer makes rowWith remove the key, so this covers both an explicit null and a
        // missing key.
        for (const char* absentValue : {"null", static_cast<const char*>(nullptr)}) {
            for (const T& absent : readBoth<T>(rowWith(object, key, absentValue))) {
                QVERIFY(absent.toJson().value(name).isNull());
                QVERIFY(absent == null);
                QCOMPARE(qHash(absent), qHash(null));
                // Empty and absent must differ both by operator== and by qHash.
                QVERIFY(!(empty == absent));
                QVERIFY(qHash(empty) != qHash(absent));
                QVERIFY(T::fromJson(absent.toJson()) == absent);
            }
        }
    }
}

} // namespace

class TestRecordLists : public QObject {
    Q_OBJECT

private slots:
    void companies_data();
    void companies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        compareReaders<Company>(body, &Company::listFromJson, expected);
    }
    void contacts_data();
    void contacts() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        compareReaders<Contact>(body, &Contact::listFromJson, expected);
    }
    // Each row names a key of the optional text fields; the bool column chooses whether it applies
    // to kCompany or kContact.
    void emptyTextIsNotAbsent_data() {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QByteArray>("key");
        for (const char* key : {"industry", "size", "location", "website", "glassdoor_url", "notes", "status",
                                "current_round", "contact_origin"})
            QTest::addRow("company %s", key) << true << QByteArray(key);
        for (const char* key : {"email", "phone", "linkedin_url", "role", "job_title", "notes"})
            QTest::addRow("contact %s", key) << false << QByteArray(key);
    }
    void emptyTextIsNotAbsent() {
        QFETCH(bool, company);
        QFETCH(QByteArray, key);
        if (company)
            checkEmptyText<Company>(kCompany, key.constData());
        else
            checkEmptyText<Contact>(kContact, key.constData());
    }
};

void TestRecordLists::companies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    const QByteArray row(kCompany);
    // `field` replaces or removes one key of kCompany and wraps that row as a one-item list.
    const auto add = [](const char* name, const QByteArray& body, const char* expected) {
        QTest::newRow(name) << body << QString::fromLatin1(expected);
    };
    const auto field = [&](const char* name, const char* key, const char* value, const char* expected) {
        add(name, listOf(companyWith(key, value)), expected);
    };

    add("one row", listOf(row), "rows:1");
    // The second row differs from the first only by its id.
    add("two rows", '[' + row + ',' + companyWith("id", R"("c2")") + ']', "rows:2");
    add("empty list", "[]", "rows:0");
    add("empty list with space", " \t\r\n[ \n ] \n", "rows:0");
    // No text value in kCompany holds a comma or the sequence ": so these replacements only add
    // space around separators.
    add("space everywhere",
        QByteArray(" [ ") + QByteArray(kCompany).replace(",", " ,\n\t").replace("\":", "\" : ") + " ] ",
        "rows:1");

    // texts
    field("escapes", "name", R"("A\"c\\m\/e\b\f\n\r\t")", "rows:1");
    field("unicode escape", "name", R"("Caf\u00e9 \u20AC")", "rows:1");
    field("surrogate pair", "name", R"("\ud83d\ude00")", "rows:1");
    // Lone or unpaired surrogate escapes are expected to read as a row, not to fail.
    field("lone high surrogate", "name", R"("\ud800")", "rows:1");
    field("lone low surrogate", "name", R"("x\udc00y")", "rows:1");
    field("high surrogate then a letter", "name", R"("\ud83d\u0041")", "rows:1");
    field("unknown escape", "name", R"("\x\q")", "rows:1");
    field("nul escape", "notes", R"("a\u0000b")", "rows:1");
    field("raw control characters", "notes", "\"a\tb\nc\x01\"", "rows:1");
    field("UTF-8", "name", "\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", "rows:1");
    // The escaped key is added in front while the plain "name" stays, so the row names the same
    // key twice.
    field("escaped key", "\\u006eame", R"("Other")", "rows:1");
    field("short unicode escape", "name", R"("\u12")", "unreadable");
    field("bad hex in escape", "name", R"("\u12G4")", "unreadable");
    field("bad UTF-8", "name", "\"\xff\"", "unreadable");
    field("overlong UTF-8", "name", "\"\xc0\x80\"", "unreadable");
    field("UTF-8 surrogate", "name", "\"\xed\xa0\x80\"", "unreadable");
    // A backslash before a multibyte UTF-8 sequence is expected to be unreadable, while a
    // backslash before a single high byte is expected to read.
    field("escape before a UTF-8 sequence", "name", "\"\\\xc3\xa9\"", "unreadable");
    field("escaped high byte", "name", "\"\\\x80\"", "rows:1");
    // Built directly rather than through `field`, so the body ends inside the id text.
    add("cut inside a text", "[{\"id\":\"c1", "unreadable");

    // numbers as interest_level
    field("level 1.0", "interest_level", "1.0", "rows:1");
    field("level 1e2", "interest_level", "1e2", "rows:1");
    field("level 1E+0", "interest_level", "1E+0", "rows:1");
    field("level -0", "interest_level", "-0", "rows:1");
    field("level -0.0", "interest_level", "-0.0", "rows:1");
    field("level 1.", "interest_level", "1.", "rows:1");
    field("level .5e1", "interest_level", ".5e1", "rows:1");
    field("level 1.5", "interest_level", "1.5", "TypeError");
    // The 32-bit bounds: one past either end is a TypeError, as are larger values that still parse
    // as numbers.
    field("level int max", "interest_level", "2147483647", "rows:1");
    field("level above int", "interest_level", "2147483648", "TypeError");
    field("level int min", "interest_level", "-2147483648", "rows:1");
    field("level below int", "interest_level", "-2147483649", "TypeError");
    field("level 64-bit max", "interest_level", "9223372036854775807", "TypeError");
    field("level above 64 bits", "interest_level", "9223372036854775808", "TypeError");
    field("level huge", "interest_level", "1e300", "TypeError");
    field("level denormal", "interest_level", "1e-320", "TypeError");
    // Values beyond double range make the whole answer unreadable rather than a bad field.
    field("level overflow", "interest_level", "1e400", "unreadable");
    field("level underflow", "interest_level", "1e-400", "unreadable");
    field("level many digits", "interest_level", "00", "unreadable");
    field("level plus", "interest_level", "+1", "unreadable");
    field("level bare minus", "interest_level", "-", "unreadable");
    field("level bare exponent", "interest_level", "1e", "unreadable");
    field("level hex", "interest_level", "0x1", "unreadable");
    field("level as text", "interest_level", R"("4")", "TypeError");
    field("level true", "interest_level", "true", "TypeError");
    field("level null", "interest_level", "null", "rows:1");
    field("level list", "interest_level", "[4]", "TypeError");
    // An overflowing number even in a key no record reads still makes the body unreadable.
    field("overflow in an unknown key", "extra", "[1e999]", "unreadable");

    // nulls, missing keys and wrong types
    for (const char* key : {"id", "user_id", "name", "created_at", "updated_at"}) {
        field(qPrintable(QStringLiteral("missing %1").arg(key)), key, nullptr, "TypeError");
        field(qPrintable(QStringLiteral("null %1").arg(key)), key, "null", "TypeError");
    }
    // The optional text keys: missing, null and empty all read; a number does not.
    for (const char* key : {"industry", "size", "location", "website", "glassdoor_url", "notes", "status",
                            "current_round", "contact_origin"}) {
        field(qPrintable(QStringLiteral("missing %1").arg(key)), key, nullptr, "rows:1");
        field(qPrintable(QStringLiteral("null %1").arg(key)), key, "null", "rows:1");
        field(qPrintable(QStringLiteral("empty %1").arg(key)), key, R"("")", "rows:1");
        field(qPrintable(QStringLiteral("number %1").arg(key)), key, "5", "TypeError");
    }
    field("name false", "name", "false", "TypeError");
    field("name a map", "name", R"({"a":[1,{}]})", "TypeError");
    field("id a list", "id", "[]", "TypeError");
    field("status a list", "status", R"(["Applied"])", "TypeError");
    field("created_at a number", "created_at", "20250301", "TypeError");
    field("created_at no date", "created_at", R"("yesterday")", "TypeError");
    // A bare day, a space separator with an offset, and an escaped zone letter are all accepted;
    // an impossible calendar day is not.
    field("created_at a day", "created_at", R"("2025-03-01")", "rows:1");
    field("created_at with offset", "created_at", R"("2025-03-01 14:30:00.123456+05:30")", "rows:1");
    field("created_at escaped", "created_at", R"("2025-03-01T14:30:00\u005a")", "rows:1");
    field("created_at not a day", "created_at", R"("2025-02-30T00:00:00Z")", "TypeError");
    // The row has two bad fields, name:1 at the front and id:2; because the messages must match,
    // both readers have to report the same one.
    add("the first bad field in order", listOf(companyWith("name", "1").replace(R"("id":"c1")", R"("id":2)")),
        "TypeError");
    // Rows two and three are both bad; matching messages require both readers to stop at the same
    // row.
    add("the first bad row", '[' + row + ',' + companyWith("name", "1") + ',' + companyWith("id", "2") + ']',
        "TypeError");
    add("an empty row", "[{}]", "TypeError");
    // Adds "":1 in front; a key no record uses does not stop the row from reading.
    add("empty key", listOf(companyWith("", "1")), "rows:1");

    // duplicate keys: the last counts
    add("duplicate key, last good", listOf(companyWith("name", R"("A","name":"B")")), "rows:1");
    add("duplicate key, last bad", listOf(companyWith("name", R"("A","name":7)")), "TypeError");
    // The bad first value is ignored because only the last duplicate counts.
    add("duplicate key, first bad", listOf(companyWith("name", R"(7,"name":"B")")), "rows:1");
    // An escaped spelling of the key still counts as the same key.
    add("duplicate key, escaped last", listOf(companyWith("name", R"("A","n\u0061me":"B")")), "rows:1");

    // the shape of the answer
    add("empty body", "", "unreadable");
    add("only space", "  \n", "unreadable");
    add("a map at the top", kCompany, "unreadable");
    add("a text at the top", R"("rows")", "unreadable");
    add("a number item", "[1]", "unreadable");
    add("a null item", "[null]", "unreadable");
    add("a list item", "[[]]", "unreadable");
    add("a number after the rows", '[' + row + ",5]", "unreadable");
    // A shape fault after a bad row is expected to give "unreadable", not the row's TypeError.
    add("a number item after a bad row", '[' + companyWith("id", "2") + ",5]", "unreadable");
    add("trailing garbage", listOf(row) + "x", "unreadable");
    add("trailing garbage after a bad row", listOf(companyWith("id", "2")) + " x", "unreadable");
    add("trailing list", "[],[]", "unreadable");
    // The explicit length keeps the trailing nul byte in the body.
    add("trailing nul", QByteArray("[]\0", 3), "unreadable");
    add("byte order mark", "\xef\xbb\xbf[]", "unreadable");
    add("trailing comma in the list", '[' + row + ",]", "unreadable");
    // kCompany has a single '}', its closing brace, so this adds exactly one trailing comma.
    add("trailing comma in a row", listOf(QByteArray(kCompany).replace("}", ",}")), "unreadable");
    add("missing comma", '[' + row + row + ']', "unreadable");
    add("missing colon", R"([{"id" "c1"}])", "unreadable");
    add("unclosed list", '[' + row, "unreadable");
    // chopped(1) drops the row's closing brace.
    add("unclosed row", QByteArray("[") + QByteArray(kCompany).chopped(1), "unreadable");
    add("bad literal", listOf(companyWith("notes", "nul")), "unreadable");
    add("capital literal", listOf(companyWith("notes", "True")), "unreadable");

    // nesting in an unknown key: a document takes 1024 levels of lists and maps
    const auto nested = [&](int levels) {
        return listOf(companyWith("extra", QByteArray(levels, '[') + QByteArray(levels, ']')));
    };
    add("1022 levels in a key", nested(1022), "rows:1");
    add("1023 levels in a key", nested(1023), "unreadable");
    add("deep maps in a key", listOf(companyWith("extra", R"({"a":{"b":{"c":[{"d":null}]}}})")), "rows:1");
}

void TestRecordLists::contacts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    const QByteArray row(kContact);
    // Row names are built with arg() and held as QString until QTest::newRow converts them.
    const auto add = [](const QString& name, const QByteArray& body, const char* expected) {
        QTest::newRow(qPrintable(name)) << body << QString::fromLatin1(expected);
    };
    const auto field = [&](const QString& name, const char* key, const char* value, const char* expected) {
        add(name, listOf(rowWith(kContact, key, value)), expected);
    };
    // The rows are separated by a comma and a newline.
    add("two rows", '[' + row + ",\n" + rowWith(kContact, "id", R"("p2")") + ']', "rows:2");
    add("empty list", "[]", "rows:0");
    // Here the trailing garbage is a single comma after the list.
    add("trailing garbage", listOf(row) + ",", "unreadable");
    add("a number item", '[' + row + ",1]", "unreadable");
    for (const char* key : {"id", "user_id", "name"}) {
        field(QStringLiteral("missing %1").arg(key), key, nullptr, "TypeError");
        field(QStringLiteral("null %1").arg(key), key, "null", "TypeError");
        field(QStringLiteral("number %1").arg(key), key, "1", "TypeError");
    }
    for (const char* key : {"email", "phone", "linkedin_url", "role", "job_title", "notes"}) {
        field(QStringLiteral("missing %1").arg(key), key, nullptr, "rows:1");
        field(QStringLiteral("null %1").arg(key), key, "null", "rows:1");
        field(QStringLiteral("empty %1").arg(key), key, R"("")", "rows:1");
        field(QStringLiteral("list %1").arg(key), key, "[]", "TypeError");
    }
    field("escapes in a name", "name", R"("\u00c1da \ud83d\ude00 \udc00")", "rows:1");
    // The inserted text repeats the key, so role reads as "employee".
    field("duplicate role", "role", R"("other","role":"employee")", "rows:1");
    // company_ids is not in kContact, so the pair is inserted; its nested value must be skipped
    // while the row still reads.
    field("unknown keys", "company_ids", R"([1,{"a":null}])", "rows:1");
}

// Runs the tests without a GUI application; the moc include that follows is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestRecordLists)
#include "test_record_lists.moc"
