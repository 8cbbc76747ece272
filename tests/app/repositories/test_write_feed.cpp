// The change feed: every repository tells each write with the table it writes, and a provider that
// refreshes on a table's writes computes again after a write to it has stored.

#include "backend_session.h"

#include "models/notification_settings.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"

#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>

using namespace vorlin;
using repository::WriteStep;

namespace {

// A random UUID without braces, used as the id of rows that were never stored.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One write through a repository made over `client`, its observer set to `observer`.
using Write = std::function<QCoro::Task<void>(kit::backend::BackendClient* client,
                                              const repository::WriteObserver& observer, QString companyId)>;

// Builds a Write that makes repository R over the client, attaches the observer to that repository
// alone, and then awaits call with the repository and the company id.
template <class R, class Call> Write through(Call call) {
    return [call](kit::backend::BackendClient* client, const repository::WriteObserver& observer,
                  QString companyId) -> QCoro::Task<void> {
        // Kept in the coroutine frame, so it stays alive until call's task has finished.
        R repository = repositoryOver<R>(client);
        repository.setWriteObserver(observer);
        co_await call(repository, companyId);
    };
}

// One observer call: the table it named and the step it reported.
struct Told {
    QString table;
    WriteStep step;
    // The defaulted equality lets QCOMPARE compare whole lists of calls.
    bool operator==(const Told&) const = default;
};

} // namespace

// Registers Write so that it can be a QTest data column.
Q_DECLARE_METATYPE(Write)

class TestWriteFeed : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    // A new signed-in user for each test function.
    SignedIn session;
    // A company stored in init, for the writes that need a real company_id.
    QString companyId;

private Q_SLOTS:
    // The company is created through a repository with no observer set, so its creation never
    // shows up in the told lists.
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("feed"));
        QJsonObject company{{QStringLiteral("name"), QStringLiteral("Acme")}};
        companyId =
            awaitTask(repositoryOver<CompanyRepository>(session.client.get()).createCompany(company)).id;
    }
    // Assigning an empty SignedIn releases the previous session's client.
    void cleanup() { session = {}; }

    void eachWriteTellsItsTable_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("table");
        // updateCompany runs inside an immediately invoked coroutine that takes id and values by
        // value. This keeps them alive until the write is done, and the outer lambda just returns
        // that coroutine's task.
        QTest::newRow("company") << through<CompanyRepository>([](CompanyRepository& r, QString id) {
            QJsonObject values{{QStringLiteral("name"), QStringLiteral("Renamed")}};
            return [](CompanyRepository& r, QString id, QJsonObject values) -> QCoro::Task<void> {
                co_await r.updateCompany(id, values);
            }(r, id, values);
        }) << "companies";
        // Updating the annotation of an unknown entry must still be reported under activity_log.
        QTest::newRow("activity entry") << through<CompanyRepository>([](CompanyRepository& r, QString) {
            return r.updateActivityAnnotation(newId(), QStringLiteral("gone"));
        }) << "activity_log";
        QTest::newRow("action item") << through<ActionRepository>([](ActionRepository& r, QString) {
            return r.deleteActionItem(newId());
        }) << "action_items";
        // The application refers to the company made in init, so this create can store.
        QTest::newRow("application") << through<ApplicationRepository>([](ApplicationRepository& r,
                                                                          QString id) {
            return [](ApplicationRepository& r, QString id) -> QCoro::Task<void> {
                QJsonObject values{{QStringLiteral("company_id"), id},
                                   {QStringLiteral("job_title"), QStringLiteral("Engineer")}};
                co_await r.createApplication(values);
            }(r, id);
        }) << "applications";
        QTest::newRow("attachment") << through<AttachmentRepository>([](AttachmentRepository& r, QString) {
            return r.deleteAttachment(newId(), QString());
        }) << "attachments";
        QTest::newRow("contact") << through<ContactRepository>([](ContactRepository& r, QString) {
            return r.deleteContact(newId());
        }) << "contacts";
        // This unlink uses the real company id and a contact id that was never stored.
        QTest::newRow("company contact") << through<ContactRepository>([](ContactRepository& r, QString id) {
            return r.unlinkContactFromCompany(id, newId());
        }) << "company_contacts";
        QTest::newRow("interview") << through<InterviewRepository>([](InterviewRepository& r, QString) {
            return r.deleteInterview(newId());
        }) << "interviews";
        QTest::newRow("interview contact")
            << through<InterviewRepository>([](InterviewRepository& r, QString) {
                   return r.unlinkContactFromInterview(newId(), newId());
               })
            << "interview_contacts";
        QTest::newRow("offer") << through<OfferRepository>([](OfferRepository& r, QString id) {
            return [](OfferRepository& r, QString id) -> QCoro::Task<void> {
                QJsonObject values{{QStringLiteral("company_id"), id}};
                co_await r.createOffer(values);
            }(r, id);
        }) << "offers";
        QTest::newRow("question") << through<InterviewPrepRepository>([](InterviewPrepRepository& r,
                                                                         QString) {
            return r.deleteQuestion(newId());
        }) << "interview_questions";
        QTest::newRow("answer") << through<InterviewPrepRepository>([](InterviewPrepRepository& r, QString) {
            return r.deleteAnswer(newId());
        }) << "interview_answers";
        QTest::newRow("skill") << through<ProfileRepository>([](ProfileRepository& r, QString) {
            return r.deleteSkill(newId());
        }) << "skills";
        QTest::newRow("job") << through<ProfileRepository>([](ProfileRepository& r, QString) {
            return r.deleteJobHistory(newId());
        }) << "job_history";
        QTest::newRow("resume") << through<ResumeRepository>([](ResumeRepository& r, QString) {
            return r.deleteResume(newId());
        }) << "resumes";
        // Saving default notification settings counts as a write to notification_settings.
        QTest::newRow("reminders") << through<ReminderRepository>([](ReminderRepository& r, QString) {
            return [](ReminderRepository& r) -> QCoro::Task<void> {
                co_await r.upsertNotificationSettings(NotificationSettings::defaults(QString()));
            }(r);
        }) << "notification_settings";
    }
    // Whatever the server answers, a write must be reported exactly twice: first sent, then either
    // failed or stored.
    void eachWriteTellsItsTable() {
        QFETCH(Write, write);
        QFETCH(QString, table);
        QList<Told> told;
        // The observer captures told by reference. It is only called during awaitTask, while told
        // is still in scope.
        const repository::WriteObserver observer = [&told](const QString& t, WriteStep step) {
            told.append({t, step});
        };
        // Any exception counts as a refusal. Only the step reported after it is checked.
        bool threw = false;
        try {
            awaitTask(write(session.client.get(), observer, companyId));
        } catch (...) {
            threw = true;
        }
        // A write the server refused is told as failed, one that stored as stored.
        QCOMPARE(told, (QList<Told>{{table, WriteStep::sent},
                                    {table, threw ? WriteStep::failed : WriteStep::stored}}));
    }

    // A provider that calls refreshOnWrites for action_items and counts its builds. It must build
    // again after an action write has stored, and only then.
    void aProviderRefreshesAfterAStoredWriteOfItsTable() {
        kit::state::ProviderContainer container(
            {supabaseClientProvider.overrideWithValue(session.client.get())});
        int builds = 0;
        const kit::state::Provider<int> watching{[&builds](kit::state::Ref& ref) {
            refreshOnWrites(ref, {QStringLiteral("action_items")});
            return ++builds;
        }};
        // The subscription is held for the whole test, so watching stays listened to while the
        // writes happen.
        const auto subscription = container.listen(watching, [](int) {});
        QCOMPARE(container.read(watching), 1);

        // Another table's write, and a refused one, change nothing.
        QJsonObject values{{QStringLiteral("name"), QStringLiteral("Other")}};
        // A company write touches another table and must not rebuild watching.
        awaitTask(container.read(companyRepositoryProvider)->createCompany(values));
        // Completing an action that was never stored is expected to be refused.
        QVERIFY(failsWith<kit::backend::BackendException>(
            container.read(actionRepositoryProvider)
                ->setCompleted(newId(), true, QDateTime::currentDateTime())));
        // Neither write rebuilt the provider.
        QCOMPARE(container.read(watching), 1);
        // The refused write is counted as sent and ended but not stored.
        QCOMPARE(container.read(tableWritesProvider(QStringLiteral("action_items"))),
                 (TableWrites{.sent = 1, .ended = 1, .stored = 0}));

        // This write stores, which brings the counts to sent 2, ended 2, stored 1.
        awaitTask(container.read(actionRepositoryProvider)
                      ->createActionItem({.companyId = companyId, .title = QStringLiteral("Call")}));
        QCOMPARE(container.read(tableWritesProvider(QStringLiteral("action_items"))),
                 (TableWrites{.sent = 2, .ended = 2, .stored = 1}));
        // The rebuild is waited for with a retrying compare, since it may land after the write's
        // own await has returned.
        QTRY_COMPARE(container.read(watching), 2);
        // The companies and their actions, counted together for the companies list.
        QCOMPARE(container.read(companyWritesProvider), (CompanyWrites{.sent = 3, .ended = 3, .stored = 2}));
    }
};

// No GUI application is needed for repositories and providers.
QTEST_GUILESS_MAIN(TestWriteFeed)
#include "test_write_feed.moc"
