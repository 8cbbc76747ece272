// ActionRepository against the local backend: action items and what a tick writes.

#include "backend_session.h"

#include "core/dates.h"
#include "repositories/action_repository.h"
#include "repositories/company_repository.h"

#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

// Lets NewActionItem be a QTest data column, which addColumn and QFETCH in newItemsRow need.
Q_DECLARE_METATYPE(vorlin::NewActionItem)

namespace {

// A random UUID without braces, used for ids that no stored row has.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// init gives every test function freshly installed fakes, a new signed-in user and one company, so
// no test sees another's rows.
class TestActionRepository : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    // Holds a raw pointer to session.client, so it must not outlive the session.
    std::unique_ptr<ActionRepository> repository;
    QString companyId;

    // Only the company and title are set; every other field keeps the NewActionItem default.
    ActionItem create(const QString& title) {
        return awaitTask(repository->createActionItem({.companyId = companyId, .title = title}));
    }

private Q_SLOTS:
    void init() {
        // The fakes go in before signing in, because clientOf needs them installed.
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("actions"));
        repository = std::make_unique<ActionRepository>(session.client.get());
        QJsonObject company{{QStringLiteral("name"), QStringLiteral("Acme")}};
        // repositoryOver hands CompanyRepository the AttachmentRepository it requires; only the
        // new company's id is kept.
        companyId =
            awaitTask(repositoryOver<CompanyRepository>(session.client.get()).createCompany(company)).id;
    }
    void cleanup() {
        // The repository is dropped before the session because it points at the client the session
        // owns.
        repository.reset();
        session = {};
    }

    // Rows come back newest first, so the three creates are read in reverse. Each create must also
    // stamp the owner and a fresh local createdAt.
    void actionItemsNewestFirst() {
        QList<ActionItem> created;
        for (const char* title : {"Apply", "Follow up", "Prepare"}) {
            created << create(QString::fromLatin1(title));
            QCOMPARE(created.last().userId, session.userId());
            QVERIFY(created.last().createdAt);
            QVERIFY(isFreshLocalStamp(dates::toIso(*created.last().createdAt)));
        }
        QList<ActionItem> fetched = awaitTask(repository->fetchActionItems(companyId));
        QCOMPARE(fetched, (QList<ActionItem>{created[2], created[1], created[0]}));

        awaitTask(repository->deleteActionItem(created[1].id));
        fetched = awaitTask(repository->fetchActionItems(companyId));
        QCOMPARE(fetched.size(), 2);
        // Deleting the middle item leaves exactly the other two.
        QVERIFY(!fetched.contains(created[1]));
    }

    void setCompletedStampsNowOrClears_data() {
        QTest::addColumn<QDateTime>("now");
        // Carries milliseconds, so the round trip must keep sub-second precision.
        QTest::newRow("local time") << QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 678));
        // Stored as the same instant in local time.
        QTest::newRow("a UTC time") << QDateTime(QDate(2030, 6, 7), QTime(22, 30), Qt::UTC);
    }
    void setCompletedStampsNowOrClears() {
        QFETCH(QDateTime, now);
        const ActionItem item = create(QStringLiteral("Call"));
        QVERIFY(!item.completed);

        const ActionItem done = awaitTask(repository->setCompleted(item.id, true, now));
        QVERIFY(done.completed);
        QVERIFY(done.completedAt);
        // Compared as epoch milliseconds, so a UTC input passes as long as the same instant is
        // stored, whatever its zone.
        QCOMPARE(done.completedAt->toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
        // Even for the UTC row, the item read back carries a local-time spec.
        QCOMPARE(done.completedAt->timeSpec(), Qt::LocalTime);
        QCOMPARE(done.createdAt, item.createdAt);
        QCOMPARE(done.title, item.title);

        // Clearing ignores the time passed and removes completedAt. The day added only makes the
        // two calls differ.
        const ActionItem undone = awaitTask(repository->setCompleted(item.id, false, now.addDays(1)));
        QVERIFY(!undone.completed);
        QVERIFY(!undone.completedAt);
        // The fetched row equals what setCompleted returned, so the returned item reflects what
        // was stored.
        QCOMPARE(awaitTask(repository->fetchActionItems(companyId)), QList<ActionItem>{undone});
    }

    void setCompletedOfAGoneItemFails() {
        // A random id matches no row, and setCompleted surfaces that as a BackendException instead
        // of returning an item.
        QVERIFY(failsWith<kit::backend::BackendException>(
            repository->setCompleted(newId(), true, QDateTime::currentDateTime())));
    }

    void aRepeatedCreateStoresOneRow() {
        const NewActionItem action{.companyId = companyId, .title = QStringLiteral("Call")};
        const ActionItem item = awaitTask(repository->createActionItem(action));
        // A NewActionItem carries its own id from construction, and the stored item keeps it.
        QCOMPARE(item.id, action.id);
        // Sending the same item, and so the same id, again returns the existing row and adds none.
        QCOMPARE(awaitTask(repository->createActionItem(action)), item);
        QCOMPARE(awaitTask(repository->fetchActionItems(companyId)).size(), 1);
        // Another item of the same values is another row.
        awaitTask(repository->createActionItem({.companyId = companyId, .title = QStringLiteral("Call")}));
        QCOMPARE(awaitTask(repository->fetchActionItems(companyId)).size(), 2);
    }

    void newItemsRow_data() {
        QTest::addColumn<NewActionItem>("item");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QDateTime>("storedDue");
        const QDate day(2031, 3, 5);
        const QDateTime midnight(day, QTime(0, 0));
        // companyId is left empty in every row, so company_id serializes as null. Keys such as
        // priority and auto_generated appear only when set, and otherwise the table defaults
        // apply.
        const QJsonObject base{{"company_id", QJsonValue()},
                               {"title", "Call"},
                               {"description", QJsonValue()},
                               {"due_date", QJsonValue()},
                               {"completed", false}};
        // Takes the row by value, so each case overrides a copy and base stays unchanged.
        const auto with = [](QJsonObject row, std::initializer_list<std::pair<QString, QJsonValue>> values) {
            for (const auto& [key, value] : values)
                row.insert(key, value);
            return row;
        };
        QTest::newRow("no due date, table defaults") << NewActionItem{.title = "Call"} << base << QDateTime();
        // A due date without a time is written as a plain date and read back as local midnight.
        QTest::newRow("a day alone") << NewActionItem{.title = "Call", .priority = "high", .due = day}
                                     << with(base, {{"due_date", "2031-03-05"}, {"priority", "high"}})
                                     << midnight;
        QTest::newRow("a local midnight") << NewActionItem{.title = "Call",
                                                           .description = "Two links",
                                                           .due = midnight,
                                                           .autoGenerated = false}
                                          << with(base, {{"due_date", "2031-03-05T00:00:00.000"},
                                                         {"description", "Two links"},
                                                         {"auto_generated", false}})
                                          << midnight;
        // A UTC due is converted to local time before it is written, so the stored due is that
        // local instant.
        QTest::newRow("a UTC moment, written local")
            << NewActionItem{.title = "Call", .due = QDateTime(day, QTime(12, 0), Qt::UTC)}
            << with(base, {{"due_date", dates::toIso(QDateTime(day, QTime(12, 0), Qt::UTC).toLocalTime())}})
            << QDateTime(day, QTime(12, 0), Qt::UTC).toLocalTime();
    }
    void newItemsRow() {
        QFETCH(NewActionItem, item);
        QFETCH(QJsonObject, row);
        QFETCH(QDateTime, storedDue);
        // The expected row only gets its id here, because each NewActionItem has its own id.
        row.insert("id", item.id);
        QCOMPARE(item.toJson(), row);

        // The company is set after the toJson check, since the expected rows hold a null
        // company_id.
        item.companyId = companyId;
        const ActionItem stored = awaitTask(repository->createActionItem(item));
        // value_or turns a missing due into an invalid QDateTime, which matches the empty
        // storedDue of the no-due row.
        QCOMPARE(stored.dueDate.value_or(QDateTime()), storedDue);
        QCOMPARE(stored.priority, item.priority);
        QCOMPARE(stored.description, item.description);
        QVERIFY(!stored.completed);
        QVERIFY(!stored.autoGenerated);
    }
};

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestActionRepository)
#include "test_action_repository.moc"
