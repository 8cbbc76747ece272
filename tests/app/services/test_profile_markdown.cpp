// The profile as Markdown: exact texts.

#include "services/profile_markdown.h"

#include <QTest>

using namespace vorlin;

namespace {

// Bundles the six arguments of buildProfileMarkdown so one data-table column carries a whole case;
// the defaulted constructor lets a row give only its leading parts and makes Input
// default-constructible for the metatype.
struct Input {
    Input(std::optional<Profile> p = {}, QList<JobHistory> j = {}, QList<Skill> s = {},
          QList<Education> e = {}, QList<Certification> c = {}, QList<VolunteerWork> v = {})
        : profile(std::move(p))
        , jobs(std::move(j))
        , skills(std::move(s))
        , education(std::move(e))
        , certifications(std::move(c))
        , volunteer(std::move(v)) {}
    std::optional<Profile> profile;
    QList<JobHistory> jobs;
    QList<Skill> skills;
    QList<Education> education;
    QList<Certification> certifications;
    QList<VolunteerWork> volunteer;
};

// Dates stay absent unless given, and the current flag defaults to false.
JobHistory job(const QString& title, const QString& company, std::optional<QDate> start = {},
               std::optional<QDate> end = {}, bool current = false) {
    JobHistory j;
    j.title = title;
    j.company = company;
    j.startDate = start;
    j.endDate = end;
    j.isCurrent = current;
    return j;
}

Skill skill(const QString& name, std::optional<QString> category = {}, std::optional<QString> level = {}) {
    Skill s;
    s.name = name;
    s.category = category;
    s.level = level;
    return s;
}

// Years are whole ints; degree, field and both years are optional.
Education school(const QString& institution, std::optional<QString> degree = {},
                 std::optional<QString> field = {}, std::optional<int> start = {},
                 std::optional<int> end = {}) {
    Education e;
    e.institution = institution;
    e.degree = degree;
    e.fieldOfStudy = field;
    e.startYear = start;
    e.endYear = end;
    return e;
}

} // namespace

// Registers Input so addColumn<Input> and QFETCH can store and fetch it.
Q_DECLARE_METATYPE(Input)

class TestProfileMarkdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markdown_data() {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("markdown");

        // With no profile and empty lists, the result is the empty string: no header at all.
        QTest::newRow("nothing") << Input{} << "";
        // A profile with every field unset still yields its header line alone.
        QTest::newRow("an empty profile") << Input{Profile{}} << "### Header";

        Profile full;
        full.fullName = QStringLiteral("Ada Lovelace");
        full.email = QStringLiteral("ada@example.com");
        full.phone = QStringLiteral("555");
        // Set but empty, and the expected text has no Location line: empty values are left out.
        full.location = QString(); // present only when not empty
        full.linkedinUrl = QStringLiteral("linkedin.com/in/ada");
        // The newline in the summary is kept as is, not indented.
        full.summary = QStringLiteral("Line one\nline two");
        full.targetRoles = {QStringLiteral("Engineer"), QStringLiteral("Analyst")};
        QTest::newRow("a full header")
            << Input{full}
            << "### Header\n- Name: Ada Lovelace\n- Email: ada@example.com\n- Phone: 555\n- LinkedIn: "
               "linkedin.com/in/ada\n- Summary: Line one\nline two\n- Target roles: Engineer, Analyst";

        // A current job with only a start date prints "(2019-03 – Present)": dates show year and
        // month, and the day is dropped.
        JobHistory described =
            job(QStringLiteral("Lead"), QStringLiteral("Acme"), QDate(2019, 3, 1), {}, true);
        described.description = QStringLiteral("Led things");
        // The empty achievement still prints its sub-bullet "  - ".
        described.achievements = {QStringLiteral("Won"), QString()};
        // Dev has no dates, so no parentheses; Ops has only an end, printed "( – 2020-05)"; Old
        // shows the year 999 without zero padding and, not being current, an empty end "(999-05 –
        // )".
        QTest::newRow("jobs")
            << Input{{},
                     {described, job(QStringLiteral("Dev"), QStringLiteral("Beta")),
                      job(QStringLiteral("Ops"), QStringLiteral("Gamma"), {}, QDate(2020, 5, 31)),
                      job(QStringLiteral("QA"), QStringLiteral("Delta"), QDate(2019, 3, 2), QDate(2020, 1, 1),
                          false),
                      job(QStringLiteral("Old"), QStringLiteral("Eps"), QDate(999, 5, 1))}}
            << QStringLiteral(
                   "### Experience\n- **Lead** at Acme (2019-03 \u2013 Present)\n  - Led things\n"
                   "  - Won\n  - \n- **Dev** at Beta\n- **Ops** at Gamma ( \u2013 2020-05)\n"
                   "- **QA** at Delta (2019-03 \u2013 2020-01)\n- **Old** at Eps (999-05 \u2013 )");

        // A category alone prints "(Languages)", a level alone "(Good)", both "(Languages /
        // Expert)"; Vim's empty strings count as absent, so it prints bare.
        QTest::newRow("skills")
            << Input{{},
                     {},
                     {skill(QStringLiteral("C++"), QStringLiteral("Languages")),
                      skill(QStringLiteral("Go"), QStringLiteral("Languages"), QStringLiteral("Expert")),
                      skill(QStringLiteral("Git")), skill(QStringLiteral("Qt"), {}, QStringLiteral("Good")),
                      skill(QStringLiteral("Vim"), QString(), QString())}}
            << "### Skills\n- C++ (Languages)\n- Go (Languages / Expert)\n- Git\n- Qt (Good)\n"
               "- Vim";

        // Unlike skills, missing degree and field still print their separators ("-  in  — MIT");
        // years use an en dash with no spaces, and an end year alone prints "(2014)".
        QTest::newRow("education")
            << Input{{},
                     {},
                     {},
                     {school(QStringLiteral("MIT")),
                      school(QStringLiteral("CMU"), QStringLiteral("BSc"), QStringLiteral("CS"), 2010, 2014),
                      school(QStringLiteral("ETH"), QStringLiteral("MSc"), {}, {}, 2014)}}
            << QStringLiteral("### Education\n-  in  \u2014 MIT\n- BSc in CS \u2014 CMU (2010\u20132014)\n"
                              "- MSc in  \u2014 ETH (2014)");

        Certification plainCert;
        plainCert.name = QStringLiteral("AWS");
        plainCert.dateEarned = QDate(2022, 1, 15);
        Certification issued;
        issued.name = QStringLiteral("PMP");
        issued.issuer = QStringLiteral("PMI");
        Certification emptyIssuer;
        emptyIssuer.name = QStringLiteral("X");
        // An issuer set but empty is left out, so X prints bare, while PMP shows its issuer after
        // an em dash.
        emptyIssuer.issuer = QString();
        QTest::newRow("certifications")
            << Input{{}, {}, {}, {}, {plainCert, issued, emptyIssuer}}
            << QStringLiteral("### Certifications\n- AWS (2022-01)\n- PMP \u2014 PMI\n- X");

        VolunteerWork helper;
        helper.role = QStringLiteral("Tutor");
        helper.organization = QStringLiteral("Library");
        helper.description = QStringLiteral("Weekly");
        // isCurrent is true, yet nothing in the expected text shows it.
        helper.isCurrent = true;
        // With role and organization empty, the entry still prints a line, expected as "-  at".
        VolunteerWork bare;
        QTest::newRow("volunteer") << Input{{}, {}, {}, {}, {}, {helper, bare}}
                                   << "### Volunteer\n- Tutor at Library\n  - Weekly\n-  at";

        // Sections come in a fixed order, separated by exactly one empty line, with no trailing
        // newline.
        QTest::newRow("sections in order, one empty line between")
            << Input{Profile{},
                     {job(QStringLiteral("A"), QStringLiteral("B"))},
                     {skill(QStringLiteral("S"))},
                     {school(QStringLiteral("U"))},
                     {issued},
                     {helper}}
            << QStringLiteral(
                   "### Header\n\n### Experience\n- **A** at B\n\n### Skills\n- S\n\n### Education\n-  in "
                   " \u2014 U\n\n### Certifications\n- PMP \u2014 PMI\n\n### Volunteer\n- Tutor at "
                   "Library\n  - Weekly");
    }
    void markdown() {
        QFETCH(Input, input);
        QFETCH(QString, markdown);
        // Passes Input's fields in its declared order, matching the function's parameters.
        QCOMPARE(buildProfileMarkdown(input.profile, input.jobs, input.skills, input.education,
                                      input.certifications, input.volunteer),
                 markdown);
    }
};

// Builds main without an application object; the formatter needs none.
QTEST_APPLESS_MAIN(TestProfileMarkdown)
#include "test_profile_markdown.moc"
