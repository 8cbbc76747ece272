// CompanyRepository against the local backend: companies and activity entries.

#include "backend_session.h"

#include "core/dates.h"
#include "repositories/company_repository.h"

#include <backend/backend_exception.h>
#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

// Returns a fresh random UUID without braces, so every created row gets its own id and a call made
// only for a lookup names a row that cannot exist.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Keeps the order the repository returned, so comparing the result against a literal list checks
// the ordering as well as the contents.
QStringList namesOf(const QList<Company>& companies) {
    QStringList names;
    for (const Company& c : companies)
        names << c.name;
    return names;
}

} // namespace

// QtTest runs init before and cleanup after each test function, so every test works as a newly
// signed-in user; this is why the delete test can expect fetchCompanies to come back empty.
class TestCompanyRepository : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    std::unique_ptr<CompanyRepository> repository;

    // Takes the values by copy and overwrites any id and name in them, so each call stores a new
    // row; the other keys pass through to createCompany unchanged.
    Company create(const QString& name, QJsonObject values = {}) {
        values.insert(QStringLiteral("id"), newId());
        values.insert(QStringLiteral("name"), name);
        return awaitTask(repository->createCompany(values));
    }

private Q_SLOTS:
    // The fakes are installed before signing in so the sign-in already runs against them.
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("companies"));
        repository =
            std::make_unique<CompanyRepository>(repositoryOver<CompanyRepository>(session.client.get()));
    }
    // The repository is released before the session because it was built over the session's client
    // pointer and must not outlive that client.
    void cleanup() {
        repository.reset();
        session = {};
    }

    // Passes a user_id and created_at of its own to show that createCompany overwrites both in the
    // caller's map and adds updated_at, rather than storing what it was given.
    void createStampsTheCallersMap() {
        const QString id = newId();
        QJsonObject values{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), QStringLiteral("Acme")},
                           {QStringLiteral("status"), QStringLiteral("Applied")},
                           {QStringLiteral("user_id"), newId()},
                           {QStringLiteral("created_at"), QStringLiteral("1999-01-01T00:00:00.000")}};
        const Company company = awaitTask(repository->createCompany(values));

        // The foreign user_id put in the map was replaced with the signed-in user's.
        QCOMPARE(values.value(QStringLiteral("user_id")).toString(), session.userId());
        QVERIFY(isFreshLocalStamp(values.value(QStringLiteral("created_at"))));
        QVERIFY(isFreshLocalStamp(values.value(QStringLiteral("updated_at"))));
        QCOMPARE(company.id, id);
        QCOMPARE(company.userId, session.userId());
        QCOMPARE(company.status, QStringLiteral("Applied"));
        // The returned createdAt is the same instant as the stamp written into the map, so the
        // stored row carries the stamped value and not the 1999 one.
        QCOMPARE(company.createdAt, *dates::parseIso(values.value(QStringLiteral("created_at")).toString()));
        // Reading the row back gives a Company equal to the one createCompany returned.
        QCOMPARE(awaitTask(repository->fetchCompany(id)), company);
    }

    // Three rows created in order come back newest first; updating the oldest then moves it to the
    // front, so the order follows updated_at and not created_at.
    void fetchCompaniesPutsTheLatestUpdateFirst() {
        const Company first = create(QStringLiteral("First"));
        create(QStringLiteral("Second"));
        create(QStringLiteral("Third"));
        QCOMPARE(namesOf(awaitTask(repository->fetchCompanies())), (QStringList{"Third", "Second", "First"}));

        QJsonObject change{{QStringLiteral("status"), QStringLiteral("Interviewing")}};
        const Company updated = awaitTask(repository->updateCompany(first.id, change));
        // updateCompany writes a fresh updated_at into the caller's change map, just as
        // createCompany does.
        QVERIFY(isFreshLocalStamp(change.value(QStringLiteral("updated_at"))));
        QCOMPARE(updated.name, QStringLiteral("First"));
        QCOMPARE(updated.status, QStringLiteral("Interviewing"));
        // Keys absent from the change, such as name and created_at, keep their stored values.
        QCOMPARE(updated.createdAt, first.createdAt);
        QVERIFY(updated.updatedAt > first.updatedAt);
        QCOMPARE(namesOf(awaitTask(repository->fetchCompanies())), (QStringList{"First", "Third", "Second"}));
    }

    // Updating an unknown id throws instead of returning nothing, while fetching an unknown id
    // yields an empty result with no exception.
    void updateOfAMissingRowFails() {
        QJsonObject change{{QStringLiteral("status"), QStringLiteral("Applied")}};
        QVERIFY(failsWith<kit::backend::BackendException>(repository->updateCompany(newId(), change)));
        QVERIFY(!awaitTask(repository->fetchCompany(newId())));
    }

    // After deleteCompany the row is gone both by id and from the full list.
    void deleteRemovesTheCompany() {
        const Company company = create(QStringLiteral("Gone"));
        awaitTask(repository->deleteCompany(company.id));
        QVERIFY(!awaitTask(repository->fetchCompany(company.id)));
        QVERIFY(awaitTask(repository->fetchCompanies()).isEmpty());
    }

    // The entries are inserted straight through the backend API in the order 1, 3, 2 May, so
    // ids[1] is the newest and ids[0] the oldest of the three.
    void activityNewestFirstAndAnnotated() {
        const Company company = create(QStringLiteral("Acme"));
        const test_support::BackendApi api;
        QStringList ids;
        for (const char* when : {"2030-05-01T10:00:00Z", "2030-05-03T10:00:00Z", "2030-05-02T10:00:00Z"})
            ids << api.insertRow(QStringLiteral("activity_log"), session.token(),
                                 {{QStringLiteral("company_id"), company.id},
                                  {QStringLiteral("type"), QStringLiteral("Note")},
                                  {QStringLiteral("occurred_at"), QString::fromLatin1(when)},
                                  {QStringLiteral("annotation"), QStringLiteral("old")}})
                       .value(QStringLiteral("id"))
                       .toString();
        QList<ActivityLog> entries = awaitTask(repository->fetchActivityLogs(company.id));
        // The three, then the entry the backend wrote when the company was added (now, so the oldest).
        QCOMPARE(entries.size(), 4);
        // Expected order from the dates: 3 May (ids[1]), 2 May (ids[2]), 1 May (ids[0]).
        QCOMPARE(entries[0].id, ids[1]);
        QCOMPARE(entries[1].id, ids[2]);
        QCOMPARE(entries[2].id, ids[0]);
        QCOMPARE(entries[3].type, QStringLiteral("Status Change"));

        // An empty annotation is stored as an empty string, not as null: the entry reads back as
        // an optional holding an empty QString, and the other entries keep "old".
        awaitTask(repository->updateActivityAnnotation(ids[0], QString()));
        entries = awaitTask(repository->fetchActivityLogs(company.id));
        QCOMPARE(entries[2].annotation, std::optional<QString>(QString()));
        QCOMPARE(entries[0].annotation, std::optional<QString>(QStringLiteral("old")));

        // Annotating an id that matches no entry reaches the caller as a BackendException with
        // HTTP status 404.
        try {
            awaitTask(repository->updateActivityAnnotation(newId(), QStringLiteral("x")));
            QFAIL("annotating a gone entry must fail");
        } catch (const kit::backend::BackendException& e) {
            QCOMPARE(e.status(), 404);
        }
    }

    void aRepeatedCreateStoresOneRow_data() {
        // true puts an id in the map before the first create; false leaves it out so the
        // repository has to choose one.
        QTest::addColumn<bool>("withId"); // the caller made the id, or the repository did
        QTest::newRow("the caller's id") << true;
        QTest::newRow("an id made on the first try") << false;
    }
    // Either way the first create leaves the id in the caller's map, so calling again with that
    // same map updates the one row instead of adding a second.
    void aRepeatedCreateStoresOneRow() {
        QFETCH(bool, withId);
        QJsonObject values{{QStringLiteral("name"), QStringLiteral("Once")}};
        if (withId)
            values.insert(QStringLiteral("id"), newId());
        const Company first = awaitTask(repository->createCompany(values));
        // This holds in the row without an id too, which shows createCompany writes the id it
        // chose back into the map.
        QCOMPARE(values.value(QStringLiteral("id")).toString(), first.id);
        // the retry of the same action, after an answer that was lost, with the user's correction
        values.insert(QStringLiteral("name"), QStringLiteral("Changed meanwhile"));
        const Company again = awaitTask(repository->createCompany(values));
        // The retry keeps the id and the original createdAt but takes the changed name, and the
        // list still holds one company.
        QCOMPARE(again.id, first.id);
        QCOMPARE(again.name, QStringLiteral("Changed meanwhile"));
        QCOMPARE(again.createdAt, first.createdAt);
        QCOMPARE(namesOf(awaitTask(repository->fetchCompanies())), QStringList{"Changed meanwhile"});
    }

    // A second user sends a create with the first user's row id: the call fails, and the first
    // user's row keeps its name.
    void anIdOfAnotherUsersRowIsRefused() {
        const Company mine = create(QStringLiteral("Mine"));
        SignedIn other = signInNewUser(QStringLiteral("companies-other"));
        QJsonObject values{{QStringLiteral("id"), mine.id},
                           {QStringLiteral("name"), QStringLiteral("Theirs")}};
        QVERIFY(failsWith<kit::backend::BackendException>(
            repositoryOver<CompanyRepository>(other.client.get()).createCompany(values)));
        QCOMPARE(awaitTask(repository->fetchCompany(mine.id))->name, QStringLiteral("Mine"));
    }
};

// Generates a main() that runs this test class without creating a GUI application.
QTEST_GUILESS_MAIN(TestCompanyRepository)
#include "test_company_repository.moc"
