// ReminderRepository and ResumeRepository against the local backend.

#include "backend_session.h"

#include "repositories/reminder_repository.h"
#include "repositories/resume_repository.h"

#include <backend/backend_exception.h>
#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

// Uses each repository over the session's client and compares the results with the raw rows read
// through api.
class TestReminderResumeRepositories : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    test_support::BackendApi api;

    // Reads the user's raw settings rows. This shows whether a fetch or an upsert wrote anything.
    QJsonArray settingsRows() const {
        return api.selectRows(QStringLiteral("notification_settings"), "user_id=eq." + session.userId(),
                              session.token());
    }

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("reminders"));
    }
    void cleanup() { session = {}; }

    // Before anything is saved, the fetch returns NotificationSettings::defaults and writes no
    // row. Each later save keeps the table at exactly one row for the user.
    void settingsDefaultUntilSaved() {
        ReminderRepository repository(session.client.get());
        const NotificationSettings defaults =
            awaitTask(repository.fetchNotificationSettings(session.userId()));
        QCOMPARE(defaults.toJson(), NotificationSettings::defaults(session.userId()).toJson());
        QVERIFY(settingsRows().isEmpty());

        awaitTask(repository.upsertNotificationSettings(defaults));
        QJsonArray rows = settingsRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject(), defaults.toJson());

        const NotificationSettings changed =
            defaults.copyWith({.smsEnabled = true,
                               .phoneNumber = QStringLiteral("+15550100"),
                               .interviewReminderLeadTimes = QList<int>{30}});
        // The row comes back as stored: a mark the backend does not grant is not kept.
        const NotificationSettings stored =
            awaitTask(repository.upsertNotificationSettings(changed.copyWith({.phoneVerified = true})));
        QCOMPARE(stored.toJson(), changed.toJson());
        QVERIFY(!stored.phoneVerified);
        rows = settingsRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(awaitTask(repository.fetchNotificationSettings(session.userId())).toJson(),
                 changed.toJson());
    }

    // A created resume gets an id, the session's owner and a creation time within 60 seconds of
    // now. fetchAll lists the later resume, second, before first.
    void resumesCreatedEditedAndDeleted() {
        ResumeRepository repository(session.client.get());
        QVERIFY(awaitTask(repository.fetchAll(session.userId())).isEmpty());

        const Resume first = awaitTask(repository.create({.content = QStringLiteral("# CV"),
                                                          .jobDescription = QStringLiteral("Build things"),
                                                          .targetRole = QStringLiteral("Engineer"),
                                                          .title = QStringLiteral("Acme CV")}));
        QVERIFY(!first.id.isEmpty());
        QCOMPARE(first.userId, session.userId());
        QCOMPARE(first.title, QStringLiteral("Acme CV"));
        QCOMPARE(first.targetRole, QStringLiteral("Engineer"));
        QVERIFY(!first.targetCompany);
        QVERIFY(!first.companyContext);
        QVERIFY(qAbs(first.createdAt.secsTo(QDateTime::currentDateTime())) < 60);
        const QJsonObject stored =
            api.selectRows(QStringLiteral("resumes"), "id=eq." + first.id, session.token())
                .first()
                .toObject();
        // An omitted target company is stored as an explicit null column, not left absent.
        QVERIFY(stored.contains(QStringLiteral("target_company")) &&
                stored.value(QStringLiteral("target_company")).isNull());

        const Resume second = awaitTask(repository.create({}));
        QCOMPARE(second.title, QString());
        QCOMPARE(second.content, QString());
        QStringList ids;
        for (const Resume& r : awaitTask(repository.fetchAll(session.userId())))
            ids << r.id;
        QCOMPARE(ids, (QStringList{second.id, first.id}));

        // Only content and title are passed. The job description from creation must be kept, and
        // updatedAt must not go backwards.
        const Resume edited = awaitTask(repository.update(
            first.id, {.content = QStringLiteral("# New"), .title = QStringLiteral("Renamed")}));
        QCOMPARE(edited.title, QStringLiteral("Renamed"));
        QCOMPARE(edited.content, QStringLiteral("# New"));
        QCOMPARE(edited.jobDescription, QStringLiteral("Build things"));
        QVERIFY(edited.updatedAt >= first.updatedAt);
        QCOMPARE(awaitTask(repository.fetchOne(first.id))->title, QStringLiteral("Renamed"));

        const QString missing = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Updating an id that matches no row fails with BackendException, while fetchOne for that
        // id returns an empty result.
        QVERIFY(failsWith<kit::backend::BackendException>(repository.update(missing, {})));
        QVERIFY(!awaitTask(repository.fetchOne(missing)));

        awaitTask(repository.deleteResume(first.id));
        QVERIFY(!awaitTask(repository.fetchOne(first.id)));
        QCOMPARE(awaitTask(repository.fetchAll(session.userId())).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReminderResumeRepositories)
#include "test_reminder_resume_repositories.moc"
