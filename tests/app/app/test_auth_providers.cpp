// The signed-in user as the application's providers see it, against a stub of the auth service.
#include "providers/auth_providers.h"

#include <await_task.h>
#include <stub_server.h>

#include <platform/fakes.h>
#include <state/container.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

using namespace vorlin;
using namespace kit::backend;

namespace {

// Builds a session in the shape the stub's token endpoint answers with and the keychain holds: the
// refresh token is "rt-" plus the access token, and the user is always u1, so a refreshed session
// still carries the same user id. Expiry is steered through expiresAt alone, since expires_in
// stays at 3600.
QJsonObject tokenAnswer(const QString& access, qint64 expiresAt) {
    return {{QStringLiteral("access_token"), access},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), 3600},
            {QStringLiteral("expires_at"), expiresAt},
            {QStringLiteral("refresh_token"), QStringLiteral("rt-") + access},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                 {QStringLiteral("email"), QStringLiteral("a@b.c")}}}};
}

} // namespace

class TestAuthProviders : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;

private Q_SLOTS:
    // Fresh fakes before each row, so the keychain and incoming-link fakes start empty and hold
    // only what that row stores.
    void init() { fakes = kit::platform::installFakes(); }
    // The client is a local of the test function and is gone after it, so the process-wide pointer
    // is cleared here rather than left pointing at it.
    void cleanup() { setProcessBackendClient(nullptr); }

    // Three rows: a stored session that has already expired, and a valid session that receives an
    // error link either during a browser sign-in or with none in progress.
    void aFaultOnTheStreamLeavesTheUserInPlace_data() {
        QTest::addColumn<bool>("expiredAtStart"); // the first refresh is refused (503), a retry succeeds
        QTest::addColumn<bool>("signInPending");  // a stale error link arrives, with a verifier stored or not
        QTest::newRow("refused first refresh, then a good one") << true << false;
        QTest::newRow("stale error link during a browser sign-in") << false << true;
        QTest::newRow("stale error link with nothing pending") << false << false;
    }
    // Each fault must reach the error callback of onAuthStateChange the expected number of times,
    // while currentUserProvider keeps user u1 throughout and never reports an empty user.
    void aFaultOnTheStreamLeavesTheUserInPlace() {
        QFETCH(bool, expiredAtStart);
        QFETCH(bool, signInPending);
        StubServer stub;
        int refreshes = 0;
        // Counts every request to /auth/v1/token. The first is answered 503 and any later request
        // is answered 200 with at-2. With an expired session, the first refresh therefore gets 503
        // (refreshes 1), and the retry 50 ms later gets at-2 (refreshes 2).
        stub.handler = [&](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/token" && ++refreshes == 1)
                return StubReply::json(503,
                                       QJsonObject{{QStringLiteral("msg"), QStringLiteral("Unavailable")}});
            return StubReply::json(
                200, tokenAnswer(QStringLiteral("at-2"), QDateTime::currentSecsSinceEpoch() + 3600));
        };
        // Sixty seconds in the past makes the stored session expired from the start, so a refresh
        // is needed; an hour ahead keeps it valid.
        const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + (expiredAtStart ? -60 : 3600);
        // The key begins with the prefix "p" set in the options below, so the client finds the
        // session at initialize.
        fakes.keychain->items.insert(
            QStringLiteral("p.session"),
            QString::fromUtf8(QJsonDocument(tokenAnswer(QStringLiteral("at-1"), expiresAt)).toJson()));
        // A stored verifier for a browser flow stands for a sign-in in progress: with it, the
        // error link is expected to be reported once, and without it not at all.
        if (signInPending)
            fakes.keychain->items.insert(
                QStringLiteral("p.code-verifier"),
                QString::fromUtf8(
                    QJsonDocument(
                        QJsonObject{{QStringLiteral("verifier"), QStringLiteral("v")},
                                    {QStringLiteral("flow"), QStringLiteral("browser")},
                                    {QStringLiteral("started_at"), QDateTime::currentMSecsSinceEpoch()}})
                        .toJson()));
        ClientOptions options;
        options.keychainKeyPrefix = QStringLiteral("p");
        // A 50 ms retry interval brings the second token request well within QTRY_COMPARE's wait.
        options.refreshRetryInterval = std::chrono::milliseconds(50);
        BackendClient client(stub.url(), QStringLiteral("anon"), options);
        setProcessBackendClient(&client);
        awaitTask(client.initialize());

        kit::state::ProviderContainer container;
        int errors = 0;
        // Only the error callback counts; the state-change callback is left empty.
        auto subscription = client.auth().onAuthStateChange({}, [&](const AuthException&) { ++errors; });
        QList<bool> seen; // whether the provider held the user, at each change
        // A false in seen would mean the provider dropped the user for a moment, even if it came
        // back later.
        auto listening = container.listen(currentUserProvider,
                                          [&](const std::optional<User>& user) { seen << user.has_value(); });
        QVERIFY(container.read(currentUserProvider).has_value());

        if (expiredAtStart) {
            // Waits for the retried refresh to replace at-1 with at-2; only the refused first
            // attempt may have produced an error.
            QTRY_COMPARE(client.currentSession()->accessToken, QStringLiteral("at-2"));
            QCOMPARE(errors, 1);
        } else {
            fakes.incomingLinks->inject(QUrl(QStringLiteral(
                "vorlin://"
                "login-callback#error=access_denied&error_code=otp_expired&error_description=Expired")));
            // Gives the injected link time to be handled before the errors are counted.
            QTest::qWait(50);
            QCOMPARE(errors, signInPending ? 1 : 0);
        }
        // After either fault the provider still holds u1, the user from the stored session.
        const auto user = container.read(currentUserProvider);
        QVERIFY(user.has_value());
        QCOMPARE(user->id, QStringLiteral("u1"));
        QVERIFY(!seen.contains(false));
    }
};

QTEST_GUILESS_MAIN(TestAuthProviders)
#include "test_auth_providers.moc"
