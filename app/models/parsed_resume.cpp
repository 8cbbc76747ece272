/*
 * Turns the input of a resume-extraction tool call into unsaved profile, job, skill,
 * certification, education and volunteer entries. Small readers at the top make each value
 * lenient: texts are trimmed and empty ones dropped, lists keep only usable elements, whole
 * numbers come from numbers or digit strings, and dates come from several written forms.
 * `fromToolInput` walks each section with these readers and drops entries that lack their key
 * field, leaving ids empty for whoever stores them.
 */
#include "models/parsed_resume.h"

#include "core/dates.h"
#include "core/json_row.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vorlin {

namespace {

// Null and undefined read as none before `jsonText` is asked for text; whitespace-only text also
// reads as none.
std::optional<QString> str(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const QString text = jsonText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString strOrEmpty(const QJsonValue& value) {
    return str(value).value_or(QString());
}

// Not trimmed; null elements and empty texts are left out.
QStringList stringList(const QJsonValue& value) {
    QStringList texts;
    if (!value.isArray())
        return texts;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isNull())
            continue;
        const QString text = jsonText(element);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Elements that are not maps are skipped, so one bad entry does not drop its section.
QList<QJsonObject> objects(const QJsonValue& value) {
    QList<QJsonObject> maps;
    if (!value.isArray())
        return maps;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject())
            maps.append(element.toObject());
    }
    return maps;
}

// A number is cut toward zero (2019.9 gives 2019) and one outside the int range reads as none.
// Text must be a bare signed integer after trimming: " +7 " gives 7, while "2019.5" or "20 19"
// read as none.
std::optional<int> integer(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble()) {
        const double whole = std::trunc(value.toDouble());
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(whole);
    }
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = jsonText(value).trimmed();
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok);
    // `ok` is false when the digits overflow an int, which then reads as none.
    return ok ? std::optional<int>(number) : std::nullopt;
}

// The range checks catch clearly bad parts before building a QDate; `isValid` then rejects
// combinations such as day 31 of month 4 or day 29 of month 2 in a non-leap year.
std::optional<QDate> safeDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Matches case-insensitively through `toLower`, on these full names and three-letter forms plus
// "sept"; any other word reads as none.
std::optional<int> monthNumber(const QString& word) {
    static const QHash<QString, int> months{
        {QStringLiteral("jan"), 1},       {QStringLiteral("january"), 1},  {QStringLiteral("feb"), 2},
        {QStringLiteral("february"), 2},  {QStringLiteral("mar"), 3},      {QStringLiteral("march"), 3},
        {QStringLiteral("apr"), 4},       {QStringLiteral("april"), 4},    {QStringLiteral("may"), 5},
        {QStringLiteral("jun"), 6},       {QStringLiteral("june"), 6},     {QStringLiteral("jul"), 7},
        {QStringLiteral("july"), 7},      {QStringLiteral("aug"), 8},      {QStringLiteral("august"), 8},
        {QStringLiteral("sep"), 9},       {QStringLiteral("sept"), 9},     {QStringLiteral("september"), 9},
        {QStringLiteral("oct"), 10},      {QStringLiteral("october"), 10}, {QStringLiteral("nov"), 11},
        {QStringLiteral("november"), 11}, {QStringLiteral("dec"), 12},     {QStringLiteral("december"), 12},
    };
    const auto it = months.constFind(word.toLower());
    if (it == months.constEnd())
        return std::nullopt;
    return *it;
}

// Tries `dates::parseDay` first, then the written forms below in order; the first pattern that
// matches decides, even if its parts turn out invalid.
std::optional<QDate> date(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const QString text = jsonText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<QDate> iso = dates::parseDay(text))
        return iso;

    static const QRegularExpression yearMonth(QStringLiteral("^([0-9]{4})-([0-9]{1,2})$"));
    static const QRegularExpression yearOnly(QStringLiteral("^([0-9]{4})$"));
    static const QRegularExpression monthDayYear(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
    static const QRegularExpression monthYear(QStringLiteral("^([0-9]{1,2})/([0-9]{4})$"));
    static const QRegularExpression wordYear(QStringLiteral("^([A-Za-z]+)\\s+([0-9]{4})$"));
    static const QRegularExpression wordDayYear(
        QStringLiteral("^([A-Za-z]+)\\s+([0-9]{1,2}),?\\s+([0-9]{4})$"));

    // The patterns only capture digits, so `toInt` cannot fail here.
    const auto n = [](const QRegularExpressionMatch& m, int group) { return m.capturedView(group).toInt(); };
    QRegularExpressionMatch m;
    // Year and month only, such as "2021-9", gives day 1 of that month.
    if ((m = yearMonth.match(text)).hasMatch())
        return safeDate(n(m, 1), n(m, 2), 1);
    // A year alone gives its first of January; year 0000 is not a valid QDate and reads as none.
    if ((m = yearOnly.match(text)).hasMatch()) {
        const QDate january(n(m, 1), 1, 1);
        return january.isValid() ? std::optional<QDate>(january) : std::nullopt;
    }
    // Slashes are read month first: "03/04/2020" gives day 4 of month 3, and "13/04/2020" reads as
    // none rather than swapping.
    if ((m = monthDayYear.match(text)).hasMatch())
        return safeDate(n(m, 3), n(m, 1), n(m, 2));
    if ((m = monthYear.match(text)).hasMatch())
        return safeDate(n(m, 2), n(m, 1), 1);
    // "Sep 2021" or "september 2021" gives day 1; an unknown word such as "Fall 2021" reads as
    // none.
    if ((m = wordYear.match(text)).hasMatch()) {
        const std::optional<int> month = monthNumber(m.captured(1));
        return month ? safeDate(n(m, 2), *month, 1) : std::nullopt;
    }
    // The comma is optional, so "March 5, 2020" and "March 5 2020" both give day 5.
    if ((m = wordDayYear.match(text)).hasMatch()) {
        const std::optional<int> month = monthNumber(m.captured(1));
        return month ? safeDate(n(m, 3), *month, n(m, 2)) : std::nullopt;
    }
    return std::nullopt;
}

// Absent or null means not current; any other non-boolean makes `boolOr` fail the entry.
bool isCurrent(const JsonRow& entry) {
    return entry.boolOr("is_current", false);
}

} // namespace

bool ParsedProfileHeader::isEmpty() const {
    // An empty string counts as blank as well as none, although `str` never produces one.
    const auto blank = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    return blank(fullName) && blank(phone) && blank(location) && blank(linkedinUrl) && blank(summary) &&
           targetRoles.isEmpty();
}

bool ParsedResume::isEmpty() const {
    return header.isEmpty() && jobs.isEmpty() && skills.isEmpty() && certifications.isEmpty() &&
           education.isEmpty() && volunteer.isEmpty();
}

ParsedResume ParsedResume::fromToolInput(const QJsonObject& input) {
    ParsedResume parsed;

    const JsonRow root(input, "ParsedResume");
    // An absent or null "profile" leaves every header field empty instead of failing.
    const QJsonObject profile = root.optionalObject("profile").value_or(QJsonObject());
    parsed.header = ParsedProfileHeader{
        .fullName = str(profile.value(QLatin1String("full_name"))),
        .phone = str(profile.value(QLatin1String("phone"))),
        .location = str(profile.value(QLatin1String("location"))),
        .linkedinUrl = str(profile.value(QLatin1String("linkedin_url"))),
        .summary = str(profile.value(QLatin1String("summary"))),
        .targetRoles = stringList(profile.value(QLatin1String("target_roles"))),
    };

    // Every job map is kept, even one with no company and no title, and dates that cannot be read
    // stay empty instead of failing.
    for (const QJsonObject& job : objects(input.value(QLatin1String("jobs")))) {
        parsed.jobs.append(JobHistory{
            .id = QString(),
            .userId = QString(),
            .company = strOrEmpty(job.value(QLatin1String("company"))),
            .title = strOrEmpty(job.value(QLatin1String("title"))),
            .startDate = date(job.value(QLatin1String("start_date"))),
            .endDate = date(job.value(QLatin1String("end_date"))),
            .isCurrent = isCurrent(JsonRow(job, "ParsedResume job")),
            .description = str(job.value(QLatin1String("description"))),
            .achievements = stringList(job.value(QLatin1String("achievements"))),
            .orderIndex = 0,
        });
    }

    // A skill without a usable name is dropped; certifications and education below follow the same
    // rule on their key field.
    for (const QJsonObject& skill : objects(input.value(QLatin1String("skills")))) {
        const QString name = strOrEmpty(skill.value(QLatin1String("name")));
        if (name.isEmpty())
            continue;
        parsed.skills.append(Skill{
            .id = QString(),
            .userId = QString(),
            .name = name,
            .level = str(skill.value(QLatin1String("level"))),
            .category = str(skill.value(QLatin1String("category"))),
        });
    }

    for (const QJsonObject& cert : objects(input.value(QLatin1String("certifications")))) {
        const QString name = strOrEmpty(cert.value(QLatin1String("name")));
        if (name.isEmpty())
            continue;
        parsed.certifications.append(Certification{
            .id = QString(),
            .userId = QString(),
            .name = name,
            .issuer = str(cert.value(QLatin1String("issuer"))),
            .dateEarned = date(cert.value(QLatin1String("date_earned"))),
            .expiryDate = date(cert.value(QLatin1String("expiry_date"))),
            .url = str(cert.value(QLatin1String("url"))),
        });
    }

    for (const QJsonObject& entry : objects(input.value(QLatin1String("education")))) {
        const QString institution = strOrEmpty(entry.value(QLatin1String("institution")));
        if (institution.isEmpty())
            continue;
        parsed.education.append(Education{
            .id = QString(),
            .userId = QString(),
            .institution = institution,
            .degree = str(entry.value(QLatin1String("degree"))),
            .fieldOfStudy = str(entry.value(QLatin1String("field_of_study"))),
            .startYear = integer(entry.value(QLatin1String("start_year"))),
            .endYear = integer(entry.value(QLatin1String("end_year"))),
            .gpa = str(entry.value(QLatin1String("gpa"))),
        });
    }

    for (const QJsonObject& entry : objects(input.value(QLatin1String("volunteer")))) {
        VolunteerWork work{
            .id = QString(),
            .userId = QString(),
            .organization = strOrEmpty(entry.value(QLatin1String("organization"))),
            .role = strOrEmpty(entry.value(QLatin1String("role"))),
            .startDate = date(entry.value(QLatin1String("start_date"))),
            .endDate = date(entry.value(QLatin1String("end_date"))),
            .isCurrent = isCurrent(JsonRow(entry, "ParsedResume volunteer entry")),
            .description = str(entry.value(QLatin1String("description"))),
        };
        // A volunteer entry is kept when it has an organization or a role, unlike the single key
        // field the other sections require.
        if (!work.organization.isEmpty() || !work.role.isEmpty())
            parsed.volunteer.append(work);
    }

    return parsed;
}

} // namespace vorlin
