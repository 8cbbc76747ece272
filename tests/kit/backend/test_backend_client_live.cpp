// The client against the real local backend: sign-up with and without confirmation, sign-in, session
// restore and refresh, sign-out while the server is gone, and values, times and storage paths that
// must come back as they were sent.

#include "await_task.h"

#include <backend_api.h>

#include <backend/answer_reader.h>
#include <backend/backend_client.h>
#include <platform/fakes.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <memory>
#include <optional>

using namespace kit::backend;
using namespace test_support;

namespace {

// Every test user is created with this one password, so later sign-ins (including the direct one
// through the backend API after account deletion) can reuse it.
const QString kPassword = QStringLiteral("secret-pass-1");
// The tests expect a client built by makeClient, whose keychain prefix is "live", to keep its
// session under exactly this key; changing the prefix there without changing this key breaks every
// keychain check.
const QString kSessionKey = QStringLiteral("live.session");

// Binds a free port on localhost, reads its number and closes the listener again, so the returned
// URL names a port where nothing listens and every request to it fails with a connection error.
QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Random UUID text without braces; used for row ids and storage path segments so that repeated
// runs against the same backend do not collide.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Collects every auth event and error delivered to one subscription; the subscription is a member,
// so it lives exactly as long as the log. The callbacks capture this, so each log stays a local at
// one address for the test's duration.
struct EventLog {
    QList<AuthChangeEvent> events;
    QList<AuthException> errors;
    AuthSubscription subscription;
    explicit EventLog(AuthClient& auth)
        : subscription(auth.onAuthStateChange([this](const AuthState& s) { events << s.event; },
                                              [this](const AuthException& e) { errors << e; })) {}
    // Order-insensitive check, used where an event arrives later and only its presence matters.
    bool has(AuthChangeEvent e) const { return events.contains(e); }
};

} // namespace

// Each test builds its own clients against the shared live backend; isolation comes from fresh
// users (unique emails) and fresh ids rather than from clearing server data.
class TestBackendClientLive : public QObject {
    Q_OBJECT

    std::optional<BackendApi> api;
    // Reassigned before every test function by init(), so the fake keychain and incoming-link
    // source seen through it belong to the current test only.
    kit::platform::Fakes fakes;

    // An empty url or key falls back to the environment's values. All clients made here share the
    // faked keychain, which is how a second client picks up a session stored by the first.
    std::unique_ptr<BackendClient> makeClient(const QString& url = {}, const QString& key = {}) {
        ClientOptions options;
        options.keychainKeyPrefix = QStringLiteral("live");
        return std::make_unique<BackendClient>(url.isEmpty() ? api->env().url : url,
                                               key.isEmpty() ? api->env().anonKey : key, options);
    }

    // A started client signed in as a new user.
    std::unique_ptr<BackendClient> signedInClient() {
        // The client is initialized before the user exists, so its start finds no stored session.
        auto client = makeClient();
        awaitTask(client->initialize());
        // The user is created and confirmed through the backend API, not through this client, so
        // no confirmation mail is involved.
        const TestUser user = api->signUpAndSignIn(uniqueEmail(QStringLiteral("client")), kPassword);
        // Signing in through the client stores the session under kSessionKey, which later tests
        // rely on.
        awaitTask(client->auth().signInWithPassword(user.email, kPassword));
        return client;
    }

    // Sets user_id to the signed-in user, so the row belongs to that user; currentUser() is
    // dereferenced and must not be empty. select().single() asks for the inserted row back and
    // yields it as one object, including server-filled columns such as id.
    QJsonObject insertCompany(BackendClient& client, QJsonObject row) {
        row.insert(QStringLiteral("user_id"), client.currentUser()->id);
        return awaitTask(client.from(QStringLiteral("companies")).insert(row).select().single());
    }

private Q_SLOTS:
    // One backend API helper serves all test functions and is created once before the first of
    // them.
    void initTestCase() { api.emplace(); }
    void init() { fakes = kit::platform::installFakes(); }

    // ---- authentication -----------------------------------------------------------------------------

    void signUpWithoutConfirmationSignsInAtOnce() {
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        const QString email = uniqueEmail(QStringLiteral("signup"));
        // Autoconfirm is set per address before sign-up, so the sign-up itself returns a session.
        api->setMailerAutoconfirm(email, true);
        const AuthResponse answer = awaitTask(client->auth().signUp(email, kPassword));
        QVERIFY(answer.session);
        QCOMPARE(client->currentUser()->email, email);
        // The last event, not the only one: the log also holds the InitialSession event delivered
        // after subscribing.
        QCOMPARE(log.events.last(), AuthChangeEvent::SignedIn);
        // The session has been persisted, not only kept in memory.
        QVERIFY(fakes.keychain->items.contains(kSessionKey));
    }

    void signUpWithConfirmationWaitsForTheMailedLink() {
        auto client = makeClient();
        awaitTask(client->initialize());
        EventLog log(client->auth());
        const QString email = uniqueEmail(QStringLiteral("confirm"));
        // With confirmation required, sign-up creates the user but hands back no session.
        api->setMailerAutoconfirm(email, false);
        const AuthResponse answer = awaitTask(client->auth().signUp(email, kPassword));
        QVERIFY(!answer.session);
        QVERIFY(!client->currentSession());
        // The only event is the InitialSession delivered to the new subscriber, even though it
        // subscribed after initialize; sign-up without a session emits nothing further.
        QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});

        QUrl link;
        // Polls until the confirmation mail arrives; the assignment inside the condition keeps the
        // last link fetched, so it holds the found link once the loop ends.
        QTRY_VERIFY(!(link = api->latestMailLink(email)).isEmpty());
        // Opening the link confirms the address; the server answers with a 303 redirect instead of
        // a page.
        const test_support::HttpResponse verified = sendRequestSync("GET", link);
        QCOMPARE(verified.status, 303);
        const QUrl callback = QUrl::fromEncoded(verified.header("Location"));
        // Removing the query leaves the app's callback scheme and host, which must match exactly;
        // the code travels only in the query.
        QCOMPARE(callback.toString(QUrl::RemoveQuery), QStringLiteral("vorlin://login-callback"));
        QVERIFY(QUrlQuery(callback).hasQueryItem(QStringLiteral("code")));

        // Hands the callback to the client as if the system had opened the app with it; the client
        // then exchanges the code for a session asynchronously, hence the polling wait below.
        fakes.incomingLinks->inject(callback);
        QTRY_VERIFY(log.has(AuthChangeEvent::SignedIn));
        QCOMPARE(client->currentUser()->email, email);
        QVERIFY(log.errors.isEmpty());
    }

    // A project's opaque publishable key (no JWT) in place of the anonymous key: the client sends it
    // as it is, and the whole way of a user works with it.
    void aPublishableKeyServesTheWholeWay() {
        // A key with this prefix is not a JWT; the test checks the client works without decoding
        // it.
        const QString key = api->env().publishableKey;
        QVERIFY(key.startsWith(QStringLiteral("sb_publishable_")));
        auto client = makeClient({}, key);
        awaitTask(client->initialize());
        const QString email = uniqueEmail(QStringLiteral("publishable"));
        api->setMailerAutoconfirm(email, true);
        // Autoconfirm again makes sign-up return a session at once.
        QVERIFY(awaitTask(client->auth().signUp(email, kPassword)).session);
        // Signing out and back in proves both token endpoints accept this key, not only sign-up.
        awaitTask(client->auth().signOut());
        QVERIFY(!client->currentSession());
        QVERIFY(awaitTask(client->auth().signInWithPassword(email, kPassword)).session);

        QStringList names;
        // Names "Company 0", "Company 1", "Company 2" are already in sorted order, so they can be
        // compared with the sorted names read back.
        for (int i = 0; i < 3; ++i) {
            names << QStringLiteral("Company %1").arg(i);
            insertCompany(*client, {{QStringLiteral("id"), newId()}, {QStringLiteral("name"), names.last()}});
        }
        // The comparison expects exactly the three rows this new user inserted, so the read sees
        // none of other users' rows.
        const QJsonArray rows = awaitTask(
            client->from(QStringLiteral("companies")).select(QStringLiteral("id,name")).executeAll());
        QStringList read;
        for (const QJsonValue& row : rows)
            read << row[QStringLiteral("name")].toString();
        // No order was requested, so rows are sorted here before comparing.
        read.sort();
        QCOMPARE(read, names);

        auto bucket = client->storage(QStringLiteral("documents"));
        // Two fresh UUIDs keep the path unique per run.
        const QString path = QStringLiteral("attachments/company/%1/%2.pdf").arg(newId(), newId());
        awaitTask(bucket.upload(path, QByteArray("%PDF-1.4 publishable"), QStringLiteral("application/pdf")));
        // remove answers with one entry per removed object, so one path gives a one-element array.
        QCOMPARE(awaitTask(bucket.remove({path})).size(), 1);
    }

    void wrongPasswordIsRefused() {
        // The user exists on the server before the client tries to sign in.
        const TestUser user = api->signUpAndSignIn(uniqueEmail(QStringLiteral("wrong")), kPassword);
        auto client = makeClient();
        awaitTask(client->initialize());
        try {
            awaitTask(client->auth().signInWithPassword(user.email, QStringLiteral("not-the-password")));
            // Only reached when no exception was thrown.
            QFAIL("a wrong password must be refused");
        } catch (const AuthException& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid login credentials"));
            // The server's own message and HTTP status are passed through unchanged in the
            // exception.
            QCOMPARE(e.status(), 400);
        }
        // A refused sign-in leaves the client without a session.
        QVERIFY(!client->currentSession());
    }

    void signOutWhileTheServerIsDownSignsOutHereFirst() {
        // The first client stays alive; its stored session in the shared fake keychain is what the
        // second client restores.
        auto first = signedInClient();
        QVERIFY(fakes.keychain->items.contains(kSessionKey));
        // The same stored session, in a client whose server is gone.
        auto client = makeClient(closedPortUrl());
        // initialize restores the stored session without needing the server, which is why a
        // session exists despite the closed port.
        awaitTask(client->initialize());
        QVERIFY(client->currentSession());

        // Records the SignedOut event and the caught failure in the order they happen; the
        // expected order shows the client clears the session locally before the network error
        // reaches the caller.
        QStringList order;
        // Kept in a local so the subscription lasts until the end of the test.
        auto subscription = client->auth().onAuthStateChange([&](const AuthState& s) {
            if (s.event == AuthChangeEvent::SignedOut)
                order << QStringLiteral("signed out");
        });
        try {
            awaitTask(client->auth().signOut());
        } catch (const AuthException& e) {
            // The failure comes from the unreachable server, not from a refusal.
            QVERIFY(e.isNetworkError());
            order << QStringLiteral("failure reached the caller");
        }
        QCOMPARE(order,
                 (QStringList{QStringLiteral("signed out"), QStringLiteral("failure reached the caller")}));
        QVERIFY(!client->currentSession());
        // The stored session is erased even though the server was never told.
        QVERIFY(!fakes.keychain->items.contains(kSessionKey));
    }

    void signOutRevokesTheSession() {
        auto client = signedInClient();
        // Kept before sign-out, which clears the client's session.
        const QString refreshToken = client->currentSession()->refreshToken;
        awaitTask(client->auth().signOut());
        // Tries the refresh token directly at the token endpoint; a 400 shows the server revoked
        // it during sign-out rather than the client only forgetting it.
        const test_support::HttpResponse refresh =
            api->sendJson("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {},
                          QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
        QCOMPARE(refresh.status, 400);
    }

    void storedSessionIsRestoredAtStart() {
        // The temporary signed-in client is destroyed at the end of this statement, but its
        // session remains in the fake keychain.
        const QString userId = signedInClient()->currentUser()->id;
        auto client = makeClient();
        awaitTask(client->initialize());
        QVERIFY(client->currentSession());
        QCOMPARE(client->currentUser()->id, userId);
        // getUser asks the server, so this confirms the restored token is still accepted, not only
        // present.
        QCOMPARE(awaitTask(client->auth().getUser()).id, userId);
    }

    // Both rows start from an expired stored session; only the refresh token differs.
    void storedSessionOutcomesAtStart_data() {
        QTest::addColumn<bool>("validRefreshToken");
        QTest::newRow("expired, refreshed") << true;
        QTest::newRow("expired, refresh refused") << false;
    }
    void storedSessionOutcomesAtStart() {
        QFETCH(bool, validRefreshToken);
        // A copy of a real session, so its refresh token is valid unless replaced below.
        const Session signedIn = *signedInClient()->currentSession();
        Session stored = signedIn;
        // Sixty seconds in the past makes the session expired at start, forcing a refresh attempt.
        stored.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        if (!validRefreshToken)
            stored.refreshToken = QStringLiteral("not-a-refresh-token");
        // Overwrites the stored entry with the edited session in the same JSON form the client
        // reads back.
        fakes.keychain->items.insert(kSessionKey, QString::fromUtf8(QJsonDocument(stored.toJson()).toJson()));

        auto client = makeClient();
        // Subscribed before initialize so every event from the start is logged.
        EventLog log(client->auth());
        awaitTask(client->initialize());
        // Right after initialize only InitialSession has fired; the refresh, successful or not,
        // comes later.
        QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
        // The expired session is still handed out at first; it is replaced or cleared afterwards.
        QVERIFY(client->currentSession());
        if (validRefreshToken) {
            QTRY_VERIFY(log.has(AuthChangeEvent::TokenRefreshed));
            QVERIFY(client->currentSession()->accessToken != signedIn.accessToken);
            QVERIFY(client->currentSession()->expiresAt > QDateTime::currentDateTimeUtc());
            // The new refresh token has been written back to the keychain, so the next start uses
            // it.
            QVERIFY(
                fakes.keychain->items.value(kSessionKey).contains(client->currentSession()->refreshToken));
            // A query with the refreshed token succeeds; zero rows because this new user owns no
            // companies.
            QCOMPARE(awaitTask(client->from(QStringLiteral("companies")).select().execute()).size(), 0);
        } else {
            // A refused refresh signs the client out, clears its session and erases the stored
            // entry.
            QTRY_VERIFY(log.has(AuthChangeEvent::SignedOut));
            QVERIFY(!client->currentSession());
            QVERIFY(!fakes.keychain->items.contains(kSessionKey));
        }
        // Neither outcome reports an error through the error callback.
        QVERIFY(log.errors.isEmpty());
    }

    void expiredTokenIsRefreshedBeforeARequest() {
        auto client = signedInClient();
        // Stored expired and restored with automatic refresh off: the request itself must refresh.
        Session stored = *client->currentSession();
        // The expired copy replaces what signedInClient stored under the same key.
        stored.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        fakes.keychain->items.insert(kSessionKey, QString::fromUtf8(QJsonDocument(stored.toJson()).toJson()));
        ClientOptions options;
        options.keychainKeyPrefix = QStringLiteral("live");
        // With automatic refresh off, nothing refreshes at start, so only the request below can
        // renew the token.
        options.autoRefreshToken = false;
        BackendClient later(api->env().url, api->env().anonKey, options);
        awaitTask(later.initialize());
        // The insert must succeed with the expired session, and afterwards the access token
        // differs, showing the request refreshed first.
        insertCompany(later, {{QStringLiteral("name"), QStringLiteral("Refreshed Co")}});
        QVERIFY(later.currentSession()->accessToken != stored.accessToken);
    }

    // ---- tables -------------------------------------------------------------------------------------

    void filterValuesRoundTrip_data() {
        // Each name holds characters with a special meaning in URLs or in filter value lists, so
        // the filters must encode them for the exact name to match.
        QTest::addColumn<QString>("name");
        QTest::newRow("plus") << "A+B";
        QTest::newRow("ampersand") << "Smith & Sons";
        QTest::newRow("comma and parentheses") << "Acme, Inc. (EU)";
        QTest::newRow("hash and percent") << "#1 at 100%";
        QTest::newRow("quotes and backslash") << R"(The "Best" \ Co's)";
        QTest::newRow("query characters") << "a=b&c=d?e";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zürich Straße €");
    }
    void filterValuesRoundTrip() {
        QFETCH(QString, name);
        auto client = signedInClient();
        // The stored name must equal the one sent, before any filtering is tested.
        const QJsonObject stored = insertCompany(*client, {{QStringLiteral("name"), name}});
        QCOMPARE(stored.value(QLatin1String("name")).toString(), name);
        // A second row gives eq something to exclude and neq something to find.
        insertCompany(*client, {{QStringLiteral("name"), QStringLiteral("Other")}});

        const QJsonArray byEq = awaitTask(
            client->from(QStringLiteral("companies")).select().eq(QStringLiteral("name"), name).execute());
        QCOMPARE(byEq.size(), 1);
        QCOMPARE(byEq.first().toObject().value(QLatin1String("name")).toString(), name);

        // The list form of the filter with one matching and one absent value; the id compare shows
        // the matched row is the stored one.
        const QJsonArray byIn = awaitTask(client->from(QStringLiteral("companies"))
                                              .select(QStringLiteral("id, name"))
                                              .in(QStringLiteral("name"), {name, QStringLiteral("nobody")})
                                              .execute());
        QCOMPARE(byIn.size(), 1);
        QCOMPARE(byIn.first().toObject().value(QLatin1String("id")), stored.value(QLatin1String("id")));

        // Exactly the "Other" row differs from the name.
        const QJsonArray others = awaitTask(
            client->from(QStringLiteral("companies")).select().neq(QStringLiteral("name"), name).execute());
        QCOMPARE(others.size(), 1);
    }

    void localAndUtcTimesComeBackUnchanged() {
        auto client = signedInClient();
        // A time without offset or zone.
        const QString local = QStringLiteral("2025-03-01T14:05:06.123");
        const QJsonObject company =
            insertCompany(*client, {{QStringLiteral("name"), QStringLiteral("Times Co")},
                                    {QStringLiteral("created_at"), local},
                                    {QStringLiteral("updated_at"), local}});
        const QDateTime createdAt =
            QDateTime::fromString(company.value(QLatin1String("created_at")).toString(), Qt::ISODateWithMs);
        // Equal as parsed, and the next line checks the text came back without an offset too: a
        // parsed string without a zone keeps LocalTime.
        QCOMPARE(createdAt, QDateTime::fromString(local, Qt::ISODateWithMs));
        QCOMPARE(createdAt.timeSpec(), Qt::LocalTime);

        // The same kind of value, but with an explicit UTC offset.
        const QString utc = QStringLiteral("2025-03-01T12:00:00.000Z");
        const QString id = newId();
        awaitTask(client->from(QStringLiteral("interviews"))
                      .insert(QJsonObject{{QStringLiteral("id"), id},
                                          {QStringLiteral("user_id"), client->currentUser()->id},
                                          {QStringLiteral("company_id"), company.value(QLatin1String("id"))},
                                          {QStringLiteral("scheduled_at"), utc}})
                      .execute());
        // The companies(name) part embeds the linked company's name. The gte/lt pair brackets a
        // one-millisecond window, 12:00:00.000Z up to but not including 12:00:00.001Z, so only the
        // exact stored moment matches.
        const auto fetched =
            awaitTask(client->from(QStringLiteral("interviews"))
                          .select(QStringLiteral("*, companies(name)"))
                          .eq(QStringLiteral("id"), id)
                          .gte(QStringLiteral("scheduled_at"), QStringLiteral("2025-03-01T12:00:00Z"))
                          .lt(QStringLiteral("scheduled_at"), QStringLiteral("2025-03-01T12:00:00.001Z"))
                          .maybeSingle());
        QVERIFY(fetched);
        // Compared in UTC because the server may return the moment with a different offset.
        QCOMPARE(
            QDateTime::fromString(fetched->value(QLatin1String("scheduled_at")).toString(), Qt::ISODateWithMs)
                .toUTC(),
            QDateTime::fromString(utc, Qt::ISODateWithMs));
        // The embedded object carries only the requested column.
        QCOMPARE(fetched->value(QLatin1String("companies")).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Times Co")}}));
        // One hour on, in the writer's own offset, is not the same moment.
        QVERIFY(
            !awaitTask(client->from(QStringLiteral("interviews"))
                           .select()
                           .eq(QStringLiteral("id"), id)
                           .gte(QStringLiteral("scheduled_at"), QStringLiteral("2025-03-01T12:30:00+00:00"))
                           .maybeSingle()));
    }

    void ordersPutRowsWithoutAValueLast() {
        auto client = signedInClient();
        // Levels 2, null and 5 are inserted in an order that is neither sorted nor reversed.
        for (const QJsonValue& level : {QJsonValue(2), QJsonValue(QJsonValue::Null), QJsonValue(5)})
            insertCompany(*client, {{QStringLiteral("name"), QStringLiteral("L")},
                                    {QStringLiteral("interest_level"), level}});
        // Runs the ordered query with the given options and returns the levels in the order
        // received.
        const auto levels = [&](OrderOptions options) {
            QList<QJsonValue> out;
            for (const QJsonValue row : awaitTask(client->from(QStringLiteral("companies"))
                                                      .select(QStringLiteral("interest_level"))
                                                      .order(QStringLiteral("interest_level"), options)
                                                      .execute()))
                out << row.toObject().value(QLatin1String("interest_level"));
            return out;
        };
        // Nulls come last in both directions unless nullsFirst is set.
        QCOMPARE(levels({.ascending = false}), (QList<QJsonValue>{5, 2, QJsonValue::Null}));
        QCOMPARE(levels({.ascending = true}), (QList<QJsonValue>{2, 5, QJsonValue::Null}));
        QCOMPARE(levels({.ascending = true, .nullsFirst = true}),
                 (QList<QJsonValue>{QJsonValue::Null, 2, 5}));
        // order without options: the expected 5 in the one returned row shows the default is
        // descending.
        const QJsonArray top = awaitTask(client->from(QStringLiteral("companies"))
                                             .select()
                                             .order(QStringLiteral("interest_level"))
                                             .limit(1)
                                             .execute());
        QCOMPARE(top.size(), 1);
        QCOMPARE(top.first().toObject().value(QLatin1String("interest_level")), QJsonValue(5));
    }

    void singleRowsAndWrites() {
        auto client = signedInClient();
        const QJsonObject company = insertCompany(*client, {{QStringLiteral("name"), QStringLiteral("One")}});
        const QJsonValue id = company.value(QLatin1String("id"));
        const QString missing = newId();
        // maybeSingle yields a row for an existing id and an empty result for an id never
        // inserted, without throwing.
        QVERIFY(awaitTask(
            client->from(QStringLiteral("companies")).select().eq(QStringLiteral("id"), id).maybeSingle()));
        QVERIFY(!awaitTask(client->from(QStringLiteral("companies"))
                               .select()
                               .eq(QStringLiteral("id"), missing)
                               .maybeSingle()));
        // An update matching no row updates nothing, and single() on zero rows throws.
        QVERIFY_THROWS_EXCEPTION(
            BackendException,
            awaitTask(client->from(QStringLiteral("companies"))
                          .update(QJsonObject{{QStringLiteral("notes"), QStringLiteral("x")}})
                          .eq(QStringLiteral("id"), missing)
                          .select()
                          .single()));

        // The update returns the changed row; columns not sent, such as name, keep their values.
        const QJsonObject updated = awaitTask(client->from(QStringLiteral("companies"))
                                                  .update(QJsonObject{{QStringLiteral("interest_level"), 4}})
                                                  .eq(QStringLiteral("id"), id)
                                                  .select()
                                                  .single());
        QCOMPARE(updated.value(QLatin1String("interest_level")), QJsonValue(4));
        QCOMPARE(updated.value(QLatin1String("name")).toString(), QStringLiteral("One"));

        const QString userId = client->currentUser()->id;
        // Both upserts name user_id as the conflict column, so the second, with 9 days, replaces
        // the first instead of adding a row.
        for (int days : {3, 9})
            awaitTask(client->from(QStringLiteral("notification_settings"))
                          .upsert(QJsonObject{{QStringLiteral("user_id"), userId},
                                              {QStringLiteral("follow_up_nudge_days"), days}},
                                  QStringLiteral("user_id"))
                          .execute());
        const QJsonArray settings =
            awaitTask(client->from(QStringLiteral("notification_settings")).select().execute());
        // One row: the upsert replaced rather than inserted.
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.first().toObject().value(QLatin1String("follow_up_nudge_days")), QJsonValue(9));

        // After deleting, looking up the same id finds nothing.
        awaitTask(client->from(QStringLiteral("companies")).del().eq(QStringLiteral("id"), id).execute());
        QVERIFY(!awaitTask(
            client->from(QStringLiteral("companies")).select().eq(QStringLiteral("id"), id).maybeSingle()));
    }

    void serviceErrorsReachTheCaller() {
        auto client = signedInClient();
        try {
            awaitTask(client->from(QStringLiteral("no_such_table")).select().execute());
            QFAIL("an unknown table must fail");
        } catch (const BackendException& e) {
            // Any client-error status is accepted.
            QVERIFY(e.status() >= 400 && e.status() < 500);
            QVERIFY(!e.message().isEmpty());
        }
    }

    void aReadsBodyIsItsRowsAsSent() {
        auto client = signedInClient();
        for (const char* name : {"First", "Second"})
            insertCompany(*client, {{QStringLiteral("name"), QLatin1String(name)}});
        // Builds the same query afresh for each run, so both reads use identical filters and
        // order.
        const auto query = [&] {
            return client->from(QStringLiteral("companies"))
                .select(QStringLiteral("name"))
                .order(QStringLiteral("name"), {.ascending = true});
        };
        // executeBody gives the response body as received.
        const QByteArray body = awaitTask(query().executeBody());
        // Parsing that body yields the same rows that execute returns.
        QCOMPARE(kit::backend::readRowList(body), awaitTask(query().execute()));
        QCOMPARE(kit::backend::readRowList(body).size(), 2);
        // executeBody also turns a service error into an exception instead of returning the error
        // body.
        QVERIFY_THROWS_EXCEPTION(
            BackendException,
            awaitTask(client->from(QStringLiteral("no_such_table")).select().executeBody()));
    }

    // ---- storage ------------------------------------------------------------------------------------

    // Every key a hosted bucket takes is stored, downloaded by its owner and removed; a signed link
    // opens only for keys without the signs that the hosted signing leaves escaped (, + & = ; : @ $ ?).
    void objectsWithAwkwardNamesAreStoredDownloadedAndRemoved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("signable");
        // Contains every sign listed above, so the stored object must work but its signed link
        // must fail.
        QTest::newRow("every sign a bucket takes") << "Offer 2 (50 off)?&a=b+c;d:e,f@$!*'/final.pdf" << false;
        // Only signs that signing leaves intact, so the signed link must open.
        QTest::newRow("the signs every storage signs") << "Offer 2 (50 off) !*'-_/final.pdf" << true;
    }
    void objectsWithAwkwardNamesAreStoredDownloadedAndRemoved() {
        QFETCH(QString, name);
        QFETCH(bool, signable);
        auto client = signedInClient();
        auto bucket = client->storage(QStringLiteral("documents"));
        // Two UUID segments make the path unique; the tested name forms the last part of the key.
        const QString path = QStringLiteral("attachments/company/%1/%2_%3").arg(newId(), newId(), name);
        const QByteArray bytes = "%PDF-1.4 awkward";
        awaitTask(bucket.upload(path, bytes, QStringLiteral("application/pdf")));
        // The owner's download returns exactly the bytes uploaded.
        QCOMPARE(awaitTask(bucket.download(path)), bytes);

        // Valid for 3600 seconds.
        const QString signedUrl = awaitTask(bucket.createSignedUrl(path, 3600));
        QVERIFY(signedUrl.startsWith(api->env().url + QStringLiteral("/storage/v1/object/sign/documents/")));
        const test_support::HttpResponse download =
            sendRequestSync("GET", QUrl::fromEncoded(signedUrl.toUtf8()));
        if (signable) {
            QCOMPARE(download.status, 200);
            QCOMPARE(download.body, bytes);
            // Without a download name the object is served inline, with no Content-Disposition
            // header.
            QVERIFY(download.header("Content-Disposition").isEmpty());
            // asked to be saved under a name of the user's own
            const QString named =
                awaitTask(bucket.createSignedUrl(path, 3600, QStringLiteral("Müller #2 & co.pdf")));
            // The name is percent-encoded as UTF-8: "ü" becomes %C3%BC, space %20, "#" %23 and "&"
            // %26, so the name cannot end the query early.
            QVERIFY2(named.endsWith(QStringLiteral("&download=M%C3%BCller%20%232%20%26%20co.pdf")),
                     qPrintable(named));
            const test_support::HttpResponse saved =
                sendRequestSync("GET", QUrl::fromEncoded(named.toUtf8()));
            QCOMPARE(saved.body, bytes);
            // The server reports the same encoded name in the header's UTF-8 filename* form.
            QCOMPARE(saved.header("Content-Disposition"),
                     QByteArray("attachment; filename*=UTF-8''M%C3%BCller%20%232%20%26%20co.pdf"));
        } else {
            // The server refuses the signature for keys with the escaped signs.
            QCOMPARE(download.status, 400);
            QCOMPARE(download.object().value(QStringLiteral("code")).toString(),
                     QStringLiteral("InvalidSignature"));
        }

        // Uploading again to an existing path fails instead of overwriting.
        QVERIFY_THROWS_EXCEPTION(
            BackendException,
            awaitTask(bucket.upload(path, QByteArray("again"), QStringLiteral("application/pdf"))));

        // After removal the object can neither be signed nor downloaded.
        const QJsonArray removed = awaitTask(bucket.remove({path}));
        QCOMPARE(removed.size(), 1);
        QVERIFY_THROWS_EXCEPTION(BackendException, awaitTask(bucket.createSignedUrl(path, 3600)));
        QVERIFY_THROWS_EXCEPTION(BackendException, awaitTask(bucket.download(path)));
    }

    void keysOutsideTheHostedRuleAreRefused() {
        auto client = signedInClient();
        auto bucket = client->storage(QStringLiteral("documents"));
        const QByteArray bytes = "%PDF-1.4 awkward";
        // characters a hosted bucket does not take in a key
        try {
            awaitTask(
                bucket.upload(QStringLiteral("attachments/company/%1/Offer #2 [final] %.pdf").arg(newId()),
                              bytes, QStringLiteral("application/pdf")));
            QFAIL("a key with characters outside the hosted rule was stored");
        } catch (const BackendException& e) {
            // The refusal message starts with the server's "Invalid key: " text.
            QVERIFY2(e.message().startsWith(QStringLiteral("Invalid key: ")), qPrintable(e.message()));
        }
    }

    // ---- remote procedures --------------------------------------------------------------------------

    void deleteAccountRemovesTheCaller() {
        auto client = signedInClient();
        const QString email = client->currentUser()->email;
        // A row owned by the user exists, so deletion must succeed even with owned data present.
        insertCompany(*client, {{QStringLiteral("name"), QStringLiteral("Gone Co")}});
        // Called with no arguments; the server acts on the user behind the token.
        awaitTask(client->rpc(QStringLiteral("delete_account")));
        // Signing in directly afterwards is refused, so the account itself is gone.
        QCOMPARE(api->signIn(email, kPassword).status, 400);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestBackendClientLive)
#include "test_backend_client_live.moc"
