// ContactRepository and InterviewRepository against the local backend.

#include "backend_session.h"

#include "core/dates.h"
#include "repositories/company_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/interview_repository.h"

#include <backend/backend_exception.h>
#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

// Returns a fresh random UUID without braces, used both for new rows and for ids that match no
// row.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Reads each row's "id" in list order, so comparisons also check ordering.
QStringList idsOf(const QList<QJsonObject>& rows) {
    QStringList ids;
    for (const QJsonObject& row : rows)
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

} // namespace

// Each test function gets its own signed-in user through init, so listings hold only that test's
// rows.
class TestContactInterviewRepositories : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    std::unique_ptr<ContactRepository> contacts;
    std::unique_ptr<InterviewRepository> interviews;

    // Goes through a temporary CompanyRepository over the session's client and returns just the
    // new id; the industry is set so the link test can check that embedded company fields arrive.
    QString company(const QString& name) {
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("industry"), QStringLiteral("Software")}};
        return awaitTask(repositoryOver<CompanyRepository>(session.client.get()).createCompany(values)).id;
    }
    // Creates a contact with a fresh id and returns the Contact as the repository built it.
    Contact contact(const QString& name) {
        QJsonObject values{{QStringLiteral("id"), newId()}, {QStringLiteral("name"), name}};
        return awaitTask(contacts->createContact(values));
    }
    // The time is a QJsonValue so a null can be passed for an interview with no schedule; the id
    // is read from the plain JSON row that createInterview returns.
    QString interview(const QString& companyId, const QJsonValue& scheduledAt) {
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("company_id"), companyId},
                           {QStringLiteral("scheduled_at"), scheduledAt}};
        return awaitTask(interviews->createInterview(values)).value(QStringLiteral("id")).toString();
    }

private Q_SLOTS:
    // Both repositories are built directly over the session's raw client pointer, which stays
    // owned by the session.
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("contacts"));
        contacts = std::make_unique<ContactRepository>(session.client.get());
        interviews = std::make_unique<InterviewRepository>(session.client.get());
    }
    // Both repositories are released before the session, since they point at its client.
    void cleanup() {
        contacts.reset();
        interviews.reset();
        session = {};
    }

    // createContact stamps the owner into the caller's map but, unlike companies and interviews,
    // writes no created_at there.
    void contactsByNameWithTheOwnerStamped() {
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("name"), QStringLiteral("Carol")},
                           {QStringLiteral("role"), QStringLiteral("hiring_manager")}};
        const Contact carol = awaitTask(contacts->createContact(values));
        QCOMPARE(values.value(QStringLiteral("user_id")).toString(), session.userId());
        QVERIFY(!values.contains(QStringLiteral("created_at")));
        QCOMPARE(carol.userId, session.userId());
        QCOMPARE(carol.role, QStringLiteral("hiring_manager"));
        // Carol was created first but is listed last, so fetchContacts sorts by name rather than
        // by creation.
        contact(QStringLiteral("Alice"));
        contact(QStringLiteral("Bob"));

        QStringList names;
        for (const Contact& c : awaitTask(contacts->fetchContacts()))
            names << c.name;
        QCOMPARE(names, (QStringList{"Alice", "Bob", "Carol"}));

        // Only job_title is sent; the returned contact is compared to a fresh fetch to show the
        // update was stored.
        const Contact renamed = awaitTask(
            contacts->updateContact(carol.id, {{QStringLiteral("job_title"), QStringLiteral("CTO")}}));
        QCOMPARE(renamed.jobTitle, QStringLiteral("CTO"));
        QCOMPARE(awaitTask(contacts->fetchContact(carol.id)), renamed);
        // Updating a contact id that does not exist throws a BackendException.
        QVERIFY(failsWith<kit::backend::BackendException>(
            contacts->updateContact(newId(), {{QStringLiteral("notes"), QStringLiteral("x")}})));

        // Once deleted, fetching the contact by id gives an empty result.
        awaitTask(contacts->deleteContact(carol.id));
        QVERIFY(!awaitTask(contacts->fetchContact(carol.id)));
    }

    // A link row fetched from either side embeds the row at the other end: "contacts" for a
    // company's links and "companies" for a contact's links.
    void companyLinksEmbedTheOtherSide() {
        const QString acme = company(QStringLiteral("Acme"));
        const Contact alice = contact(QStringLiteral("Alice"));
        awaitTask(contacts->linkContactToCompany(acme, alice.id));

        const QList<QJsonObject> ofCompany = awaitTask(contacts->fetchCompanyContactLinks(acme));
        QCOMPARE(ofCompany.size(), 1);
        // The embedded object is full enough for Contact::fromJson to rebuild a contact equal to
        // the one created.
        QCOMPARE(Contact::fromJson(ofCompany[0].value(QStringLiteral("contacts")).toObject()), alice);

        const QList<QJsonObject> ofContact = awaitTask(contacts->fetchContactCompanyLinks(alice.id));
        QCOMPARE(ofContact.size(), 1);
        const QJsonObject linked = ofContact[0].value(QStringLiteral("companies")).toObject();
        QCOMPARE(linked.value(QStringLiteral("name")).toString(), QStringLiteral("Acme"));
        QCOMPARE(linked.value(QStringLiteral("industry")).toString(), QStringLiteral("Software"));

        // Linking the same pair again (a retry after a lost answer) keeps the one link.
        awaitTask(contacts->linkContactToCompany(acme, alice.id));
        // The second link call neither failed nor added a row.
        QCOMPARE(awaitTask(contacts->fetchCompanyContactLinks(acme)).size(), 1);

        // Unlinking a contact that was never linked completes without an error and leaves the real
        // link in place.
        awaitTask(contacts->unlinkContactFromCompany(acme, newId()));
        QCOMPARE(awaitTask(contacts->fetchCompanyContactLinks(acme)).size(), 1);
        awaitTask(contacts->unlinkContactFromCompany(acme, alice.id));
        QVERIFY(awaitTask(contacts->fetchCompanyContactLinks(acme)).isEmpty());
    }

    // createInterview stamps user_id and a local-time created_at into the caller's map and returns
    // the stored row without the embedded "companies" object.
    void createInterviewStampsAndReturnsTheBareRow() {
        const QString acme = company(QStringLiteral("Acme"));
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("company_id"), acme},
                           {QStringLiteral("scheduled_at"), QStringLiteral("2031-06-09T09:00:00.000Z")},
                           {QStringLiteral("format"), QStringLiteral("video")}};
        const QJsonObject row = awaitTask(interviews->createInterview(values));
        QCOMPARE(values.value(QStringLiteral("user_id")).toString(), session.userId());
        const auto stamp = dates::parseIso(values.value(QStringLiteral("created_at")).toString());
        // The stamp must parse and be in local time, not UTC.
        QVERIFY(stamp && stamp->timeSpec() == Qt::LocalTime);
        QVERIFY(!row.contains(QStringLiteral("companies")));
        QCOMPARE(row.value(QStringLiteral("user_id")).toString(), session.userId());
        // The created_at stored in the row parses to the same instant as the stamp in the map.
        QCOMPARE(*dates::parseIso(row.value(QStringLiteral("created_at")).toString()), *stamp);
        // A scheduled_at sent with a Z suffix comes back as 09:00 UTC on 9 June 2031.
        QCOMPARE(*dates::parseIso(row.value(QStringLiteral("scheduled_at")).toString()),
                 QDateTime(QDate(2031, 6, 9), QTime(9, 0), Qt::UTC));

        // An update that sends only outcome returns the whole row, with format still "video".
        const QJsonObject updated =
            awaitTask(interviews->updateInterview(row.value(QStringLiteral("id")).toString(),
                                                  {{QStringLiteral("outcome"), QStringLiteral("advanced")}}));
        QCOMPARE(updated.value(QStringLiteral("outcome")).toString(), QStringLiteral("advanced"));
        QCOMPARE(updated.value(QStringLiteral("format")).toString(), QStringLiteral("video"));
    }

    // Three interviews, two for Acme and one for Globex, one of them without a time, check the
    // listing order and the company filter.
    void fetchInterviewsLatestFirstUnscheduledLast() {
        const QString acme = company(QStringLiteral("Acme"));
        const QString globex = company(QStringLiteral("Globex"));
        const QString early = interview(acme, QStringLiteral("2031-01-01T09:00:00.000Z"));
        const QString unscheduled = interview(acme, QJsonValue());
        const QString late = interview(globex, QStringLiteral("2031-02-01T09:00:00.000Z"));

        const QList<QJsonObject> all = awaitTask(interviews->fetchInterviews());
        // Expected order: 1 February, then 1 January, then the null time, i.e. latest first with
        // unscheduled rows last.
        QCOMPARE(idsOf(all), (QStringList{late, early, unscheduled}));
        // Listed rows embed their company as an object that holds only the name.
        QCOMPARE(all[0].value(QStringLiteral("companies")).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Globex")}}));

        // Given a company id, only that company's interviews come back, in the same order.
        const QList<QJsonObject> ofAcme = awaitTask(interviews->fetchInterviews(acme));
        QCOMPARE(idsOf(ofAcme), (QStringList{early, unscheduled}));
        QCOMPARE(ofAcme[0].value(QStringLiteral("companies")).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Acme")}}));

        // After deleting the scheduled Acme interview, only the unscheduled one remains for Acme.
        awaitTask(interviews->deleteInterview(early));
        QCOMPARE(idsOf(awaitTask(interviews->fetchInterviews(acme))), QStringList{unscheduled});
    }

    // Linking the same contact to an interview twice leaves a single link, and that link embeds
    // the full contact.
    void interviewLinksAreUpserted() {
        const QString id = interview(company(QStringLiteral("Acme")), QJsonValue());
        const Contact alice = contact(QStringLiteral("Alice"));
        awaitTask(interviews->linkContactToInterview(id, alice.id));
        awaitTask(interviews->linkContactToInterview(id, alice.id));

        const QList<QJsonObject> links = awaitTask(interviews->fetchInterviewContacts(id));
        QCOMPARE(links.size(), 1);
        QCOMPARE(Contact::fromJson(links[0].value(QStringLiteral("contacts")).toObject()), alice);

        // Unlinking removes it, leaving the interview with no contacts.
        awaitTask(interviews->unlinkContactFromInterview(id, alice.id));
        QVERIFY(awaitTask(interviews->fetchInterviewContacts(id)).isEmpty());
    }
};

// Generates a main() that runs this test class without a GUI application.
QTEST_GUILESS_MAIN(TestContactInterviewRepositories)
#include "test_contact_interview_repositories.moc"
