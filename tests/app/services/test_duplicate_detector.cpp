// Duplicate detection of extracted profile entries.

#include "services/duplicate_detector.h"

#include <QTest>

using namespace vorlin;

// Registers std::optional<QString> as a metatype, which QTest::addColumn and QFETCH need before
// the certificationsAndEducation table can hold a column of that type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds a job with only id, company and title set; every other field keeps its default. The probe
// passed to the finder gets an empty id, so any id in the result comes from the profile.
JobHistory job(const QString& id, const QString& company, const QString& title) {
    JobHistory j;
    j.id = id;
    j.company = company;
    j.title = title;
    return j;
}
Skill skill(const QString& id, const QString& name) {
    Skill s;
    s.id = id;
    s.name = name;
    return s;
}
// Leaves the issuer empty-optional when the caller passes {}, which is how the fixtures model a
// certification with no issuer.
Certification cert(const QString& id, const QString& name, std::optional<QString> issuer) {
    Certification c;
    c.id = id;
    c.name = name;
    c.issuer = issuer;
    return c;
}
// Mirrors cert: the degree plays the part the issuer plays there, so one data table can drive both
// finders.
Education school(const QString& id, const QString& institution, std::optional<QString> degree) {
    Education e;
    e.id = id;
    e.institution = institution;
    e.degree = degree;
    return e;
}
VolunteerWork volunteerEntry(const QString& id, const QString& organization, const QString& role) {
    VolunteerWork v;
    v.id = id;
    v.organization = organization;
    v.role = role;
    return v;
}

// Reduces a found/not-found result to one QString so a single column can hold either an id or
// "none"; no fixture id may therefore be the literal "none".
template <class T> QString idOf(const std::optional<T>& found) {
    return found ? found->id : QStringLiteral("none");
}

} // namespace

class TestDuplicateDetector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is a probe's company and title, plus the id the finder should return from the
    // profile built in jobs().
    void jobs_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("found");
        QTest::newRow("same") << "Acme"
                              << "Engineer"
                              << "j1";
        // Expects a match despite different case and leading or trailing whitespace, tab included.
        QTest::newRow("case and outer spaces") << "  ACME\t"
                                               << "engineer "
                                               << "j1";
        // j2 and j3 are both Beta/Dev; the earlier entry, j2, is expected.
        QTest::newRow("the first of two equal") << "Beta"
                                                << "Dev"
                                                << "j2";
        // Punctuation is not stripped, so "Acme." stays distinct from "Acme".
        QTest::newRow("a trailing full stop differs") << "Acme."
                                                      << "Engineer"
                                                      << "none";
        // Inner whitespace is not collapsed away.
        QTest::newRow("inner spaces count") << "Ac me"
                                            << "Engineer"
                                            << "none";
        // An empty title gives no match even though the company matches j1.
        QTest::newRow("no title") << "Acme"
                                  << ""
                                  << "none";
        // j4 also has an empty company and the same title, yet no match is expected: an empty
        // company never matches.
        QTest::newRow("no company, though one has none") << ""
                                                         << "Nobody"
                                                         << "none";
        // A title of only spaces counts as empty once trimmed.
        QTest::newRow("only spaces as title") << "Acme"
                                              << "   "
                                              << "none";
        // Case folding must reach beyond ASCII: the probe's all-caps non-ASCII company and "Prof"
        // must match j5's mixed-case company and "prof".
        QTest::newRow("Unicode case") << QStringLiteral("\u00C9COLE") << QStringLiteral("Prof") << "j5";
    }
    void jobs() {
        QFETCH(QString, company);
        QFETCH(QString, title);
        QFETCH(QString, found);
        const QList<JobHistory> profile{job("j1", "Acme", "Engineer"), job("j2", "Beta", "Dev"),
                                        job("j3", "Beta", "Dev"), job("j4", "", "Nobody"),
                                        job("j5", QStringLiteral("\u00C9cole"), "prof")};
        QCOMPARE(idOf(findDuplicateJob(job("", company, title), profile)), found);
    }

    void skills_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        // s1 and s2 both match after folding and s1 is expected; here s1 is first both in list
        // order and by name.
        QTest::newRow("same, the first in name order") << "Go"
                                                       << "s1";
        QTest::newRow("case and spaces") << " go\n"
                                         << "s1";
        // A single space trims to empty and must not match s3's empty name.
        QTest::newRow("empty") << " "
                               << "none";
        QTest::newRow("other") << "Rust"
                               << "none";
    }
    void skills() {
        QFETCH(QString, name);
        QFETCH(QString, found);
        // s2 differs from s1 only in case, and s3 has an empty name so the blank probe can show
        // empty names never match.
        const QList<Skill> profile{skill("s1", "Go"), skill("s2", "go"), skill("s3", "")};
        QCOMPARE(idOf(findDuplicateSkill(skill("", name), profile)), found);
    }

    // The same rows drive both finders; "second" is the issuer for certifications and the degree
    // for education.
    void certificationsAndEducation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("second");
        QTest::addColumn<QString>("found");
        QTest::newRow("both given") << "AWS" << std::optional<QString>("Amazon") << "x1";
        // An absent second matches x2, whose second is also absent, and not x1, whose second is
        // given.
        QTest::newRow("without the second, the one without") << "aws" << std::optional<QString>() << "x2";
        // A second of only spaces is treated as absent, and the name's trailing space is trimmed,
        // so x2 is expected.
        QTest::newRow("an empty second is none") << "AWS " << std::optional<QString>("  ") << "x2";
        // x2 has no second, yet a given second that matches nothing gives "none": an absent stored
        // value is no wildcard.
        QTest::newRow("another second") << "AWS" << std::optional<QString>("Other") << "none";
        QTest::newRow("no name") << "" << std::optional<QString>() << "none";
    }
    void certificationsAndEducation() {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, second);
        QFETCH(QString, found);
        // Both lists use the ids x1 to x3, so one "found" column serves both comparisons.
        const QList<Certification> certs{cert("x1", "AWS", QStringLiteral("Amazon")), cert("x2", "AWS", {}),
                                         cert("x3", "", {})};
        QCOMPARE(idOf(findDuplicateCertification(cert("", name, second), certs)), found);
        const QList<Education> schools{school("x1", "AWS", QStringLiteral("Amazon")), school("x2", "AWS", {}),
                                       school("x3", "", {})};
        QCOMPARE(idOf(findDuplicateEducation(school("", name, second), schools)), found);
    }

    void volunteer_data() {
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("found");
        QTest::newRow("both") << "Library"
                              << "Tutor"
                              << "v1";
        // Unlike jobs, an empty organization may match when the role matches: v2 is expected.
        QTest::newRow("only a role") << ""
                                     << "Helper"
                                     << "v2";
        // Trailing space and case differ from v3's "shelter", and both roles are empty, yet v3 is
        // expected.
        QTest::newRow("only an organization") << "Shelter "
                                              << ""
                                              << "v3";
        // v4 has both fields empty, yet a probe with neither field given matches nothing.
        QTest::newRow("neither") << " "
                                 << ""
                                 << "none";
        QTest::newRow("the role differs") << "Library"
                                          << "Reader"
                                          << "none";
    }
    void volunteer() {
        QFETCH(QString, organization);
        QFETCH(QString, role);
        QFETCH(QString, found);
        const QList<VolunteerWork> profile{volunteerEntry("v1", "Library", "Tutor"),
                                           volunteerEntry("v2", "", "Helper"),
                                           volunteerEntry("v3", "shelter", ""), volunteerEntry("v4", "", "")};
        QCOMPARE(idOf(findDuplicateVolunteer(volunteerEntry("", organization, role), profile)), found);
    }
};

// Builds main without creating an application object; the finders need none.
QTEST_APPLESS_MAIN(TestDuplicateDetector)
#include "test_duplicate_detector.moc"
