// ActionRepository against the local backend: action items and what a tick writes.

#include "backend_session.h"

#include "core/dates.h"
#include "repositories/action_repository.h"
#include "repositories/company_repository.h"

#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class TestActionRepository : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    std::unique_ptr<ActionRepository> repository;
    QString companyId;

    ActionItem create(const QString& title, QJsonObject values = {}) {
        values.insert(QStringLiteral("id"), newId());
        values.insert(QStringLiteral("company_id"), companyId);
        values.insert(QStringLiteral("title"), title);
        return awaitTask(repository->createActionItem(values));
    }

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("actions"));
        repository = std::make_unique<ActionRepository>(session.client.get());
        QJsonObject company{{QStringLiteral("name"), QStringLiteral("Acme")}};
        companyId =
            awaitTask(repositoryOver<CompanyRepository>(session.client.get()).createCompany(company)).id;
    }
    void cleanup() {
        repository.reset();
        session = {};
    }

    void actionItemsNewestFirst() {
        QList<ActionItem> created;
        for (const char* title : {"Apply", "Follow up", "Prepare"}) {
            QJsonObject values{{QStringLiteral("id"), newId()},
                               {QStringLiteral("company_id"), companyId},
                               {QStringLiteral("title"), QString::fromLatin1(title)}};
            created << awaitTask(repository->createActionItem(values));
            QCOMPARE(values.value(QStringLiteral("user_id")).toString(), session.userId());
            QVERIFY(isFreshLocalStamp(values.value(QStringLiteral("created_at"))));
            QVERIFY(!values.contains(QStringLiteral("updated_at")));
        }
        QList<ActionItem> fetched = awaitTask(repository->fetchActionItems(companyId));
        QCOMPARE(fetched, (QList<ActionItem>{created[2], created[1], created[0]}));

        awaitTask(repository->deleteActionItem(created[1].id));
        fetched = awaitTask(repository->fetchActionItems(companyId));
        QCOMPARE(fetched.size(), 2);
        QVERIFY(!fetched.contains(created[1]));
    }

    void setCompletedStampsNowOrClears_data() {
        QTest::addColumn<QDateTime>("now");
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
        QCOMPARE(done.completedAt->toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
        QCOMPARE(done.completedAt->timeSpec(), Qt::LocalTime);
        QCOMPARE(done.createdAt, item.createdAt);
        QCOMPARE(done.title, item.title);

        const ActionItem undone = awaitTask(repository->setCompleted(item.id, false, now.addDays(1)));
        QVERIFY(!undone.completed);
        QVERIFY(!undone.completedAt);
        QCOMPARE(awaitTask(repository->fetchActionItems(companyId)), QList<ActionItem>{undone});
    }

    void setCompletedOfAGoneItemFails() {
        QVERIFY(failsWith<kit::backend::BackendException>(
            repository->setCompleted(newId(), true, QDateTime::currentDateTime())));
    }

    void aRepeatedCreateStoresOneRow() {
        QJsonObject action{{QStringLiteral("company_id"), companyId},
                           {QStringLiteral("title"), QStringLiteral("Call")}};
        const ActionItem item = awaitTask(repository->createActionItem(action));
        QCOMPARE(awaitTask(repository->createActionItem(action)), item);
        QCOMPARE(awaitTask(repository->fetchActionItems(companyId)).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestActionRepository)
#include "test_action_repository.moc"
