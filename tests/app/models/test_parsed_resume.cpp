/*
 * Tests ParsedResume::fromToolInput, which turns a tool input with profile, jobs, skills,
 * certifications, education and volunteer keys into a header and entry lists. describe writes the
 * result in row form, and expectSubset checks only the keys each expected table names, so a row
 * states just what it is about. The refused rows must throw TypeError. dates feeds one value into
 * both a job start and a certification expiry. isEmpty and entriesAreUnstored check what counts as
 * nothing and that entries carry no stored identity.
 */
#include "models/parsed_resume.h"
#include "row_cases.h"

#include <QJsonArray>
#include <QTest>

using namespace vorlin;
using namespace rowcases;

namespace {

// A missing optional is written as JSON null, so an expected table can demand null explicitly.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Each entry's own toJson form, kept in the list's order.
template <typename Entry> QJsonArray rows(const QList<Entry>& entries) {
    QJsonArray array;
    for (const Entry& entry : entries)
        array.append(entry.toJson());
    return array;
}

// The result in row form, one key per section.
QJsonObject describe(const ParsedResume& parsed) {
    const ParsedProfileHeader& h = parsed.header;
    return QJsonObject{
        {"header", QJsonObject{{"full_name", optionalText(h.fullName)},
                               {"phone", optionalText(h.phone)},
                               {"location", optionalText(h.location)},
                               {"linkedin_url", optionalText(h.linkedinUrl)},
                               {"summary", optionalText(h.summary)},
                               {"target_roles", QJsonArray::fromStringList(h.targetRoles)}}},
        {"jobs", rows(parsed.jobs)},
        {"skills", rows(parsed.skills)},
        {"certifications", rows(parsed.certifications)},
        {"education", rows(parsed.education)},
        {"volunteer", rows(parsed.volunteer)},
    };
}

// Every key of `expected` must hold the same in `actual`; lists must have the same length.
void expectSubset(const QJsonValue& actual, const QJsonValue& expected, const QString& path) {
    if (expected.isObject()) {
        QVERIFY2(actual.isObject(), qPrintable(path));
        const QJsonObject a = actual.toObject();
        const QJsonObject e = expected.toObject();
        for (auto it = e.begin(); it != e.end(); ++it) {
            QVERIFY2(a.contains(it.key()), qPrintable(path + QLatin1Char('.') + it.key()));
            expectSubset(a.value(it.key()), it.value(), path + QLatin1Char('.') + it.key());
            if (QTest::currentTestFailed())
                return;
        }
        return;
    }
    if (expected.isArray()) {
        QVERIFY2(actual.isArray(), qPrintable(path));
        const QJsonArray a = actual.toArray();
        const QJsonArray e = expected.toArray();
        // Objects may hold extra keys the table leaves out, but lists must have exactly the
        // expected length, so a dropped or added entry is caught.
        QCOMPARE(a.size(), e.size());
        for (qsizetype i = 0; i < e.size(); ++i) {
            expectSubset(a.at(i), e.at(i), QStringLiteral("%1[%2]").arg(path).arg(i));
            if (QTest::currentTestFailed())
                return;
        }
        return;
    }
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("%1: got %2, expected %3").arg(path, jsonText(actual), jsonText(expected))));
}

} // namespace

class TestParsedResume : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void refused_data();
    void refused();
    void dates_data();
    void dates();
    void isEmpty_data();
    void isEmpty();
    void entriesAreUnstored();
};

void TestParsedResume::read_data() {
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<QJsonObject>("expected");

    // Empty input gives a header of nulls with no target roles, and every list empty.
    QTest::newRow("empty input") << QJsonObject()
                                 << parse(R"({"header": {"full_name": null, "phone": null, "location": null,
        "linkedin_url": null, "summary": null, "target_roles": []}, "jobs": [], "skills": [],
        "certifications": [], "education": [], "volunteer": []})");
    // Header text is trimmed, the numeric phone becomes text, and empty or blank values become
    // null.
    QTest::newRow("header trimmed, blanks none")
        << parse(R"({"profile": {"full_name": "  Ada Lovelace ", "phone": 5550100, "location": "",
            "linkedin_url": "   ", "summary": "Engineer\n"}})")
        << parse(R"({"header": {"full_name": "Ada Lovelace", "phone": "5550100", "location": null,
            "linkedin_url": null, "summary": "Engineer"}})");
    // A null profile is read like a missing one; profile as text or as a list is refused instead
    // (see refused_data).
    QTest::newRow("profile null") << parse(R"({"profile": null})")
                                  << parse(R"({"header": {"full_name": null, "target_roles": []}})");
    // null and "" are dropped, the number 7 becomes "7", and " " is kept untrimmed.
    QTest::newRow("target roles") << parse(R"({"profile": {"target_roles": ["Engineer", null, "", 7, " "]}})")
                                  << parse(R"({"header": {"target_roles": ["Engineer", "7", " "]}})");
    QTest::newRow("target roles not a list") << parse(R"({"profile": {"target_roles": "Engineer"}})")
                                             << parse(R"({"header": {"target_roles": []}})");
    // Elements that are not objects are skipped, but an empty object stays as a job with empty
    // company and title. is_current appears as "current", with null read as false. "Present" ends
    // as a null date and "2019-06" becomes 2019-06-01. Achievements drop "" and null, turn 3 into
    // "3", and become empty when not a list. order_index is 0.
    QTest::newRow("jobs: every job kept, odd elements skipped") << parse(R"({"jobs": [
            {"company": " Acme ", "title": "Engineer", "start_date": "2019-06", "end_date": "Present",
             "is_current": true, "description": " Built ", "achievements": ["Shipped", "", null, 3]},
            "not a map", 5, null,
            {},
            {"company": null, "is_current": null, "achievements": "Shipped"}]})")
                                                                << parse(R"({"jobs": [
            {"company": "Acme", "title": "Engineer", "start_date": "2019-06-01", "end_date": null,
             "current": true, "description": "Built", "achievements": ["Shipped", "3"], "order_index": 0},
            {"company": "", "title": "", "start_date": null, "current": false, "description": null,
             "achievements": []},
            {"company": "", "current": false, "achievements": []}]})");
    QTest::newRow("jobs not a list") << parse(R"({"jobs": {"company": "Acme"}})") << parse(R"({"jobs": []})");
    // A skill whose name is blank or missing is dropped; a numeric name is kept as text.
    QTest::newRow("skills without a name dropped")
        << parse(R"({"skills": [{"name": " C++ ", "level": " Expert ", "category": ""}, {"name": "   "},
            {"level": "High"}, {"name": 42}]})")
        << parse(R"({"skills": [{"name": "C++", "level": "Expert", "category": null},
            {"name": "42", "level": null}]})");
    // "March 5, 2020" is read as a day, while the impossible "2/30/2020" becomes null. The url is
    // trimmed, and a certification without a name is dropped.
    QTest::newRow("certifications")
        << parse(R"({"certifications": [{"name": "AWS", "issuer": "Amazon", "date_earned": "March 5, 2020",
            "expiry_date": "2/30/2020", "url": " https://x.example "}, {"issuer": "Nobody"}]})")
        << parse(R"({"certifications": [{"name": "AWS", "issuer": "Amazon", "date_earned": "2020-03-05",
            "expiry_date": null, "url": "https://x.example"}]})");
    // Years accept text or numbers and cut decimals toward zero: 2019.9 gives 2019, -2015.9 gives
    // -2015, and " -12 " gives -12. "fall 2015" and true give null. A numeric gpa becomes the text
    // "3.8" and "" gives null. A blank institution drops the entry.
    QTest::newRow("education years and gpa") << parse(R"({"education": [
            {"institution": "MIT", "degree": "BSc", "field_of_study": " CS ", "start_year": "2015",
             "end_year": 2019.9, "gpa": 3.8},
            {"institution": "ETH", "start_year": "fall 2015", "end_year": true, "gpa": ""},
            {"institution": "  ", "degree": "MSc"},
            {"institution": "TUM", "start_year": " -12 ", "end_year": -2015.9}]})")
                                             << parse(R"({"education": [
            {"institution": "MIT", "degree": "BSc", "field_of_study": "CS", "start_year": 2015,
             "end_year": 2019, "gpa": "3.8"},
            {"institution": "ETH", "start_year": null, "end_year": null, "gpa": null},
            {"institution": "TUM", "start_year": -12, "end_year": -2015}]})");
    // A volunteer entry is kept when either organization or role is non-blank, with the missing
    // one written as "". "Sept 2018" reads as 2018-09-01 and "2019" as 2019-01-01.
    QTest::newRow("volunteer kept with organization or role")
        << parse(R"({"volunteer": [{"role": "Driver", "is_current": false},
            {"organization": "Red Cross", "start_date": "Sept 2018", "end_date": "2019"},
            {"organization": " ", "role": "", "description": "Nothing"}]})")
        << parse(R"({"volunteer": [{"organization": "", "role": "Driver", "current": false},
            {"organization": "Red Cross", "role": "", "start_date": "2018-09-01", "end_date": "2019-01-01"}]})");
}

void TestParsedResume::read() {
    QFETCH(QJsonObject, input);
    QFETCH(QJsonObject, expected);
    expectSubset(describe(ParsedResume::fromToolInput(input)), expected, QStringLiteral("result"));
}

void TestParsedResume::refused_data() {
    QTest::addColumn<QJsonObject>("input");
    QTest::newRow("profile text") << parse(R"({"profile": "Ada"})");
    QTest::newRow("profile a list") << parse(R"({"profile": [{"full_name": "Ada"}]})");
    QTest::newRow("job is_current text") << parse(R"({"jobs": [{"company": "Acme", "is_current": "yes"}]})");
    // is_current must be a bool or null; any other type makes the whole read throw, even in the
    // second entry.
    QTest::newRow("job is_current a number")
        << parse(R"({"jobs": [{"company": "Acme"}, {"is_current": 1}]})");
    QTest::newRow("volunteer is_current text")
        << parse(R"({"volunteer": [{"role": "Driver", "is_current": "no"}]})");
    // The type of is_current is checked even for an entry that would be dropped for lacking
    // organization and role.
    QTest::newRow("dropped volunteer entry still checked")
        << parse(R"({"volunteer": [{"is_current": "no"}]})");
}

void TestParsedResume::refused() {
    QFETCH(QJsonObject, input);
    QVERIFY_THROWS_EXCEPTION(TypeError, ParsedResume::fromToolInput(input));
}

void TestParsedResume::dates_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDate>("day");
    QTest::newRow("ISO day") << QJsonValue("2019-06-15") << QDate(2019, 6, 15);
    // A text with an offset gives its UTC day: 23:00 at -05:00 is 04:00 UTC on 16 June.
    QTest::newRow("ISO with zone") << QJsonValue("2020-06-15T23:00:00-05:00") << QDate(2020, 6, 16);
    QTest::newRow("year-month") << QJsonValue("2019-06") << QDate(2019, 6, 1);
    QTest::newRow("year-month one digit") << QJsonValue("2019-6") << QDate(2019, 6, 1);
    QTest::newRow("year-month 13") << QJsonValue("2019-13") << QDate();
    QTest::newRow("year") << QJsonValue("2019") << QDate(2019, 1, 1);
    QTest::newRow("year as a number") << QJsonValue(2019) << QDate(2019, 1, 1);
    QTest::newRow("trimmed") << QJsonValue("  2019-06 ") << QDate(2019, 6, 1);
    QTest::newRow("month/day/year") << QJsonValue("03/04/2020") << QDate(2020, 3, 4);
    QTest::newRow("30 February") << QJsonValue("2/30/2020") << QDate();
    QTest::newRow("29 February, leap year") << QJsonValue("2/29/2020") << QDate(2020, 2, 29);
    QTest::newRow("month/year") << QJsonValue("6/2019") << QDate(2019, 6, 1);
    QTest::newRow("month 13/year") << QJsonValue("13/2019") << QDate();
    QTest::newRow("Sept") << QJsonValue("Sept 2018") << QDate(2018, 9, 1);
    QTest::newRow("september") << QJsonValue("september 2018") << QDate(2018, 9, 1);
    QTest::newRow("MAY") << QJsonValue("MAY 2020") << QDate(2020, 5, 1);
    QTest::newRow("unknown month word") << QJsonValue("Spring 2020") << QDate();
    QTest::newRow("month day, year") << QJsonValue("March 5, 2020") << QDate(2020, 3, 5);
    QTest::newRow("month day year") << QJsonValue("Mar 5 2020") << QDate(2020, 3, 5);
    QTest::newRow("31 April") << QJsonValue("April 31, 2020") << QDate();
    QTest::newRow("29 February, common year") << QJsonValue("Feb 29 2021") << QDate();
    QTest::newRow("Present") << QJsonValue("Present") << QDate();
    QTest::newRow("empty") << QJsonValue("") << QDate();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QDate();
    QTest::newRow("impossible ISO day") << QJsonValue("2020-02-30") << QDate();
    QTest::newRow("a map") << QJsonValue(QJsonObject{{"y", 2020}}) << QDate();
}

void TestParsedResume::dates() {
    QFETCH(QJsonValue, value);
    QFETCH(QDate, day);
    // The same value goes into a job start date and a certification expiry; both fields must read
    // it the same way.
    const QJsonObject input{
        {"jobs", QJsonArray{QJsonObject{{"start_date", value}}}},
        {"certifications", QJsonArray{QJsonObject{{"name", "N"}, {"expiry_date", value}}}}};
    const ParsedResume parsed = ParsedResume::fromToolInput(input);
    QCOMPARE(parsed.jobs.size(), 1);
    QCOMPARE(parsed.certifications.size(), 1);
    const std::optional<QDate> start = parsed.jobs.first().startDate;
    const std::optional<QDate> expiry = parsed.certifications.first().expiryDate;
    // value_or(QDate()) lets one comparison cover both cases. The has_value check then separates
    // "no date" from an invalid date that was stored.
    QCOMPARE(start.value_or(QDate()), day);
    QCOMPARE(start.has_value(), day.isValid());
    QCOMPARE(expiry.value_or(QDate()), day);
}

void TestParsedResume::isEmpty_data() {
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<bool>("empty");
    QTest::newRow("nothing") << QJsonObject() << true;
    QTest::newRow("blank header") << parse(R"({"profile": {"full_name": "  ", "target_roles": [null, ""]}})")
                                  << true;
    // Entries dropped while reading leave nothing behind, so the result still counts as empty.
    QTest::newRow("only dropped entries")
        << parse(
               R"({"skills": [{"name": " "}], "education": [{}], "volunteer": [{}], "certifications": [{}]})")
        << true;
    QTest::newRow("a name") << parse(R"({"profile": {"full_name": "Ada"}})") << false;
    // A blank target role is kept (see "target roles"), so on its own it makes the result
    // non-empty.
    QTest::newRow("a blank target role") << parse(R"({"profile": {"target_roles": [" "]}})") << false;
    // An empty job object is kept as a job, so it counts as content.
    QTest::newRow("an empty job") << parse(R"({"jobs": [{}]})") << false;
    QTest::newRow("a skill") << parse(R"({"skills": [{"name": "Go"}]})") << false;
}

void TestParsedResume::isEmpty() {
    QFETCH(QJsonObject, input);
    QFETCH(bool, empty);
    QCOMPARE(ParsedResume::fromToolInput(input).isEmpty(), empty);
}

void TestParsedResume::entriesAreUnstored() {
    const ParsedResume parsed = ParsedResume::fromToolInput(parse(R"({
        "jobs": [{"company": "A"}, {"company": "B"}], "skills": [{"name": "Go"}],
        "certifications": [{"name": "AWS"}], "education": [{"institution": "MIT"}],
        "volunteer": [{"role": "Driver"}]})"));
    QCOMPARE(parsed.jobs.size(), 2);
    QCOMPARE(parsed.jobs.at(0).company, QStringLiteral("A"));
    QCOMPARE(parsed.jobs.at(1).company, QStringLiteral("B"));
    for (const JobHistory& job : parsed.jobs) {
        // Parsed entries have no id or user id and an order index of 0, whatever their position in
        // the list.
        QVERIFY(job.id.isEmpty() && job.userId.isEmpty());
        QCOMPARE(job.orderIndex, 0);
    }
    QVERIFY(parsed.skills.first().id.isEmpty() && parsed.skills.first().userId.isEmpty());
    QVERIFY(parsed.certifications.first().id.isEmpty() && parsed.certifications.first().userId.isEmpty());
    QVERIFY(parsed.education.first().id.isEmpty() && parsed.education.first().userId.isEmpty());
    QVERIFY(parsed.volunteer.first().id.isEmpty() && parsed.volunteer.first().userId.isEmpty());
}

QTEST_GUILESS_MAIN(TestParsedResume)
#include "test_parsed_resume.moc"
