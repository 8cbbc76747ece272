// ProfileRepository against the local backend: the header row and the five entry tables.

#include "backend_session.h"

#include "repositories/profile_repository.h"

#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

// Gives an id that no stored row has.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Wraps a date in std::optional, as the entry fields take optional dates.
std::optional<QDate> day(int y, int m, int d) {
    return QDate(y, m, d);
}

// Every job built here has the company "Acme". The reorder test checks that this field survives.
JobHistory job(const QString& title, int orderIndex, std::optional<QDate> start) {
    JobHistory j;
    j.company = QStringLiteral("Acme");
    j.title = title;
    j.orderIndex = orderIndex;
    j.startDate = start;
    return j;
}

// An empty id makes the entry a new one when it is upserted.
Skill skill(const QString& name, const QString& id = {}) {
    Skill s;
    s.id = id;
    s.name = name;
    return s;
}

Certification certification(const QString& name, std::optional<QDate> earned, const QString& id = {}) {
    Certification c;
    c.id = id;
    c.name = name;
    c.dateEarned = earned;
    return c;
}

// userId can be set to someone else's id, to show that upsert replaces it with the session's user.
Education education(const QString& institution, std::optional<int> endYear, const QString& userId = {}) {
    Education e;
    e.userId = userId;
    e.institution = institution;
    e.endYear = endYear;
    return e;
}

VolunteerWork volunteering(const QString& organization, std::optional<QDate> end) {
    VolunteerWork v;
    v.organization = organization;
    v.endDate = end;
    return v;
}

// Pulls one text field from each entry in fetched order, so comparisons also check the order.
template <class T, class F> QStringList texts(const QList<T>& entries, F field) {
    QStringList result;
    for (const T& entry : entries)
        result << field(entry);
    return result;
}

} // namespace

class TestProfileRepository : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    // Gives the repository its client. cleanup resets the repository first because it holds a raw
    // pointer to that client.
    SignedIn session;
    std::unique_ptr<ProfileRepository> repository;

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("profile"));
        repository = std::make_unique<ProfileRepository>(session.client.get());
    }
    void cleanup() {
        repository.reset();
        session = {};
    }

    // No profile exists before the first upsert. The creation time has milliseconds, so the
    // round-trip equality also checks millisecond precision.
    void profileHeaderIsUpserted() {
        QVERIFY(!awaitTask(repository->fetchProfile(session.userId())));
        const QDateTime created(QDate(2030, 1, 2), QTime(3, 4, 5, 678));
        Profile profile{.id = session.userId(),
                        .fullName = QStringLiteral("Ada Lovelace"),
                        .email = session.user.email,
                        .phone = std::nullopt,
                        .location = QStringLiteral("London"),
                        .linkedinUrl = std::nullopt,
                        .summary = std::nullopt,
                        .targetRoles = {QStringLiteral("Engineer")},
                        .createdAt = created,
                        .updatedAt = created};
        awaitTask(repository->upsertProfile(profile));
        QCOMPARE(awaitTask(repository->fetchProfile(session.userId())), profile);

        // The changed profile has two target roles and a summary. The rest is copied from profile.
        const Profile changed = profile.copyWith({QStringLiteral("Engineer"), QStringLiteral("Lead")},
                                                 {.summary = QStringLiteral("Analytical")});
        awaitTask(repository->upsertProfile(changed));
        QCOMPARE(awaitTask(repository->fetchProfile(session.userId())), changed);
    }

    // A skill upserted without an id comes back with an id and the session's owner. Upserting it
    // again with that id replaces it rather than adding a row.
    void upsertOfANewEntryGetsAnIdAndTheOwner() {
        const Skill stored = awaitTask(repository->upsertSkill(skill(QStringLiteral("SQL"))));
        QVERIFY(!stored.id.isEmpty());
        QCOMPARE(stored.userId, session.userId());

        Skill replaced = stored;
        replaced.level = QStringLiteral("Expert");
        QCOMPARE(awaitTask(repository->upsertSkill(replaced)), replaced);
        QCOMPARE(awaitTask(repository->fetchSkills(session.userId())), QList<Skill>{replaced});

        awaitTask(repository->deleteSkill(stored.id));
        // Deleting an id that matches no row is expected to complete. The list is empty
        // afterwards.
        awaitTask(repository->deleteSkill(newId()));
        QVERIFY(awaitTask(repository->fetchSkills(session.userId())).isEmpty());
    }

    // The entry was given a random userId, but the stored row carries the session's user.
    void upsertTakesTheOwnerFromTheSession() {
        const Education stored =
            awaitTask(repository->upsertEducation(education(QStringLiteral("MIT"), 2010, newId())));
        QCOMPARE(stored.userId, session.userId());
        QCOMPARE(awaitTask(repository->fetchEducation(session.userId())), QList<Education>{stored});
    }

    // Ids passed to a bulk insert are not kept. Two certifications carrying stored.id still become
    // two new, distinct rows. The fetch sorts by date earned, latest first: GCP 2021, AWS 2020,
    // Azure 2019.
    void bulkInsertAlwaysMakesNewRows() {
        const Certification stored =
            awaitTask(repository->upsertCertification(certification(QStringLiteral("AWS"), day(2020, 1, 1))));
        awaitTask(repository->bulkInsertCertifications(
            {certification(QStringLiteral("GCP"), day(2021, 1, 1), stored.id),
             certification(QStringLiteral("Azure"), day(2019, 1, 1), stored.id)}));
        const QList<Certification> all = awaitTask(repository->fetchCertifications(session.userId()));
        QCOMPARE(texts(all, [](const Certification& c) { return c.name; }),
                 (QStringList{"GCP", "AWS", "Azure"}));
        QCOMPARE(all[1].id, stored.id);
        QVERIFY(all[0].id != stored.id && all[2].id != stored.id && all[0].id != all[2].id);
        for (const Certification& c : all)
            QCOMPARE(c.userId, session.userId());
    }

    // Jobs sort by ascending orderIndex. Within an index they sort by latest start, with an
    // undated start last, so index 0 "first" comes before 2022, 2020 and "undated".
    void jobsOrderedByIndexThenLatestStart() {
        awaitTask(repository->bulkInsertJobHistory({job(QStringLiteral("undated"), 1, std::nullopt),
                                                    job(QStringLiteral("2020"), 1, day(2020, 1, 1)),
                                                    job(QStringLiteral("first"), 0, day(2010, 1, 1)),
                                                    job(QStringLiteral("2022"), 1, day(2022, 1, 1))}));
        const QList<JobHistory> jobs = awaitTask(repository->fetchJobHistory(session.userId()));
        const auto titles = [](const JobHistory& j) { return j.title; };
        QCOMPARE(texts(jobs, titles), (QStringList{"first", "2022", "2020", "undated"}));

        // The new order only changes the index of each row.
        awaitTask(repository->bulkUpdateJobHistoryOrder({jobs[3], jobs[2], jobs[1], jobs[0]}));
        const QList<JobHistory> reordered = awaitTask(repository->fetchJobHistory(session.userId()));
        QCOMPARE(texts(reordered, titles), (QStringList{"undated", "2020", "2022", "first"}));
        // Fields other than the index survive the reorder. The 2020 job keeps its start date, and
        // "first", now last, has index 3 and still has company Acme.
        QCOMPARE(reordered[1].startDate, day(2020, 1, 1));
        QCOMPARE(reordered[3].orderIndex, 3);
        QCOMPARE(reordered[3].company, QStringLiteral("Acme"));

        awaitTask(repository->deleteJobHistory(reordered[0].id));
        QCOMPARE(awaitTask(repository->fetchJobHistory(session.userId())).size(), 3);
    }

    // Volunteer work sorts by end date and education by end year, both latest first with a missing
    // value last. Skills sort by name ascending, so "C++" comes before "Python" and "Rust".
    void undatedEntriesComeLast() {
        awaitTask(
            repository->bulkInsertVolunteerWork({volunteering(QStringLiteral("open"), std::nullopt),
                                                 volunteering(QStringLiteral("old"), day(2015, 1, 1)),
                                                 volunteering(QStringLiteral("new"), day(2021, 1, 1))}));
        QCOMPARE(texts(awaitTask(repository->fetchVolunteerWork(session.userId())),
                       [](const VolunteerWork& v) { return v.organization; }),
                 (QStringList{"new", "old", "open"}));

        awaitTask(repository->bulkInsertEducation({education(QStringLiteral("ongoing"), std::nullopt),
                                                   education(QStringLiteral("school"), 2005),
                                                   education(QStringLiteral("college"), 2009)}));
        QCOMPARE(texts(awaitTask(repository->fetchEducation(session.userId())),
                       [](const Education& e) { return e.institution; }),
                 (QStringList{"college", "school", "ongoing"}));

        awaitTask(repository->bulkInsertSkills(
            {skill(QStringLiteral("Rust")), skill(QStringLiteral("C++")), skill(QStringLiteral("Python"))}));
        QCOMPARE(texts(awaitTask(repository->fetchSkills(session.userId())),
                       [](const Skill& s) { return s.name; }),
                 (QStringList{"C++", "Python", "Rust"}));
    }
};

QTEST_GUILESS_MAIN(TestProfileRepository)
#include "test_profile_repository.moc"
