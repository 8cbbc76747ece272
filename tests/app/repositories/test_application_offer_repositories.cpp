// ApplicationRepository and OfferRepository against the local backend.

#include "backend_session.h"

#include "core/dates.h"
#include "repositories/application_repository.h"
#include "repositories/company_repository.h"
#include "repositories/offer_repository.h"

#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

// A random UUID without braces, for explicit row ids and for ids nothing refers to.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Keeps row order, so whole lists of ids can be compared for order.
QStringList idsOf(const QList<QJsonObject>& rows) {
    QStringList ids;
    for (const QJsonObject& row : rows)
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

} // namespace

// init signs in a new user for each test function, so the lists these tests read hold only their
// own rows.
class TestApplicationOfferRepositories : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;

    QString company(const QString& name) {
        QJsonObject values{{QStringLiteral("id"), newId()}, {QStringLiteral("name"), name}};
        // The company is created with an explicit id, and the id of the stored row is returned.
        return awaitTask(repositoryOver<CompanyRepository>(session.client.get()).createCompany(values)).id;
    }

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        // The fakes must be in place before the sign-in creates its client.
        session = signInNewUser(QStringLiteral("applications"));
    }
    // Dropping the session destroys the client that each test's repository points at.
    void cleanup() { session = {}; }

    void applicationsLatestFirstUndatedLast() {
        // Order expected: by applied_at, latest first, with undated applications last.
        ApplicationRepository repository(session.client.get());
        const QString acme = company(QStringLiteral("Acme"));
        const QString globex = company(QStringLiteral("Globex"));
        // Adds one application and returns its id. The checks run in an inner void lambda because
        // the QCOMPARE and QVERIFY macros return on failure, which a QString-returning function
        // cannot do.
        const auto add = [&](const QString& companyId, const QJsonValue& appliedAt) {
            QJsonObject values{{QStringLiteral("id"), newId()},
                               {QStringLiteral("company_id"), companyId},
                               {QStringLiteral("role_title"), QStringLiteral("Engineer")},
                               {QStringLiteral("applied_at"), appliedAt}};
            const QJsonObject row = awaitTask(repository.createApplication(values));
            [&] {
                // createApplication writes user_id and created_at into the caller's values as well
                // as the row, so the object passed in is checked too.
                QCOMPARE(values.value(QStringLiteral("user_id")).toString(), session.userId());
                QCOMPARE(row.value(QStringLiteral("user_id")).toString(), session.userId());
                // The row returned by a create carries no joined company. Only fetched rows have
                // one.
                QVERIFY(!row.contains(QStringLiteral("companies")));
                // Both stamps are parsed before comparing, so the same instant matches even if the
                // server writes it in another text form.
                QCOMPARE(*dates::parseIso(row.value(QStringLiteral("created_at")).toString()),
                         *dates::parseIso(values.value(QStringLiteral("created_at")).toString()));
            }();
            return row.value(QStringLiteral("id")).toString();
        };
        const QString undated = add(acme, QJsonValue());
        const QString older = add(acme, QStringLiteral("2030-03-01T00:00:00.000"));
        // Globex gets the latest applied_at, so its application should lead the list.
        const QString newer = add(globex, QStringLiteral("2030-04-01T00:00:00.000"));

        const QList<QJsonObject> all = awaitTask(repository.fetchApplications());
        QCOMPARE(idsOf(all), (QStringList{newer, older, undated}));
        // The joined company carries only its name.
        QCOMPARE(all[0].value(QStringLiteral("companies")).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Globex")}}));

        const QList<QJsonObject> ofAcme = awaitTask(repository.fetchApplications(acme));
        // Filtering by company drops the Globex application but keeps the undated one, still last.
        QCOMPARE(idsOf(ofAcme), (QStringList{older, undated}));
        QCOMPARE(ofAcme[1].value(QStringLiteral("companies")).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Acme")}}));
    }

    void offersNewestFirstWithTheirStamps() {
        OfferRepository repository(session.client.get());
        const QString acme = company(QStringLiteral("Acme"));
        QStringList created;
        for (int salary : {100000, 120000}) {
            // A random user_id is passed in to show that the repository replaces it with the
            // signed-in user.
            QJsonObject values{{QStringLiteral("id"), newId()},
                               {QStringLiteral("company_id"), acme},
                               {QStringLiteral("base_salary"), salary},
                               {QStringLiteral("status"), QStringLiteral("pending")},
                               {QStringLiteral("user_id"), newId()}};
            const QJsonObject row = awaitTask(repository.createOffer(values));
            QCOMPARE(values.value(QStringLiteral("user_id")).toString(), session.userId());
            QCOMPARE(row.value(QStringLiteral("user_id")).toString(), session.userId());
            const auto stamp = dates::parseIso(values.value(QStringLiteral("created_at")).toString());
            // The created_at written into the values is local time, and the returned row holds the
            // same instant.
            QVERIFY(stamp && stamp->timeSpec() == Qt::LocalTime);
            QCOMPARE(*dates::parseIso(row.value(QStringLiteral("created_at")).toString()), *stamp);
            QVERIFY(!row.contains(QStringLiteral("companies")));
            // JSON numbers are read back as doubles, so the salary is compared as one.
            QCOMPARE(row.value(QStringLiteral("base_salary")).toDouble(), double(salary));
            created << row.value(QStringLiteral("id")).toString();
        }
        const QList<QJsonObject> offers = awaitTask(repository.fetchOffers(acme));
        // Offers are listed newest first, so the second created comes first.
        QCOMPARE(idsOf(offers), (QStringList{created[1], created[0]}));
        QCOMPARE(offers[0].value(QStringLiteral("companies")).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Acme")}}));
        // Without a company all of the user's offers are listed. This fresh user has only these
        // two.
        QCOMPARE(idsOf(awaitTask(repository.fetchOffers())), (QStringList{created[1], created[0]}));
        // An unknown company yields an empty list, not an error.
        QVERIFY(awaitTask(repository.fetchOffers(newId())).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApplicationOfferRepositories)
#include "test_application_offer_repositories.moc"
