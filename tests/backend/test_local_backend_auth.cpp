// The authentication service of the local backend over the wire: sign-up with and without e-mail
// confirmation, PKCE code exchange, password sign-in, refresh rotation, sign-out, recovery and the
// development identity provider, the phone change confirmed by a code sent by SMS, the addresses
// links may lead to, and the limit on password guesses.
#include "backend_api.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <optional>

using namespace test_support;

namespace {

const QString kCallback = QStringLiteral("vorlin://login-callback");

struct Pkce {
    QString verifier;
    QString challenge;
};

Pkce makePkce(const QString& seed) {
    const QString verifier = QString::fromLatin1(
        QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha512).toHex().left(64));
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return {verifier, QString::fromLatin1(
                          digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))};
}

QString codeOf(const HttpResponse& redirect) {
    return QUrlQuery(QUrl::fromEncoded(redirect.header("Location"))).queryItemValue("code");
}

// A server of the test's own on the database of the shared one, for flags the shared one keeps at
// their defaults.
class OwnServer {
public:
    ~OwnServer() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

    // Empty on success, else what went wrong.
    QString start(const QStringList& flags) {
        const QDir shared = QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).dir();
        QFile pgbase(shared.filePath("pgbase"));
        if (!m_dir.isValid() || !pgbase.open(QIODevice::ReadOnly))
            return "the shared backend's folder cannot be read";
        const QString cluster = QString::fromUtf8(pgbase.readAll().trimmed());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(VORLIN_LOCAL_BACKEND_BIN,
                        QStringList{"--port", "0", "--db-host", cluster + "/sock", "--db-port", "5432",
                                    "--db-name", "postgres", "--db-user", "authenticator",
                                    "--jwt-secret-file", shared.filePath("jwt-secret"), "--data-dir",
                                    m_dir.filePath("data"), "--mail-dir", m_dir.filePath("mail"),
                                    "--env-file", m_dir.filePath("env")} +
                            flags);
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(m_dir.filePath("env"))) {
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > 30000)
                return "the server did not start";
            QTest::qWait(50);
        }
        try {
            m_api.emplace(LocalBackendEnv::fromFile(m_dir.filePath("env")));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    const BackendApi& api() const { return *m_api; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::optional<BackendApi> m_api;
};

} // namespace

class TestLocalBackendAuth : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    const BackendApi& api() const { return *m_api; }

    HttpResponse post(const QString& path, const QJsonObject& body, const QByteArray& token = {}) const {
        return api().sendJson("POST", path, token, body);
    }
    HttpResponse exchange(const QString& code, const QString& verifier) const {
        return post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
    }
    HttpResponse refresh(const QString& refreshToken) const {
        return post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refreshToken}});
    }
    // The mailed link for `email`, followed without following the redirect it answers with.
    HttpResponse followMail(const QString& email) const {
        const QUrl link = api().latestMailLink(email);
        if (link.isEmpty())
            return {};
        return sendRequestSync("GET", link);
    }

private Q_SLOTS:
    void initTestCase() {
        try {
            m_api.emplace();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void signUpWithoutConfirmationGivesASession() {
        const QString email = uniqueEmail("instant");
        const HttpResponse r = post("/auth/v1/signup", {{"email", email}, {"password", "secret-1"}});
        QCOMPARE(r.status, 200);
        const QJsonObject session = r.object();
        QCOMPARE(session.value("token_type").toString(), QString("bearer"));
        QCOMPARE(session.value("expires_in").toInt(), 3600);
        QVERIFY(!session.value("refresh_token").toString().isEmpty());
        QCOMPARE(session.value("user").toObject().value("email").toString(), email);
        QCOMPARE(session.value("user").toObject().value("aud").toString(), QString("authenticated"));
        const HttpResponse user =
            api().send("GET", "/auth/v1/user", session.value("access_token").toString().toUtf8());
        QCOMPARE(user.status, 200);
        QCOMPARE(user.object().value("id"), session.value("user").toObject().value("id"));
        QVERIFY(api().latestMailLink(email).isEmpty());
    }

    void signUpWithConfirmationNeedsTheMailedLink() {
        const QString email = uniqueEmail("confirm");
        api().setMailerAutoconfirm(email, false);
        const Pkce pkce = makePkce(email);
        const HttpResponse r = post("/auth/v1/signup?redirect_to=" + encodeComponent(kCallback),
                                    {{"email", email},
                                     {"password", "secret-1"},
                                     {"code_challenge", pkce.challenge},
                                     {"code_challenge_method", "s256"}});
        QCOMPARE(r.status, 200);
        QVERIFY(!r.object().contains("access_token"));
        QCOMPARE(r.object().value("email").toString(), email);
        QVERIFY(!r.object().contains("email_confirmed_at"));

        const HttpResponse early = api().signIn(email, "secret-1");
        QCOMPARE(early.status, 400);
        QCOMPARE(early.object().value("msg").toString(), QString("Email not confirmed"));

        const HttpResponse confirmed = followMail(email);
        QCOMPARE(confirmed.status, 303);
        QVERIFY2(confirmed.header("Location").startsWith((kCallback + "?code=").toUtf8()),
                 confirmed.header("Location"));
        const QString code = codeOf(confirmed);

        const HttpResponse wrong = exchange(code, makePkce("someone else").verifier);
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("error_code").toString(), QString("bad_code_verifier"));
        const HttpResponse session = exchange(code, pkce.verifier);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.object().value("user").toObject().value("email").toString(), email);
        QVERIFY(session.object().value("user").toObject().contains("email_confirmed_at"));
        const HttpResponse again = exchange(code, pkce.verifier);
        QCOMPARE(again.status, 404);
        QCOMPARE(again.object().value("error_code").toString(), QString("flow_state_not_found"));

        QCOMPARE(followMail(email).header("Location").contains("error_code=otp_expired"), true);
        QCOMPARE(api().signIn(email, "secret-1").status, 200);
    }

    void redirectsOnlyToAllowedAddresses() {
        const QString email = uniqueEmail("redirect");
        api().setMailerAutoconfirm(email, false);
        const HttpResponse r =
            post("/auth/v1/signup?redirect_to=" + encodeComponent("https://evil.example/steal"),
                 {{"email", email}, {"password", "secret-1"}});
        QCOMPARE(r.status, 200);
        const HttpResponse confirmed = followMail(email);
        QCOMPARE(confirmed.status, 303);
        QVERIFY2(confirmed.header("Location").startsWith(api().env().url.toUtf8() + "#access_token="),
                 confirmed.header("Location").left(40));
    }

    // A recovery mail leads only to an allowed address; anything else, this server's other pages
    // (a stored object among them) included, leads to the site.
    void recoveryLeadsOnlyToAnAllowedAddress_data() {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("lands");
        QTest::newRow("the app") << kCallback << kCallback + "?code=";
        QTest::newRow("the app with a query") << kCallback + "?from=mail" << kCallback + "?from=mail&code=";
        QTest::newRow("another place of the app") << kCallback + "/other"
                                                  << "{url}?code=";
        QTest::newRow("another app") << "vorlin://other"
                                     << "{url}?code=";
        QTest::newRow("the site with a query") << "{url}?next=1"
                                               << "{url}?next=1&code=";
        QTest::newRow("a stored object of this server")
            << "{url}/storage/v1/object/sign/documents/attachments/page.html?token=t"
            << "{url}?code=";
        QTest::newRow("another page of this server") << "{url}/auth/v1/authorize"
                                                     << "{url}?code=";
        QTest::newRow("this server with a user name") << "{user}"
                                                      << "{url}?code=";
        QTest::newRow("another host") << "https://evil.example/"
                                      << "{url}?code=";
    }
    void recoveryLeadsOnlyToAnAllowedAddress() {
        QFETCH(QString, redirect);
        QFETCH(QString, lands);
        const QString url = api().env().url;
        redirect.replace("{url}", url).replace("{user}", QString(url).replace("http://", "http://evil@"));
        lands.replace("{url}", url);
        const TestUser user = api().signUpAndSignIn(uniqueEmail("recover-to"));
        const Pkce pkce = makePkce(user.email);
        QCOMPARE(post("/auth/v1/recover?redirect_to=" + encodeComponent(redirect),
                      {{"email", user.email},
                       {"code_challenge", pkce.challenge},
                       {"code_challenge_method", "s256"}})
                     .status,
                 200);
        const HttpResponse followed = followMail(user.email);
        QCOMPARE(followed.status, 303);
        QVERIFY2(followed.header("Location").startsWith(lands.toUtf8()),
                 followed.header("Location").left(120));
        QCOMPARE(exchange(codeOf(followed), pkce.verifier).status, 200);
    }

    // Tokens in a link to the app would pass through the desktop's link opener and the program's
    // command line: such a link is sent only with a code that the requester's verifier exchanges.
    void linksToTheAppNeedPkce_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<int>("status");
        QTest::newRow("a recovery to the app") << "/auth/v1/recover" << kCallback << 400;
        QTest::newRow("a sign-up to the app") << "/auth/v1/signup" << kCallback << 400;
        QTest::newRow("a recovery to the site") << "/auth/v1/recover" << QString() << 200;
        QTest::newRow("a recovery to a foreign address, so the site") << "/auth/v1/recover"
                                                                      << "https://evil.example/" << 200;
    }
    void linksToTheAppNeedPkce() {
        QFETCH(QString, path);
        QFETCH(QString, redirect);
        QFETCH(int, status);
        const QString email = uniqueEmail("no-pkce");
        if (path.endsWith("recover"))
            api().signUpAndSignIn(email);
        else
            api().setMailerAutoconfirm(email, false);
        const HttpResponse r =
            post(path + (redirect.isEmpty() ? QString() : "?redirect_to=" + encodeComponent(redirect)),
                 {{"email", email}, {"password", "secret-1"}});
        QCOMPARE(r.status, status);
        if (status == 400) {
            QCOMPARE(r.object().value("error_code").toString(), QString("validation_failed"));
            QVERIFY(api().latestMailLink(email).isEmpty());
        } else {
            QVERIFY(api().latestMailLink(email).toString().contains("redirect_to=" +
                                                                    encodeComponent(api().env().url)));
        }
    }

    void passwordGuessesAreLimitedPerAddress() {
        OwnServer own;
        const QString failed = own.start({"--password-failure-window", "15"});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const BackendApi& ownApi = own.api();
        const TestUser user = ownApi.signUpAndSignIn(uniqueEmail("guessed"));
        const TestUser other = ownApi.signUpAndSignIn(uniqueEmail("spared"));
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        for (int i = 0; i < 30; ++i) {
            const HttpResponse wrong = ownApi.signIn(user.email, "wrong-" + QString::number(i));
            QCOMPARE(wrong.status, 400);
            QCOMPARE(wrong.object().value("error_code").toString(), QString("invalid_credentials"));
        }
        const HttpResponse limited = ownApi.signIn(user.email, "wrong-30");
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.object().value("error_code").toString(), QString("over_request_rate_limit"));
        QCOMPARE(limited.object().value("msg").toString(), QString("Request rate limit reached"));
        QCOMPARE(ownApi.signIn(user.email, user.password).status, 429);
        QCOMPARE(ownApi.signIn(other.email, "wrong").status, 400);
        QCOMPARE(ownApi.signIn(other.email, other.password).status, 200);
        // once the oldest failure has left the window
        QTRY_COMPARE_WITH_TIMEOUT(ownApi.signIn(user.email, user.password).status, 200, 60000);
        QVERIFY(sinceFirst.elapsed() >= 15000);
    }

    void accountErrorsUseTheServiceTexts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "/auth/v1/token?grant_type=password"
                                        << QJsonObject{{"email", "{known}"}, {"password", "wrong-password"}}
                                        << 400 << "invalid_credentials"
                                        << "Invalid login credentials";
        QTest::newRow("unknown address")
            << "/auth/v1/token?grant_type=password"
            << QJsonObject{{"email", "{unknown}"}, {"password", "secret-1"}} << 400 << "invalid_credentials"
            << "Invalid login credentials";
        QTest::newRow("registered twice")
            << "/auth/v1/signup" << QJsonObject{{"email", "{known}"}, {"password", "other-1"}} << 422
            << "user_already_exists"
            << "User already registered";
        QTest::newRow("weak password")
            << "/auth/v1/signup" << QJsonObject{{"email", "{unknown}"}, {"password", "12345"}} << 422
            << "weak_password"
            << "Password should be at least 6 characters.";
        QTest::newRow("invalid address")
            << "/auth/v1/signup" << QJsonObject{{"email", "not an address"}, {"password", "secret-1"}} << 400
            << "email_address_invalid"
            << "Unable to validate email address: invalid format";
        QTest::newRow("unknown refresh token")
            << "/auth/v1/token?grant_type=refresh_token" << QJsonObject{{"refresh_token", "made-up"}} << 400
            << "refresh_token_not_found"
            << "Invalid Refresh Token: Refresh Token Not Found";
        QTest::newRow("unknown auth code")
            << "/auth/v1/token?grant_type=pkce"
            << QJsonObject{{"auth_code", "made-up"}, {"code_verifier", "v"}} << 404 << "flow_state_not_found"
            << "invalid flow state, no valid flow state found";
    }
    void accountErrorsUseTheServiceTexts() {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, errorCode);
        QFETCH(QString, message);
        static const TestUser known = api().signUpAndSignIn(uniqueEmail("known"), "secret-1");
        if (body.value("email") == QJsonValue("{known}"))
            body.insert("email", known.email);
        if (body.value("email") == QJsonValue("{unknown}"))
            body.insert("email", uniqueEmail("unknown"));
        const HttpResponse r = post(path, body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.object().value("code").toInt(), status);
        QCOMPARE(r.object().value("error_code").toString(), errorCode);
        QCOMPARE(r.object().value("msg").toString(), message);
        QCOMPARE(api().signIn(known.email, "secret-1").status, 200);
    }

    void refreshRotatesTheToken() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("refresh"));
        const HttpResponse first = refresh(user.refreshToken);
        QCOMPARE(first.status, 200);
        const QString next = first.object().value("refresh_token").toString();
        QVERIFY(!next.isEmpty() && next != user.refreshToken);
        QCOMPARE(first.object().value("user").toObject().value("id").toString(), user.id);
        QCOMPARE(api()
                     .send("GET", "/auth/v1/user", first.object().value("access_token").toString().toUtf8())
                     .status,
                 200);

        QCOMPARE(refresh(next).status, 200);
        const HttpResponse reused = refresh(user.refreshToken);
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.object().value("msg").toString(), QString("Invalid Refresh Token: Already Used"));
    }

    void aLostRefreshAnswerIsGivenAgainWhileFresh() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("refresh-lost"));
        const HttpResponse first = refresh(user.refreshToken);
        QCOMPARE(first.status, 200);
        const QString current = first.object().value("refresh_token").toString();
        // the same parent again, as after a lost answer: the session's current refresh token
        const HttpResponse again = refresh(user.refreshToken);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("refresh_token").toString(), current);
        QCOMPARE(api()
                     .send("GET", "/auth/v1/user", again.object().value("access_token").toString().toUtf8())
                     .status,
                 200);
        QCOMPARE(refresh(current).status, 200);
        // no longer the parent of the current token
        QCOMPARE(refresh(user.refreshToken).status, 400);
    }

    void aRefreshTokenReusedPastItsIntervalEndsTheSession() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("refresh-stolen"));
        api().setRefreshReuseInterval(user.email, 0);
        // the thief refreshes first; the owner's later use of the same token ends the session for both
        const HttpResponse thief = refresh(user.refreshToken);
        QCOMPARE(thief.status, 200);
        const HttpResponse owner = refresh(user.refreshToken);
        QCOMPARE(owner.status, 400);
        QCOMPARE(owner.object().value("error_code").toString(), QString("refresh_token_already_used"));
        QVERIFY(refresh(thief.object().value("refresh_token").toString()).status == 400);
        const QByteArray thiefToken = thief.object().value("access_token").toString().toUtf8();
        QCOMPARE(api().send("GET", "/auth/v1/user", thiefToken).object().value("error_code").toString(),
                 QString("session_not_found"));
        QCOMPARE(api().send("GET", "/auth/v1/user", user.accessToken).status, 403);
        QCOMPARE(api().signIn(user.email, user.password).status, 200);
    }

    void aSecondSignUpOfAnUnconfirmedAddressChangesNothing() {
        const QString email = uniqueEmail("signup-twice");
        api().setMailerAutoconfirm(email, false);
        QCOMPARE(
            post("/auth/v1/signup",
                 {{"email", email}, {"password", "first-pass"}, {"data", QJsonObject{{"name", "First"}}}})
                .status,
            200);
        const QUrl firstLink = api().latestMailLink(email);
        QVERIFY(!firstLink.isEmpty());
        const HttpResponse second =
            post("/auth/v1/signup",
                 {{"email", email}, {"password", "second-pass"}, {"data", QJsonObject{{"name", "Second"}}}});
        QCOMPARE(second.status, 200);
        QVERIFY(!second.object().contains("access_token"));
        QCOMPARE(second.object().value("user_metadata").toObject().value("name").toString(),
                 QString("First"));
        // within the minute no second mail goes out; the first link still confirms
        QCOMPARE(api().latestMailLink(email), firstLink);
        QCOMPARE(sendRequestSync("GET", firstLink).status, 303);
        QCOMPARE(api().signIn(email, "second-pass").status, 400);
        const HttpResponse first = api().signIn(email, "first-pass");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.object()
                     .value("user")
                     .toObject()
                     .value("user_metadata")
                     .toObject()
                     .value("name")
                     .toString(),
                 QString("First"));
    }

    void aNewRecoveryLinkVoidsTheEarlierOnes() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("recover-twice"));
        QCOMPARE(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
        const QUrl first = api().latestMailLink(user.email);
        QCOMPARE(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
        const QUrl second = api().latestMailLink(user.email);
        QVERIFY(!first.isEmpty() && first != second);
        QVERIFY(sendRequestSync("GET", first).header("Location").contains("error_code=otp_expired"));
        const HttpResponse signedIn = sendRequestSync("GET", second);
        QCOMPARE(signedIn.status, 303);
        QVERIFY2(signedIn.header("Location").contains("#access_token="),
                 signedIn.header("Location").left(60));
    }

    void aFailingSignUpLeavesNoPasswordInTheLogs() {
        const QString password = "pw-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const HttpResponse r =
            post("/auth/v1/signup", {{"email", uniqueEmail("nul")},
                                     {"password", password},
                                     {"data", QJsonObject{{"note", QString("a") + QChar(0) + "b"}}}});
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("error_code").toString(), QString("validation_failed"));
        const QDir dir = QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).absoluteDir();
        QFile base(dir.filePath("pgbase"));
        QVERIFY(base.open(QIODevice::ReadOnly));
        const QString cluster = QString::fromUtf8(base.readAll()).trimmed();
        for (const QString& log : {cluster + "/pg.log", dir.filePath("server.log")}) {
            QFile file(log);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
            QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(log));
        }
    }

    void logoutRevokesTheSession() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("logout"));
        const HttpResponse other = api().signIn(user.email, user.password);
        QCOMPARE(other.status, 200);

        const HttpResponse out = api().send("POST", "/auth/v1/logout?scope=local", user.accessToken);
        QCOMPARE(out.status, 204);
        QCOMPARE(refresh(user.refreshToken).object().value("error_code").toString(),
                 QString("refresh_token_not_found"));
        const HttpResponse stale = api().send("GET", "/auth/v1/user", user.accessToken);
        QCOMPARE(stale.status, 403);
        QCOMPARE(stale.object().value("error_code").toString(), QString("session_not_found"));

        // the other session of the same user is untouched by a local sign-out
        const QByteArray otherToken = other.object().value("access_token").toString().toUtf8();
        QCOMPARE(api().send("GET", "/auth/v1/user", otherToken).status, 200);
        QCOMPARE(refresh(other.object().value("refresh_token").toString()).status, 200);
    }

    void recoveryMailSignsInThroughACode() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("recover"));
        const HttpResponse unknown = post("/auth/v1/recover", {{"email", uniqueEmail("nobody")}});
        QCOMPARE(unknown.status, 200);
        QCOMPARE(unknown.object(), QJsonObject());

        const Pkce pkce = makePkce(user.email + "recovery");
        const HttpResponse r = post(
            "/auth/v1/recover?redirect_to=" + encodeComponent(kCallback),
            {{"email", user.email}, {"code_challenge", pkce.challenge}, {"code_challenge_method", "s256"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object(), QJsonObject());
        QVERIFY(api().latestMailLink(user.email).query().contains("type=recovery"));
        const HttpResponse redirect = followMail(user.email);
        QCOMPARE(redirect.status, 303);
        const HttpResponse session = exchange(codeOf(redirect), pkce.verifier);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.object().value("user").toObject().value("id").toString(), user.id);
    }

    void browserSignInThroughTheDevelopmentProvider_data() {
        QTest::addColumn<QString>("provider");
        QTest::newRow("google") << "google";
        QTest::newRow("apple") << "apple";
    }
    void browserSignInThroughTheDevelopmentProvider() {
        QFETCH(QString, provider);
        const Pkce pkce = makePkce(provider + uniqueEmail());
        const QUrl authorize = api().url("/auth/v1/authorize?provider=" + provider +
                                         "&redirect_to=" + encodeComponent(kCallback) +
                                         "&code_challenge=" + pkce.challenge + "&code_challenge_method=s256");
        // a browser sends no API key
        const HttpResponse page = sendRequestSync("GET", authorize);
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        QVERIFY(page.body.contains("Continue"));
        const auto state =
            QRegularExpression("name=\"state\" value=\"([0-9a-f-]+)\"").match(QString::fromUtf8(page.body));
        QVERIFY(state.hasMatch());

        const HttpResponse continued = sendRequestSync(
            "POST", api().url("/auth/v1/callback"), {{"Content-Type", "application/x-www-form-urlencoded"}},
            "state=" + state.captured(1).toUtf8());
        QCOMPARE(continued.status, 303);
        QVERIFY(continued.header("Location").startsWith((kCallback + "?code=").toUtf8()));
        const HttpResponse session = exchange(codeOf(continued), pkce.verifier);
        QCOMPARE(session.status, 200);
        const QJsonObject user = session.object().value("user").toObject();
        QCOMPARE(user.value("app_metadata").toObject().value("provider").toString(), provider);
        QCOMPARE(user.value("email").toString(), provider + ".tester@example.com");

        // the page's form works once
        const HttpResponse twice = sendRequestSync("POST", api().url("/auth/v1/callback"),
                                                   {{"Content-Type", "application/x-www-form-urlencoded"}},
                                                   "state=" + state.captured(1).toUtf8());
        QCOMPARE(twice.status, 404);
        QCOMPARE(sendRequestSync("GET", api().url("/auth/v1/authorize?provider=github")).status, 400);
    }

    void aPhoneCodeIsSpentAfterFiveWrongGuesses() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("phone-guess"));
        const QString phone = QStringLiteral("+1555%1").arg(QRandomGenerator::global()->bounded(10000000), 7,
                                                            10, QLatin1Char('0'));
        const auto ask = [&] {
            QCOMPARE(api()
                         .sendJson("PUT", "/auth/v1/user", user.accessToken, QJsonObject{{"phone", phone}})
                         .status,
                     200);
        };
        const auto guess = [&](const QString& code) {
            return post("/auth/v1/verify", {{"type", "phone_change"}, {"phone", phone}, {"token", code}});
        };
        ask();
        const QString code = api().latestSmsCode(phone);
        const QString wrong = QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
        for (int i = 1; i <= 5; ++i) {
            const HttpResponse r = guess(wrong);
            QCOMPARE(r.status, 403);
            QCOMPARE(r.object().value("msg").toString().startsWith("Too many wrong codes"), i == 5);
        }
        const HttpResponse right = guess(code);
        QCOMPARE(right.status, 403);
        QVERIFY(!right.object().contains("access_token"));
        QCOMPARE(right.object().value("msg").toString(),
                 QString("Too many wrong codes: this code can no longer be used. Request a new code."));

        ask();
        const QString fresh = api().latestSmsCode(phone);
        const HttpResponse confirmed = guess(fresh);
        QCOMPARE(confirmed.status, 200);
        QCOMPARE(confirmed.object().value("user").toObject().value("phone").toString(), phone.mid(1));
    }

    void aNewPasswordIsRefusedWithItsReason_data() {
        QTest::addColumn<QJsonValue>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QJsonValue("") << 422 << "weak_password"
                               << "Password should be at least 6 characters.";
        QTest::newRow("short") << QJsonValue("12345") << 422 << "weak_password"
                               << "Password should be at least 6 characters.";
        QTest::newRow("too long") << QJsonValue(QString(73, u'x')) << 400 << "validation_failed"
                                  << "Password cannot be longer than 72 characters";
        QTest::newRow("the current one") << QJsonValue("secret-pass-1") << 422 << "same_password"
                                         << "New password should be different from the old password.";
        QTest::newRow("not text") << QJsonValue(123456) << 400 << "bad_json"
                                  << "";
    }
    void aNewPasswordIsRefusedWithItsReason() {
        QFETCH(QJsonValue, password);
        QFETCH(int, status);
        QFETCH(QString, errorCode);
        QFETCH(QString, message);
        static const TestUser user = api().signUpAndSignIn(uniqueEmail("password-refused"));
        const HttpResponse r =
            api().sendJson("PUT", "/auth/v1/user", user.accessToken, QJsonObject{{"password", password}});
        QCOMPARE(r.status, status);
        QCOMPARE(r.object().value("error_code").toString(), errorCode);
        if (!message.isEmpty())
            QCOMPARE(r.object().value("msg").toString(), message);
        QCOMPARE(api().signIn(user.email, user.password).status, 200);
    }

    void aNewPasswordReplacesTheOldOneAndEndsOtherSessions() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("password"));
        const HttpResponse other = api().signIn(user.email, user.password);
        QCOMPARE(other.status, 200);
        api().sendJson("POST", "/auth/v1/recover", {}, QJsonObject{{"email", user.email}});
        const QUrl pendingLink = api().latestMailLink(user.email);
        QVERIFY(!pendingLink.isEmpty());

        QCOMPARE(api().sendJson("PUT", "/auth/v1/user", {}, QJsonObject{{"password", "new-secret-2"}}).status,
                 403);
        const HttpResponse changed = api().sendJson("PUT", "/auth/v1/user", user.accessToken,
                                                    QJsonObject{{"password", "new-secret-2"}});
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.object().value("id").toString(), user.id);
        QVERIFY(!changed.object().contains("password"));

        const HttpResponse old = api().signIn(user.email, user.password);
        QCOMPARE(old.status, 400);
        QCOMPARE(old.object().value("error_code").toString(), QString("invalid_credentials"));
        QCOMPARE(api().signIn(user.email, "new-secret-2").status, 200);
        // the session that changed it goes on; the others and the mailed link are over
        QCOMPARE(api().send("GET", "/auth/v1/user", user.accessToken).status, 200);
        QCOMPARE(refresh(user.refreshToken).status, 200);
        const QByteArray otherToken = other.object().value("access_token").toString().toUtf8();
        QCOMPARE(api().send("GET", "/auth/v1/user", otherToken).object().value("error_code").toString(),
                 QString("session_not_found"));
        QVERIFY(sendRequestSync("GET", pendingLink).header("Location").contains("error_code=otp_expired"));
    }

    void aPhoneChangeIsConfirmedByTheTextedCode() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("phone"));
        const QString digits = QStringLiteral("1555%1").arg(QRandomGenerator::global()->bounded(10000000), 7,
                                                            10, QLatin1Char('0'));
        const auto change = [&](const QJsonObject& body, const QByteArray& token) {
            return api().sendJson("PUT", "/auth/v1/user", token, body);
        };
        const HttpResponse badFormat = change({{"phone", "+1 (555) 000-0000"}}, user.accessToken);
        QCOMPARE(badFormat.status, 422);
        QCOMPARE(badFormat.object().value("msg").toString(),
                 QStringLiteral("Invalid phone number format (E.164 required)"));
        QCOMPARE(change({{"email", uniqueEmail("other")}}, user.accessToken).status, 422);
        QCOMPARE(change({{"phone", "+" + digits}}, {}).status, 403);

        const HttpResponse asked = change({{"phone", "+" + digits}}, user.accessToken);
        QCOMPARE(asked.status, 200);
        QCOMPARE(asked.object().value("new_phone").toString(), digits);
        QCOMPARE(asked.object().value("phone").toString(), QString());
        const QString code = api().latestSmsCode("+" + digits);
        QCOMPARE(code.size(), 6);

        const HttpResponse confirmed =
            post("/auth/v1/verify", {{"type", "phone_change"}, {"phone", "+" + digits}, {"token", code}});
        QCOMPARE(confirmed.status, 200);
        const QJsonObject account = confirmed.object().value("user").toObject();
        QCOMPARE(account.value("phone").toString(), digits);
        QVERIFY(account.contains("phone_confirmed_at"));
        QVERIFY(!account.contains("new_phone"));

        // the confirmed number again: nothing pending, no new code
        const HttpResponse again = change({{"phone", "+" + digits}}, user.accessToken);
        QCOMPARE(again.status, 200);
        QVERIFY(!again.object().contains("new_phone"));
        QCOMPARE(api().latestSmsCode("+" + digits), code);

        const TestUser other = api().signUpAndSignIn(uniqueEmail("phone-other"));
        const HttpResponse taken = change({{"phone", "+" + digits}}, other.accessToken);
        QCOMPARE(taken.status, 422);
        QCOMPARE(taken.object().value("error_code").toString(), QStringLiteral("phone_exists"));
    }
};

QTEST_GUILESS_MAIN(TestLocalBackendAuth)
#include "test_local_backend_auth.moc"
