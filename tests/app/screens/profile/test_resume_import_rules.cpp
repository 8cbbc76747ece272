// The texts of the import's review rows and results, and which header fields start ticked.
#include "screens/profile/resume_import_rules.h"

#include <QTest>

using namespace vorlin;

// QFETCH and addColumn need the optional types registered as metatypes so the data table can carry
// them; without these lines the columns of optional dates and failure texts would not compile.
Q_DECLARE_METATYPE(std::optional<QDate>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestResumeImportRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a job's start, end and current flag with the range text expected. Dates show
    // as year and month only, so 2019-03-14 becomes "2019-03". A missing side leaves its place
    // beside the dash empty, and a job with no date and no current flag gives an empty string.
    void jobDates_data() {
        QTest::addColumn<std::optional<QDate>>("start");
        QTest::addColumn<std::optional<QDate>>("end");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("shown");
        const std::optional<QDate> none;
        QTest::newRow("current since March 2019")
            << std::optional(QDate(2019, 3, 14)) << none << true << QStringLiteral("2019-03 – Present");
        QTest::newRow("current without dates") << none << none << true << QStringLiteral(" – Present");
        QTest::newRow("started, not ended")
            << std::optional(QDate(2018, 1, 1)) << none << false << QStringLiteral("2018-01 – ");
        QTest::newRow("both dates") << std::optional(QDate(2016, 5, 1)) << std::optional(QDate(2019, 12, 31))
                                    << false << QStringLiteral("2016-05 – 2019-12");
        QTest::newRow("only an end") << none << std::optional(QDate(2020, 7, 1)) << false
                                     << QStringLiteral(" – 2020-07");
        QTest::newRow("nothing") << none << none << false << QString();
    }

    // The job is built fresh for each row, so only these three fields differ from their defaults.
    void jobDates() {
        QFETCH(std::optional<QDate>, start);
        QFETCH(std::optional<QDate>, end);
        QFETCH(bool, current);
        QFETCH(QString, shown);
        JobHistory job;
        job.startDate = start;
        job.endDate = end;
        job.isCurrent = current;
        QCOMPARE(jobDateRange(job), shown);
    }

    // Missing parts keep or drop their separators as shown here: a job with only a company gets "
    // — Acme" as its title, and a skill with no category drops the " • " and shows the level
    // alone.
    void entryTexts() {
        JobHistory job;
        job.company = QStringLiteral("Acme");
        QCOMPARE(entryTitle(job), QStringLiteral(" — Acme"));
        Skill skill;
        skill.level = QStringLiteral("Advanced");
        skill.category = QString();
        QCOMPARE(entrySubtitle(skill), QStringLiteral("Advanced"));
        skill.category = QStringLiteral("Languages");
        QCOMPARE(entrySubtitle(skill), QStringLiteral("Languages • Advanced"));
        Education education;
        education.degree = QStringLiteral("BSc");
        education.endYear = 2014;
        QCOMPARE(entrySubtitle(education), QStringLiteral("BSc • 2014"));
        VolunteerWork work;
        work.role = QStringLiteral("Mentor");
        work.organization = QStringLiteral("Code Club");
        QCOMPARE(duplicateLabel(work), QStringLiteral("Mentor — Code Club"));
    }

    // A count of zero is left out, and a failure adds "add failed:" or "replace failed:" with its
    // message. The order is adds, add failure, replaces, replace failure. All zero with no failure
    // reads "No changes".
    void sectionResults_data() {
        QTest::addColumn<int>("added");
        QTest::addColumn<std::optional<QString>>("addFailure");
        QTest::addColumn<int>("replaced");
        QTest::addColumn<std::optional<QString>>("replaceFailure");
        QTest::addColumn<QString>("text");
        const std::optional<QString> ok;
        const std::optional<QString> boom(QStringLiteral("boom"));
        QTest::newRow("nothing") << 0 << ok << 0 << ok << QStringLiteral("No changes");
        QTest::newRow("added") << 3 << ok << 0 << ok << QStringLiteral("3 added");
        QTest::newRow("both") << 2 << ok << 1 << ok << QStringLiteral("2 added, 1 replaced");
        QTest::newRow("add failed") << 0 << boom << 1 << ok << QStringLiteral("add failed: boom, 1 replaced");
        QTest::newRow("first replace failed")
            << 0 << ok << 0 << boom << QStringLiteral("replace failed: boom");
        QTest::newRow("a later replace failed")
            << 1 << ok << 2 << boom << QStringLiteral("1 added, 2 replaced, replace failed: boom");
    }

    void sectionResults() {
        QFETCH(int, added);
        QFETCH(std::optional<QString>, addFailure);
        QFETCH(int, replaced);
        QFETCH(std::optional<QString>, replaceFailure);
        QFETCH(QString, text);
        const SectionOutcome outcome{added, addFailure, replaced, replaceFailure};
        QCOMPARE(sectionResult(outcome), text);
        // resultFailed must tell a failure from the finished text alone, and must be true exactly
        // for the rows that carry either failure.
        QCOMPARE(resultFailed(text), addFailure.has_value() || replaceFailure.has_value());
    }

    void ticksAndTheWrittenProfile() {
        Profile profile;
        profile.id = QStringLiteral("u1");
        profile.fullName = QStringLiteral("Jane");
        profile.email = QStringLiteral("jane@example.com");
        profile.phone = QString();
        ParsedProfileHeader parsed;
        parsed.fullName = QStringLiteral("Jane Q.");
        parsed.phone = QStringLiteral("555");
        parsed.targetRoles = {QStringLiteral("Staff Engineer")};
        // A field starts ticked only when the parsed header has it and the profile lacks it. The
        // name is not ticked because the profile has one, and location is not ticked because the
        // parse found none.
        HeaderTicks ticks = initialTicks(parsed, profile);
        QVERIFY(!ticks.fullName);
        QVERIFY(ticks.phone); // an empty phone counts as missing
        QVERIFY(!ticks.location);
        QVERIFY(ticks.targetRoles);

        // Flipping ticks by hand, as a reviewer would, shows that the written profile follows the
        // ticks and not the initial rule: the name is taken over and the roles are not.
        ticks.fullName = true;
        ticks.targetRoles = false;
        const QDateTime now = QDateTime::currentDateTime();
        const Profile written = importedProfile(profile, parsed, ticks, now);
        QCOMPARE(written.fullName, QStringLiteral("Jane Q."));
        QCOMPARE(written.phone, std::optional<QString>(QStringLiteral("555")));
        // A field that was neither parsed nor ticked keeps the profile's value.
        QCOMPARE(written.email, profile.email);
        QVERIFY(written.targetRoles.isEmpty());
        QCOMPARE(written.updatedAt, now);
    }
};

QTEST_GUILESS_MAIN(TestResumeImportRules)
#include "test_resume_import_rules.moc"
