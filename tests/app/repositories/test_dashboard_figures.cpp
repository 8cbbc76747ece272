// The dashboard's figures against the local backend, at fixed times in the local zone (the test also
// runs with TZ set to a zone far from UTC).

#include "backend_session.h"
#include "stub_server.h"

#include "core/dates.h"
#include "providers/auth_providers.h"
#include "providers/dashboard_providers.h"
#include "repositories/action_repository.h"
#include "repositories/company_repository.h"
#include "repositories/interview_repository.h"
#include "repositories/offer_repository.h"

#include <platform/fakes.h>

#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

// Returns a fresh random UUID without braces for each created row.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Monday 9 June 2031 at `time`, plus `days`, local time.
QDateTime weekDay(int days, QTime time) {
    // Days may go past 6 to reach the next week, e.g. weekDay(7, ...) is the following Monday; the
    // QDateTime has no time spec, so it is in the local zone.
    return QDateTime(QDate(2031, 6, 9).addDays(days), time);
}

// 9 June plus 2 days is Wednesday 11 June 2031, 15:00 local.
const QDateTime kNow = weekDay(2, QTime(15, 0)); // a Wednesday afternoon

// Wraps one signed-in user and helpers that create rows for it; each test passes its own tag, so
// its figures count only its own rows.
struct Fixture {
    SignedIn session;

    explicit Fixture(const QString& tag)
        : session(signInNewUser(tag)) {}
    // A raw pointer to the client owned by session, valid as long as the fixture lives.
    kit::backend::BackendClient* client() const { return session.client.get(); }
    // Builds a new set of repositories over the same client on each call.
    DashboardRepositories repositories() const {
        return {std::make_shared<CompanyRepository>(repositoryOver<CompanyRepository>(client())),
                std::make_shared<ActionRepository>(client()), std::make_shared<InterviewRepository>(client()),
                std::make_shared<OfferRepository>(client())};
    }

    // The status is a QJsonValue so a company can be stored with a null status, as Globex is
    // below.
    QString company(const QString& name, const QJsonValue& status = QStringLiteral("Applied")) {
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("status"), status}};
        return awaitTask(repositoryOver<CompanyRepository>(client()).createCompany(values)).id;
    }
    // A given time is converted to UTC before it is written as ISO, so the stored instant is that
    // local time; nullopt stores a null scheduled_at.
    void interview(const QString& companyId, const std::optional<QDateTime>& at) {
        QJsonObject values{
            {QStringLiteral("id"), newId()},
            {QStringLiteral("company_id"), companyId},
            {QStringLiteral("scheduled_at"), at ? QJsonValue(dates::toIso(at->toUTC())) : QJsonValue()}};
        awaitTask(InterviewRepository(client()).createInterview(values));
    }
    // Stored as they are, a null `completed` included.
    void action(const QJsonValue& companyId, const QJsonValue& due, const QJsonValue& completed = false) {
        // Writes into action_items straight through the client, skipping any repository, so
        // user_id has to be set here and each value is stored as passed.
        const QJsonObject values{{QStringLiteral("user_id"), session.userId()},
                                 {QStringLiteral("company_id"), companyId},
                                 {QStringLiteral("title"), QStringLiteral("Do it")},
                                 {QStringLiteral("due_date"), due},
                                 {QStringLiteral("completed"), completed}};
        awaitTask(client()->from(QStringLiteral("action_items")).insert(values).execute());
    }
    // Creates an offer for the company through OfferRepository with the given status.
    void offer(const QString& companyId, const QString& status) {
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("company_id"), companyId},
                           {QStringLiteral("status"), status}};
        awaitTask(OfferRepository(client()).createOffer(values));
    }
};

// Writes the time as given, without the conversion to UTC that interview() applies, so due dates
// are stored in local form.
QJsonValue local(const QDateTime& time) {
    return dates::toIso(time);
}

} // namespace

// The "week" fixture is built once in initTestCase and shared by every row of interviewsThisWeek;
// the other tests make their own fixtures.
class TestDashboardFigures : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    std::unique_ptr<Fixture> week;

private Q_SLOTS:
    // When the far-zone run is requested, a zero offset at noon on the Monday means TZ fell back
    // to UTC, and the run stops there.
    void initTestCase() {
        // The run in another zone must not fall back to UTC unnoticed.
        if (qEnvironmentVariableIsSet("VORLIN_TEST_FAR_ZONE"))
            QVERIFY2(weekDay(0, QTime(12, 0)).offsetFromUtc() != 0, "the zone of TZ is not installed");
        fakes = kit::platform::installFakes();
        // Interviews around the week windows of the cases below.
        week = std::make_unique<Fixture>(QStringLiteral("dashboard-week"));
        // Interviews at Mon 00:00, Mon 01:00, Mon 09:00, Wed 12:00, next Mon 09:00 and next Mon
        // 10:00, plus one unscheduled, which no row below counts.
        const QString acme = week->company(QStringLiteral("Acme"));
        for (const QDateTime& at :
             {weekDay(0, QTime(0, 0)), weekDay(0, QTime(1, 0)), weekDay(0, QTime(9, 0)),
              weekDay(2, QTime(12, 0)), weekDay(7, QTime(9, 0)), weekDay(7, QTime(10, 0))})
            week->interview(acme, at);
        week->interview(acme, std::nullopt);
    }
    void cleanupTestCase() { week.reset(); }

    void interviewsThisWeek_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("count");
        // The window starts at now less the days since Monday, time of day kept, and lasts 7 days.
        QTest::newRow("Monday 09:30") << weekDay(0, QTime(9, 30)) << 2;
        // Window Mon 00:30 to next Mon 00:30: Mon 01:00, Mon 09:00 and Wed 12:00, but not Mon
        // 00:00.
        QTest::newRow("Thursday 00:30") << weekDay(3, QTime(0, 30)) << 3;
        // Window Mon 23:30 to next Mon 23:30: Wed 12:00 and both of next Monday's interviews.
        QTest::newRow("Sunday 23:30") << weekDay(6, QTime(23, 30)) << 3;
        // Window next Mon 00:30 onward: only next Monday's 09:00 and 10:00.
        QTest::newRow("next Monday 00:30") << weekDay(7, QTime(0, 30)) << 2;
    }
    void interviewsThisWeek() {
        QFETCH(QDateTime, now);
        QFETCH(int, count);
        // now is passed in explicitly, so the result does not depend on the real clock.
        QCOMPARE(awaitTask(fetchDashboardStats(week->repositories(), week->session.userId(), now))
                     .interviewsThisWeek,
                 count);
    }

    // Statuses are counted by exact match: the lowercase "interviewing" and the null status are
    // not counted as "Interviewing", which leaves Acme and Initech.
    void countsAndOverdueActions() {
        Fixture f(QStringLiteral("dashboard-counts"));
        const QString acme = f.company(QStringLiteral("Acme"), QStringLiteral("Interviewing"));
        f.company(QStringLiteral("Globex"), QJsonValue());
        f.company(QStringLiteral("Initech"), QStringLiteral("Interviewing"));
        f.company(QStringLiteral("Hooli"), QStringLiteral("In Contact"));
        f.company(QStringLiteral("Umbrella"), QStringLiteral("interviewing"));
        f.offer(acme, QStringLiteral("pending"));
        f.offer(acme, QStringLiteral("accepted"));
        f.offer(acme, QStringLiteral("pending"));

        // Overdue below: this one at -20 days, ten at -1 to -10 days, yesterday's bare date and
        // one 60 s ago, which makes the 13 counted.
        f.action(QJsonValue(), local(kNow.addDays(-20))); // the oldest, without a company
        for (int days = 1; days <= 10; ++days)
            f.action(acme, local(kNow.addDays(-days)));
        f.action(acme, QString(dates::toDay(kNow.date().addDays(-1)))); // a date alone
        f.action(acme, local(kNow.addSecs(-60)));
        // Not overdue:
        f.action(acme, local(kNow.addSecs(60)));
        f.action(acme, QJsonValue());
        f.action(acme, local(kNow.addDays(-30)), true);
        // A null completed at -30 days is still left out of the overdue count, since the 13 are
        // already made up above.
        f.action(acme, local(kNow.addDays(-30)), QJsonValue());

        const DashboardStats stats =
            awaitTask(fetchDashboardStats(f.repositories(), f.session.userId(), kNow));
        QCOMPARE(stats.countFor(QStringLiteral("Interviewing")), 2);
        QCOMPARE(stats.countFor(QStringLiteral("In Contact")), 1);
        QCOMPARE(stats.overdueActions, 13);
        QCOMPARE(stats.pendingOffers, 2);
        // This user has no interviews at all, so the figure is 0.
        QCOMPARE(stats.interviewsThisWeek, 0);

        const QList<OverdueAction> overdue =
            awaitTask(fetchOverdueActions(f.repositories().actions, f.session.userId(), kNow));
        // The list is capped at ten, oldest first: -20 days, then -10 to -2 days; -1 day, the bare
        // date and -60 s fall outside it.
        QCOMPARE(overdue.size(), 10);
        // The action without a company gets a placeholder company name rather than an empty
        // string.
        QCOMPARE(overdue[0].companyName, QStringLiteral("\u2014"));
        QCOMPARE(*overdue[0].action.dueDate, kNow.addDays(-20));
        QCOMPARE(overdue[1].companyName, QStringLiteral("Acme"));
        QCOMPARE(*overdue[1].action.dueDate, kNow.addDays(-10));
        // Due dates rise strictly through the list.
        for (qsizetype i = 1; i < overdue.size(); ++i)
            QVERIFY(*overdue[i - 1].action.dueDate < *overdue[i].action.dueDate);
    }

    // Interviews at -1, 0, 60, 120 and 180 minutes from kNow plus one unscheduled; the result
    // starts at kNow itself, so an interview exactly at now counts as upcoming.
    void upcomingFromNowOn() {
        Fixture f(QStringLiteral("dashboard-upcoming"));
        const QString acme = f.company(QStringLiteral("Acme"));
        for (qint64 minutes : {-1, 180, 0, 120, 60})
            f.interview(acme, kNow.addSecs(minutes * 60));
        f.interview(acme, std::nullopt);

        const QList<Interview> upcoming =
            awaitTask(fetchUpcomingInterviews(f.repositories().interviews, f.session.userId(), kNow));
        // -1 minute, the unscheduled one and +180 minutes are not returned; the rest come earliest
        // first.
        QCOMPARE(upcoming.size(), 3);
        QCOMPARE(upcoming[0].scheduledAt, kNow);
        QCOMPARE(upcoming[1].scheduledAt, kNow.addSecs(3600));
        QCOMPARE(upcoming[2].scheduledAt, kNow.addSecs(7200));
        // Each returned interview carries its company's name.
        QCOMPARE(upcoming[0].companyName, QStringLiteral("Acme"));
    }

    void recentActivityLatestFive() {
        Fixture f(QStringLiteral("dashboard-activity"));
        const test_support::BackendApi api;
        // Six entries with no company, inserted directly, dated 1 to 6 June 2031, each with its
        // day number as the description.
        for (int day = 1; day <= 6; ++day)
            api.insertRow(
                QStringLiteral("activity_log"), f.session.token(),
                {{QStringLiteral("type"), QStringLiteral("Note")},
                 {QStringLiteral("description"), QString::number(day)},
                 {QStringLiteral("occurred_at"), QStringLiteral("2031-06-0%1T10:00:00Z").arg(day)}});
        QStringList descriptions;
        for (const ActivityLog& entry :
             awaitTask(fetchRecentActivity(f.repositories().companies, f.session.userId())))
            descriptions << entry.description.value_or(QString());
        // Only the newest five come back, newest first, so day 1 is dropped.
        QCOMPARE(descriptions, (QStringList{"6", "5", "4", "3", "2"}));
    }

    // Here the providers pick their own time, so the action is due a day before the real clock and
    // the interview a day after it.
    void providersFollowTheSignedInUser() {
        Fixture f(QStringLiteral("dashboard-providers"));
        const QString acme = f.company(QStringLiteral("Acme"), QStringLiteral("Interviewing"));
        f.action(acme, local(QDateTime::currentDateTime().addDays(-1)));
        f.interview(acme, QDateTime::currentDateTime().addDays(1));
        // The container's client provider is replaced by the fixture's client, so every dashboard
        // provider reads through this signed-in session.
        kit::state::ProviderContainer container({supabaseClientProvider.overrideWithValue(f.client())});

        QCOMPARE(awaitTask(container.future(dashboardStatsProvider)).countFor(QStringLiteral("Interviewing")),
                 1);
        QCOMPARE(awaitTask(container.future(overdueActionsProvider)).size(), 1);
        QCOMPARE(awaitTask(container.future(upcomingInterviewsProvider)).size(), 1);
        // The entries the backend wrote for the company and the interview.
        QCOMPARE(awaitTask(container.future(recentActivityProvider)).size(), 2);

        // Asked again on the same container after sign-out, each provider yields an empty result
        // instead of this user's data.
        awaitTask(f.client()->auth().signOut());
        QCOMPARE(awaitTask(container.future(dashboardStatsProvider)).countsByStatus, StatusCounts());
        QVERIFY(awaitTask(container.future(overdueActionsProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(upcomingInterviewsProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(recentActivityProvider)).isEmpty());
    }

    // Counts sent one after another can meet a write between them: counts above the total are
    // counted again once, and then fail in words rather than show.
    void statusCountsAddUpOrFail_data() {
        // How many total counts answer 5 before the stub switches to 7.
        QTest::addColumn<int>("badRounds");
        QTest::addColumn<bool>("fails");
        // The two statuses count 3 each, so their sum of 6 is above 5 and within 7: the first
        // round passes when its total is already 7.
        QTest::newRow("true at once") << 0 << false;
        QTest::newRow("true the second time") << 1 << false;
        // Both rounds get a total of 5, so the recount fails too and the call throws.
        QTest::newRow("never true") << 2 << true;
    }
    void statusCountsAddUpOrFail() {
        QFETCH(int, badRounds);
        QFETCH(bool, fails);
        StubServer stub;
        int totals = 0;
        // Requests with a status filter always count 3; the unfiltered request is the total, and
        // the counter records how many totals were asked for.
        stub.handler = [&](const StubRequest& r) {
            int count = 3;
            if (r.param("status").isEmpty())
                count = ++totals <= badRounds ? 5 : 7;
            StubReply reply;
            reply.headers = {{"Content-Range", "*/" + QByteArray::number(count)}};
            return std::optional<StubReply>(reply);
        };
        // An anonymous client pointed at the stub; the user id "u" is passed to countStatuses
        // directly, so no sign-in is needed.
        const auto client = clientOf(stub.url(), QStringLiteral("anon"));
        const QStringList words{QStringLiteral("Interested"), QStringLiteral("Applied")};
        auto counting =
            repositoryOver<CompanyRepository>(client.get()).countStatuses(QStringLiteral("u"), words, true);
        if (fails) {
            try {
                awaitTask(std::move(counting));
                QFAIL("counts above their total were shown");
            } catch (const kit::backend::BackendException& e) {
                // The failure reaches the caller as the generic unreadable-answer message.
                QCOMPARE(e.message(), QStringLiteral("The server's answer could not be read."));
            }
        } else {
            StatusCounts counts;
            try {
                counts = awaitTask(std::move(counting));
            } catch (const kit::backend::BackendException& e) {
                QFAIL(qPrintable(e.message()));
            }
            // With a total of 7 the sum holds; total() is the 7 from the unfiltered count, not the
            // 6 from the statuses.
            QCOMPARE(counts.countFor(QStringLiteral("Applied")), 3);
            QCOMPARE(counts.total(), 7);
            QCOMPARE(counts.applied(), 4);
            QCOMPARE(counts.heardBack(), 1);
        }
        // A round is one total plus one count per status, 3 requests here, and there are never
        // more than two rounds.
        QCOMPARE(totals, std::min(badRounds + 1, 2));
        QCOMPARE(stub.requests.size(), 3 * totals);
        for (const StubRequest& r : std::as_const(stub.requests))
            QCOMPARE(r.method, QByteArray("HEAD"));
    }

    // The client was never signed in: every provider returns empty figures, and the stub records
    // no request at all.
    void signedOutSendsNothing() {
        StubServer stub;
        stub.handler = [](const StubRequest&) { return StubReply::json(200, QJsonArray()); };
        const auto client = clientOf(stub.url(), QStringLiteral("anon"));
        kit::state::ProviderContainer container({supabaseClientProvider.overrideWithValue(client.get())});
        const DashboardStats stats = awaitTask(container.future(dashboardStatsProvider));
        QCOMPARE(stats.countsByStatus, StatusCounts());
        QCOMPARE(stats.interviewsThisWeek + stats.overdueActions + stats.pendingOffers, 0);
        QVERIFY(awaitTask(container.future(overdueActionsProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(upcomingInterviewsProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(recentActivityProvider)).isEmpty());
        QVERIFY(stub.requests.isEmpty());
    }
};

// Generates a main() that runs this test class without a GUI application.
QTEST_GUILESS_MAIN(TestDashboardFigures)
#include "test_dashboard_figures.moc"
