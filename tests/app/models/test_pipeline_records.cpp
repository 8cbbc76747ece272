/*
 * Qt Test cases for six pipeline record types: company, action item, activity log, contact,
 * interview and attachment. They check how each type reads a JSON row, what it writes back, which
 * keys and value types it rejects, and how copyWith, equality, hashing and toString behave. Each
 * type has one fixture row, built once by a function in the anonymous namespace. Each X_data slot
 * builds its table from that row with the row_cases helpers, and the matching slot runs check<T>()
 * over the table. The remaining slots call fromJson directly to test a single behaviour.
 */
#include "core/dates.h"
#include "models/action_item.h"
#include "models/activity_log.h"
#include "models/attachment.h"
#include "models/company.h"
#include "models/contact.h"
#include "models/interview.h"
#include "row_cases.h"

#include <QJsonArray>
#include <QTest>

using namespace vorlin;
using namespace rowcases;

// QtTest pairs each slot with the slot of the same name plus "_data". It runs the data slot first
// to fill a table, then runs the test slot once for each row of that table.
class TestPipelineRecords : public QObject {
    Q_OBJECT

private slots:
    // Each one-line slot below runs check<T>() for its record type over the rows that the matching
    // _data slot added.
    void company_data();
    void company() { check<Company>(); }
    void actionItem_data();
    void actionItem() { check<ActionItem>(); }
    void activityLog_data();
    void activityLog() { check<ActivityLog>(); }
    void contact_data();
    void contact() { check<Contact>(); }
    void interview_data();
    void interview() { check<Interview>(); }
    void attachment_data();
    void attachment() { check<Attachment>(); }

    void dueDateForms_data();
    void dueDateForms();
    void interviewExtraKeys();
    void companyCopyWith();
    void equality();
    void textForms_data();
    void textForms();
    void errorNamesKeyNotValue();
};

namespace {

// A function-local static is parsed once on first use and returned by const reference, so every
// test shares one fixture. Variants are therefore built with with() and without() instead of by
// editing the row in place.
const QJsonObject& companyRow() {
    // created_at has no zone and updated_at ends in Z with milliseconds, so one row covers both
    // timestamp forms through a round trip.
    static const QJsonObject row = parse(R"({
        "id": "c1", "user_id": "u1", "name": "Acme", "industry": "Tech", "size": "51-200",
        "location": "Berlin", "website": "https://acme.example", "glassdoor_url": "https://gd.example/acme",
        "notes": "Met at a fair", "status": "Applied", "interest_level": 4, "current_round": "Phone screen",
        "contact_origin": "Referral", "created_at": "2025-03-01T14:30:00.000",
        "updated_at": "2025-03-02T09:15:30.250Z"})");
    return row;
}

const QJsonObject& actionRow() {
    static const QJsonObject row = parse(R"({
        "id": "a1", "user_id": "u1", "company_id": "c1", "title": "Follow up", "description": "Send thanks",
        "due_date": "2025-03-05T00:00:00.000", "priority": "high", "completed": true,
        "completed_at": "2025-03-04T10:00:00.000", "auto_generated": false, "trigger_event": "interview_done",
        "created_at": "2025-03-01T08:00:00.000"})");
    return row;
}

// metadata is a nested object holding a string, a number and a list. This lets the complete case
// show that the whole object is carried through.
const QJsonObject& activityRow() {
    static const QJsonObject row = parse(R"({
        "id": "l1", "user_id": "u1", "company_id": "c1", "type": "Email", "description": "Sent CV",
        "occurred_at": "2025-03-01T14:30:00.000Z", "related_record_type": "interview",
        "related_record_id": "i1", "metadata": {"thread": "abc", "count": 2, "tags": ["x"]},
        "source": "gmail", "annotation": "Good reply"})");
    return row;
}

const QJsonObject& contactRow() {
    static const QJsonObject row = parse(R"({
        "id": "p1", "user_id": "u1", "name": "Grace", "email": "grace@example.com", "phone": "+1 555 0100",
        "linkedin_url": "https://linkedin.example/grace", "role": "hiring_manager", "job_title": "CTO",
        "notes": "Warm"})");
    return row;
}

const QJsonObject& interviewRow() {
    static const QJsonObject row = parse(R"({
        "id": "i1", "user_id": "u1", "company_id": "c1", "application_id": "ap1",
        "scheduled_at": "2025-03-10T15:00:00.000Z", "format": "video", "round": "Onsite", "notes": "Prepare",
        "outcome": "pending", "audio_storage_path": "u1/i1.m4a", "transcript": "Hello",
        "ai_analysis": {"score": 7}, "created_at": "2025-03-01T08:00:00.000"})");
    return row;
}

// file_size is a whole number, which the size cases below vary against fractions, text and values
// beyond 32 bits.
const QJsonObject& attachmentRow() {
    static const QJsonObject row = parse(R"({
        "id": "f1", "user_id": "u1", "record_type": "company", "record_id": "c1", "file_name": "cv.pdf",
        "file_url": "u1/company/c1/cv.pdf", "file_size": 20480, "mime_type": "application/pdf",
        "created_at": "2025-03-01T14:30:00.000Z"})");
    return row;
}

} // namespace

void TestPipelineRecords::company_data() {
    addColumns();
    const QJsonObject& full = companyRow();
    // The complete row is paired with itself, so every key, including the millisecond formatting
    // of both timestamps, must come back unchanged.
    reads("complete", full, full);
    const QJsonObject minimal = parse(R"({"id": "c1", "user_id": "u1", "name": "Acme",
        "created_at": "2025-03-01T14:30:00.000", "updated_at": "2025-03-01T14:30:00.000"})");
    // Every optional key that is absent in the input is expected as an explicit null, so the
    // written form always carries the full set of keys.
    reads("minimal", minimal, parse(R"({"id": "c1", "user_id": "u1", "name": "Acme", "industry": null,
        "size": null, "location": null, "website": null, "glassdoor_url": null, "notes": null, "status": null,
        "interest_level": null, "current_round": null, "contact_origin": null,
        "created_at": "2025-03-01T14:30:00.000", "updated_at": "2025-03-01T14:30:00.000"})"));
    // A whole-number double such as 4.0 is paired with the fixture's 4, so it is accepted as an
    // integer.
    reads("whole number with .0", with(full, "interest_level", 4.0), full);
    // The microsecond +00:00 form is expected to match the fixture's ".250Z". The value 250987
    // microseconds is cut to 250 ms, and +00:00 is written as Z.
    reads("backend timestamptz form", with(full, "updated_at", "2025-03-02T09:15:30.250987+00:00"), full);
    // A bare date is expected back as local midnight, written with .000 and no zone suffix.
    reads("date alone is local midnight", with(full, "created_at", "2025-03-01"),
          with(full, "created_at", "2025-03-01T00:00:00.000"));
    requiredKeys(full, {"id", "user_id", "name", "created_at", "updated_at"});
    fails("name a number", with(full, "name", 5));
    fails("interest level as text", with(full, "interest_level", "4"));
    // Unlike 4.0, a value with a real fraction is rejected rather than rounded or truncated.
    fails("interest level with a fraction", with(full, "interest_level", 4.5));
    fails("notes a boolean", with(full, "notes", true));
    fails("status a list", with(full, "status", QJsonArray{"Applied"}));
    fails("created_at not a date", with(full, "created_at", "yesterday"));
    // A number that looks like a date is still rejected, because only strings are read as
    // timestamps.
    fails("created_at a number", with(full, "created_at", 20250301));
}

void TestPipelineRecords::actionItem_data() {
    addColumns();
    const QJsonObject& full = actionRow();
    reads("complete", full, full);
    // The expected written form of a minimal item has both flags false and every other optional
    // key null. created_at is among the nulls, so it is optional here, unlike on Company.
    const QJsonObject written = parse(R"({"id": "a1", "user_id": "u1", "company_id": null, "title": "Call",
        "description": null, "due_date": null, "priority": null, "completed": false, "completed_at": null,
        "auto_generated": false, "trigger_event": null, "created_at": null})");
    reads("minimal", parse(R"({"id": "a1", "user_id": "u1", "title": "Call"})"), written);
    // An explicit null flag is expected to give the same result as an absent one, false rather
    // than null.
    reads(
        "null flags read as false",
        parse(R"({"id": "a1", "user_id": "u1", "title": "Call", "completed": null, "auto_generated": null})"),
        written);
    requiredKeys(full, {"id", "user_id", "title"});
    fails("completed as text", with(full, "completed", "true"));
    fails("auto_generated a number", with(full, "auto_generated", 0));
    fails("due_date not a date", with(full, "due_date", "soon"));
    // An impossible calendar day such as February 30 is rejected rather than rolled over into
    // March.
    fails("created_at not a date", with(full, "created_at", "2025-02-30T00:00:00"));
    fails("priority a number", with(full, "priority", 1));
}

void TestPipelineRecords::activityLog_data() {
    addColumns();
    const QJsonObject& full = activityRow();
    reads("complete", full, full);
    // A null metadata value is kept as null instead of being replaced by an empty object.
    reads("metadata null", with(full, "metadata", QJsonValue::Null),
          with(full, "metadata", QJsonValue::Null));
    // occurred_at with an offset is expected in UTC. 14:30 at +02:00 becomes 12:30Z, so offset
    // times are converted before they are written.
    reads(
        "minimal",
        parse(R"({"id": "l1", "user_id": "u1", "type": "Note", "occurred_at": "2025-03-01T14:30:00+02:00"})"),
        parse(R"({"id": "l1", "user_id": "u1", "company_id": null, "type": "Note", "description": null,
              "occurred_at": "2025-03-01T12:30:00.000Z", "related_record_type": null, "related_record_id": null,
              "metadata": null, "source": null, "annotation": null})"));
    requiredKeys(full, {"id", "user_id", "type", "occurred_at"});
    // metadata must be a JSON object. A list is rejected, and so is a string holding "{}", because
    // text is not parsed as JSON.
    fails("metadata a list", with(full, "metadata", QJsonArray{1, 2}));
    fails("metadata text", with(full, "metadata", "{}"));
    fails("annotation a number", with(full, "annotation", 3));
}

void TestPipelineRecords::contact_data() {
    addColumns();
    const QJsonObject& full = contactRow();
    reads("complete", full, full);
    reads("minimal", parse(R"({"id": "p1", "user_id": "u1", "name": "Grace"})"),
          parse(R"({"id": "p1", "user_id": "u1", "name": "Grace", "email": null, "phone": null,
              "linkedin_url": null, "role": null, "job_title": null, "notes": null})"));
    requiredKeys(full, {"id", "user_id", "name"});
    fails("email a number", with(full, "email", 1));
    fails("role a map", with(full, "role", QJsonObject{}));
}

void TestPipelineRecords::interview_data() {
    addColumns();
    const QJsonObject& full = interviewRow();
    reads("complete", full, full);
    // A Z time without milliseconds is written back with .000Z, and a zoneless created_at stays
    // zoneless with .000 added.
    reads("minimal",
          parse(R"({"id": "i1", "user_id": "u1", "company_id": "c1", "scheduled_at": "2025-03-10T15:00:00Z",
              "created_at": "2025-03-01T08:00:00"})"),
          parse(R"({"id": "i1", "user_id": "u1", "company_id": "c1", "application_id": null,
              "scheduled_at": "2025-03-10T15:00:00.000Z", "format": null, "round": null, "notes": null,
              "outcome": null, "audio_storage_path": null, "transcript": null, "ai_analysis": null,
              "created_at": "2025-03-01T08:00:00.000"})"));
    // company_id is required here, although it is optional on ActionItem and ActivityLog.
    requiredKeys(full, {"id", "user_id", "company_id", "scheduled_at", "created_at"});
    fails("ai_analysis a list", with(full, "ai_analysis", QJsonArray{}));
    // contact_ids and company_name are absent from the fixture, yet a wrong type in either still
    // fails, so both keys are read and type-checked when present.
    fails("contact_ids holding a number", with(full, "contact_ids", QJsonArray{"p1", 2}));
    fails("company_name a number", with(full, "company_name", 1));
    fails("scheduled_at not a date", with(full, "scheduled_at", "next Tuesday"));
}

void TestPipelineRecords::attachment_data() {
    addColumns();
    const QJsonObject& full = attachmentRow();
    reads("complete", full, full);
    // A null file_size and a missing mime_type both come out as null in the written form.
    reads("size null, type missing", without(with(full, "file_size", QJsonValue::Null), "mime_type"),
          with(with(full, "file_size", QJsonValue::Null), "mime_type", QJsonValue::Null));
    // Five billion does not fit in 32 bits. Pairing it with itself shows that the size is not
    // narrowed on read or write.
    reads("size beyond 32 bits", with(full, "file_size", 5000000000.0),
          with(full, "file_size", 5000000000.0));
    requiredKeys(full, {"id", "user_id", "record_type", "record_id", "file_name", "file_url", "created_at"});
    fails("size with a fraction", with(full, "file_size", 1.5));
    fails("size as text", with(full, "file_size", "20480"));
}

// Each row pairs a stored due_date string with the expected QDateTime and its time spec. A bare
// date and a zoneless time give LocalTime, and +00:00 gives UTC.
void TestPipelineRecords::dueDateForms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("date alone") << "2025-03-01" << QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("local date and time")
        << "2025-03-01T14:30:00.000" << QDateTime(QDate(2025, 3, 1), QTime(14, 30), Qt::LocalTime);
    QTest::newRow("offset +00:00") << "2025-03-01T14:30:00+00:00"
                                   << QDateTime(QDate(2025, 3, 1), QTime(14, 30), Qt::UTC);
}

void TestPipelineRecords::dueDateForms() {
    QFETCH(QString, stored);
    QFETCH(QDateTime, expected);
    // Only due_date is swapped in the fixture, so any failure comes from parsing that one value.
    const ActionItem item = ActionItem::fromJson(with(actionRow(), "due_date", stored));
    QVERIFY(item.dueDate);
    // QDateTime == treats values naming the same instant as equal. dates::identical is used here
    // because the time spec must match as well.
    QVERIFY(dates::identical(*item.dueDate, expected));
}

// company_name and contact_ids are read from extra keys but never written back. The list order p2,
// p1 is kept as given.
void TestPipelineRecords::interviewExtraKeys() {
    QJsonObject row = with(interviewRow(), "company_name", "Acme");
    row = with(row, "contact_ids", QJsonArray{"p2", "p1"});
    const Interview interview = Interview::fromJson(row);
    QCOMPARE(interview.companyName, std::optional<QString>(QStringLiteral("Acme")));
    QCOMPARE(interview.contactIds, (QStringList{"p2", "p1"}));
    QVERIFY(!interview.toJson().contains(QLatin1String("company_name")));
    QVERIFY(!interview.toJson().contains(QLatin1String("contact_ids")));

    // A string in contact_ids gives an empty list instead of an error, while a list holding a
    // number fails in interview_data.
    QVERIFY(Interview::fromJson(with(row, "contact_ids", "p1")).contactIds.isEmpty());
    QVERIFY(Interview::fromJson(without(row, "contact_ids")).contactIds.isEmpty());
    QVERIFY(!Interview::fromJson(without(row, "company_name")).companyName);
}

// copyWith takes a struct of optional fields. A field left as nullopt keeps the current value, and
// only set fields change.
void TestPipelineRecords::companyCopyWith() {
    const Company company = Company::fromJson(companyRow());

    const Company keptStatus = company.copyWith({.status = std::nullopt});
    // Passing status as nullopt is the same as not passing it, so the copy equals the original.
    QCOMPARE(keptStatus, company);

    const Company level = company.copyWith({.interestLevel = 2});
    QCOMPARE(level.interestLevel, std::optional<int>(2));
    // The written form differs from the fixture only in interest_level, so copyWith changes no
    // other key.
    QCOMPARE(text(level.toJson()), text(with(companyRow(), "interest_level", 2)));
    // updatedAt is copied unchanged, not refreshed by the edit.
    QVERIFY(dates::identical(level.updatedAt, company.updatedAt));

    const Company notes = company.copyWith({.notes = QStringLiteral("Second call")});
    QCOMPARE(text(notes.toJson()), text(with(companyRow(), "notes", "Second call")));
    QVERIFY(notes != company);

    const Company status = company.copyWith({.status = QStringLiteral("Interviewing")});
    QCOMPARE(text(status.toJson()), text(with(companyRow(), "status", "Interviewing")));

    // No value clears a field.
    const Company bare = Company::fromJson(without(companyRow(), "notes"));
    QVERIFY(!bare.copyWith({}).notes);
}

// Each block checks that two reads of the same row are equal and hash alike, and then finds which
// fields take part in equality.
void TestPipelineRecords::equality() {
    const Company a = Company::fromJson(companyRow());
    const Company b = Company::fromJson(companyRow());
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    // The same instant held as local time is another value.
    Company local = a;
    // toLocalTime keeps the instant but changes the time spec. Company equality therefore compares
    // more than the instant.
    local.updatedAt = a.updatedAt.toLocalTime();
    QVERIFY(local != a);

    const ActionItem item = ActionItem::fromJson(actionRow());
    QCOMPARE(ActionItem::fromJson(actionRow()), item);
    QCOMPARE(qHash(ActionItem::fromJson(actionRow())), qHash(item));
    // completed and due_date both take part in ActionItem equality. Flipping one or nulling the
    // other gives a different value.
    QVERIFY(ActionItem::fromJson(with(actionRow(), "completed", false)) != item);
    QVERIFY(ActionItem::fromJson(with(actionRow(), "due_date", QJsonValue::Null)) != item);

    const ActivityLog entry = ActivityLog::fromJson(activityRow());
    const ActivityLog otherMetadata =
        ActivityLog::fromJson(with(activityRow(), "metadata", QJsonObject{{"k", 1}}));
    QCOMPARE(otherMetadata, entry);
    QCOMPARE(qHash(otherMetadata), qHash(entry));
    // annotation does take part in ActivityLog equality, unlike metadata.
    QVERIFY(ActivityLog::fromJson(with(activityRow(), "annotation", "Edited")) != entry);

    const Contact contact = Contact::fromJson(contactRow());
    QCOMPARE(Contact::fromJson(contactRow()), contact);
    QCOMPARE(qHash(Contact::fromJson(contactRow())), qHash(contact));
    // notes takes part in Contact equality, so a null note differs from the fixture's note.
    QVERIFY(Contact::fromJson(with(contactRow(), "notes", QJsonValue::Null)) != contact);

    const QJsonObject withContacts = with(interviewRow(), "contact_ids", QJsonArray{"p1", "p2"});
    const Interview interview = Interview::fromJson(withContacts);
    // ai_analysis is left out of Interview equality and hashing.
    const Interview otherAnalysis = Interview::fromJson(with(withContacts, "ai_analysis", QJsonValue::Null));
    QCOMPARE(otherAnalysis, interview);
    QCOMPARE(qHash(otherAnalysis), qHash(interview));
    // contact_ids is compared in order, so p2, p1 differs from p1, p2. company_name also takes
    // part.
    QVERIFY(Interview::fromJson(with(withContacts, "contact_ids", QJsonArray{"p2", "p1"})) != interview);
    QVERIFY(Interview::fromJson(with(withContacts, "company_name", "Acme")) != interview);

    const Attachment file = Attachment::fromJson(attachmentRow());
    const Attachment renamed = Attachment::fromJson(with(attachmentRow(), "file_name", "other.pdf"));
    // Attachments are compared by id alone. A different file_name still gives an equal value with
    // the same hash, while a different id does not.
    QCOMPARE(renamed, file);
    QCOMPARE(qHash(renamed), qHash(file));
    QVERIFY(Attachment::fromJson(with(attachmentRow(), "id", "f2")) != file);
}

void TestPipelineRecords::textForms_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // toString runs when the table is built, so a throw from fromJson here would stop the data
    // slot rather than one test row.
    QTest::newRow("company") << Company::fromJson(companyRow()).toString()
                             << "Company(id: c1, name: Acme, status: Applied)";
    // An absent optional field is printed as the word null.
    QTest::newRow("company without status") << Company::fromJson(without(companyRow(), "status")).toString()
                                            << "Company(id: c1, name: Acme, status: null)";
    QTest::newRow("action item") << ActionItem::fromJson(actionRow()).toString()
                                 << "ActionItem(id: a1, title: Follow up, completed: true)";
    QTest::newRow("activity") << ActivityLog::fromJson(without(activityRow(), "company_id")).toString()
                              << "ActivityLog(id: l1, type: Email, companyId: null)";
    QTest::newRow("contact") << Contact::fromJson(contactRow()).toString()
                             << "Contact(id: p1, name: Grace, role: hiring_manager)";
    // The Interview form prints scheduledAt with a space instead of T and with milliseconds and Z.
    QTest::newRow("interview") << Interview::fromJson(interviewRow()).toString()
                               << "Interview(id: i1, companyId: c1, scheduledAt: 2025-03-10 15:00:00.000Z)";
    QTest::newRow("attachment") << Attachment::fromJson(attachmentRow()).toString()
                                << "Attachment(id: f1, fileName: cv.pdf)";
}

void TestPipelineRecords::textForms() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// A TypeError message must name the record type, the quoted key and the expected kind of value,
// but not the offending value itself.
void TestPipelineRecords::errorNamesKeyNotValue() {
    try {
        Company::fromJson(with(companyRow(), "name", 987654321));
        // This is reached only if fromJson returns without throwing. A different exception type
        // would escape the catch and fail the test as well.
        QFAIL("no error");
    } catch (const TypeError& e) {
        QVERIFY2(e.message().contains(QLatin1String("Company")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("'name'")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("text")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("987654321")), qPrintable(e.message()));
    }
    try {
        // An unparseable created_at string must be reported by key alone. The rejected text must
        // not appear in the message.
        Attachment::fromJson(with(attachmentRow(), "created_at", "secret-token-value"));
        QFAIL("no error");
    } catch (const TypeError& e) {
        QVERIFY2(e.message().contains(QLatin1String("'created_at'")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("secret")), qPrintable(e.message()));
    }
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPipelineRecords)
#include "test_pipeline_records.moc"
