/*
 * Qt Test cases for ten profile record types: the user profile, job history, skill, certification,
 * education, volunteer work, interview questions and answers, notification settings and resume.
 * They check how each type reads a JSON row, how absent or null keys become defaults, which values
 * are rejected, and what copyWith, equality, hashing and toString produce. Each type has one
 * fixture row, built once in the anonymous namespace. Each X_data slot builds its table from that
 * fixture with the row_cases helpers, and the matching slot runs check<T>() over the table.
 * defaultSettings() is shared by the settings table and the settingsDefaults slot, so both paths
 * must yield the same written form.
 */
#include "models/certification.h"
#include "models/education.h"
#include "models/interview_prep.h"
#include "models/job_history.h"
#include "models/notification_settings.h"
#include "models/profile.h"
#include "models/resume.h"
#include "models/skill.h"
#include "models/volunteer_work.h"
#include "row_cases.h"

#include <QJsonArray>
#include <QTest>

using namespace vorlin;
using namespace rowcases;

// QtTest runs each _data slot first to fill a table, then runs the slot of the same name once for
// each row.
class TestProfileRecords : public QObject {
    Q_OBJECT

private slots:
    // Each one-line slot below runs check<T>() for its type over the rows that the matching _data
    // slot added.
    void profile_data();
    void profile() { check<Profile>(); }
    void jobHistory_data();
    void jobHistory() { check<JobHistory>(); }
    void skill_data();
    void skill() { check<Skill>(); }
    void certification_data();
    void certification() { check<Certification>(); }
    void education_data();
    void education() { check<Education>(); }
    void volunteerWork_data();
    void volunteerWork() { check<VolunteerWork>(); }
    void interviewQuestion_data();
    void interviewQuestion() { check<InterviewQuestion>(); }
    void interviewAnswer_data();
    void interviewAnswer() { check<InterviewAnswer>(); }
    void notificationSettings_data();
    void notificationSettings() { check<NotificationSettings>(); }
    void resume_data();
    void resume() { check<Resume>(); }

    void profileCopyWith();
    void answerCopyWith();
    void questionCopyWith();
    void settingsCopyWith();
    void settingsDefaults();
    void isStar_data();
    void isStar();
    void equality();
    void textForms_data();
    void textForms();
};

namespace {

// Parsed once into a function-local static and returned by const reference. Tests derive variants
// with with() and without() instead of editing it.
const QJsonObject& profileRow() {
    // target_roles holds two entries in a set order, which the equality test reverses. created_at
    // and updated_at have no zone.
    static const QJsonObject row = parse(R"({
        "id": "u1", "full_name": "Ada Lovelace", "email": "ada@example.com", "phone": "+44 20 0000",
        "location": "London", "linkedin_url": "https://linkedin.example/ada", "summary": "Engineer",
        "target_roles": ["Engineer", "Lead"], "created_at": "2025-01-01T10:00:00.000",
        "updated_at": "2025-02-01T10:00:00.000"})");
    return row;
}

// start_date and end_date are plain dates, and order_index is non-zero, so a default of 0 would
// show up as a change.
const QJsonObject& jobRow() {
    static const QJsonObject row = parse(R"({
        "id": "j1", "user_id": "u1", "company": "Acme", "title": "Engineer", "start_date": "2020-01-15",
        "end_date": "2022-06-30", "current": false, "description": "Built things",
        "achievements": ["Shipped", "Led"], "order_index": 2})");
    return row;
}

const QJsonObject& skillRow() {
    static const QJsonObject row =
        parse(R"({"id": "s1", "user_id": "u1", "name": "C++", "level": "Expert", "category": "Languages"})");
    return row;
}

const QJsonObject& certificationRow() {
    static const QJsonObject row = parse(R"({
        "id": "k1", "user_id": "u1", "name": "AWS SA", "issuer": "Amazon", "date_earned": "2021-06-30",
        "expiry_date": "2024-06-30", "url": "https://cert.example/1"})");
    return row;
}

// start_year and end_year are whole numbers, while gpa is stored as a string. The gpa cases check
// how numbers are turned into that string.
const QJsonObject& educationRow() {
    static const QJsonObject row = parse(R"({
        "id": "e1", "user_id": "u1", "institution": "MIT", "degree": "BSc", "field_of_study": "CS",
        "start_year": 2015, "end_year": 2019, "gpa": "3.8"})");
    return row;
}

// end_date is null while current is true, which is the state of an entry still in progress.
const QJsonObject& volunteerRow() {
    static const QJsonObject row = parse(R"({
        "id": "v1", "user_id": "u1", "organization": "Red Cross", "role": "Driver", "start_date": "2018-05-01",
        "end_date": null, "current": true, "description": "Weekends"})");
    return row;
}

const QJsonObject& questionRow() {
    static const QJsonObject row = parse(R"({
        "id": "q1", "user_id": "u1", "prompt": "Tell me about yourself.", "category": "technical",
        "position": 3})");
    return row;
}

// format is "star". content is null while the situation, task, action and result parts are filled.
const QJsonObject& answerRow() {
    static const QJsonObject row = parse(R"({
        "id": "n1", "user_id": "u1", "question_id": "q1", "variant_label": "Short", "format": "star",
        "content": null, "situation": "S", "task": "T", "action": "A", "result": "R", "tags": ["lead"],
        "is_default": true, "position": 1})");
    return row;
}

// Every value here differs from defaultSettings(), so a key that falls back to its default by
// mistake shows up in the complete case.
const QJsonObject& settingsRow() {
    static const QJsonObject row = parse(R"({
        "user_id": "u1", "system_notifications_enabled": false, "sms_enabled": true,
        "phone_number": "+1 555 0100", "phone_verified": true, "quiet_hours_start": "22:30",
        "quiet_hours_end": "07:00", "interview_reminder_lead_times": [15, 120],
        "action_due_reminder_days": 3, "follow_up_nudge_days": 10, "offer_deadline_reminder_days": 4,
        "per_type_settings": {"interview": {"enabled": true}}})");
    return row;
}

// The written form expected for a settings row holding only user_id.
// NotificationSettings::defaults must produce the same form.
const QJsonObject& defaultSettings() {
    static const QJsonObject row = parse(R"({
        "user_id": "u1", "system_notifications_enabled": true, "sms_enabled": false, "phone_number": null,
        "phone_verified": false, "quiet_hours_start": "21:00", "quiet_hours_end": "08:00",
        "interview_reminder_lead_times": [60, 1440], "action_due_reminder_days": 1, "follow_up_nudge_days": 7,
        "offer_deadline_reminder_days": 2, "per_type_settings": null})");
    return row;
}

const QJsonObject& resumeRow() {
    static const QJsonObject row = parse(R"({
        "id": "r1", "user_id": "u1", "title": "Acme SRE", "target_company": "Acme", "target_role": "SRE",
        "job_description": "Run things", "company_context": "Cloud", "content": "# Ada",
        "created_at": "2025-03-01T14:30:00.000Z", "updated_at": "2025-03-02T14:30:00.000Z"})");
    return row;
}

} // namespace

void TestProfileRecords::profile_data() {
    addColumns();
    const QJsonObject& full = profileRow();
    reads("complete", full, full);
    // An empty email is accepted even though email is required. A zoneless created_at stays
    // zoneless, and a Z updated_at keeps its Z.
    reads("minimal", parse(R"({"id": "u1", "email": "", "created_at": "2025-01-01T10:00:00",
              "updated_at": "2025-01-01T10:00:00Z"})"),
          parse(R"({"id": "u1", "full_name": "", "email": "", "phone": null, "location": null,
              "linkedin_url": null, "summary": null, "target_roles": [],
              "created_at": "2025-01-01T10:00:00.000", "updated_at": "2025-01-01T10:00:00.000Z"})"));
    // A null full_name is written as an empty string rather than null.
    reads("full_name null", with(full, "full_name", QJsonValue::Null), with(full, "full_name", ""));
    // target_roles given as a string is dropped to an empty list, not wrapped into one entry. A
    // list holding a non-string is still rejected below.
    reads("target_roles text", with(full, "target_roles", "Engineer"),
          with(full, "target_roles", QJsonArray{}));
    reads("target_roles null", with(full, "target_roles", QJsonValue::Null),
          with(full, "target_roles", QJsonArray{}));
    requiredKeys(full, {"id", "email", "created_at", "updated_at"});
    fails("full_name a number", with(full, "full_name", 5));
    fails("phone a number", with(full, "phone", 5550100));
    fails("target_roles holding a number", with(full, "target_roles", QJsonArray{"Engineer", 1}));
    fails("created_at not a date", with(full, "created_at", "last year"));
    // An impossible day is rejected for profile timestamps, while job dates further down read such
    // a value as null.
    fails("updated_at not a date", with(full, "updated_at", "2025-02-30T10:00:00"));
}

void TestProfileRecords::jobHistory_data() {
    addColumns();
    const QJsonObject& full = jobRow();
    reads("complete", full, full);
    // Only id is required. Missing strings default to "", current to false, achievements to an
    // empty list and order_index to 0.
    reads(
        "only id", parse(R"({"id": "j1"})"),
        parse(R"({"id": "j1", "user_id": "", "company": "", "title": "", "start_date": null, "end_date": null,
              "current": false, "description": null, "achievements": [], "order_index": 0})"));
    // Nulls in current and order_index fall back to the same defaults as absent keys.
    reads("current and order_index null",
          with(with(full, "current", QJsonValue::Null), "order_index", QJsonValue::Null),
          with(with(full, "current", false), "order_index", 0));
    reads("achievements text", with(full, "achievements", "Shipped"),
          with(full, "achievements", QJsonArray{}));
    // An impossible month and day give a null start date instead of an error.
    reads("impossible start date", with(full, "start_date", "2021-13-45"),
          with(full, "start_date", QJsonValue::Null));
    // A midnight UTC date-time is reduced to its date part, which matches the fixture's plain
    // date.
    reads("start date as date-time", with(full, "start_date", "2020-01-15T00:00:00Z"), full);
    // A word such as "Present" is read as no date rather than rejected.
    reads("start date a word", with(full, "start_date", "Present"),
          with(full, "start_date", QJsonValue::Null));
    requiredKeys(full, {"id"});
    fails("achievements holding a number", with(full, "achievements", QJsonArray{"Shipped", 1}));
    // Only strings are tried as dates. A number fails outright, although a bad string reads as
    // null.
    fails("start date a number", with(full, "start_date", 2020));
    fails("order_index with a fraction", with(full, "order_index", 1.5));
    fails("current as text", with(full, "current", "false"));
    fails("company a number", with(full, "company", 7));
}

void TestProfileRecords::skill_data() {
    addColumns();
    const QJsonObject& full = skillRow();
    reads("complete", full, full);
    reads("minimal", parse(R"({"id": "s1", "user_id": "u1", "name": "C++"})"),
          parse(R"({"id": "s1", "user_id": "u1", "name": "C++", "level": null, "category": null})"));
    requiredKeys(full, {"id", "user_id", "name"});
    fails("level a number", with(full, "level", 3));
}

void TestProfileRecords::certification_data() {
    addColumns();
    const QJsonObject& full = certificationRow();
    reads("complete", full, full);
    // A null user_id becomes "", so only id must carry a value.
    reads("only id", parse(R"({"id": "k1", "user_id": null})"),
          parse(R"({"id": "k1", "user_id": "", "name": "", "issuer": null, "date_earned": null,
              "expiry_date": null, "url": null})"));
    reads("impossible date", with(full, "date_earned", "2021-13-45"),
          with(full, "date_earned", QJsonValue::Null));
    // A date-time at midnight UTC is reduced to the same plain date as the fixture.
    reads("date-time in UTC", with(full, "date_earned", "2021-06-30T00:00:00Z"), full);
    requiredKeys(full, {"id"});
    fails("expiry date a number", with(full, "expiry_date", 20240630));
    fails("issuer a boolean", with(full, "issuer", false));
}

void TestProfileRecords::education_data() {
    addColumns();
    const QJsonObject& full = educationRow();
    reads("complete", full, full);
    reads("only id", parse(R"({"id": "e1", "user_id": null})"),
          parse(R"({"id": "e1", "user_id": "", "institution": "", "degree": null, "field_of_study": null,
              "start_year": null, "end_year": null, "gpa": null})"));
    // A numeric gpa is turned into text. 3.5 becomes "3.5", and the whole number 4 becomes "4"
    // with no ".0".
    reads("gpa a number", with(full, "gpa", 3.5), with(full, "gpa", "3.5"));
    reads("gpa a whole number", with(full, "gpa", 4), with(full, "gpa", "4"));
    requiredKeys(full, {"id"});
    // Years must be whole JSON numbers. Text and fractions are both rejected.
    fails("start year as text", with(full, "start_year", "2015"));
    fails("end year with a fraction", with(full, "end_year", 2019.5));
    fails("institution a number", with(full, "institution", 1));
}

void TestProfileRecords::volunteerWork_data() {
    addColumns();
    const QJsonObject& full = volunteerRow();
    reads("complete", full, full);
    reads("only id", parse(R"({"id": "v1"})"),
          parse(R"({"id": "v1", "user_id": "", "organization": "", "role": "", "start_date": null,
              "end_date": null, "current": false, "description": null})"));
    // 22:00 at -05:00 is 03:00 UTC on the following day, which is the fixture's start date. The
    // date is therefore taken after converting to UTC.
    reads("start date with an offset", with(full, "start_date", "2018-04-30T22:00:00-05:00"), full);
    requiredKeys(full, {"id"});
    fails("current a number", with(full, "current", 1));
    fails("role a list", with(full, "role", QJsonArray{}));
}

void TestProfileRecords::interviewQuestion_data() {
    addColumns();
    const QJsonObject& full = questionRow();
    reads("complete", full, full);
    // Missing category becomes "general", position becomes 0 and user_id becomes "".
    reads("minimal", parse(R"({"id": "q1", "prompt": "Why?"})"),
          parse(R"({"id": "q1", "user_id": "", "prompt": "Why?", "category": "general", "position": 0})"));
    // A null category falls back to "general", the same as an absent one.
    reads("category null", with(full, "category", QJsonValue::Null), with(full, "category", "general"));
    requiredKeys(full, {"id", "prompt"});
    fails("position as text", with(full, "position", "3"));
    fails("category a number", with(full, "category", 2));
}

void TestProfileRecords::interviewAnswer_data() {
    addColumns();
    const QJsonObject& full = answerRow();
    reads("complete", full, full);
    // Defaults shared by the absent and null cases: variant_label "Default", format "text", empty
    // tags, is_default false and position 0.
    const QJsonObject defaults = parse(R"({"id": "n1", "user_id": "", "question_id": "q1",
        "variant_label": "Default", "format": "text", "content": null, "situation": null, "task": null,
        "action": null, "result": null, "tags": [], "is_default": false, "position": 0})");
    reads("minimal", parse(R"({"id": "n1", "question_id": "q1"})"), defaults);
    reads("defaults for nulls",
          parse(R"({"id": "n1", "question_id": "q1", "user_id": null, "variant_label": null, "format": null,
              "tags": null, "is_default": null, "position": null})"),
          defaults);
    requiredKeys(full, {"id", "question_id"});
    // Unlike target_roles and achievements, tags must be a list. Text or a map fails instead of
    // reading as empty.
    fails("tags text", with(full, "tags", "lead"));
    fails("tags a map", with(full, "tags", QJsonObject{}));
    fails("tags holding a number", with(full, "tags", QJsonArray{"lead", 1}));
    fails("is_default as text", with(full, "is_default", "yes"));
    fails("situation a number", with(full, "situation", 1));
}

void TestProfileRecords::notificationSettings_data() {
    addColumns();
    const QJsonObject& full = settingsRow();
    reads("complete", full, full);
    // A row holding only user_id and a row with every other key null both produce
    // defaultSettings().
    reads("only user_id", parse(R"({"user_id": "u1"})"), defaultSettings());
    reads("all null", parse(R"({"user_id": "u1", "system_notifications_enabled": null, "sms_enabled": null,
              "phone_number": null, "phone_verified": null, "quiet_hours_start": null, "quiet_hours_end": null,
              "interview_reminder_lead_times": null, "action_due_reminder_days": null,
              "follow_up_nudge_days": null, "offer_deadline_reminder_days": null, "per_type_settings": null})"),
          defaultSettings());
    // Fractional lead times are truncated toward zero, so 30.7 becomes 30, not 31. The day counts
    // further down reject fractions instead.
    reads("lead times cut to whole minutes",
          with(full, "interview_reminder_lead_times", QJsonArray{30.7, 120}),
          with(full, "interview_reminder_lead_times", QJsonArray{30, 120}));
    // A non-list value falls back to the default lead times of 60 and 1440, unlike Profile, where
    // a non-list target_roles becomes empty.
    reads("lead times not a list", with(full, "interview_reminder_lead_times", "60"),
          with(full, "interview_reminder_lead_times", QJsonArray{60, 1440}));
    // An empty list is kept as given, not replaced by the defaults.
    reads("lead times empty", with(full, "interview_reminder_lead_times", QJsonArray{}),
          with(full, "interview_reminder_lead_times", QJsonArray{}));
    requiredKeys(full, {"user_id"});
    // A lead time held as text is rejected rather than parsed.
    fails("lead time as text", with(full, "interview_reminder_lead_times", QJsonArray{"60"}));
    fails("sms_enabled as text", with(full, "sms_enabled", "true"));
    fails("quiet hours a number", with(full, "quiet_hours_start", 2100));
    fails("days with a fraction", with(full, "action_due_reminder_days", 1.5));
    fails("days as text", with(full, "follow_up_nudge_days", "7"));
    fails("per-type settings a list", with(full, "per_type_settings", QJsonArray{}));
}

void TestProfileRecords::resume_data() {
    addColumns();
    const QJsonObject& full = resumeRow();
    reads("complete", full, full);
    // Null title, job_description and content become "", while absent target_company and
    // company_context stay null. The microsecond time .123456+00:00 is cut to .123Z, and a bare
    // +00:00 gains .000Z.
    reads("texts null",
          parse(R"({"id": "r1", "user_id": "u1", "title": null, "job_description": null, "content": null,
              "created_at": "2025-03-01T14:30:00.123456+00:00", "updated_at": "2025-03-01T14:30:00+00:00"})"),
          parse(R"({"id": "r1", "user_id": "u1", "title": "", "target_company": null, "target_role": null,
              "job_description": "", "company_context": null, "content": "",
              "created_at": "2025-03-01T14:30:00.123Z", "updated_at": "2025-03-01T14:30:00.000Z"})"));
    requiredKeys(full, {"id", "user_id", "created_at", "updated_at"});
    fails("title a number", with(full, "title", 1));
    fails("created_at not a date", with(full, "created_at", "now"));
}

// Profile::copyWith takes the target roles as a required first argument and the other fields in an
// optional struct.
void TestProfileRecords::profileCopyWith() {
    const Profile profile = Profile::fromJson(profileRow());

    const Profile roles = profile.copyWith({"Architect"});
    QCOMPARE(text(roles.toJson()), text(with(profileRow(), "target_roles", QJsonArray{"Architect"})));
    // Passing the profile's own roles and no struct gives back an equal profile.
    QCOMPARE(profile.copyWith(profile.targetRoles), profile);

    const QDateTime later(QDate(2025, 3, 1), QTime(9, 0), Qt::LocalTime);
    // summary is set to an empty string, which is a value and not a clearing. A local updatedAt is
    // written without a zone.
    const Profile edited = profile.copyWith(
        profile.targetRoles,
        {.fullName = QStringLiteral("Ada King"), .summary = QStringLiteral(""), .updatedAt = later});
    QJsonObject expected = with(profileRow(), "full_name", "Ada King");
    expected = with(expected, "summary", "");
    expected = with(expected, "updated_at", "2025-03-01T09:00:00.000");
    QCOMPARE(text(edited.toJson()), text(expected));

    // A field left unset is kept, never cleared.
    QCOMPARE(profile.copyWith(profile.targetRoles, {.phone = std::nullopt}).phone, profile.phone);
}

// InterviewAnswer::copyWith takes is_default as its first argument, followed by an optional struct
// of field edits.
void TestProfileRecords::answerCopyWith() {
    const InterviewAnswer answer = InterviewAnswer::fromJson(answerRow());

    const InterviewAnswer flag = answer.copyWith(false);
    QCOMPARE(text(flag.toJson()), text(with(answerRow(), "is_default", false)));

    // situation is passed as nullopt, and the expected row keeps "S", so nullopt leaves a field as
    // it was.
    const InterviewAnswer edited = answer.copyWith(true, {.variantLabel = QStringLiteral("Long"),
                                                          .content = QStringLiteral("Free text"),
                                                          .situation = std::nullopt,
                                                          .tags = QStringList{"a", "b"}});
    QJsonObject expected = with(answerRow(), "variant_label", "Long");
    expected = with(expected, "content", "Free text");
    expected = with(expected, "tags", QJsonArray{"a", "b"});
    QCOMPARE(text(edited.toJson()), text(expected));
}

// The first argument sets category and the second sets prompt. The expected row changes both keys
// and nothing else.
void TestProfileRecords::questionCopyWith() {
    const InterviewQuestion question = InterviewQuestion::fromJson(questionRow());
    const InterviewQuestion edited =
        question.copyWith(QStringLiteral("behavioral"), QStringLiteral("Conflict?"));
    QJsonObject expected = with(questionRow(), "category", "behavioral");
    expected = with(expected, "prompt", "Conflict?");
    QCOMPARE(text(edited.toJson()), text(expected));
}

// base differs from the fixture only in phone_verified, so setting that one field must give the
// fixture back exactly.
void TestProfileRecords::settingsCopyWith() {
    const NotificationSettings base =
        NotificationSettings::fromJson(with(settingsRow(), "phone_verified", false));
    QCOMPARE(text(base.copyWith({.phoneVerified = true}).toJson()), text(settingsRow()));

    // phoneNumber as nullopt keeps the number, as the unchanged phone_number in the expected row
    // shows. Clearing it takes the separate flag used below.
    const NotificationSettings edited = base.copyWith({.smsEnabled = false,
                                                       .phoneNumber = std::nullopt,
                                                       .quietHoursEnd = QStringLiteral("06:30"),
                                                       .interviewReminderLeadTimes = QList<int>{5},
                                                       .offerDeadlineReminderDays = 9});
    QJsonObject expected = with(settingsRow(), "phone_verified", false);
    expected = with(expected, "sms_enabled", false);
    expected = with(expected, "quiet_hours_end", "06:30");
    expected = with(expected, "interview_reminder_lead_times", QJsonArray{5});
    expected = with(expected, "offer_deadline_reminder_days", 9);
    QCOMPARE(text(edited.toJson()), text(expected));

    // clearPhoneNumber removes the number, which nullopt cannot do. base still holds its number
    // afterwards, so copyWith returns a new value without changing base.
    const NotificationSettings cleared = base.copyWith({.clearPhoneNumber = true});
    QVERIFY(base.phoneNumber.has_value());
    QVERIFY(!cleared.phoneNumber.has_value());
    QCOMPARE(text(cleared.toJson()),
             text(with(with(settingsRow(), "phone_verified", false), "phone_number", QJsonValue::Null)));
}

// The factory must match what reading a row with only user_id produces, because both are compared
// against defaultSettings().
void TestProfileRecords::settingsDefaults() {
    QCOMPARE(text(NotificationSettings::defaults(QStringLiteral("u1")).toJson()), text(defaultSettings()));
}

// Only the exact lowercase "star" counts as a STAR answer. Capitals and any other format give
// false.
void TestProfileRecords::isStar_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("star");
    QTest::newRow("star") << "star" << true;
    QTest::newRow("capitals") << "STAR" << false;
    QTest::newRow("text") << "text" << false;
}

void TestProfileRecords::isStar() {
    QFETCH(QString, format);
    QFETCH(bool, star);
    // Only format is swapped in the fixture, so isStar depends on that field alone here.
    QCOMPARE(InterviewAnswer::fromJson(with(answerRow(), "format", format)).isStar(), star);
}

// Profile equality compares target_roles in order and the time spec of created_at. Reversed roles
// differ, and so does the same clock time with Z added.
void TestProfileRecords::equality() {
    const Profile profile = Profile::fromJson(profileRow());
    QCOMPARE(Profile::fromJson(profileRow()), profile);
    QCOMPARE(qHash(Profile::fromJson(profileRow())), qHash(profile));
    QVERIFY(Profile::fromJson(with(profileRow(), "target_roles", QJsonArray{"Lead", "Engineer"})) != profile);
    QVERIFY(Profile::fromJson(with(profileRow(), "created_at", "2025-01-01T10:00:00.000Z")) != profile);

    const Skill skill = Skill::fromJson(skillRow());
    QCOMPARE(Skill::fromJson(skillRow()), skill);
    QCOMPARE(qHash(Skill::fromJson(skillRow())), qHash(skill));
    // level takes part in Skill equality, so skills with the same id but different levels differ.
    QVERIFY(Skill::fromJson(with(skillRow(), "level", "Beginner")) != skill);

    // Profile entries are the same entry when their ids are.
    const JobHistory job = JobHistory::fromJson(jobRow());
    // A different title still gives an equal entry with the same hash, while a different id does
    // not.
    const JobHistory retitled = JobHistory::fromJson(with(jobRow(), "title", "Staff Engineer"));
    QCOMPARE(retitled, job);
    QCOMPARE(qHash(retitled), qHash(job));
    QVERIFY(JobHistory::fromJson(with(jobRow(), "id", "j2")) != job);
    // Certification, Education and VolunteerWork follow the same id-only rule: a changed name,
    // degree or role still compares equal.
    QCOMPARE(Certification::fromJson(with(certificationRow(), "name", "Other")),
             Certification::fromJson(certificationRow()));
    QCOMPARE(Education::fromJson(with(educationRow(), "degree", "MSc")), Education::fromJson(educationRow()));
    QCOMPARE(VolunteerWork::fromJson(with(volunteerRow(), "role", "Lead")),
             VolunteerWork::fromJson(volunteerRow()));
    QVERIFY(VolunteerWork::fromJson(with(volunteerRow(), "id", "v2")) !=
            VolunteerWork::fromJson(volunteerRow()));
}

void TestProfileRecords::textForms_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // toString runs when the table is built, so each row compares a finished string. A missing
    // optional field prints as null.
    QTest::newRow("profile") << Profile::fromJson(profileRow()).toString()
                             << "Profile(id: u1, fullName: Ada Lovelace, email: ada@example.com)";
    QTest::newRow("job") << JobHistory::fromJson(jobRow()).toString()
                         << "JobHistory(id: j1, company: Acme, title: Engineer)";
    QTest::newRow("skill") << Skill::fromJson(without(skillRow(), "level")).toString()
                           << "Skill(id: s1, name: C++, level: null)";
    QTest::newRow("certification") << Certification::fromJson(certificationRow()).toString()
                                   << "Certification(id: k1, name: AWS SA, issuer: Amazon)";
    QTest::newRow("education") << Education::fromJson(without(educationRow(), "degree")).toString()
                               << "Education(id: e1, institution: MIT, degree: null)";
    QTest::newRow("volunteer") << VolunteerWork::fromJson(volunteerRow()).toString()
                               << "VolunteerWork(id: v1, organization: Red Cross, role: Driver)";
}

void TestProfileRecords::textForms() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication. The .moc include is needed for the
// Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TestProfileRecords)
#include "test_profile_records.moc"
