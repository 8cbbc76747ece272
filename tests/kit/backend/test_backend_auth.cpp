// The client against a stub server that answers as the backend's services do: session keeping, the
// event stream, callback links, sign-out, refresh and the shape of every request.

#include "await_task.h"
#include "hostile_server.h"
#include "memory_use.h"
#include "recording_proxy.h"
#include "stub_server.h"

#include <backend/backend_client.h>
#include <backend/pkce.h>
#include <platform/fakes.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

#include <sys/stat.h>

using namespace kit::backend;
using kit::platform::Fakes;

namespace {

// The anonymous key given to every client. Every request must carry it as apikey, and also as the
// bearer while no one is signed in; it must never appear in a log.
const QString kAnon = QStringLiteral("anon-secret-key");
// Keychain keys for the stored session and the waiting flows' verifiers. The t. prefix matches the
// keychainKeyPrefix that makeClient sets.
const QString kSessionKey = QStringLiteral("t.session");
const QString kVerifierKey = QStringLiteral("t.code-verifier");

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

// Builds a token endpoint answer with user u1. expires_at defaults to now plus expiresIn; passing
// expiresAt explicitly lets a caller build a session that is already expired, for example
// expiresIn 0 with expires_at five seconds in the past.
QJsonObject tokenAnswer(const QString& access, const QString& refresh, qint64 expiresIn = 3600,
                        std::optional<qint64> expiresAt = std::nullopt) {
    return {{QStringLiteral("access_token"), access},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), expiresIn},
            {QStringLiteral("expires_at"), expiresAt.value_or(nowSecs() + expiresIn)},
            {QStringLiteral("refresh_token"), refresh},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                 {QStringLiteral("email"), QStringLiteral("a@b.c")}}}};
}

// The stored session uses the token answer's own JSON, with expires_at given explicitly. A past
// expiresAt makes the session expired when initialize() reads it.
QString storedSession(const QString& access, const QString& refresh, qint64 expiresAt) {
    return QString::fromUtf8(QJsonDocument(tokenAnswer(access, refresh, 3600, expiresAt)).toJson());
}

// A stored code verifier of a flow started `ageSecs` ago.
QString pendingFlow(const QString& verifier, const QString& flow = QStringLiteral("browser"),
                    qint64 ageSecs = 0) {
    // started_at is in milliseconds, so ageSecs is scaled by 1000. A negative age puts the start
    // in the future: -660 places it eleven minutes ahead of now. The result is a single object,
    // while the client writes its own flows as an array.
    const QJsonObject stored{
        {QStringLiteral("verifier"), verifier},
        {QStringLiteral("flow"), flow},
        {QStringLiteral("started_at"), QDateTime::currentMSecsSinceEpoch() - ageSecs * 1000}};
    return QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

// The service's answer to a sign-up of new@b.c that waits for its mail.
StubReply newSignUpAnswer() {
    // A user with an email identity and no session: the answer that leaves a sign-up waiting for
    // its mail. An empty identities list would instead mean the address is already confirmed.
    return StubReply::json(
        200, QJsonObject{{QStringLiteral("id"), QStringLiteral("u9")},
                         {QStringLiteral("email"), QStringLiteral("new@b.c")},
                         {QStringLiteral("identities"), QJsonArray{QJsonObject{{"provider", "email"}}}}});
}

// Options whose clock runs `*aheadMs` ahead of the system's.
ClientOptions clockAhead(const std::shared_ptr<qint64>& aheadMs) {
    ClientOptions options;
    // The shared pointer lets a test move this client's clock after the client is built. Setting
    // *aheadMs to 61 minutes in milliseconds, for example, ages every waiting flow by 61 minutes.
    options.clock = [aheadMs] { return QDateTime::currentDateTimeUtc().addMSecs(*aheadMs); };
    return options;
}

// The newest of the stored waiting flows.
QJsonObject newestFlowIn(const QString& stored) {
    // Handles both shapes: the client's own array, whose first item is the newest flow, and the
    // single object that pendingFlow plants.
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    return doc.isArray() ? doc.array().first().toObject() : doc.object();
}

QString verifierIn(const QString& stored) {
    return newestFlowIn(stored).value(QLatin1String("verifier")).toString();
}

int modeOf(const QString& path) {
    struct stat info {};
    // Masking with 07777 drops the file-type bits, so a private file compares equal to 0600. The
    // result is -1 when stat fails, for example when the path does not exist.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString flowIn(const QString& stored) {
    return newestFlowIn(stored).value(QLatin1String("flow")).toString();
}

// Builds the auth service's error body: a numeric code, an error_code string the client branches
// on, and msg, which the tests expect back as the exception's message.
StubReply authError(int status, const QString& code, const QString& msg) {
    return StubReply::json(status, QJsonObject{{QStringLiteral("code"), status},
                                               {QStringLiteral("error_code"), code},
                                               {QStringLiteral("msg"), msg}});
}

QString closedPortUrl() {
    // Listens on a free loopback port and closes it at once, giving an address where connections
    // are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Everything the client announced, in order.
struct EventLog {
    // Records, in arrival order, everything the auth stream delivers. Because it subscribes
    // through onAuthStateChange, a log made after an event still receives the latest state
    // replayed, which the late logs in the tests rely on.
    QList<AuthChangeEvent> events;
    QList<std::optional<Session>> sessions;
    QList<AuthException> errors;
    AuthSubscription subscription;

    // Stream errors go to `errors`; cancelling `subscription` stops any further delivery to this
    // log.
    explicit EventLog(AuthClient& auth)
        : subscription(auth.onAuthStateChange(
              [this](const AuthState& s) {
                  events << s.event;
                  sessions << s.session;
              },
              [this](const AuthException& e) { errors << e; })) {}
    bool has(AuthChangeEvent e) const { return events.contains(e); }
};

} // namespace

class TestBackendAuth : public QObject {
    Q_OBJECT

    Fakes fakes;
    // A new stub for each test, made in init() and destroyed in cleanup(), so handlers and
    // recorded requests never carry over between tests or data rows.
    std::unique_ptr<StubServer> stub;

    // Every client gets the t key prefix, so kSessionKey and kVerifierKey name what it stores.
    std::unique_ptr<BackendClient> makeClient(const QString& url = {}, ClientOptions options = {}) {
        options.keychainKeyPrefix = QStringLiteral("t");
        // Comparing against a default-built ClientOptions detects a retry interval the test left
        // unset. That interval is then raised to an hour, far beyond any test's run.
        if (options.refreshRetryInterval == ClientOptions{}.refreshRetryInterval)
            options.refreshRetryInterval = std::chrono::hours(1);
        // An empty url means the stub; tests pass a closed port, a proxy or a hostile server
        // instead.
        return std::make_unique<BackendClient>(url.isEmpty() ? stub->url() : url, kAnon, options);
    }

    // Starts the flows named ("signup", "recovery", else a browser sign-in) for new@b.c, in this order.
    static void startFlows(BackendClient& client, const QStringList& flows) {
        // Flows are started in list order, which matters to tests that depend on which flow is
        // newest.
        for (const QString& flow : flows) {
            if (flow == QLatin1String("signup"))
                awaitTask(client.auth().signUp(QStringLiteral("new@b.c"), QStringLiteral("pw-secret")));
            else if (flow == QLatin1String("recovery"))
                awaitTask(client.auth().resetPasswordForEmail(QStringLiteral("new@b.c")));
            else
                awaitTask(client.auth().signInWithOAuth(QStringLiteral("google")));
        }
    }

    // Answers sign-in and refresh with fresh sessions, data requests with no rows.
    void serveDefaults() {
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            // A password grant gets at-1/rt-1, while every other token grant (refresh or PKCE
            // code) gets at-2/rt-2. Tests therefore tell from the access token which path produced
            // the current session.
            if (r.path == "/auth/v1/token" &&
                r.param(QStringLiteral("grant_type")) == QLatin1String("password"))
                return StubReply::json(200, tokenAnswer(QStringLiteral("at-1"), QStringLiteral("rt-1")));
            if (r.path == "/auth/v1/token")
                return StubReply::json(200, tokenAnswer(QStringLiteral("at-2"), QStringLiteral("rt-2")));
            // Logout answers 204 with an empty body, which
            // signOutRevokesAndIgnoresOnlyAuthRefusals treats as success.
            if (r.path == "/auth/v1/logout")
                return StubReply{204, {}};
            if (r.path == "/auth/v1/recover")
                return StubReply::json(200, QJsonObject{});
            // Data and storage paths answer with an empty list of rows; any other path gets 404.
            if (r.path.startsWith("/rest/v1/") || r.path.startsWith("/storage/v1/"))
                return StubReply::json(200, QJsonArray());
            return StubReply::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("no route")}});
        };
    }

    void signIn(BackendClient& client) {
        awaitTask(client.auth().signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw-secret")));
    }

private Q_SLOTS:
    void init() {
        // Fresh fakes for each test replace the keychain, the incoming links and the link opener.
        // serveDefaults runs last because it sets a handler on the stub just made.
        fakes = kit::platform::installFakes();
        stub = std::make_unique<StubServer>();
        serveDefaults();
    }
    // Destroying the stub also closes any connection it still holds or has parked.
    void cleanup() { stub.reset(); }

    // ---- start-up -----------------------------------------------------------------------------------

    void storedSessionIsCurrentWhenInitializeReturns() {
        // An unexpired stored session must be current as soon as initialize() returns, with no
        // request sent to the server.
        fakes.keychain->items.insert(
            kSessionKey, storedSession(QStringLiteral("stored-at"), QStringLiteral("rt"), nowSecs() + 3600));
        auto client = makeClient();
        awaitTask(client->initialize());
        QVERIFY(client->currentSession());
        QCOMPARE(client->currentSession()->accessToken, QStringLiteral("stored-at"));
        QCOMPARE(client->currentUser()->id, QStringLiteral("u1"));

        // A log made after initialize() still receives InitialSession, replayed with the stored
        // session.
        EventLog late(client->auth());
        QCOMPARE(late.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
        QCOMPARE(late.sessions.first()->accessToken, QStringLiteral("stored-at"));

        // A second initialize() changes nothing: the keychain is read only once, no new event
        // arrives and the server still sees no request.
        awaitTask(client->initialize());
        QCOMPARE(fakes.keychain->reads, 1);
        QCOMPARE(late.events.size(), 1);
        QVERIFY(stub->requests.isEmpty());
    }

    void startsSignedOutWithoutOrWithAnUnusableStore_data() {
        // Each row is a store the client cannot use. Each one must end signed out, announcing
        // InitialSession without a session.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("failing");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("keychain fails") << QString() << true;
        QTest::newRow("unreadable item") << QStringLiteral("{not json") << false;
        QTest::newRow("item without tokens") << QStringLiteral(R"({"user":{"id":"u1"}})") << false;
    }
    void startsSignedOutWithoutOrWithAnUnusableStore() {
        QFETCH(QString, stored);
        QFETCH(bool, failing);
        if (!stored.isEmpty())
            fakes.keychain->items.insert(kSessionKey, stored);
        fakes.keychain->failing = failing;
        auto client = makeClient();
        awaitTask(client->initialize());
        QVERIFY(!client->currentSession());
        EventLog late(client->auth());
        QCOMPARE(late.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
        QVERIFY(!late.sessions.first());
        // In the unreadable and tokenless rows the bad item must be removed. The failing row is
        // exempt because the keychain cannot be touched at all there.
        QVERIFY(!fakes.keychain->items.contains(kSessionKey) || failing);
    }

    void expiredStoredSessionIsCheckedInTheBackground_data() {
        QTest::addColumn<int>("status"); // 0: the server cannot be reached
        QTest::addColumn<QString>("sessionAfter");
        QTest::addColumn<AuthChangeEvent>("lastEvent");
        QTest::addColumn<bool>("errorOnStream");
        QTest::newRow("refreshed") << 200 << "at-2" << AuthChangeEvent::TokenRefreshed << false;
        QTest::newRow("refused") << 400 << "" << AuthChangeEvent::SignedOut << false;
        QTest::newRow("unreachable") << 0 << "old-at" << AuthChangeEvent::InitialSession << true;
    }
    // A session that expired a minute ago is still announced as InitialSession when initialize()
    // returns, and checked afterwards. A refreshed session gives TokenRefreshed with at-2. A 400
    // refusal gives SignedOut and an empty keychain. An unreachable server adds no event, only one
    // network error on the stream, and the old session is kept.
    void expiredStoredSessionIsCheckedInTheBackground() {
        QFETCH(int, status);
        QFETCH(QString, sessionAfter);
        QFETCH(AuthChangeEvent, lastEvent);
        QFETCH(bool, errorOnStream);
        // Without a 400 override, the refresh grant falls to serveDefaults and gets at-2/rt-2.
        fakes.keychain->items.insert(
            kSessionKey, storedSession(QStringLiteral("old-at"), QStringLiteral("old-rt"), nowSecs() - 60));
        if (status == 400) {
            stub->handler = [](const StubRequest&) -> std::optional<StubReply> {
                return authError(400, QStringLiteral("refresh_token_not_found"),
                                 QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            };
        }
        // Status 0 points the client at a closed port, so the background refresh fails to connect.
        auto client = makeClient(status == 0 ? closedPortUrl() : QString());
        EventLog log(client->auth());
        awaitTask(client->initialize());
        // Counted as signed in until the check says otherwise.
        QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
        QCOMPARE(log.sessions.first()->accessToken, QStringLiteral("old-at"));

        // Waits for whichever outcome comes first: a second event or an error.
        QTRY_VERIFY(log.events.size() > 1 || !log.errors.isEmpty());
        QCOMPARE(log.events.last(), lastEvent);
        QCOMPARE(log.errors.size(), errorOnStream ? 1 : 0);
        if (sessionAfter.isEmpty()) {
            QVERIFY(!client->currentSession());
            QVERIFY(!fakes.keychain->items.contains(kSessionKey));
        } else {
            QCOMPARE(client->currentSession()->accessToken, sessionAfter);
            QVERIFY(fakes.keychain->items.value(kSessionKey).contains(sessionAfter));
        }
        // A stream error is replayed like an event: a log made afterwards receives the same single
        // error and no events.
        if (errorOnStream) {
            QVERIFY(log.errors.first().isNetworkError());
            EventLog late(client->auth());
            QCOMPARE(late.errors.size(), 1);
            QVERIFY(late.events.isEmpty());
        }
        // The refresh must use grant_type refresh_token in the query and the stored refresh token
        // in the body, and carry the anon key as bearer rather than the expired access token.
        if (status == 200) {
            const auto refresh = stub->requestsTo("/auth/v1/token").first();
            QCOMPARE(refresh.param(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
            QCOMPARE(refresh.json().value(QLatin1String("refresh_token")).toString(),
                     QStringLiteral("old-rt"));
            QCOMPARE(refresh.header("Authorization"), "Bearer " + kAnon.toUtf8());
        }
    }

    // ---- events -------------------------------------------------------------------------------------

    void latestEventIsReplayedToALateListener() {
        // Checks which listeners see which events. The Qt signal delivers only events emitted
        // after it is connected, while each onAuthStateChange subscription first gets the latest
        // state replayed.
        auto client = makeClient();
        awaitTask(client->initialize());
        // Connected after initialize(), so viaSignal misses InitialSession and its first entry is
        // SignedIn.
        QList<AuthChangeEvent> viaSignal;
        connect(&client->auth(), &AuthClient::authStateChanged, this,
                [&](const AuthState& s) { viaSignal << s.event; });
        auto early = std::make_unique<EventLog>(client->auth());
        signIn(*client);

        EventLog late(client->auth());
        QCOMPARE(late.events, QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
        QCOMPARE(late.sessions.first()->accessToken, QStringLiteral("at-1"));
        QCOMPARE(viaSignal, QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
        QCOMPARE(early->events,
                 (QList<AuthChangeEvent>{AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn}));

        // After cancel() the early log stops growing at two events, while the late log and the
        // signal both see SignedOut.
        early->subscription.cancel();
        awaitTask(client->auth().signOut());
        QCOMPARE(early->events.size(), 2);
        QCOMPARE(late.events.last(), AuthChangeEvent::SignedOut);
        QCOMPARE(viaSignal.last(), AuthChangeEvent::SignedOut);
    }

    // ---- callback links -----------------------------------------------------------------------------

    void callbackLinksAreAcceptedOnlyWhenExact_data() {
        // Only the exact scheme and host, with no path, user info or port, a non-empty code and a
        // stored verifier, may start an exchange. Every near miss must be ignored without an error
        // or a request.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("verifierStored");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact callback") << "vorlin://login-callback?code=c-1" << true << true;
        QTest::newRow("other scheme") << "other://login-callback?code=c-1" << true << false;
        QTest::newRow("web address") << "https://login-callback?code=c-1" << true << false;
        QTest::newRow("other host") << "vorlin://login-callbacks?code=c-1" << true << false;
        QTest::newRow("extra path") << "vorlin://login-callback/more?code=c-1" << true << false;
        QTest::newRow("trailing slash") << "vorlin://login-callback/?code=c-1" << true << false;
        QTest::newRow("user info") << "vorlin://x@login-callback?code=c-1" << true << false;
        QTest::newRow("port") << "vorlin://login-callback:80?code=c-1" << true << false;
        QTest::newRow("no code") << "vorlin://login-callback?state=s" << true << false;
        QTest::newRow("empty code") << "vorlin://login-callback?code=" << true << false;
        QTest::newRow("no stored verifier") << "vorlin://login-callback?code=c-1" << false << false;
    }
    // A single browser flow waits; the rows vary only the link and whether a verifier is stored.
    void callbackLinksAreAcceptedOnlyWhenExact() {
        QFETCH(QString, link);
        QFETCH(bool, verifierStored);
        QFETCH(bool, accepted);
        if (verifierStored)
            fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("verifier-1")));
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        fakes.incomingLinks->inject(QUrl(link));
        // An accepted link turns into a pkce grant carrying the link's code as auth_code and the
        // stored verifier as code_verifier.
        if (accepted) {
            QTRY_VERIFY(log.has(AuthChangeEvent::SignedIn));
            const auto exchange = stub->requestsTo("/auth/v1/token").first();
            QCOMPARE(exchange.param(QStringLiteral("grant_type")), QStringLiteral("pkce"));
            QCOMPARE(exchange.json().value(QLatin1String("auth_code")).toString(), QStringLiteral("c-1"));
            QCOMPARE(exchange.json().value(QLatin1String("code_verifier")).toString(),
                     QStringLiteral("verifier-1"));
            // The verifier's removal is polled because it need not be done by the time SignedIn
            // arrives. at-2 shows the session came from the code grant, not a password.
            QTRY_VERIFY(!fakes.keychain->items.contains(kVerifierKey));
            QCOMPARE(client->currentSession()->accessToken, QStringLiteral("at-2"));
        } else {
            QTest::qWait(50); // nothing may happen; give a wrongly sent request time to arrive
            QVERIFY(stub->requests.isEmpty());
            // An ignored link leaves the keychain exactly as the row set it up.
            QCOMPARE(fakes.keychain->items.contains(kVerifierKey), verifierStored);
            QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
            QVERIFY(log.errors.isEmpty());
        }
    }

    void aVerifierIsUsedOnce() {
        // The same link arrives twice in a row; only one token exchange and one SignedIn may
        // result, so the verifier cannot be spent twice.
        fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("verifier-1")));
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        const QUrl link(QStringLiteral("vorlin://login-callback?code=c-1"));
        fakes.incomingLinks->inject(link);
        fakes.incomingLinks->inject(link);
        QTRY_VERIFY(log.has(AuthChangeEvent::SignedIn));
        QTest::qWait(50);
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 1);
        QCOMPARE(log.events.count(AuthChangeEvent::SignedIn), 1);
    }

    void launchLinkIsHandledAtStart() {
        fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("verifier-1")));
        // launchLink is the link the program was started with. It is taken during initialize(),
        // yet the log made before initialize() must see InitialSession before SignedIn.
        fakes.incomingLinks->launchLink = QUrl(QStringLiteral("vorlin://login-callback?code=c-1"));
        auto client = makeClient();
        EventLog log(client->auth());
        awaitTask(client->initialize());
        QTRY_VERIFY(log.has(AuthChangeEvent::SignedIn));
        QCOMPARE(log.events.first(), AuthChangeEvent::InitialSession);
    }

    void recoveryLinkAnnouncesPasswordRecovery() {
        auto client = makeClient();
        awaitTask(client->initialize());
        // A reset mail starts a PKCE flow marked recovery. The request's challenge must be
        // challengeS256 of the verifier that was stored, with method s256, and redirect_to must be
        // the callback address.
        awaitTask(client->auth().resetPasswordForEmail(QStringLiteral("a@b.c")));
        const auto recover = stub->requestsTo("/auth/v1/recover").first();
        QCOMPARE(recover.param(QStringLiteral("redirect_to")), QStringLiteral("vorlin://login-callback"));
        QCOMPARE(recover.json().value(QLatin1String("email")).toString(), QStringLiteral("a@b.c"));
        QCOMPARE(flowIn(fakes.keychain->items.value(kVerifierKey)), QStringLiteral("recovery"));
        const QString verifier = verifierIn(fakes.keychain->items.value(kVerifierKey));
        QCOMPARE(recover.json().value(QLatin1String("code_challenge")).toString(),
                 pkce::challengeS256(verifier));
        QCOMPARE(recover.json().value(QLatin1String("code_challenge_method")).toString(),
                 QStringLiteral("s256"));

        EventLog log(client->auth());
        // A code from that mail is exchanged with the same verifier and announces PasswordRecovery
        // rather than SignedIn, yet a session is set.
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-2")));
        QTRY_VERIFY(log.has(AuthChangeEvent::PasswordRecovery));
        QCOMPARE(stub->requestsTo("/auth/v1/token")
                     .first()
                     .json()
                     .value(QLatin1String("code_verifier"))
                     .toString(),
                 verifier);
        QVERIFY(client->currentSession());
    }

    void failedLinksReachTheStreamOnlyWhenRefused_data() {
        // An error in the query or the fragment gets fixed words about an expired link and the
        // code link_rejected; the service's own description is not shown. A refused exchange
        // passes the service's msg and error_code on to the stream. An unreachable server is only
        // logged, and nothing reaches the stream.
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("exchangeStatus"); // 0: the server cannot be reached
        QTest::addColumn<QString>("message");    // empty: nothing on the stream
        QTest::addColumn<QString>("code");
        QTest::newRow("error in the query")
            << "vorlin://"
               "login-callback?error=access_denied&error_description=Email+link+is+invalid+or+has+expired"
            << 200 << "This link has expired or was already used."
            << "link_rejected";
        QTest::newRow("error in the fragment")
            << "vorlin://"
               "login-callback#error=access_denied&error_code=otp_expired&error_description=Call%20555-0100"
            << 200 << "This link has expired or was already used."
            << "link_rejected";
        QTest::newRow("exchange refused")
            << "vorlin://login-callback?code=c-1" << 400 << "invalid flow state, no valid flow state found"
            << "flow_state_not_found";
        QTest::newRow("server unreachable") << "vorlin://login-callback?code=c-1" << 0 << ""
                                            << "";
    }
    void failedLinksReachTheStreamOnlyWhenRefused() {
        QFETCH(QString, link);
        QFETCH(int, exchangeStatus);
        QFETCH(QString, message);
        QFETCH(QString, code);
        fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("verifier-1")));
        if (exchangeStatus == 400) {
            stub->handler = [](const StubRequest&) -> std::optional<StubReply> {
                return authError(400, QStringLiteral("flow_state_not_found"),
                                 QStringLiteral("invalid flow state, no valid flow state found"));
            };
        }
        // Status 0 points the client at a closed port, so the exchange cannot connect.
        auto client = makeClient(exchangeStatus == 0 ? closedPortUrl() : QString());
        awaitTask(client->initialize());
        EventLog log(client->auth());
        // A capturing lambda cannot be a QtMessageHandler, so the counter and the previous handler
        // are statics. The counter is reset for each row because statics outlive a row. Every
        // message still passes on to the previous handler.
        static int failuresLogged;
        static QtMessageHandler previous;
        failuresLogged = 0;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text.contains(QLatin1String("could not be completed")))
                    ++failuresLogged;
                previous(type, context, text);
            });
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        fakes.incomingLinks->inject(QUrl(link));
        // An unreachable server produces only a log line containing the words could not be
        // completed: no stream error and no callbackLinkRejected.
        if (message.isEmpty()) {
            QTRY_COMPARE(failuresLogged, 1); // only logged
            QVERIFY(log.errors.isEmpty());
            QCOMPARE(rejections.count(), 0);
        } else {
            // A refusal reaches the stream as one error, is replayed to a later log, and also
            // fires callbackLinkRejected once.
            QTRY_COMPARE(log.errors.size(), 1);
            QCOMPARE(log.errors.first().message(), message);
            QCOMPARE(log.errors.first().code(), code);
            EventLog late(client->auth());
            QCOMPARE(late.errors.size(), 1);
            QCOMPARE(rejections.count(), 1);
        }
        // The flow goes on waiting for its own link.
        QVERIFY(fakes.keychain->items.contains(kVerifierKey));
        qInstallMessageHandler(previous);
        QVERIFY(!client->currentSession());
        QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
    }

    void aForgedCodeLeavesThePendingSignInWorking() {
        // Any code other than genuine gets flow_state_not_found. This shows that a code from an
        // unknown source cannot use up the waiting browser flow.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.json().value(QLatin1String("auth_code")).toString() != QLatin1String("genuine"))
                return authError(404, QStringLiteral("flow_state_not_found"),
                                 QStringLiteral("invalid flow state"));
            return StubReply::json(200, tokenAnswer(QStringLiteral("at-2"), QStringLiteral("rt-2")));
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        awaitTask(client->auth().signInWithOAuth(QStringLiteral("google")));
        const QString verifier = verifierIn(fakes.keychain->items.value(kVerifierKey));
        EventLog log(client->auth());
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=forged")));
        // After the rejection the stored verifier is still the one the browser flow started with.
        QTRY_COMPARE(rejections.count(), 1);
        QCOMPARE(verifierIn(fakes.keychain->items.value(kVerifierKey)), verifier);

        // The genuine code that follows still signs in with that same verifier; only then is the
        // flow removed.
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=genuine")));
        QTRY_VERIFY(log.has(AuthChangeEvent::SignedIn));
        QCOMPARE(
            stub->requestsTo("/auth/v1/token").last().json().value(QLatin1String("code_verifier")).toString(),
            verifier);
        QTRY_VERIFY(!fakes.keychain->items.contains(kVerifierKey));
    }

    void aCompletedSignInClearsEveryWaitingFlow_data() {
        QTest::addColumn<QString>("flow");
        QTest::newRow("after a reset mail") << "recovery";
        QTest::newRow("after a browser sign-in was started") << "browser";
    }
    void aCompletedSignInClearsEveryWaitingFlow() {
        // Whether a reset or a browser flow was waiting, a password sign-in must remove the whole
        // verifier item.
        QFETCH(QString, flow);
        auto client = makeClient();
        awaitTask(client->initialize());
        if (flow == QLatin1String("recovery"))
            awaitTask(client->auth().resetPasswordForEmail(QStringLiteral("a@b.c")));
        else
            awaitTask(client->auth().signInWithOAuth(QStringLiteral("google")));
        QVERIFY(fakes.keychain->items.contains(kVerifierKey));
        // The password grant is the only /token request up to this point, which the final count of
        // 1 relies on.
        signIn(*client);
        QVERIFY(!fakes.keychain->items.contains(kVerifierKey));
        // An old reset link now signs nobody in.
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        // With no verifier stored, the old code is rejected without any exchange.
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=old")));
        QTRY_COMPARE(rejections.count(), 1);
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 1);
    }

    // A browser sign-in is watched by the user; mails are opened later.
    void aWaitingFlowExpiresAfterItsLifetime_data() {
        // The rows bracket each lifetime: a browser flow is taken at 9 minutes and refused at 11,
        // a reset is taken at 23 hours and refused at 25, and a sign-up is refused at 25 hours. A
        // start in the future is refused too.
        QTest::addColumn<QString>("flow");
        QTest::addColumn<qint64>("ageSecs");
        QTest::addColumn<bool>("exchanged");
        QTest::newRow("browser, nine minutes") << "browser" << qint64(9 * 60) << true;
        QTest::newRow("browser, eleven minutes") << "browser" << qint64(11 * 60) << false;
        QTest::newRow("browser, from the future") << "browser" << qint64(-11 * 60) << false;
        QTest::newRow("reset, two hours") << "recovery" << qint64(2 * 3600) << true;
        QTest::newRow("reset, 23 hours") << "recovery" << qint64(23 * 3600) << true;
        QTest::newRow("reset, 25 hours") << "recovery" << qint64(25 * 3600) << false;
        QTest::newRow("sign-up, 25 hours") << "signup" << qint64(25 * 3600) << false;
        QTest::newRow("reset, from the future") << "recovery" << qint64(-11 * 60) << false;
    }
    // The flow is planted with its age already applied. Only the link's arrival decides whether it
    // is still alive.
    void aWaitingFlowExpiresAfterItsLifetime() {
        QFETCH(QString, flow);
        QFETCH(qint64, ageSecs);
        QFETCH(bool, exchanged);
        fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("v-1"), flow, ageSecs));
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        if (exchanged) {
            QTRY_VERIFY(log.has(flow == QLatin1String("recovery") ? AuthChangeEvent::PasswordRecovery
                                                                  : AuthChangeEvent::SignedIn));
        } else {
            QTRY_COMPARE(rejections.count(), 1);
            // A flow too old is rejected before any request is sent.
            QVERIFY(stub->requests.isEmpty());
            QVERIFY(!client->currentSession());
        }
        // Taken or expired, the flow's verifier is removed either way, so this poll holds for
        // every row.
        QTRY_VERIFY(!fakes.keychain->items.contains(kVerifierKey));
    }

    void aSessionFromASignUpLinkSaysSoAlsoAfterARestart() {
        // Every path other than signup gets a token answer, including the code exchange that
        // follows.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return StubReply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                        {QStringLiteral("email"), QStringLiteral("a@b.c")}});
            return StubReply::json(200, tokenAnswer(QStringLiteral("at-2"), QStringLiteral("rt-2")));
        };
        {
            // The first client signs up and is then destroyed, so the stored signup flow has to
            // survive into a new client, as after a restart.
            auto first = makeClient();
            awaitTask(first->initialize());
            awaitTask(first->auth().signUp(QStringLiteral("a@b.c"), QStringLiteral("pw-secret")));
        }
        QCOMPARE(flowIn(fakes.keychain->items.value(kVerifierKey)), QStringLiteral("signup"));
        auto client = makeClient();
        awaitTask(client->initialize());
        std::optional<AuthState> signedIn;
        auto subscription = client->auth().onAuthStateChange([&](const AuthState& s) {
            if (s.event == AuthChangeEvent::SignedIn)
                signedIn = s;
        });
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        // The exchange of a sign-up flow's code announces SignedIn with fromSignUp set and a
        // session.
        QTRY_VERIFY(signedIn);
        QVERIFY(signedIn->fromSignUp);
        QVERIFY(signedIn->session);

        // A password sign-in is not one.
        signedIn.reset();
        // A password sign-in afterwards carries fromSignUp false, so the flag belongs to that one
        // event only.
        signIn(*client);
        QVERIFY(signedIn && !signedIn->fromSignUp);
    }

    // ---- several flows waiting ------------------------------------------------------------------------

    // A sign-up, a reset and a browser sign-in wait together; the service takes the code with one
    // verifier only (a wrong one is `bad_code_verifier`).
    void eachWaitingFlowIsTriedNewestFirst_data() {
        // taker indexes the verifiers in the order their flows were started. exchanges is the
        // number of /token tries needed, newest flow first: the browser flow (index 2) takes the
        // code on the first try and the sign-up (index 0) on the third. An unknown code stops
        // after one try.
        QTest::addColumn<int>("taker"); // 0 sign-up, 1 reset, 2 browser; -1: the code is unknown
        QTest::addColumn<int>("exchanges");
        QTest::newRow("the browser sign-in's code") << 2 << 1;
        QTest::newRow("the reset mail's code") << 1 << 2;
        QTest::newRow("the confirmation mail's code") << 0 << 3;
        QTest::newRow("a code the service does not know stops at once") << -1 << 1;
    }
    void eachWaitingFlowIsTriedNewestFirst() {
        QFETCH(int, taker);
        QFETCH(int, exchanges);
        QString takingVerifier;
        // takingVerifier is captured by reference, so it can be set after the three verifiers are
        // known. A wrong verifier gets bad_code_verifier, which the client answers by trying the
        // next waiting flow.
        stub->handler = [&](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return StubReply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                        {QStringLiteral("email"), QStringLiteral("a@b.c")}});
            if (r.path == "/auth/v1/recover")
                return StubReply::json(200, QJsonObject{});
            // flow_state_not_found answers every verifier alike, so it ends the search at once.
            if (taker < 0)
                return authError(404, QStringLiteral("flow_state_not_found"),
                                 QStringLiteral("invalid flow state, no valid flow state found"));
            if (r.json().value(QLatin1String("code_verifier")).toString() != takingVerifier)
                return authError(
                    400, QStringLiteral("bad_code_verifier"),
                    QStringLiteral("code challenge does not match previously saved code verifier"));
            return StubReply::json(200, tokenAnswer(QStringLiteral("at-2"), QStringLiteral("rt-2")));
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        QStringList verifiers;
        awaitTask(client->auth().signUp(QStringLiteral("a@b.c"), QStringLiteral("pw-secret")));
        verifiers << verifierIn(fakes.keychain->items.value(kVerifierKey));
        awaitTask(client->auth().resetPasswordForEmail(QStringLiteral("a@b.c")));
        verifiers << verifierIn(fakes.keychain->items.value(kVerifierKey));
        awaitTask(client->auth().signInWithOAuth(QStringLiteral("google")));
        verifiers << verifierIn(fakes.keychain->items.value(kVerifierKey));
        // All three waiting flows share one keychain item, stored as a JSON array.
        QCOMPARE(QJsonDocument::fromJson(fakes.keychain->items.value(kVerifierKey).toUtf8()).array().size(),
                 3);
        // With taker -1, takingVerifier stays empty.
        if (taker >= 0)
            takingVerifier = verifiers[taker];

        std::optional<AuthState> signedIn;
        auto subscription = client->auth().onAuthStateChange([&](const AuthState& state) {
            if (state.event != AuthChangeEvent::InitialSession)
                signedIn = state;
        });
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        // Counts only what arrives after the link. From then on only token exchanges reach the
        // stub, so the difference is the number of tries.
        const int before = stub->requests.size();
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        if (taker < 0) {
            QTRY_COMPARE(rejections.count(), 1);
            QCOMPARE(stub->requestsTo("/auth/v1/token").size(), exchanges);
            // Every flow still waits for its own link.
            QCOMPARE(
                QJsonDocument::fromJson(fakes.keychain->items.value(kVerifierKey).toUtf8()).array().size(),
                3);
            return;
        }
        QTRY_VERIFY(signedIn);
        // exchanges matches the table: 1 for the browser code, 2 for the reset and 3 for the
        // sign-up.
        QCOMPARE(stub->requests.size() - before, exchanges);
        const auto tried = stub->requestsTo("/auth/v1/token");
        // Try i carries verifiers[2 - i]: the reset's code is first tried with the browser's
        // verifier, then with the reset's own.
        for (int i = 0; i < exchanges; ++i)
            QCOMPARE(tried[i].json().value(QLatin1String("code_verifier")).toString(), verifiers[2 - i]);
        // The event follows the flow that took the code. The reset gives PasswordRecovery, the
        // sign-up gives SignedIn with fromSignUp set, and the browser gives a plain SignedIn.
        QCOMPARE(signedIn->event, taker == 1 ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn);
        QCOMPARE(signedIn->fromSignUp, taker == 0);
        QVERIFY(client->currentSession());
        QTRY_VERIFY(!fakes.keychain->items.contains(kVerifierKey));
        QCOMPARE(rejections.count(), 0);
    }

    void atMostFiveFlowsWait() {
        // getOAuthSignInUrl stores a flow without opening a browser; six calls are made.
        auto client = makeClient();
        awaitTask(client->initialize());
        QStringList verifiers;
        for (int i = 0; i < 6; ++i) {
            awaitTask(client->auth().getOAuthSignInUrl(QStringLiteral("google")));
            verifiers << verifierIn(fakes.keychain->items.value(kVerifierKey));
        }
        const QJsonArray stored =
            QJsonDocument::fromJson(fakes.keychain->items.value(kVerifierKey).toUtf8()).array();
        // Only five flows are kept: the oldest one is dropped.
        QCOMPARE(stored.size(), 5);
        QStringList kept;
        for (const QJsonValue& flow : stored)
            kept << flow[QLatin1String("verifier")].toString();
        // The kept verifiers run newest first, from the sixth call down to the second.
        QCOMPARE(kept, (QStringList{verifiers[5], verifiers[4], verifiers[3], verifiers[2], verifiers[1]}));
    }

    void aBrowserThatDoesNotOpenLeavesTheMailFlowsWaiting() {
        // A reset flow already waits when the browser sign-in is attempted.
        auto client = makeClient();
        awaitTask(client->initialize());
        awaitTask(client->auth().resetPasswordForEmail(QStringLiteral("a@b.c")));
        const QString reset = fakes.keychain->items.value(kVerifierKey);
        // refuse makes the opener answer no, so signInWithOAuth throws.
        fakes.linkOpener->refuse = true;
        QVERIFY_THROWS_EXCEPTION(AuthException,
                                 awaitTask(client->auth().signInWithOAuth(QStringLiteral("google"))));
        // The failed browser sign-in removes only the flow it had just added. The reset flow
        // remains as the single item, with its verifier and kind unchanged.
        QCOMPARE(QJsonDocument::fromJson(fakes.keychain->items.value(kVerifierKey).toUtf8()).array().size(),
                 1);
        QCOMPARE(verifierIn(fakes.keychain->items.value(kVerifierKey)), verifierIn(reset));
        QCOMPARE(flowIn(fakes.keychain->items.value(kVerifierKey)), QStringLiteral("recovery"));
    }

    // A code link that no waiting flow takes, while an address signed up here waits for its first
    // sign-in: the address is confirmed, and that first password sign-in says so.
    void anUnmatchedLinkAfterASignUpNamesTheAddress_data() {
        // The rows sit either side of the window in which an unmatched code link still counts as
        // confirming the sign-up: six days inside it, eight days past it.
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("named");
        QTest::newRow("six days after the sign-up") << 6 << true;
        QTest::newRow("eight days after") << 8 << false;
    }
    void anUnmatchedLinkAfterASignUpNamesTheAddress() {
        QFETCH(int, ageDays);
        QFETCH(bool, named);
        // The answered address is spelled with an upper-case first letter, while signIn() later
        // uses the lower-case spelling.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return StubReply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                        {QStringLiteral("email"), QStringLiteral("A@b.c")}});
            if (r.param(QStringLiteral("grant_type")) == QLatin1String("password"))
                return StubReply::json(200, tokenAnswer(QStringLiteral("at-1"), QStringLiteral("rt-1")));
            // Every code exchange gets bad_code_verifier, so the single waiting sign-up flow never
            // takes the link.
            return authError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("no match"));
        };
        auto ahead = std::make_shared<qint64>(0);
        auto client = makeClient({}, clockAhead(ahead));
        awaitTask(client->initialize());
        // The sign-up happens on the real clock; the next line then ages it by ageDays.
        awaitTask(client->auth().signUp(QStringLiteral("A@b.c"), QStringLiteral("pw-secret")));
        *ahead = qint64(ageDays) * 24 * 3600 * 1000;

        // Both signals are watched because exactly one of them must fire, whichever row runs.
        QSignalSpy confirmed(&client->auth(), &AuthClient::signUpConfirmed);
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        // The link leads to either a confirmation or a rejection, never both.
        QTRY_COMPARE(confirmed.count() + rejections.count(), 1);
        QCOMPARE(confirmed.count(), named ? 1 : 0);
        // signUpConfirmed carries the address as it was given at sign-up, in its original case.
        if (named)
            QCOMPARE(confirmed.first().first().toString(), QStringLiteral("A@b.c"));
        QVERIFY(!client->currentSession());

        QList<bool> firsts;
        auto subscription = client->auth().onAuthStateChange([&](const AuthState& state) {
            if (state.event == AuthChangeEvent::SignedIn)
                firsts << state.firstAfterSignUp;
        });
        signIn(*client); // as a@b.c
        signIn(*client);
        // Only the first SignedIn carries firstAfterSignUp, and only in the row where the address
        // was named. This holds even though the sign-in spells the address in lower case; the
        // second sign-in carries false.
        QCOMPARE(firsts, (QList<bool>{named, false}));
    }

    void anErrorLinkIsRejectedAlsoWhenNothingWaits() {
        // No flow waits and no one is signed in; an error link is still answered with
        // callbackLinkRejected, yet nothing reaches the stream and no request is sent.
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        QSignalSpy rejections(&client->auth(), &AuthClient::callbackLinkRejected);
        fakes.incomingLinks->inject(QUrl(QStringLiteral(
            "vorlin://"
            "login-callback#error=access_denied&error_code=otp_expired&error_description=Call+555")));
        QTRY_COMPARE(rejections.count(), 1);
        QVERIFY(log.errors.isEmpty());
        QVERIFY(stub->requests.isEmpty());
    }

    // ---- without a keychain -------------------------------------------------------------------------

    void withoutAKeychainTheSignInIsKeptInAPrivateFile() {
        // The temporary directory removes the fallback folder after the test.
        QTemporaryDir data;
        ClientOptions options;
        options.fallbackFolder = data.filePath(QStringLiteral("vorlin"));
        // A failing keychain sends the session to sign-in.json under fallbackFolder.
        fakes.keychain->failing = true;
        const QString file = options.fallbackFolder + QStringLiteral("/sign-in.json");
        {
            auto client = makeClient({}, options);
            awaitTask(client->initialize());
            signIn(*client);
            QCOMPARE(client->auth().fallbackFilePath(), file);
        }
        QVERIFY(QFile::exists(file));
        // The file must be readable by its owner only (0600), and its folder open to its owner
        // only (0700).
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(options.fallbackFolder), 0700);

        // A restart finds it there.
        auto client = makeClient({}, options);
        awaitTask(client->initialize());
        QVERIFY(client->currentSession());
        QCOMPARE(client->currentSession()->accessToken, QStringLiteral("at-1"));

        // PKCE works too: the verifier goes to the file and the link completes the sign-in.
        awaitTask(client->auth().signInWithOAuth(QStringLiteral("google")));
        EventLog log(client->auth());
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        QTRY_COMPARE(log.events.count(AuthChangeEvent::SignedIn), 1);
        QVERIFY(!stub->requestsTo("/auth/v1/token")
                     .last()
                     .json()
                     .value(QLatin1String("code_verifier"))
                     .toString()
                     .isEmpty());
        // Neither the session nor the verifier of the browser flow was written to the keychain.
        QVERIFY(fakes.keychain->items.isEmpty());

        awaitTask(client->auth().signOut());
        // Sign-out deletes the fallback file.
        QVERIFY(!QFile::exists(file));
    }

    void aKeychainThatAnswersAgainTakesTheSessionOver() {
        // The first client signs in with the keychain failing, which leaves the session in the
        // fallback file.
        QTemporaryDir data;
        ClientOptions options;
        options.fallbackFolder = data.filePath(QStringLiteral("vorlin"));
        fakes.keychain->failing = true;
        {
            auto client = makeClient({}, options);
            awaitTask(client->initialize());
            signIn(*client);
        }
        const QString file = options.fallbackFolder + QStringLiteral("/sign-in.json");
        QVERIFY(QFile::exists(file));
        // Once the keychain works again on the next start, the session moves into it and the file
        // is deleted.
        fakes.keychain->failing = false;
        auto client = makeClient({}, options);
        awaitTask(client->initialize());
        QCOMPARE(client->currentSession()->accessToken, QStringLiteral("at-1"));
        QVERIFY(fakes.keychain->items.contains(kSessionKey));
        QVERIFY(!QFile::exists(file));
    }

    void aKeychainThatRefusesIsNotWorkedAround() {
        QTemporaryDir data;
        ClientOptions options;
        options.fallbackFolder = data.filePath(QStringLiteral("vorlin"));
        // denying is not the same as failing: a refusing keychain is not worked around with the
        // file.
        fakes.keychain->denying = true;
        auto client = makeClient({}, options);
        awaitTask(client->initialize());
        QSignalSpy notKept(&client->auth(), &AuthClient::sessionNotKept);
        signIn(*client);
        QVERIFY(client->currentSession());
        // The session is kept in memory only, and sessionNotKept fires once to say so.
        QCOMPARE(notKept.count(), 1);
        // Nor does it stop a sign-in: its verifier holds for this run.
        awaitTask(client->auth().signInWithOAuth(QStringLiteral("google")));
        // Only the browser flow's opening counts here. The fallback file must stay absent
        // throughout.
        QCOMPARE(fakes.linkOpener->opened.size(), 1);
        QVERIFY(!QFile::exists(options.fallbackFolder + QStringLiteral("/sign-in.json")));
    }

    // ---- sign-out -----------------------------------------------------------------------------------

    void signOutWhileTheServerIsDownSignsOutHereFirst() {
        // Both a session and a waiting browser flow are stored before the server goes away.
        auto client = makeClient();
        awaitTask(client->initialize());
        signIn(*client);
        awaitTask(client->auth().getOAuthSignInUrl(QStringLiteral("google")));
        QVERIFY(fakes.keychain->items.contains(kSessionKey));
        QVERIFY(fakes.keychain->items.contains(kVerifierKey));
        // Closing the listener stops new connections; clearing the handler and destroying the stub
        // also drops connections that are already open.
        stub->close();
        stub->handler = nullptr;
        // Connections already open must not answer either.
        stub.reset();

        // The check inside the callback proves the keychain is already cleared when SignedOut
        // arrives.
        QStringList order;
        auto subscription = client->auth().onAuthStateChange([&](const AuthState& s) {
            if (s.event == AuthChangeEvent::SignedOut) {
                order << QStringLiteral("signed-out event");
                QVERIFY(!fakes.keychain->items.contains(kSessionKey));
            }
        });
        // signOut must still throw the network error, but only after signing out locally. order
        // must read event then failure; returned never appears.
        try {
            awaitTask(client->auth().signOut());
            order << QStringLiteral("returned");
        } catch (const AuthException& e) {
            order << QStringLiteral("failure");
            QVERIFY(e.isNetworkError());
            QVERIFY2(e.message().startsWith(QLatin1String("Could not reach the server")),
                     qPrintable(e.message()));
        }
        QCOMPARE(order, (QStringList{QStringLiteral("signed-out event"), QStringLiteral("failure")}));
        QVERIFY(!client->currentSession());
        QVERIFY(!fakes.keychain->items.contains(kSessionKey));
        // The waiting verifier is removed together with the session.
        QVERIFY(!fakes.keychain->items.contains(kVerifierKey));
    }

    void signOutRevokesAndIgnoresOnlyAuthRefusals_data() {
        // 401, 403 and 404 count as a finished sign-out and return normally. 400 and 500 are
        // thrown with the service's status and msg. SignedOut is announced in every row.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("thrown");
        QTest::newRow("204") << 204 << false;
        QTest::newRow("401") << 401 << false;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("400") << 400 << true;
    }
    void signOutRevokesAndIgnoresOnlyAuthRefusals() {
        QFETCH(int, status);
        QFETCH(bool, thrown);
        auto client = makeClient();
        awaitTask(client->initialize());
        signIn(*client);
        // The default handler is copied, so the replacement can hand every other path back to it.
        auto defaults = stub->handler;
        stub->handler = [defaults, status](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/logout")
                return status == 204 ? StubReply{204, {}}
                                     : authError(status, QStringLiteral("x"), QStringLiteral("nope"));
            return defaults(r);
        };
        EventLog log(client->auth());
        bool threw = false;
        try {
            awaitTask(client->auth().signOut());
        } catch (const AuthException& e) {
            threw = true;
            QCOMPARE(e.status(), status);
            QCOMPARE(e.message(), QStringLiteral("nope"));
        }
        QCOMPARE(threw, thrown);
        QCOMPARE(log.events.last(), AuthChangeEvent::SignedOut);
        // The revoke call must be a POST with scope=local, carrying the session's own token at-1
        // as bearer.
        const auto logout = stub->requestsTo("/auth/v1/logout").first();
        QCOMPARE(logout.method, QByteArray("POST"));
        QCOMPARE(logout.param(QStringLiteral("scope")), QStringLiteral("local"));
        QCOMPARE(logout.header("Authorization"), QByteArray("Bearer at-1"));
    }

    // ---- refresh ------------------------------------------------------------------------------------

    void waitingRequestsShareOneRefresh() {
        // The automatic refresh is off, so only requests can start a refresh while the test
        // watches.
        ClientOptions options;
        options.autoRefreshToken = false;
        auto client = makeClient({}, options);
        awaitTask(client->initialize());
        auto defaults = stub->handler;
        bool holdRefresh = false;
        // The password answer is already five seconds past its expiry, so every later request
        // first needs a refresh.
        stub->handler = [&](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/token" &&
                r.param(QStringLiteral("grant_type")) == QLatin1String("password"))
                return StubReply::json(
                    200, tokenAnswer(QStringLiteral("at-1"), QStringLiteral("rt-1"), 0, nowSecs() - 5));
            if (r.path == "/auth/v1/token" && holdRefresh)
                return std::nullopt;
            return defaults(r);
        };
        signIn(*client);
        EventLog log(client->auth());
        // Set after signIn(), so the password grant itself was answered; from now on any token
        // request is parked.
        holdRefresh = true;

        auto q = client->from(QStringLiteral("companies")).select();
        auto first = q.execute();
        auto second = q.execute();
        auto third = client->rpc(QStringLiteral("delete_account"));
        // Three requests are waiting on the session, yet exactly one refresh arrives and is
        // parked.
        QTRY_COMPARE(stub->waiting(), 1);
        QTest::qWait(50);
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 2); // the sign-in and one refresh
        QVERIFY(stub->requestsTo("/rest/v1/companies").isEmpty());
        // Releasing the parked refresh lets all three requests go out with at-2.
        stub->release(StubReply::json(200, tokenAnswer(QStringLiteral("at-2"), QStringLiteral("rt-2"))));
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        awaitTask(std::move(third));

        auto data = stub->requestsTo("/rest/v1/companies") + stub->requestsTo("/rest/v1/rpc/delete_account");
        QCOMPARE(data.size(), 3);
        // Each target is prefixed to both sides, so a mismatch names the request that carried the
        // wrong bearer.
        for (const auto& r : data)
            QCOMPARE(r.target + ' ' + r.header("Authorization"), r.target + " Bearer at-2");
        QCOMPARE(
            stub->requestsTo("/auth/v1/token").last().json().value(QLatin1String("refresh_token")).toString(),
            QStringLiteral("rt-1"));
        // One shared refresh gives one TokenRefreshed event, and it used the signed-in refresh
        // token rt-1.
        QCOMPARE(log.events.count(AuthChangeEvent::TokenRefreshed), 1);
    }

    void sessionIsRefreshedBeforeItExpires() {
        // The password answer lasts 2 seconds, so the automatic refresh has to run within the
        // 5-second wait.
        auto defaults = stub->handler;
        stub->handler = [defaults](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/token" &&
                r.param(QStringLiteral("grant_type")) == QLatin1String("password"))
                return StubReply::json(200, tokenAnswer(QStringLiteral("at-1"), QStringLiteral("rt-1"), 2));
            return defaults(r);
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        signIn(*client);
        EventLog log(client->auth());
        // The refreshed session comes from the default refresh answer, at-2, and is written back
        // to the keychain.
        QTRY_VERIFY_WITH_TIMEOUT(log.has(AuthChangeEvent::TokenRefreshed), 5000);
        QCOMPARE(client->currentSession()->accessToken, QStringLiteral("at-2"));
        QVERIFY(fakes.keychain->items.value(kSessionKey).contains(QLatin1String("at-2")));
        // The new expiry lies about an hour ahead, well past the 3000-second floor checked here.
        QVERIFY(client->currentSession()->expiresAt > QDateTime::currentDateTimeUtc().addSecs(3000));
    }

    // ---- request shapes -----------------------------------------------------------------------------

    void everyRequestCarriesTheKeyAndTheBearer() {
        // Four requests in order: a signed-out select, the password grant, a signed-in select and
        // a storage remove.
        auto client = makeClient();
        awaitTask(client->initialize());
        awaitTask(client->from(QStringLiteral("companies")).select().execute());
        signIn(*client);
        awaitTask(client->from(QStringLiteral("companies")).select().execute());
        awaitTask(client->storage(QStringLiteral("documents")).remove({QStringLiteral("a")}));

        const auto& all = stub->requests;
        // apikey is always the anon key. The bearer is the anon key for the first two requests and
        // at-1 once a session exists.
        QCOMPARE(all.size(), 4);
        for (const auto& r : all)
            QCOMPARE(r.header("apikey"), kAnon.toUtf8());
        QCOMPARE(all[0].header("Authorization"), "Bearer " + kAnon.toUtf8()); // signed out
        QCOMPARE(all[1].header("Authorization"), "Bearer " + kAnon.toUtf8()); // the password sign-in
        QCOMPARE(all[1].json().value(QLatin1String("password")).toString(), QStringLiteral("pw-secret"));
        QCOMPARE(all[2].header("Authorization"), QByteArray("Bearer at-1"));
        QCOMPARE(all[3].header("Authorization"), QByteArray("Bearer at-1"));
    }

    void signUpSendsAPkceChallengeAndTheMetadataGiven_data() {
        // The rows cover both answers to a sign-up: a user still waiting for its mail, or an
        // immediate session, with and without metadata.
        QTest::addColumn<bool>("confirmationRequired");
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("confirmation required, a name")
            << true << QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Jane Doe")}};
        QTest::newRow("confirmation off, no metadata") << false << QJsonObject();
    }
    void signUpSendsAPkceChallengeAndTheMetadataGiven() {
        QFETCH(bool, confirmationRequired);
        QFETCH(QJsonObject, data);
        QString verifierAtRequest;
        // The handler reads the keychain while the request is being handled, which proves the
        // verifier was stored before the sign-up was sent.
        stub->handler = [&](const StubRequest&) -> std::optional<StubReply> {
            verifierAtRequest = verifierIn(fakes.keychain->items.value(kVerifierKey));
            if (confirmationRequired)
                return StubReply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("u9")},
                                                        {QStringLiteral("email"), QStringLiteral("n@b.c")}});
            return StubReply::json(200, tokenAnswer(QStringLiteral("at-1"), QStringLiteral("rt-1")));
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        const AuthResponse answer =
            awaitTask(client->auth().signUp(QStringLiteral("n@b.c"), QStringLiteral("pw-secret"), {}, data));

        const auto r = stub->requestsTo("/auth/v1/signup").first();
        QVERIFY(r.query.contains("redirect_to=vorlin%3A%2F%2Flogin-callback"));
        const QJsonObject body = r.json();
        // body.keys() comes back sorted, so data sits at index 2, between code_challenge_method
        // and email. Comparing the full key list also shows that no empty data member is sent.
        QStringList keys{QStringLiteral("code_challenge"), QStringLiteral("code_challenge_method"),
                         QStringLiteral("email"), QStringLiteral("password")};
        if (!data.isEmpty())
            keys.insert(2, QStringLiteral("data"));
        QCOMPARE(body.keys(), keys);
        QCOMPARE(body.value(QLatin1String("data")).toObject(), data);
        QVERIFY(!verifierAtRequest.isEmpty());
        QCOMPARE(body.value(QLatin1String("code_challenge")).toString(),
                 pkce::challengeS256(verifierAtRequest));
        QCOMPARE(body.value(QLatin1String("code_challenge_method")).toString(), QStringLiteral("s256"));
        // With confirmation required there is no session and no event beyond InitialSession, and
        // the verifier stays for the mail's link.
        if (confirmationRequired) {
            QVERIFY(!answer.session);
            QCOMPARE(answer.user->id, QStringLiteral("u9"));
            QVERIFY(!client->currentSession());
            QCOMPARE(log.events.size(), 1);
            QCOMPARE(verifierIn(fakes.keychain->items.value(kVerifierKey)), verifierAtRequest);
        } else {
            // Otherwise the answer's session becomes current, SignedIn is announced and the
            // session is stored.
            QCOMPARE(answer.session->accessToken, QStringLiteral("at-1"));
            QCOMPARE(log.events.last(), AuthChangeEvent::SignedIn);
            QVERIFY(fakes.keychain->items.contains(kSessionKey));
        }
    }

    void browserSignInOpensTheAuthorizeAddress() {
        // The browser reaches the authorize address itself, so the stub records no request.
        auto client = makeClient();
        awaitTask(client->initialize());
        awaitTask(client->auth().signInWithOAuth(QStringLiteral("google")));
        QCOMPARE(fakes.linkOpener->opened.size(), 1);
        const QUrl url = fakes.linkOpener->opened.first();
        // signInOpened lists the same single address, the opener's record of sign-in openings.
        QCOMPARE(fakes.linkOpener->signInOpened, QList<QUrl>{url});
        QCOMPARE(url.toString(QUrl::RemoveQuery), stub->url() + QStringLiteral("/auth/v1/authorize"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
                 QStringLiteral("vorlin://login-callback"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")),
                 pkce::challengeS256(verifierIn(fakes.keychain->items.value(kVerifierKey))));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
        // Building and opening the address must not contact the server.
        QVERIFY(stub->requests.isEmpty());
    }

    void browserSignInFailsWhenTheBrowserDoesNotOpen_data() {
        // The two rows cover an opener that answers no and an opener that throws.
        QTest::addColumn<bool>("throws");
        QTest::newRow("the opener answers no") << false;
        QTest::newRow("the opener fails") << true;
    }
    void browserSignInFailsWhenTheBrowserDoesNotOpen() {
        QFETCH(bool, throws);
        // Exactly one of refuse and throws is set in each row.
        fakes.linkOpener->refuse = !throws;
        fakes.linkOpener->throws = throws;
        auto client = makeClient();
        awaitTask(client->initialize());
        try {
            awaitTask(client->auth().signInWithOAuth(QStringLiteral("apple")));
            QFAIL("the sign-in did not fail");
        } catch (const AuthException& e) {
            QCOMPARE(e.message(), QStringLiteral("Couldn't open the browser for sign-in."));
            QCOMPARE(e.code(), QString::fromLatin1(AuthClient::browserNotOpenedCode));
        }
        // Either failure leaves no verifier behind and sends nothing.
        QVERIFY(!fakes.keychain->items.contains(kVerifierKey));
        QVERIFY(stub->requests.isEmpty());
    }

    void rowsComeBackAsAskedFor() {
        // The stub mimics the object Accept header: exactly one row comes back as that object, and
        // zero or several rows get 406 with code PGRST116.
        QJsonArray rows;
        stub->handler = [&](const StubRequest& r) -> std::optional<StubReply> {
            if (r.header("Accept") == "application/vnd.pgrst.object+json") {
                if (rows.size() == 1)
                    return StubReply::json(200, rows.first());
                return StubReply::json(
                    406,
                    QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST116")},
                                {QStringLiteral("message"),
                                 QStringLiteral("JSON object requested, multiple (or no) rows returned")}});
            }
            return StubReply::json(200, rows);
        };
        auto client = makeClient();
        auto q =
            client->from(QStringLiteral("companies")).select().eq(QStringLiteral("id"), QStringLiteral("x"));

        // With no rows, maybeSingle gives an empty result while single throws.
        QVERIFY(!awaitTask(q.maybeSingle()));
        QVERIFY_THROWS_EXCEPTION(BackendException, awaitTask(q.single()));
        rows = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}};
        QCOMPARE(awaitTask(q.maybeSingle())->value(QLatin1String("id")).toString(), QStringLiteral("x"));
        QCOMPARE(awaitTask(q.single()).value(QLatin1String("id")).toString(), QStringLiteral("x"));
        QCOMPARE(awaitTask(q.execute()).size(), 1);
        // A second row makes both maybeSingle and single fail with the service's 406 code and
        // message.
        rows.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("y")}});
        try {
            awaitTask(q.maybeSingle());
            QFAIL("two rows must fail");
        } catch (const BackendException& e) {
            QCOMPARE(e.status(), 406);
            QCOMPARE(e.code(), QStringLiteral("PGRST116"));
        }
        try {
            awaitTask(q.single());
            QFAIL("two rows must fail");
        } catch (const BackendException& e) {
            QCOMPARE(e.message(), QStringLiteral("JSON object requested, multiple (or no) rows returned"));
            QCOMPARE(e.code(), QStringLiteral("PGRST116"));
        }
    }

    void storageRequestsEncodeEachSegment() {
        // The stub answers by path and method. A sign request gets a signedURL relative to the
        // storage service, DELETE gets one removed entry, GET gets 10 bytes, and any upload gets a
        // Key.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path.startsWith("/storage/v1/object/sign/"))
                return StubReply::json(
                    200, QJsonObject{{QStringLiteral("signedURL"),
                                      QStringLiteral("/object/sign/documents/a/x%20y.pdf?token=t")}});
            if (r.method == "DELETE")
                return StubReply::json(
                    200, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}}});
            if (r.method == "GET")
                return StubReply{200, "file bytes"};
            return StubReply::json(200, QJsonObject{{QStringLiteral("Key"), QStringLiteral("documents/a")}});
        };
        auto client = makeClient();
        auto bucket = client->storage(QStringLiteral("documents"));
        // The space, ?, # and % in the file name must be percent-encoded, while the slashes
        // between segments stay as they are.
        const QString path = QStringLiteral("attachments/company/c1/u_Offer letter?#%.pdf");
        qint64 received = 0;
        qint64 total = 0;
        QCOMPARE(awaitTask(bucket.download(path,
                                           [&](qint64 r, qint64 t) {
                                               received = r;
                                               total = t;
                                           })),
                 QByteArray("file bytes"));
        // Progress ends at 10 of 10, the length of the body file bytes.
        QCOMPARE(received, 10);
        QCOMPARE(total, 10);
        QCOMPARE(awaitTask(bucket.upload(path, QByteArray("%PDF-1"), QStringLiteral("application/pdf"))),
                 QStringLiteral("documents/a"));
        // The service's relative signedURL is prefixed with the server address and the storage
        // path.
        QCOMPARE(awaitTask(bucket.createSignedUrl(path, 3600)),
                 stub->url() + QStringLiteral("/storage/v1/object/sign/documents/a/x%20y.pdf?token=t"));
        QCOMPARE(awaitTask(bucket.remove({path})).size(), 1);

        // The expected encoding of the path, segment by segment.
        const QByteArray encoded = "attachments/company/c1/u_Offer%20letter%3F%23%25.pdf";
        // A copy, so takeFirst can remove the download and leave the upload at index 0.
        QList<StubRequest> r = stub->requests;
        QCOMPARE(r.takeFirst().target, "/storage/v1/object/authenticated/documents/" + encoded);
        QCOMPARE(r[0].method, QByteArray("POST"));
        QCOMPARE(r[0].target, "/storage/v1/object/documents/" + encoded);
        QCOMPARE(r[0].body, QByteArray("%PDF-1"));
        QCOMPARE(r[0].header("Content-Type"), QByteArray("application/pdf"));
        QCOMPARE(r[0].header("x-upsert"), QByteArray("false"));
        QCOMPARE(r[0].header("Cache-Control"), QByteArray("max-age=3600"));
        QCOMPARE(r[1].target, "/storage/v1/object/sign/documents/" + encoded);
        QCOMPARE(r[1].json(), (QJsonObject{{QStringLiteral("expiresIn"), 3600}}));
        QCOMPARE(r[2].method, QByteArray("DELETE"));
        QCOMPARE(r[2].target, QByteArray("/storage/v1/object/documents"));
        // remove is a DELETE on the bucket itself; prefixes holds the raw path, not the encoded
        // one.
        QCOMPARE(r[2].json(), (QJsonObject{{QStringLiteral("prefixes"), QJsonArray{path}}}));
    }

    void remoteProceduresPostTheirParameters() {
        // An empty answer is sent as 204 and any other as 200 with those bytes.
        QByteArray answer;
        stub->handler = [&](const StubRequest&) -> std::optional<StubReply> {
            return StubReply{answer.isEmpty() ? 204 : 200, answer};
        };
        auto client = makeClient();
        // A 204 with no body reads as null; the body 5 then reads as the number 5.
        QCOMPARE(awaitTask(client->rpc(QStringLiteral("delete_account"))), QJsonValue(QJsonValue::Null));
        answer = "5";
        QCOMPARE(awaitTask(client->rpc(QStringLiteral("count_rows"), {{QStringLiteral("n"), 2}})),
                 QJsonValue(5));
        QCOMPARE(stub->requests[0].method, QByteArray("POST"));
        QCOMPARE(stub->requests[0].target, QByteArray("/rest/v1/rpc/delete_account"));
        // A call without parameters sends an empty object; parameters are sent compactly as the
        // JSON body.
        QCOMPARE(stub->requests[0].body, QByteArray("{}"));
        QCOMPARE(stub->requests[1].body, QByteArray(R"({"n":2})"));
    }

    void unreachableAndSilentServersAreNamed() {
        // A closed port must give network_error with words naming the refused connection, for data
        // requests and auth calls alike.
        auto closed = makeClient(closedPortUrl());
        try {
            awaitTask(closed->from(QStringLiteral("companies")).select().execute());
            QFAIL("must fail");
        } catch (const BackendException& e) {
            QCOMPARE(e.code(), QStringLiteral("network_error"));
            QCOMPARE(e.message(), QStringLiteral("Could not reach the server: the connection was refused."));
        }
        QVERIFY_THROWS_EXCEPTION(AuthException, awaitTask(closed->auth().signInWithPassword(
                                                    QStringLiteral("a@b.c"), QStringLiteral("pw"))));

        // An empty optional parks every request, so the server stays silent; the 200 ms transfer
        // limit then gives timeout.
        stub->handler = [](const StubRequest&) -> std::optional<StubReply> { return std::nullopt; };
        ClientOptions options;
        options.transferTimeout = std::chrono::milliseconds(200);
        auto silent = makeClient({}, options);
        try {
            awaitTask(silent->from(QStringLiteral("companies")).select().execute());
            QFAIL("must fail");
        } catch (const BackendException& e) {
            QCOMPARE(e.code(), QStringLiteral("timeout"));
            QCOMPARE(e.message(), QStringLiteral("The server did not answer in time."));
        }
    }

    void noSecretReachesALogOrAnErrorText() {
        // The handler cannot capture, so the collected lines are static; they are cleared because
        // a static outlives a single run.
        static QStringList lines;
        lines.clear();
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
        QStringList texts;
        // Collects the texts of exceptions that reach the test.
        const auto note = [&](const std::exception& e) { texts << QString::fromUtf8(e.what()); };

        fakes.keychain->items.insert(kSessionKey, storedSession(QStringLiteral("at-secret"),
                                                                QStringLiteral("rt-secret"), nowSecs() - 60));
        fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("verifier-secret")));
        // logout answers 500 and every other path a 400 refusal. The expired session's refresh,
        // the link's exchange and the password sign-in are therefore all refused.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/logout")
                return StubReply{500, "boom"};
            return authError(400, QStringLiteral("bad"), QStringLiteral("Refused"));
        };
        auto client = makeClient();
        EventLog log(client->auth());
        awaitTask(client->initialize());
        QTRY_VERIFY(log.has(AuthChangeEvent::SignedOut)); // refused refresh
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=code-secret")));
        QTRY_COMPARE(log.errors.size(), 1); // refused exchange
        try {
            awaitTask(
                client->auth().signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw-secret")));
        } catch (const std::exception& e) {
            note(e);
        }
        // A second client on a closed port, started from the same expired session, adds an
        // unreachable refresh and a failing sign-out.
        auto closed = makeClient(closedPortUrl());
        fakes.keychain->items.insert(kSessionKey, storedSession(QStringLiteral("at-secret"),
                                                                QStringLiteral("rt-secret"), nowSecs() - 60));
        awaitTask(closed->initialize());
        // A temporary log receives the replayed stream error from the unreachable refresh.
        QTRY_VERIFY(!EventLog(closed->auth()).errors.isEmpty()); // unreachable refresh
        try {
            awaitTask(closed->auth().signOut());
        } catch (const std::exception& e) {
            note(e);
        }
        qInstallMessageHandler(previous);

        QVERIFY(!lines.isEmpty());
        // Exactly two exceptions were caught: the refused password sign-in and the failed
        // sign-out.
        QCOMPARE(texts.size(), 2);
        for (const auto& e : log.errors)
            texts << e.message();
        // No log line, exception text or stream message may contain a secret. anon-secret also
        // matches inside kAnon.
        for (const QString& text : lines + texts) {
            for (const char* secret :
                 {"at-secret", "rt-secret", "pw-secret", "code-secret", "verifier-secret", "anon-secret"})
                QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        }
    }

    // ---- faults on the wire -------------------------------------------------------------------------

    void cutOrStalledAnswersAreNetworkFailures_data() {
        // kind selects the WireFault; bodyBytes is 0 to spoil the answer right after its head, or
        // 9 to spoil it partway through the body.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bodyBytes");
        QTest::newRow("cut before the body") << int(WireFault::CutBody) << 0;
        QTest::newRow("cut inside the body") << int(WireFault::CutBody) << 9;
        QTest::newRow("silent after the status") << int(WireFault::Stall) << 0;
        QTest::newRow("silent inside the body") << int(WireFault::Stall) << 9;
    }
    void cutOrStalledAnswersAreNetworkFailures() {
        QFETCH(int, kind);
        QFETCH(int, bodyBytes);
        stub->handler = [](const StubRequest&) -> std::optional<StubReply> {
            QJsonArray rows;
            for (int i = 0; i < 4; ++i)
                rows.append(QJsonObject{{QStringLiteral("id"), QString::number(i)}});
            return StubReply::json(200, rows);
        };
        // The proxy sits between client and stub and applies the fault to every answer it relays.
        RecordingProxy proxy(stub->url());
        proxy.fault = [&](const ProxiedRequest&) -> std::optional<WireFault> {
            return WireFault{WireFault::Kind(kind), bodyBytes};
        };
        ClientOptions options;
        // A short transfer limit ends the stalled rows quickly.
        options.transferTimeout = std::chrono::milliseconds(300);
        auto client = makeClient(proxy.url(), options);
        // Both the list reader and the single-row reader must report a network error.
        for (const bool single : {false, true}) {
            auto query = client->from(QStringLiteral("companies")).select();
            try {
                if (single)
                    awaitTask(query.single());
                else
                    awaitTask(query.execute());
                QFAIL("a spoilt answer must fail");
            } catch (const BackendException& e) {
                QVERIFY2(e.isNetworkError(), qPrintable(e.message()));
                // Status 0 shows that no HTTP status surfaced from a spoilt answer.
                QCOMPARE(e.status(), 0);
            }
        }
    }

    // A server that sends without end, names a length beyond any answer or drips its answer: the request
    // fails in words within its limit (a small cap and window here), holding little more than the cap.
    void boundlessAnswersFailInWords_data() {
        // Each kind of hostile body is tried once as a data query and once as a sign-in, six rows
        // in all.
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("message");
        const QString tooSlow = QStringLiteral("The server sent its answer too slowly, so it was given up.");
        // The sign-in rows expect the auth cap of 1 MB in their words; the query rows expect the 4
        // MB set as maxAnswerBytes.
        for (const bool signIn : {false, true}) {
            const char* what = signIn ? "sign-in" : "query";
            // an auth answer has a cap of its own, below the one set here
            const QString tooLarge =
                QStringLiteral("The server's answer was larger than %1, so it was not read.")
                    .arg(signIn ? QStringLiteral("1 MB") : QStringLiteral("4 MB"));
            QTest::addRow("%s: endless chunks", what)
                << int(HostileServer::Body::Endless) << signIn << tooLarge;
            QTest::addRow("%s: a huge length", what)
                << int(HostileServer::Body::HugeLength) << signIn << tooLarge;
            QTest::addRow("%s: a dripping body", what) << int(HostileServer::Body::Drip) << signIn << tooSlow;
        }
    }
    void boundlessAnswersFailInWords() {
        QFETCH(int, body);
        QFETCH(bool, signIn);
        QFETCH(QString, message);
        // 4 MB; memory growth may exceed it by at most 48 MB.
        constexpr qint64 cap = 4 * 1024 * 1024;
        HostileServer server{HostileServer::Body(body)};
        ClientOptions options;
        options.maxAnswerBytes = cap;
        // An answer slower than 4096 bytes per second is given up, which ends the dripping body
        // long before the default silence limit.
        options.minimumPace = {4096, std::chrono::seconds(1)};
        auto client = makeClient(server.url(), options);
        // Measures the process's peak memory from here on, where the platform allows it.
        const test_support::PeakMemory memory;
        QElapsedTimer clock;
        clock.start();
        try {
            if (signIn)
                this->signIn(*client);
            else
                awaitTask(client->from(QStringLiteral("companies")).select().execute());
            QFAIL("an answer without bound was read");
        } catch (const BackendException& e) {
            QCOMPARE(e.message(), message);
            QVERIFY(e.isNetworkError());
            // A sign-in failure must be an AuthException, while a query's failure must be a plain
            // BackendException.
            QCOMPARE(bool(dynamic_cast<const AuthException*>(&e)), signIn);
        }
        // The default silence limit is far off: only the limits themselves ended the request.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // The memory bound is checked only where PeakMemory can measure.
        if (memory.available())
            QVERIFY2(memory.growth() < cap + 48 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
        // The client must close its connection after giving up; the server's open count returns to
        // 0.
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void answersOfAnotherShapeCannotBeRead_data() {
        // single selects the single-row reader; otherwise the list reader is used.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("single");
        // An empty body is not an empty list: a list answer must hold one list of rows. Every row
        // must end with the same readable message.
        QTest::newRow("empty list body") << QByteArray() << false;
        QTest::newRow("a list and a number") << QByteArray("[], 5") << false;
        QTest::newRow("two lists") << QByteArray(R"([{"id":"1"}],[{"id":"2"}])") << false;
        QTest::newRow("an object for a list") << QByteArray(R"({"id":"1"})") << false;
        QTest::newRow("a list of numbers") << QByteArray("[1,2]") << false;
        QTest::newRow("empty row body") << QByteArray() << true;
        QTest::newRow("a list for a row") << QByteArray(R"([{"id":"1"}])") << true;
        QTest::newRow("two rows") << QByteArray(R"({"id":"1"} {"id":"2"})") << true;
    }
    void answersOfAnotherShapeCannotBeRead() {
        QFETCH(QByteArray, body);
        QFETCH(bool, single);
        stub->handler = [body](const StubRequest&) -> std::optional<StubReply> {
            return StubReply{200, body};
        };
        auto client = makeClient();
        auto query = client->from(QStringLiteral("companies")).select();
        try {
            if (single)
                awaitTask(query.single());
            else
                awaitTask(query.execute());
            QFAIL("must not be read");
        } catch (const BackendException& e) {
            QCOMPARE(e.message(), QStringLiteral("The server's answer could not be read."));
        }
    }

    void remoteProcedureAnswersAreOneValue_data() {
        // An empty body, one number or one list each read as a value. Two values, or a cut object,
        // do not.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        // Nothing reads as null, the same as the 204 answer in
        // remoteProceduresPostTheirParameters.
        QTest::newRow("nothing") << QByteArray() << true;
        QTest::newRow("a number") << QByteArray("5") << true;
        QTest::newRow("a list") << QByteArray("[1]") << true;
        QTest::newRow("two lists") << QByteArray("[1],[2]") << false;
        QTest::newRow("two numbers") << QByteArray("1, 2") << false;
        QTest::newRow("cut object") << QByteArray(R"({"a":)") << false;
    }
    void remoteProcedureAnswersAreOneValue() {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        stub->handler = [body](const StubRequest&) -> std::optional<StubReply> {
            return StubReply{200, body};
        };
        auto client = makeClient();
        // The client goes in as a parameter rather than a capture, because a coroutine's frame
        // keeps its parameters but not the captures of a temporary lambda.
        QCOMPARE(!taskThrows([](BackendClient* c) -> QCoro::Task<void> {
            co_await c->rpc(QStringLiteral("f"));
        }(client.get())),
                 readable);
    }

    void staleTokenAnswersAreRefreshedOnceAndSentAgain_data() {
        // PGRST303, PGRST301 and the auth service's bad_jwt each lead to one refresh and one
        // resend. refusedAgain refuses the resend too, so the read throws after that single retry.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refusedAgain");
        QTest::newRow("expired") << 401 << "PGRST303" << false;
        QTest::newRow("invalid") << 401 << "PGRST301" << false;
        QTest::newRow("auth service") << 403 << "bad_jwt" << false;
        QTest::newRow("refused again") << 401 << "PGRST303" << true;
    }
    void staleTokenAnswersAreRefreshedOnceAndSentAgain() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, refusedAgain);
        serveDefaults();
        auto defaults = stub->handler;
        // Only requests bearing at-1 are refused, unless refusedAgain refuses at-2 as well.
        stub->handler = [=](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path.startsWith("/rest/v1/") &&
                (refusedAgain || r.header("Authorization") == "Bearer at-1"))
                return StubReply::json(
                    status, QJsonObject{{QStringLiteral("code"), code},
                                        {QStringLiteral("message"), QStringLiteral("JWT expired")}});
            return defaults(r);
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        signIn(*client);
        const auto read = [](BackendClient* c) -> QCoro::Task<void> {
            co_await c->from(QStringLiteral("companies")).select().execute();
        };
        // Either way the read is sent twice, the second time with the refreshed at-2, and the
        // session survives.
        QCOMPARE(taskThrows(read(client.get())), refusedAgain);
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 2); // the sign-in and one refresh
        const auto reads = stub->requestsTo("/rest/v1/companies");
        QCOMPARE(reads.size(), 2);
        QCOMPARE(reads.last().header("Authorization"), QByteArray("Bearer at-2"));
        QVERIFY(client->currentSession());
    }

    void otherRefusalsAreNotRetried() {
        // A 403 with code 42501 is not a token problem: the read fails once, with no refresh and
        // no resend.
        serveDefaults();
        auto defaults = stub->handler;
        stub->handler = [=](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path.startsWith("/rest/v1/"))
                return StubReply::json(403,
                                       QJsonObject{{QStringLiteral("code"), QStringLiteral("42501")},
                                                   {QStringLiteral("message"), QStringLiteral("denied")}});
            return defaults(r);
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        signIn(*client);
        QVERIFY(taskThrows([](BackendClient* c) -> QCoro::Task<void> {
            co_await c->from(QStringLiteral("companies")).select().execute();
        }(client.get())));
        // One read only, and the single token request is the sign-in.
        QCOMPARE(stub->requestsTo("/rest/v1/companies").size(), 1);
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 1);
    }

    void errorLinksWithoutASignInUnderWayAreDropped() {
        // Signed in, with no flow waiting: an error link must leave the stream empty and the
        // session as it was.
        auto client = makeClient();
        awaitTask(client->initialize());
        signIn(*client);
        EventLog log(client->auth());
        fakes.incomingLinks->inject(QUrl(QStringLiteral(
            "vorlin://login-callback?error=access_denied&error_code=otp_expired&error_description=Expired")));
        QTest::qWait(50);
        // Nothing is expected, so the 50 ms wait gives a wrong error time to arrive before it is
        // checked for.
        QVERIFY(log.errors.isEmpty());
        QVERIFY(client->currentSession());
    }

    void onlyHttpsOrLoopbackAddressesAreAccepted_data() {
        // https is accepted for any host. Plain http is accepted only for the IPv4 and IPv6
        // loopback addresses and localhost; a host that merely begins like a loopback address is
        // refused.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://project.supabase.co" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:54321" << true;
        QTest::newRow("loopback v6") << "http://[::1]:54321" << true;
        QTest::newRow("localhost") << "http://localhost:54321" << true;
        QTest::newRow("remote http") << "http://project.supabase.co" << false;
        QTest::newRow("a name that starts like loopback") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("no scheme") << "project.supabase.co" << false;
        QTest::newRow("another scheme") << "ftp://project.supabase.co" << false;
    }
    void onlyHttpsOrLoopbackAddressesAreAccepted() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        try {
            // A refused address throws std::invalid_argument from the constructor itself.
            BackendClient client(url, kAnon);
            QVERIFY(accepted);
        } catch (const std::invalid_argument& e) {
            QVERIFY(!accepted);
            QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("VORLIN_BACKEND_URL")));
        }
    }

    // ---- links too late for their flow, and the limits of mail ------------------------------------

    // The service answers a code whose flow has expired (or that none of our verifiers owns) the same way
    // whichever verifier is sent; what waits here tells which link it was.
    void aLinkTooLateForItsFlowIsWorded_data() {
        // kind is carried as an int, so the column needs no registered enum type.
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        // Only sign-ups waiting give SignUpConfirmed with the address as detail. Only a reset
        // waiting gives ResetExpired. Both together give ConfirmedOrResetExpired. A browser flow
        // among them, or a used code, gives Rejected.
        const int confirmed = int(LinkAnswer::Kind::SignUpConfirmed);
        const int reset = int(LinkAnswer::Kind::ResetExpired);
        const int rejected = int(LinkAnswer::Kind::Rejected);
        const QString email = QStringLiteral("new@b.c");
        QTest::newRow("sign-up, expired")
            << QStringList{"signup"} << "flow_state_expired" << confirmed << email;
        QTest::newRow("sign-up, not ours")
            << QStringList{"signup"} << "bad_code_verifier" << confirmed << email;
        QTest::newRow("two sign-ups, expired")
            << QStringList{"signup", "signup"} << "flow_state_expired" << confirmed << email;
        QTest::newRow("reset, expired") << QStringList{"recovery"} << "flow_state_expired" << reset << "";
        QTest::newRow("reset, not ours") << QStringList{"recovery"} << "bad_code_verifier" << reset << "";
        const int either = int(LinkAnswer::Kind::ConfirmedOrResetExpired);
        QTest::newRow("sign-up and reset, expired")
            << QStringList{"signup", "recovery"} << "flow_state_expired" << either << email;
        QTest::newRow("sign-up and reset, not ours")
            << QStringList{"recovery", "signup"} << "bad_code_verifier" << either << email;
        QTest::newRow("sign-up, reset and browser, expired")
            << QStringList{"signup", "recovery", "browser"} << "flow_state_expired" << rejected << "";
        QTest::newRow("browser, expired") << QStringList{"browser"} << "flow_state_expired" << rejected << "";
        QTest::newRow("sign-up, used code")
            << QStringList{"signup"} << "flow_state_not_found" << rejected << "";
    }
    void aLinkTooLateForItsFlowIsWorded() {
        QFETCH(QStringList, waiting);
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        stub->handler = [answer](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return newSignUpAnswer();
            if (r.path == "/auth/v1/recover")
                return StubReply::json(200, QJsonObject{});
            // bad_code_verifier comes as 400, flow_state_not_found as 404, and flow_state_expired
            // as 422.
            const int status = answer == QLatin1String("bad_code_verifier")      ? 400
                               : answer == QLatin1String("flow_state_not_found") ? 404
                                                                                 : 422;
            return authError(status, answer, QStringLiteral("invalid flow state"));
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        // The flows are started in the row's list order.
        startFlows(*client, waiting);
        EventLog log(client->auth());
        QSignalSpy answered(&client->auth(), &AuthClient::linkAnswered);
        QSignalSpy confirmedSpy(&client->auth(), &AuthClient::signUpConfirmed);
        QSignalSpy resetSpy(&client->auth(), &AuthClient::resetLinkExpired);
        QSignalSpy rejectedSpy(&client->auth(), &AuthClient::callbackLinkRejected);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=late")));
        QTRY_COMPARE(answered.count(), 1);
        // takeLinkAnswer hands the answer out once; the second call is empty.
        const auto link = client->auth().takeLinkAnswer();
        QVERIFY(link);
        QCOMPARE(int(link->kind), kind);
        QCOMPARE(link->detail, detail);
        QVERIFY(!client->auth().takeLinkAnswer());
        // Exactly the signal for the row's kind fires, and the other two stay silent.
        QCOMPARE(confirmedSpy.count(), kind == int(LinkAnswer::Kind::SignUpConfirmed) ? 1 : 0);
        QCOMPARE(resetSpy.count(), kind == int(LinkAnswer::Kind::ResetExpired) ? 1 : 0);
        QCOMPARE(rejectedSpy.count(), kind == int(LinkAnswer::Kind::Rejected) ? 1 : 0);
        QVERIFY(!client->currentSession());
        QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
        // An expired flow is refused whatever verifier comes with it: one try is enough.
        if (answer == QLatin1String("flow_state_expired"))
            QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 1);
    }

    // A mail link the service refused at its address comes back with `otp_expired`: what waits here,
    // and how long ago the sign-up's mail went, tell which words it gets. A sign-up's link refused within
    // the links' lifetime was used, and its use confirmed the address.
    void aRefusedMailLinkIsWordedByWhatWaits_data() {
        // The age of the sign-up's mail decides the answer: 59 minutes is still within the links'
        // lifetime and counts as confirmed, 61 minutes is past it.
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<int>("minutesLater");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        const QString email = QStringLiteral("new@b.c");
        // A lone sign-up refused after 61 minutes, or after two days, has expired, while 59
        // minutes counts as confirmed.
        QTest::newRow("sign-up, 61 minutes")
            << QStringList{"signup"} << 61 << int(LinkAnswer::Kind::SignUpExpired) << email;
        QTest::newRow("sign-up, 59 minutes")
            << QStringList{"signup"} << 59 << int(LinkAnswer::Kind::SignUpConfirmed) << email;
        QTest::newRow("sign-up, two days")
            << QStringList{"signup"} << 48 * 60 << int(LinkAnswer::Kind::SignUpExpired) << email;
        QTest::newRow("reset, 61 minutes")
            << QStringList{"recovery"} << 61 << int(LinkAnswer::Kind::ResetExpired) << "";
        QTest::newRow("reset, at once")
            << QStringList{"recovery"} << 0 << int(LinkAnswer::Kind::ResetExpired) << "";
        QTest::newRow("sign-up and reset, 61 minutes")
            << QStringList{"signup", "recovery"} << 61 << int(LinkAnswer::Kind::SignUpAndResetExpired)
            << email;
        QTest::newRow("sign-up and reset, at once")
            << QStringList{"signup", "recovery"} << 0 << int(LinkAnswer::Kind::ConfirmedOrResetExpired)
            << email;
        // +61 moves the clock between the two sign-ups. Although the newer sign-up is fresh, the
        // answer is SignUpExpired.
        QTest::newRow("sign-up made again after the first link expired, at once")
            << QStringList{"signup", "+61", "signup"} << 0 << int(LinkAnswer::Kind::SignUpExpired) << email;
        QTest::newRow("a browser sign-in only")
            << QStringList{"browser"} << 0 << int(LinkAnswer::Kind::Rejected) << "";
        QTest::newRow("nothing") << QStringList{} << 0 << int(LinkAnswer::Kind::Rejected) << "";
    }
    void aRefusedMailLinkIsWordedByWhatWaits() {
        QFETCH(QStringList, waiting);
        QFETCH(int, minutesLater);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return newSignUpAnswer();
            return StubReply::json(200, QJsonObject{});
        };
        // Moving this clock stands for the time that passes between starting a flow and opening
        // its link.
        auto aheadMs = std::make_shared<qint64>(0);
        auto client = makeClient({}, clockAhead(aheadMs));
        awaitTask(client->initialize());
        for (const QString& flow : waiting) {
            // "+N": N minutes go by
            if (flow.startsWith(u'+'))
                *aheadMs += qint64(flow.mid(1).toInt()) * 60 * 1000;
            else
                startFlows(*client, {flow});
        }
        *aheadMs += qint64(minutesLater) * 60 * 1000;
        QSignalSpy answered(&client->auth(), &AuthClient::linkAnswered);
        // The same error goes into both the query and the fragment, and the fragment gets an extra
        // empty sb parameter.
        const QString error = QStringLiteral("error=access_denied&error_code=otp_expired&error_description="
                                             "Email+link+is+invalid+or+has+expired");
        // The link carries no code, so no exchange may follow.
        fakes.incomingLinks->inject(
            QUrl(QStringLiteral("vorlin://login-callback?") + error + u'#' + error + QStringLiteral("&sb=")));
        QTRY_COMPARE(answered.count(), 1);
        const auto link = client->auth().takeLinkAnswer();
        QVERIFY(link);
        QCOMPARE(int(link->kind), kind);
        QCOMPARE(link->detail, detail);
        QVERIFY(!client->currentSession());
        // A refused mail link is answered from local state alone, with no token request.
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 0);
    }

    // A late code exchange that the sign-up's words answered marks the address as confirmed here: the
    // same link opened again, past the links' lifetime, still says so.
    void aConfirmationKnownHereStaysConfirmed() {
        // Every code exchange is answered with flow_state_expired.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return newSignUpAnswer();
            return authError(422, QStringLiteral("flow_state_expired"), QStringLiteral("invalid flow state"));
        };
        auto aheadMs = std::make_shared<qint64>(0);
        auto client = makeClient({}, clockAhead(aheadMs));
        awaitTask(client->initialize());
        // The late exchange six minutes after the sign-up is answered as SignUpConfirmed.
        awaitTask(client->auth().signUp(QStringLiteral("new@b.c"), QStringLiteral("pw-secret")));
        *aheadMs = qint64(6) * 60 * 1000;
        QSignalSpy answered(&client->auth(), &AuthClient::linkAnswered);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=late")));
        QTRY_COMPARE(answered.count(), 1);
        // Three hours on, an otp_expired link would be SignUpExpired for a lone sign-up, as the
        // 61-minute row above shows. Here the confirmation already recorded keeps it
        // SignUpConfirmed.
        QCOMPARE(client->auth().takeLinkAnswer()->kind, LinkAnswer::Kind::SignUpConfirmed);
        *aheadMs = qint64(3) * 3600 * 1000;
        fakes.incomingLinks->inject(QUrl(QStringLiteral(
            "vorlin://login-callback#error=access_denied&error_code=otp_expired&error_description=Expired")));
        QTRY_COMPARE(answered.count(), 2);
        const auto again = client->auth().takeLinkAnswer();
        // The detail still names the address from the sign-up.
        QCOMPARE(again->kind, LinkAnswer::Kind::SignUpConfirmed);
        QCOMPARE(again->detail, QStringLiteral("new@b.c"));
    }

    // A link answered before anybody listened (the one that launched the program) is kept until taken.
    void aLinkAnswerWaitsToBeTaken() {
        // With nothing waiting, an error link gives a Rejected answer, which stays until taken and
        // is handed out only once.
        auto client = makeClient();
        awaitTask(client->initialize());
        QSignalSpy answered(&client->auth(), &AuthClient::linkAnswered);
        fakes.incomingLinks->inject(QUrl(QStringLiteral(
            "vorlin://login-callback#error=access_denied&error_code=otp_expired&error_description=Expired")));
        QTRY_COMPARE(answered.count(), 1);
        // The answer was emitted before anything took it and is still there to be taken.
        const auto link = client->auth().takeLinkAnswer();
        QVERIFY(link);
        QCOMPARE(link->kind, LinkAnswer::Kind::Rejected);
        QVERIFY(!client->auth().takeLinkAnswer());
    }

    // Not reached, or the service failed: the link says why instead of nothing.
    void aLinkThatCannotBeCompletedSaysWhy_data() {
        // A refused connection, a server error and a rate limit each mean the link could not be
        // completed, which differs from a refusal of the link.
        QTest::addColumn<int>("status"); // 0: the server cannot be reached
        QTest::newRow("not reached") << 0;
        QTest::newRow("server error") << 500;
        QTest::newRow("too many requests") << 429;
    }
    void aLinkThatCannotBeCompletedSaysWhy() {
        QFETCH(int, status);
        // A single recovery flow waits, so the link is exchanged with its verifier.
        fakes.keychain->items.insert(kVerifierKey, pendingFlow(QStringLiteral("verifier-1"), "recovery"));
        stub->handler = [status](const StubRequest&) -> std::optional<StubReply> {
            return authError(status, status == 429 ? "over_request_rate_limit" : "unexpected_failure",
                             QStringLiteral("Request rate limit reached"));
        };
        auto client = makeClient(status == 0 ? closedPortUrl() : QString());
        awaitTask(client->initialize());
        // callbackLinkFailed must carry a non-empty text, and the stored answer is of kind Failed.
        QSignalSpy failed(&client->auth(), &AuthClient::callbackLinkFailed);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        const auto link = client->auth().takeLinkAnswer();
        QVERIFY(link);
        // The Failed kind separates this case from the refusal kinds in
        // aLinkTooLateForItsFlowIsWorded.
        QCOMPARE(link->kind, LinkAnswer::Kind::Failed);
        // The flow goes on waiting: the same link can be opened again.
        QVERIFY(fakes.keychain->items.contains(kVerifierKey));
    }

    // With confirmation on, the service answers a sign-up of a confirmed address with a user without
    // identities and mails nothing.
    void aSignUpOfAConfirmedAddressIsRefused() {
        // An empty identities list answers the sign-up; every other path gets bad_code_verifier.
        stub->handler = [](const StubRequest& r) -> std::optional<StubReply> {
            if (r.path == "/auth/v1/signup")
                return StubReply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("fake-id")},
                                                        {QStringLiteral("email"), QStringLiteral("a@b.c")},
                                                        {QStringLiteral("identities"), QJsonArray()}});
            return authError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("no match"));
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        try {
            awaitTask(client->auth().signUp(QStringLiteral("a@b.c"), QStringLiteral("pw-secret")));
            QFAIL("the sign-up passed");
        } catch (const AuthException& e) {
            QCOMPARE(e.code(), QStringLiteral("user_already_exists"));
            QVERIFY(e.describe().contains(QLatin1String("already registered")));
        }
        // A refused sign-up leaves no flow waiting and no session.
        QVERIFY(!fakes.keychain->items.contains(kVerifierKey));
        QVERIFY(!client->currentSession());
        // Nothing waits for a mail, so a stray code link is no confirmation.
        QSignalSpy confirmed(&client->auth(), &AuthClient::signUpConfirmed);
        QSignalSpy answered(&client->auth(), &AuthClient::linkAnswered);
        fakes.incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=c-1")));
        // The link is still answered; signUpConfirmed stays silent because no sign-up waits.
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(confirmed.count(), 0);
    }

    // The service's clock is not this computer's: a session lasts `expires_in` from when it was asked for.
    void aSessionLastsFromWhenItArrived_data() {
        // Rows put the client's clock two hours ahead, two hours behind, and right.
        QTest::addColumn<int>("aheadHours");
        QTest::newRow("clock two hours ahead") << 2;
        QTest::newRow("clock two hours behind") << -2;
        QTest::newRow("clock right") << 0;
    }
    void aSessionLastsFromWhenItArrived() {
        QFETCH(int, aheadHours);
        // The offset in milliseconds; the test's own time stays on the system clock.
        const qint64 aheadMs = qint64(aheadHours) * 3600 * 1000;
        ClientOptions options;
        options.clock = [aheadMs] { return QDateTime::currentDateTimeUtc().addMSecs(aheadMs); };
        auto client = makeClient({}, options);
        awaitTask(client->initialize());
        signIn(*client);
        const auto session = client->currentSession();
        QVERIFY(session);
        // The expected expiry is the client's own now plus expires_in, whatever expires_at the
        // answer names. With the clock two hours ahead, that is system time plus three hours,
        // though the answer said one hour; a 2-second margin covers elapsed time.
        const qint64 expected = QDateTime::currentSecsSinceEpoch() + aheadMs / 1000 + 3600;
        QVERIFY2(qAbs(session->expiresAt.toSecsSinceEpoch() - expected) <= 2,
                 qPrintable(session->expiresAt.toString(Qt::ISODate)));
        // Not taken for expired: no refresh, the token goes out as it came.
        QCOMPARE(awaitTask(client->auth().accessTokenForRequest()), QStringLiteral("at-1"));
        // The wait gives an unwanted refresh time to reach the stub; only the password grant may
        // be counted.
        QTest::qWait(300);
        QCOMPARE(stub->requestsTo("/auth/v1/token").size(), 1);
        // Kept as counted here, and read back so at the next start.
        const QJsonObject stored =
            QJsonDocument::fromJson(fakes.keychain->items.value(kSessionKey).toUtf8()).object();
        // The keychain stores the same expires_at the client computed, so the next start reads the
        // same expiry back.
        QCOMPARE(stored.value(QLatin1String("expires_at")).toInteger(),
                 session->expiresAt.toSecsSinceEpoch());
    }

    // A refused mail (a limit included) sent nothing, so its flow waits for no link; a failure of the
    // service itself may have mailed it.
    void aRefusedMailEndsItsFlow_data() {
        // A 429 or a 400 refusal means nothing was mailed, so the flow is dropped. A 500 or 502
        // may have mailed, so the flow stays waiting.
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("waits");
        QTest::newRow("reset, a mail a minute") << true << 429 << false;
        QTest::newRow("reset, no mail server") << true << 400 << false;
        QTest::newRow("reset, server error") << true << 500 << true;
        QTest::newRow("sign-up, a mail a minute") << false << 429 << false;
        QTest::newRow("sign-up, server error") << false << 502 << true;
    }
    void aRefusedMailEndsItsFlow() {
        QFETCH(bool, reset);
        QFETCH(int, status);
        QFETCH(bool, waits);
        // Only the status matters to the client here; the error code and text are the same kind in
        // every row.
        stub->handler = [status](const StubRequest&) -> std::optional<StubReply> {
            return authError(
                status, status == 429 ? "over_email_send_rate_limit" : "email_address_not_authorized",
                QStringLiteral("For security purposes, you can only request this after 7 seconds."));
        };
        auto client = makeClient();
        awaitTask(client->initialize());
        bool threw = false;
        try {
            if (reset)
                awaitTask(client->auth().resetPasswordForEmail(QStringLiteral("a@b.c")));
            else
                awaitTask(client->auth().signUp(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        } catch (const AuthException& e) {
            // The row counts only if the exception carries the status the stub sent.
            threw = e.status() == status;
        }
        QVERIFY(threw);
        QCOMPARE(fakes.keychain->items.contains(kVerifierKey), waits);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestBackendAuth)
#include "test_backend_auth.moc"
