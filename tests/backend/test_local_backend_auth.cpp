// The authentication service of the local backend over the wire: sign-up with and without e-mail
// confirmation, PKCE code exchange, password sign-in, refresh rotation, sign-out, recovery and the
// development identity provider, the phone change confirmed by a code sent by SMS, the addresses
// links may lead to, the lifetimes of flows and links, the limits on mail and on password guesses, and
// the bounds of what a caller without a key can make the server keep.
#include "backend_api.h"
#include "database.h"
#include "own_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

using namespace test_support;
using local_backend::Database;
using local_backend::DbOptions;
using local_backend::Transaction;

namespace {

// The app's callback address. A link aimed exactly here lands here with ?code=, while other paths
// or hosts of the same scheme fall back to the site.
const QString kCallback = QStringLiteral("vorlin://login-callback");

// The verifier stays with the client; the challenge goes with the request that starts a flow.
struct Pkce {
    QString verifier;
    QString challenge;
};

// Derives the pair from a seed so a test can rebuild it. The verifier is the first 64 hex
// characters of SHA-512 of the seed, inside the 43–128 length the server takes. The challenge is
// SHA-256 of the verifier in base64url: 32 bytes give 44 characters, 43 once the one "=" is
// dropped.
Pkce makePkce(const QString& seed) {
    const QString verifier = QString::fromLatin1(
        QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha512).toHex().left(64));
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return {verifier, QString::fromLatin1(
                          digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))};
}

// The code query item of a redirect's Location header; an empty string when the redirect carries
// none, e.g. one that carries only an error.
QString codeOf(const HttpResponse& redirect) {
    return QUrlQuery(QUrl::fromEncoded(redirect.header("Location"))).queryItemValue("code");
}

// The cluster of the shared backend, as scripts/local-backend keeps it beside the env file.
QString sharedCluster() {
    // pgbase sits in the folder of the shared env file. An unreadable file gives an empty string,
    // and the socket path built from it then starts at /sock.
    QFile pgbase(QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).dir().filePath("pgbase"));
    if (!pgbase.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(pgbase.readAll().trimmed());
}

// Seconds N of "For security purposes, you can only request this after N seconds.", else -1.
int secondsToWait(const HttpResponse& r) {
    // Anchored at both ends, so any other wording gives -1. It is static, so it is compiled only
    // once.
    static const QRegularExpression words(
        QStringLiteral("^For security purposes, you can only request this after ([0-9]+) seconds\\.$"));
    const QRegularExpressionMatch match = words.match(r.object().value("msg").toString());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Password sign-ins sent all at once, each over a connection of its own; the status of each answer
// and when it came (ms after the first was sent), in the order of the requests.
struct TimedAnswer {
    int status = 0;
    qint64 atMs = -1;
    QJsonObject body;
};

// Every request is written before any answer is read, so the server has all of them pending at
// once. Each sends Connection: close, so a socket found unconnected marks a finished answer.
// Polling runs every 5 ms for up to 60 s, and a request still unanswered then keeps status 0 and
// atMs -1.
QList<TimedAnswer> signInAllAtOnce(const BackendApi& api, const QString& email,
                                   const QStringList& passwords) {
    const QUrl base(api.env().url);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QList<TimedAnswer> answers(passwords.size());
    QList<QByteArray> received(passwords.size());
    QElapsedTimer clock;
    clock.start();
    for (const QString& password : passwords) {
        const QByteArray body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}})
                                    .toJson(QJsonDocument::Compact);
        auto socket = std::make_unique<QTcpSocket>();
        // connectToHost does not block; the write is buffered and sent once the connection is
        // made.
        socket->connectToHost(base.host(), quint16(base.port()));
        socket->write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: " +
                      base.authority().toUtf8() + "\r\napikey: " + api.env().anonKey.toUtf8() +
                      "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        sockets.push_back(std::move(socket));
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        bool all = true;
        for (qsizetype i = 0; i < qsizetype(sockets.size()); ++i) {
            QTcpSocket& socket = *sockets[size_t(i)];
            received[i] += socket.readAll();
            // Read once, from the three digits after "HTTP/1.1 ": "HTTP/1.1 429 …" gives 429. The
            // time is when the status line was first seen, to within the 5 ms poll.
            if (answers[i].atMs < 0 && received[i].startsWith("HTTP/1.1 "))
                answers[i] = {received[i].mid(9, 3).toInt(), clock.elapsed(), {}};
            // each answer ends its connection
            if (socket.state() == QAbstractSocket::UnconnectedState) {
                // The body is whatever follows the first blank line. It is parsed again on each
                // pass until every socket has closed.
                answers[i].body =
                    QJsonDocument::fromJson(received[i].mid(received[i].indexOf("\r\n\r\n") + 4)).object();
                continue;
            }
            all = false;
        }
        if (all)
            break;
        QTest::qWait(5);
    }
    return answers;
}

} // namespace

class TestLocalBackendAuth : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    const BackendApi& api() const { return *m_api; }

    // The default empty token sends the request without a user's bearer token.
    HttpResponse post(const QString& path, const QJsonObject& body, const QByteArray& token = {}) const {
        return api().sendJson("POST", path, token, body);
    }
    // The PKCE grant takes the code a redirect carried and the verifier whose hash was sent as the
    // challenge.
    HttpResponse exchange(const QString& code, const QString& verifier) const {
        return post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
    }
    HttpResponse refresh(const QString& refreshToken) const {
        return post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refreshToken}});
    }
    // The mailed link for `email`, followed without following the redirect it answers with.
    HttpResponse followMail(const QString& email) const {
        // If nothing was mailed to the address, a default HttpResponse is returned and no request
        // is made.
        const QUrl link = api().latestMailLink(email);
        if (link.isEmpty())
            return {};
        // The link is opened without the API key, as a browser would open it, and the redirect
        // comes back unfollowed.
        return sendRequestSync("GET", link);
    }

private Q_SLOTS:
    // A failure to reach the shared backend becomes a failure of the whole suite instead of an
    // uncaught exception.
    void initTestCase() {
        try {
            m_api.emplace();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // The shared server confirms addresses by default, so sign-up answers with a full session and
    // sends no mail.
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
        // Confirmation is turned on for this one address only, so a mailed link is needed.
        api().setMailerAutoconfirm(email, false);
        const Pkce pkce = makePkce(email);
        const HttpResponse r = post("/auth/v1/signup?redirect_to=" + encodeComponent(kCallback),
                                    {{"email", email},
                                     {"password", "secret-1"},
                                     {"code_challenge", pkce.challenge},
                                     {"code_challenge_method", "s256"}});
        QCOMPARE(r.status, 200);
        // An unconfirmed sign-up answers with the user alone, without a session.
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

        // A wrong verifier is refused without spending the code, since the right verifier
        // exchanges that same code just after.
        const HttpResponse wrong = exchange(code, makePkce("someone else").verifier);
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("error_code").toString(), QString("bad_code_verifier"));
        const HttpResponse session = exchange(code, pkce.verifier);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.object().value("user").toObject().value("email").toString(), email);
        QVERIFY(session.object().value("user").toObject().contains("email_confirmed_at"));
        // A code exchanges only once; a second exchange finds no flow.
        const HttpResponse again = exchange(code, pkce.verifier);
        QCOMPARE(again.status, 404);
        QCOMPARE(again.object().value("error_code").toString(), QString("flow_state_not_found"));

        // The link opened again confirms nothing and redirects with otp_expired, while the address
        // stays confirmed from the first opening.
        QCOMPARE(followMail(email).header("Location").contains("error_code=otp_expired"), true);
        QCOMPARE(api().signIn(email, "secret-1").status, 200);
    }

    // A redirect to a foreign host is replaced by the site's own address. With no challenge sent,
    // the tokens go in the fragment.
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
        // `lands` is the prefix the Location must start with. An allowed target keeps its own
        // query and gets &code= after it; any other falls back to the site with ?code=.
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
        // {user} becomes the server's own URL with a user name put before the host, which is not
        // the server's own address and so falls back to the site.
        QTest::newRow("this server with a user name") << "{user}"
                                                      << "{url}?code=";
        QTest::newRow("another host") << "https://evil.example/"
                                      << "{url}?code=";
    }
    void recoveryLeadsOnlyToAnAllowedAddress() {
        QFETCH(QString, redirect);
        QFETCH(QString, lands);
        const QString url = api().env().url;
        // The placeholders are filled in here because the server's URL is known only at run time.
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
        // Wherever the link lands, its code belongs to the PKCE flow, so the requester's verifier
        // still exchanges it.
        QCOMPARE(exchange(codeOf(followed), pkce.verifier).status, 200);
    }

    // Tokens in a link to the app would pass through the desktop's link opener and the program's
    // command line: such a link is sent only with a code that the requester's verifier exchanges.
    void linksToTheAppNeedPkce_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<int>("status");
        // Aimed at the app without a challenge, a request is refused. Aimed at the site, or at a
        // foreign address that falls back to the site, it is mailed.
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
        // A recovery needs an existing account, and a sign-up needs confirmation turned on so that
        // a mail would be due.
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
            // A refused request leaves no mail behind.
            QVERIFY(api().latestMailLink(email).isEmpty());
        } else {
            // The mailed link's redirect_to is the site's address, even where a foreign one was
            // asked for.
            QVERIFY(api().latestMailLink(email).toString().contains("redirect_to=" +
                                                                    encodeComponent(api().env().url)));
        }
    }

    // At the server's own rule: past 30 failures in 5 minutes a try waits a second, the next two,
    // and the right password still signs in.
    void pastTheFailureLimitEachTryWaits() {
        // The second user shows that the delay counts failures per address.
        const TestUser user = api().signUpAndSignIn(uniqueEmail("guessed"));
        const TestUser other = api().signUpAndSignIn(uniqueEmail("spared"));
        QElapsedTimer timer;
        // The first 30 failures answer without delay; 900 ms leaves room for an ordinary slow
        // request.
        for (int i = 0; i < 30; ++i) {
            timer.start();
            const HttpResponse wrong = api().signIn(user.email, "wrong-" + QString::number(i));
            QCOMPARE(wrong.status, 400);
            QCOMPARE(wrong.object().value("error_code").toString(), QString("invalid_credentials"));
            QVERIFY2(timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));
        }
        timer.start();
        // The 31st failure within the five minutes waits one second; 2.5 s bounds that wait from
        // above.
        const HttpResponse waited = api().signIn(user.email, "wrong-30");
        QCOMPARE(waited.status, 400);
        QCOMPARE(waited.object().value("error_code").toString(), QString("invalid_credentials"));
        QVERIFY2(timer.elapsed() >= 1000 && timer.elapsed() < 2500,
                 qPrintable(QString::number(timer.elapsed())));
        timer.start();
        // The next try waits twice as long, two seconds, and the right password still signs in
        // after the wait.
        const HttpResponse right = api().signIn(user.email, user.password);
        QCOMPARE(right.status, 200);
        QVERIFY(right.object().contains("access_token"));
        QVERIFY2(timer.elapsed() >= 2000 && timer.elapsed() < 3500,
                 qPrintable(QString::number(timer.elapsed())));
        // another address is not slowed
        timer.start();
        QCOMPARE(api().signIn(other.email, other.password).status, 200);
        QVERIFY(timer.elapsed() < 900);
        // once the failures have left the window
        api().ageAuthRecords(user.email, 301);
        timer.start();
        QCOMPARE(api().signIn(user.email, user.password).status, 200);
        QVERIFY(timer.elapsed() < 900);
    }

    // Guesses sent together past the limit are tried one after the other, each after its delay; those
    // that would wait longer than the longest delay are refused at once, and the owner still gets in.
    void guessesAtOnceAreTriedOneAtATime() {
        // A separate server with short delays: 0.1 s for the first try past the limit, doubling on
        // each try, up to 1.6 s.
        OwnServer own;
        const QString failed =
            own.start({"--password-failure-delay", "0.1", "--password-failure-max-delay", "1.6"});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const TestUser user = own.api().signUpAndSignIn(uniqueEmail("guessed-at-once"));
        // These 30 failures reach the limit; they are sent one at a time, and none is delayed.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(own.api().signIn(user.email, "wrong-" + QString::number(i)).status, 400);
        QStringList guesses;
        for (int i = 30; i < 60; ++i)
            guesses.append("wrong-" + QString::number(i));
        // 30 guesses at once. Each answer is either a guess that was tried (400) or an immediate
        // refusal (429).
        const QList<TimedAnswer> answers = signInAllAtOnce(own.api(), user.email, guesses);
        QList<qint64> tried;
        for (const TimedAnswer& answer : answers) {
            QVERIFY2(answer.status == 400 || answer.status == 429,
                     qPrintable(QString::number(answer.status)));
            if (answer.status == 400) {
                tried.append(answer.atMs);
                continue;
            }
            // A refusal comes at once, within a second, instead of after a queue of delays.
            QVERIFY2(answer.atMs < 1000, qPrintable(QString::number(answer.atMs)));
            QCOMPARE(answer.body.value("error_code").toString(), QString("over_request_rate_limit"));
            QCOMPARE(answer.body.value("msg").toString(), QString("Request rate limit reached"));
        }
        // 0.1 s, 0.2 s, 0.4 s and 0.8 s one after the other fit in 1.6 s; the next would not
        QCOMPARE(tried.size(), 4);
        // Answers are stored in request order, not in the order they came, so the times are sorted
        // first. The tries must then come no earlier than 100, 300, 700 and 1,500 ms, with 20 ms
        // of slack.
        std::sort(tried.begin(), tried.end());
        const QList<qint64> delays{100, 200, 400, 800};
        qint64 earliest = 0;
        for (qsizetype i = 0; i < tried.size(); ++i) {
            earliest += delays[i];
            QVERIFY2(tried[i] >= earliest - 20, qPrintable(QString::number(tried[i])));
        }
        QElapsedTimer timer;
        timer.start();
        // The owner's right password still gets in, after at most the longest delay of 1.6 s plus
        // a second of slack.
        QCOMPARE(own.api().signIn(user.email, user.password).status, 200);
        QVERIFY2(timer.elapsed() < 1600 + 1000, qPrintable(QString::number(timer.elapsed())));
    }

    void accountErrorsUseTheServiceTexts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("message");
        // "{known}" and "{unknown}" are replaced in the test by a registered address and by a
        // fresh one.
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
        // Static, so the known user is made on the first row and shared by all the rows.
        static const TestUser known = api().signUpAndSignIn(uniqueEmail("known"), "secret-1");
        if (body.value("email") == QJsonValue("{known}"))
            body.insert("email", known.email);
        if (body.value("email") == QJsonValue("{unknown}"))
            body.insert("email", uniqueEmail("unknown"));
        const HttpResponse r = post(path, body);
        QCOMPARE(r.status, status);
        // The body's code field repeats the HTTP status.
        QCOMPARE(r.object().value("code").toInt(), status);
        QCOMPARE(r.object().value("error_code").toString(), errorCode);
        QCOMPARE(r.object().value("msg").toString(), message);
        // No refused request altered the known account's password. The wrong-password row adds
        // only one failure, far below the 30 that start delays.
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
        // The first token's child has already been used, so the first token now counts as already
        // used.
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
        // Reusing the parent right after its refresh returns the session's current token, not a
        // new one.
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("refresh_token").toString(), current);
        QCOMPARE(api()
                     .send("GET", "/auth/v1/user", again.object().value("access_token").toString().toUtf8())
                     .status,
                 200);
        // Once the current token has been used in turn, the original token is no longer its
        // parent.
        QCOMPARE(refresh(current).status, 200);
        // no longer the parent of the current token
        QCOMPARE(refresh(user.refreshToken).status, 400);
    }

    void aRefreshTokenReusedPastItsIntervalEndsTheSession() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("refresh-stolen"));
        // An interval of 0 removes the grace period, so any reuse of a spent token counts as
        // reuse.
        api().setRefreshReuseInterval(user.email, 0);
        // the thief refreshes first; the owner's later use of the same token ends the session for both
        const HttpResponse thief = refresh(user.refreshToken);
        QCOMPARE(thief.status, 200);
        const HttpResponse owner = refresh(user.refreshToken);
        QCOMPARE(owner.status, 400);
        QCOMPARE(owner.object().value("error_code").toString(), QString("refresh_token_already_used"));
        // Reuse ends the whole session. The thief's new refresh token and access token fail along
        // with the owner's old access token, while a fresh password sign-in still works.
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
        // within the minute no second mail goes out; the first link still confirms
        QCOMPARE(second.status, 429);
        QCOMPARE(second.object().value("error_code").toString(), QString("over_email_send_rate_limit"));
        QCOMPARE(api().latestMailLink(email), firstLink);
        // a minute later it is mailed again, and the registration stays as it is
        api().ageAuthRecords(email, 60);
        const HttpResponse third =
            post("/auth/v1/signup",
                 {{"email", email}, {"password", "second-pass"}, {"data", QJsonObject{{"name", "Second"}}}});
        QCOMPARE(third.status, 200);
        QVERIFY(!third.object().contains("access_token"));
        // The third sign-up keeps the first registration: its metadata here, and its password
        // below.
        QCOMPARE(third.object().value("user_metadata").toObject().value("name").toString(), QString("First"));
        QVERIFY(api().latestMailLink(email) != firstLink);
        // The first link still confirms, although a newer one was mailed.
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
        // A resend interval of 0 lets the second recovery mail go at once.
        api().setConfirmationResendInterval(user.email, 0);
        QCOMPARE(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
        const QUrl first = api().latestMailLink(user.email);
        QCOMPARE(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
        const QUrl second = api().latestMailLink(user.email);
        QVERIFY(!first.isEmpty() && first != second);
        // The newer recovery link voids the earlier one, which now redirects with otp_expired.
        QVERIFY(sendRequestSync("GET", first).header("Location").contains("error_code=otp_expired"));
        const HttpResponse signedIn = sendRequestSync("GET", second);
        QCOMPARE(signedIn.status, 303);
        // With no challenge sent, the valid link signs in with tokens in the fragment.
        QVERIFY2(signedIn.header("Location").contains("#access_token="),
                 signedIn.header("Location").left(60));
    }

    void aFailingSignUpLeavesNoPasswordInTheLogs() {
        // A random password, so finding it in a log can come only from this request.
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
        // Both the database log inside the cluster folder and the server log beside the env file
        // are read in full.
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

        // scope=local ends only the session the token belongs to.
        const HttpResponse out = api().send("POST", "/auth/v1/logout?scope=local", user.accessToken);
        QCOMPARE(out.status, 204);
        QCOMPARE(refresh(user.refreshToken).object().value("error_code").toString(),
                 QString("refresh_token_not_found"));
        const HttpResponse stale = api().send("GET", "/auth/v1/user", user.accessToken);
        // The access token has not expired, but its session is gone, so it is refused with 403.
        QCOMPARE(stale.status, 403);
        QCOMPARE(stale.object().value("error_code").toString(), QString("session_not_found"));

        // the other session of the same user is untouched by a local sign-out
        const QByteArray otherToken = other.object().value("access_token").toString().toUtf8();
        QCOMPARE(api().send("GET", "/auth/v1/user", otherToken).status, 200);
        QCOMPARE(refresh(other.object().value("refresh_token").toString()).status, 200);
    }

    void recoveryMailSignsInThroughACode() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("recover"));
        // An unknown address gets the same 200 with an empty object as a known one, so the answer
        // does not tell whether the address is registered.
        const HttpResponse unknown = post("/auth/v1/recover", {{"email", uniqueEmail("nobody")}});
        QCOMPARE(unknown.status, 200);
        QCOMPARE(unknown.object(), QJsonObject());

        const Pkce pkce = makePkce(user.email + "recovery");
        const HttpResponse r = post(
            "/auth/v1/recover?redirect_to=" + encodeComponent(kCallback),
            {{"email", user.email}, {"code_challenge", pkce.challenge}, {"code_challenge_method", "s256"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object(), QJsonObject());
        // The mailed link names its kind in its query.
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
        // The seed includes a unique address, so each row gets its own PKCE pair.
        const Pkce pkce = makePkce(provider + uniqueEmail());
        const QUrl authorize = api().url("/auth/v1/authorize?provider=" + provider +
                                         "&redirect_to=" + encodeComponent(kCallback) +
                                         "&code_challenge=" + pkce.challenge + "&code_challenge_method=s256");
        // a browser sends no API key
        const HttpResponse page = sendRequestSync("GET", authorize);
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        QVERIFY(page.body.contains("Continue"));
        // The state, taken from the page's hidden field, is all the form posts.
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
        // The provider signs in a fixed address made from its own name, so repeated runs reach the
        // same user.
        QCOMPARE(user.value("email").toString(), provider + ".tester@example.com");

        // the page's form works once
        const HttpResponse twice = sendRequestSync("POST", api().url("/auth/v1/callback"),
                                                   {{"Content-Type", "application/x-www-form-urlencoded"}},
                                                   "state=" + state.captured(1).toUtf8());
        // The state is spent after one use, and a provider the server does not offer is refused at
        // /authorize.
        QCOMPARE(twice.status, 404);
        QCOMPARE(sendRequestSync("GET", api().url("/auth/v1/authorize?provider=github")).status, 400);
    }

    void aPhoneCodeIsSpentAfterFiveWrongGuesses() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("phone-guess"));
        // A +1555 number padded to seven digits: a draw of 42 gives +15550000042. A random number
        // keeps runs from colliding on a number already taken.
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
        // A code sure to differ: the real one plus one, wrapped to six digits, so 999999 becomes
        // 000000.
        const QString wrong = QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
        for (int i = 1; i <= 5; ++i) {
            const HttpResponse r = guess(wrong);
            QCOMPARE(r.status, 403);
            // Only the fifth wrong guess is told the code is spent.
            QCOMPARE(r.object().value("msg").toString().startsWith("Too many wrong codes"), i == 5);
        }
        const HttpResponse right = guess(code);
        // After five wrong guesses even the right code is refused and yields no session.
        QCOMPARE(right.status, 403);
        QVERIFY(!right.object().contains("access_token"));
        QCOMPARE(right.object().value("msg").toString(),
                 QString("Too many wrong codes: this code can no longer be used. Request a new code."));

        // Ageing by 60 s lifts the one-code-a-minute limit, so a new code can be asked for.
        api().ageAuthRecords(user.email, 60);
        ask();
        const QString fresh = api().latestSmsCode(phone);
        const HttpResponse confirmed = guess(fresh);
        QCOMPARE(confirmed.status, 200);
        // The stored phone is kept without its leading plus.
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
        // 73 characters, one past the 72 allowed, is a validation error, not a weak password.
        QTest::newRow("too long") << QJsonValue(QString(73, u'x')) << 400 << "validation_failed"
                                  << "Password cannot be longer than 72 characters";
        // This row expects same_password, so its value must equal the password signUpAndSignIn
        // gives the user below.
        QTest::newRow("the current one") << QJsonValue("secret-pass-1") << 422 << "same_password"
                                         << "New password should be different from the old password.";
        // A number in place of a string fails JSON decoding; its message is not checked.
        QTest::newRow("not text") << QJsonValue(123456) << 400 << "bad_json"
                                  << "";
    }
    void aNewPasswordIsRefusedWithItsReason() {
        QFETCH(QJsonValue, password);
        QFETCH(int, status);
        QFETCH(QString, errorCode);
        QFETCH(QString, message);
        // Static, so every row works on the same user, and each refusal must leave the old
        // password working.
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
        // A recovery link left pending, to show below that a password change voids it.
        api().sendJson("POST", "/auth/v1/recover", {}, QJsonObject{{"email", user.email}});
        const QUrl pendingLink = api().latestMailLink(user.email);
        QVERIFY(!pendingLink.isEmpty());

        // Without a user's token, the change is refused.
        QCOMPARE(api().sendJson("PUT", "/auth/v1/user", {}, QJsonObject{{"password", "new-secret-2"}}).status,
                 403);
        const HttpResponse changed = api().sendJson("PUT", "/auth/v1/user", user.accessToken,
                                                    QJsonObject{{"password", "new-secret-2"}});
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.object().value("id").toString(), user.id);
        // The answer is the user, without any password field.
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
        // The recovery link mailed before the change is now expired.
        QVERIFY(sendRequestSync("GET", pendingLink).header("Location").contains("error_code=otp_expired"));
    }

    void aPhoneChangeIsConfirmedByTheTextedCode() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("phone"));
        const QString digits = QStringLiteral("1555%1").arg(QRandomGenerator::global()->bounded(10000000), 7,
                                                            10, QLatin1Char('0'));
        const auto change = [&](const QJsonObject& body, const QByteArray& token) {
            return api().sendJson("PUT", "/auth/v1/user", token, body);
        };
        // Spaces and brackets are not E.164, which allows only a plus and digits.
        const HttpResponse badFormat = change({{"phone", "+1 (555) 000-0000"}}, user.accessToken);
        QCOMPARE(badFormat.status, 422);
        QCOMPARE(badFormat.object().value("msg").toString(),
                 QStringLiteral("Invalid phone number format (E.164 required)"));
        // A change of e-mail through this call is refused with 422.
        QCOMPARE(change({{"email", uniqueEmail("other")}}, user.accessToken).status, 422);
        QCOMPARE(change({{"phone", "+" + digits}}, {}).status, 403);

        const HttpResponse asked = change({{"phone", "+" + digits}}, user.accessToken);
        QCOMPARE(asked.status, 200);
        // Until it is confirmed, the number is only pending in new_phone, stored without its plus,
        // while phone stays empty.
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
        // No new SMS was sent: the latest code is still the one already used.
        QCOMPARE(api().latestSmsCode("+" + digits), code);

        const TestUser other = api().signUpAndSignIn(uniqueEmail("phone-other"));
        // A number already confirmed for one account is refused to another.
        const HttpResponse taken = change({{"phone", "+" + digits}}, other.accessToken);
        QCOMPARE(taken.status, 422);
        QCOMPARE(taken.object().value("error_code").toString(), QStringLiteral("phone_exists"));
    }
    // One code by SMS per account a minute, refused with the seconds left as the hosted service words
    // it; the code sent stays good meanwhile.
    void aSecondPhoneCodeWithinTheMinuteIsRefused() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("phone-interval"));
        const auto number = [] {
            return QStringLiteral("+1555%1").arg(QRandomGenerator::global()->bounded(10000000), 7, 10,
                                                 QLatin1Char('0'));
        };
        const QString phone = number();
        const auto ask = [&](const QString& to) {
            return api().sendJson("PUT", "/auth/v1/user", user.accessToken, QJsonObject{{"phone", to}});
        };
        const auto verify = [&](const QString& to, const QString& code) {
            return post("/auth/v1/verify", {{"type", "phone_change"}, {"phone", to}, {"token", code}});
        };
        QCOMPARE(ask(phone).status, 200);
        const QString first = api().latestSmsCode(phone);
        QCOMPARE(first.size(), 6);
        // 20 s into the minute, 40 s remain; 39 is accepted for rounding.
        api().ageAuthRecords(user.email, 20);
        const HttpResponse again = ask(phone);
        QCOMPARE(again.status, 429);
        QCOMPARE(again.object().value("error_code").toString(), QString("over_sms_send_rate_limit"));
        const int wait = secondsToWait(again);
        QVERIFY2(wait >= 39 && wait <= 40, qPrintable(again.object().value("msg").toString()));
        QCOMPARE(api().latestSmsCode(phone), first);
        // another number of the same account waits as well
        const QString other = number();
        // The limit is per account, so a different number waits too and gets no code.
        QCOMPARE(ask(other).status, 429);
        QVERIFY(api().latestSmsCode(other).isEmpty());
        // The code sent before the refusal still confirms.
        QCOMPARE(verify(phone, first).status, 200);
        // 20 + 40 = 60 s since the first code, so the other number can now be asked for.
        api().ageAuthRecords(user.email, 40);
        QCOMPARE(ask(other).status, 200);
        QCOMPARE(verify(other, api().latestSmsCode(other)).status, 200);
    }

    // A sign-up's or a recovery's flow lasts 5 minutes from when it was asked for; a link opened
    // later still confirms the address, and the code it gives is refused as expired.
    void aFlowExpiresFiveMinutesAfterItBegan_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("status");
        // 240 s is inside the five-minute flow and 360 s past it; both are well inside the link's
        // hour.
        QTest::newRow("a confirmation after 4 minutes") << "signup" << 240 << 200;
        QTest::newRow("a confirmation after 6 minutes") << "signup" << 360 << 422;
        QTest::newRow("a reset after 4 minutes") << "recovery" << 240 << 200;
        QTest::newRow("a reset after 6 minutes") << "recovery" << 360 << 422;
    }
    void aFlowExpiresFiveMinutesAfterItBegan() {
        QFETCH(QString, kind);
        QFETCH(int, seconds);
        QFETCH(int, status);
        const QString email = uniqueEmail("flow-" + kind);
        const Pkce pkce = makePkce(email);
        const QJsonObject challenge{{"code_challenge", pkce.challenge}, {"code_challenge_method", "s256"}};
        QJsonObject body = challenge;
        body.insert("email", email);
        if (kind == u"signup") {
            api().setMailerAutoconfirm(email, false);
            body.insert("password", "secret-1");
            QCOMPARE(post("/auth/v1/signup?redirect_to=" + encodeComponent(kCallback), body).status, 200);
        } else {
            api().signUpAndSignIn(email, "secret-1");
            QCOMPARE(post("/auth/v1/recover?redirect_to=" + encodeComponent(kCallback), body).status, 200);
        }
        // Ageing moves the flow's start back by `seconds`, as if the mail were opened that much
        // later.
        api().ageAuthRecords(email, seconds);
        const HttpResponse followed = followMail(email);
        QCOMPARE(followed.status, 303);
        QVERIFY2(followed.header("Location").startsWith((kCallback + "?code=").toUtf8()),
                 followed.header("Location").left(80));
        // confirmed in any case, as the hosted service confirms before it redirects
        QCOMPARE(api().signIn(email, "secret-1").status, 200);
        const HttpResponse exchanged = exchange(codeOf(followed), pkce.verifier);
        QCOMPARE(exchanged.status, status);
        // An expired flow is refused first with flow_state_expired; the same code then gives 404.
        if (status == 422) {
            QCOMPARE(exchanged.object().value("error_code").toString(), QString("flow_state_expired"));
            QCOMPARE(exchanged.object().value("msg").toString(),
                     QString("invalid flow state, flow state has expired"));
            QCOMPARE(exchange(codeOf(followed), pkce.verifier).status, 404);
        }
    }

    // The link itself holds for its own lifetime: an hour by default, as on a hosted project; other
    // lifetimes with the flag.
    void aMailedLinkHoldsForItsLifetime_data() {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("confirms");
        // The default lifetime is 3600 s, so 3540 s falls inside it and 3660 s past it. The flag
        // sets other lifetimes.
        QTest::newRow("an hour less a minute") << QStringList() << 3540 << true;
        QTest::newRow("an hour and a minute") << QStringList() << 3660 << false;
        QTest::newRow("two minutes of a one-minute link")
            << QStringList{"--mail-link-lifetime", "60"} << 120 << false;
        QTest::newRow("an hour and a minute of a day-long link")
            << QStringList{"--mail-link-lifetime", "86400"} << 3660 << true;
    }
    void aMailedLinkHoldsForItsLifetime() {
        QFETCH(QStringList, flags);
        QFETCH(int, seconds);
        QFETCH(bool, confirms);
        OwnServer own;
        // A separate server is started only when flags are given. Otherwise the shared server with
        // its default lifetime is used, and the unstarted OwnServer goes unused.
        if (!flags.isEmpty()) {
            const QString failed = own.start(flags);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        const BackendApi& server = flags.isEmpty() ? api() : own.api();
        const QString email = uniqueEmail("link-lifetime");
        server.setMailerAutoconfirm(email, false);
        QCOMPARE(server
                     .sendJson("POST", "/auth/v1/signup", {},
                               QJsonObject{{"email", email}, {"password", "secret-1"}})
                     .status,
                 200);
        server.ageAuthRecords(email, seconds);
        const HttpResponse followed = sendRequestSync("GET", server.latestMailLink(email));
        QCOMPARE(followed.status, 303);
        // A late link redirects with otp_expired and leaves the address unconfirmed, so sign-in
        // fails as well.
        QCOMPARE(followed.header("Location").contains("error_code=otp_expired"), !confirms);
        QCOMPARE(server.signIn(email, "secret-1").status == 200, confirms);
    }

    // A late or spent link confirms nothing and leads back with the hosted service's error: in the
    // fragment, and for a link of a PKCE flow in the query too. An unconfirmed address signed up again
    // gets a new link that confirms.
    void aLinkThatCannotBeUsedLeadsBackWithTheError_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pkce");
        QTest::addColumn<bool>("used");
        QTest::newRow("a confirmation after 61 minutes") << "signup" << true << false;
        QTest::newRow("a reset after 61 minutes") << "recover" << true << false;
        QTest::newRow("a confirmation opened twice") << "signup" << true << true;
        QTest::newRow("a confirmation without PKCE after 61 minutes") << "signup" << false << false;
    }
    void aLinkThatCannotBeUsedLeadsBackWithTheError() {
        QFETCH(QString, kind);
        QFETCH(bool, pkce);
        QFETCH(bool, used);
        const QString email = uniqueEmail("spent-" + kind);
        // With PKCE the link is aimed at the app; without it, at the site.
        const QString target = pkce ? kCallback : api().env().url;
        QJsonObject body{{"email", email}, {"password", "secret-1"}};
        if (pkce) {
            const Pkce challenge = makePkce(email);
            body.insert("code_challenge", challenge.challenge);
            body.insert("code_challenge_method", "s256");
        }
        if (kind == u"signup")
            api().setMailerAutoconfirm(email, false);
        else
            api().signUpAndSignIn(email, "secret-1");
        const QString path = "/auth/v1/" + kind + "?redirect_to=" + encodeComponent(target);
        QCOMPARE(post(path, body).status, 200);
        // A used link is opened once here, so that the opening below finds it spent. Otherwise the
        // records are aged 61 minutes, past the link's hour.
        if (used)
            QCOMPARE(followMail(email).status, 303);
        else
            api().ageAuthRecords(email, 61 * 60);
        const HttpResponse followed = followMail(email);
        QCOMPARE(followed.status, 303);
        const QUrl back = QUrl::fromEncoded(followed.header("Location"));
        // Without its query and fragment, the redirect is exactly the requested target.
        QCOMPARE(back.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(), target);
        const QUrlQuery fragment(back.fragment());
        QCOMPARE(fragment.queryItemValue("error"), QString("access_denied"));
        QCOMPARE(fragment.queryItemValue("error_code"), QString("otp_expired"));
        QCOMPARE(fragment.queryItemValue("error_description", QUrl::FullyDecoded),
                 QString("Email link is invalid or has expired"));
        const QUrlQuery query(back);
        // The query carries the error only for a PKCE link, and it carries no code in either case.
        QCOMPARE(query.queryItemValue("error_code"), pkce ? QString("otp_expired") : QString());
        QCOMPARE(query.queryItemValue("error_description", QUrl::FullyDecoded),
                 pkce ? QString("Email link is invalid or has expired") : QString());
        QVERIFY(!query.hasQueryItem("code"));
        // What follows applies only to a late sign-up link, whose address is still unconfirmed.
        if (kind != u"signup" || used)
            return;
        const HttpResponse refused = api().signIn(email, "secret-1");
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.object().value("error_code").toString(), QString("email_not_confirmed"));
        const QUrl late = api().latestMailLink(email);
        // The same request is not rate limited, since the first mail is 61 minutes old. It mails a
        // new link, and that link confirms.
        QCOMPARE(post(path, body).status, 200);
        QVERIFY(api().latestMailLink(email) != late);
        QVERIFY(!followMail(email).header("Location").contains("error"));
        QCOMPARE(api().signIn(email, "secret-1").status, 200);
    }

    // One mail of a kind per address a minute, answered with the seconds left as the hosted service
    // words it; a minute later the next one goes.
    void aSecondMailWithinTheMinuteIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sign-up") << "signup";
        QTest::newRow("reset") << "recover";
    }
    void aSecondMailWithinTheMinuteIsRefused() {
        QFETCH(QString, kind);
        const QString email = uniqueEmail("mail-interval-" + kind);
        if (kind == u"signup")
            api().setMailerAutoconfirm(email, false);
        else
            api().signUpAndSignIn(email);
        const auto ask = [&] {
            return post("/auth/v1/" + kind, {{"email", email}, {"password", "secret-1"}});
        };
        QCOMPARE(ask().status, 200);
        const QUrl first = api().latestMailLink(email);
        QVERIFY(!first.isEmpty());
        // 15 s after the first mail, 45 s remain; 44 is accepted for rounding.
        api().ageAuthRecords(email, 15);
        const HttpResponse again = ask();
        QCOMPARE(again.status, 429);
        QCOMPARE(again.object().value("error_code").toString(), QString("over_email_send_rate_limit"));
        const int wait = secondsToWait(again);
        QVERIFY2(wait >= 44 && wait <= 45, qPrintable(again.object().value("msg").toString()));
        QCOMPARE(api().latestMailLink(email), first);
        // 15 + 45 = 60 s, the end of the minute, so the next mail goes.
        api().ageAuthRecords(email, 45);
        QCOMPARE(ask().status, 200);
        QVERIFY(api().latestMailLink(email) != first);
    }

    // Ageing an address's records is for the service role alone.
    void onlyTheServiceRoleAgesRecords() {
        const QString email = uniqueEmail("aged-by-anyone");
        api().setMailerAutoconfirm(email, false);
        QCOMPARE(post("/auth/v1/signup", {{"email", email}, {"password", "secret-1"}}).status, 200);
        // 86,460 s is a day and a minute, enough to expire the link and lift the mail limit, had
        // the ageing taken effect.
        const QJsonObject body{{"email", email}, {"seconds", 86460}};
        QCOMPARE(api().sendJson("POST", "/auth/v1/admin/age", {}, body).status, 403);
        const TestUser other = api().signUpAndSignIn(uniqueEmail("ageing-user"));
        QCOMPARE(api().sendJson("POST", "/auth/v1/admin/age", other.accessToken, body).status, 403);
        // No ageing happened: a second sign-up still falls within the minute, and the first link
        // still confirms.
        QCOMPARE(post("/auth/v1/signup", {{"email", email}, {"password", "secret-1"}}).status, 429);
        QCOMPARE(sendRequestSync("GET", api().latestMailLink(email)).status, 303);
        QCOMPARE(api().signIn(email, "secret-1").status, 200);
    }

    void theProjectsHourlyMailCapHoldsWhenSet() {
        OwnServer own;
        // A limit of two mails an hour for the whole server, set by a flag.
        const QString failed = own.start({"--mail-hourly-limit", "2"});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        for (int i = 0; i < 3; ++i) {
            const QString email = uniqueEmail("hourly");
            own.api().setMailerAutoconfirm(email, false);
            const HttpResponse r = own.api().sendJson(
                "POST", "/auth/v1/signup", {}, QJsonObject{{"email", email}, {"password", "secret-1"}});
            // The first two sign-ups are mailed; the third is refused and leaves no link.
            QCOMPARE(r.status, i < 2 ? 200 : 429);
            QCOMPARE(own.api().latestMailLink(email).isEmpty(), i == 2);
            if (i == 2) {
                QCOMPARE(r.object().value("error_code").toString(), QString("over_email_send_rate_limit"));
                QCOMPARE(r.object().value("msg").toString(), QString("Email rate limit exceeded"));
                // nothing was registered
                own.api().setMailerAutoconfirm(email, true);
                QCOMPARE(own.api().signUpAndSignIn(email).email, email);
            }
        }
    }

    // With confirmation on, the hosted service answers a sign-up of a confirmed address as it answers
    // a new one, but with a user without identities, and mails nothing.
    void aSignUpOfAConfirmedAddressMailsNothing() {
        const QString email = uniqueEmail("confirmed-twice");
        api().setMailerAutoconfirm(email, false);
        const TestUser user = api().signUpAndSignIn(email);
        // The link mailed for the first sign-up must still be the latest after the second sign-up.
        const QUrl confirmation = api().latestMailLink(email);
        const HttpResponse r = post("/auth/v1/signup?redirect_to=" + encodeComponent(kCallback),
                                    {{"email", email},
                                     {"password", "other-pass-2"},
                                     {"code_challenge", makePkce(email).challenge},
                                     {"code_challenge_method", "s256"}});
        QCOMPARE(r.status, 200);
        const QJsonObject answer = r.object();
        QCOMPARE(answer.value("email").toString(), email);
        QVERIFY(answer.value("identities").isArray());
        QVERIFY(answer.value("identities").toArray().isEmpty());
        // The answer has an id, but a different one from the existing user's.
        QVERIFY(!answer.value("id").toString().isEmpty() && answer.value("id").toString() != user.id);
        QVERIFY(!answer.contains("access_token"));
        QCOMPARE(api().latestMailLink(email), confirmation);
        // The second password was not stored; the first one still signs in.
        QCOMPARE(api().signIn(email, "other-pass-2").status, 400);
        QCOMPARE(api().signIn(email, user.password).status, 200);
    }

    // The project's opaque publishable key stands for the anonymous role in `apikey` and as the bearer;
    // a key of the same shape that is not the project's is refused.
    void aPublishableKeyActsAsTheAnonymousRole() {
        LocalBackendEnv env = api().env();
        QVERIFY(env.publishableKey.startsWith("sb_publishable_"));
        // In a copy of the environment, the publishable key replaces the anonymous key, so `keyed`
        // sends it wherever the anonymous key went.
        env.anonKey = env.publishableKey;
        const BackendApi keyed(env);
        const QString email = uniqueEmail("publishable");
        api().setMailerAutoconfirm(email, true);
        const HttpResponse signedUp = keyed.sendJson("POST", "/auth/v1/signup", {},
                                                     QJsonObject{{"email", email}, {"password", "secret-1"}});
        QCOMPARE(signedUp.status, 200);
        const QByteArray token = signedUp.object().value("access_token").toString().toUtf8();
        QVERIFY(!token.isEmpty());
        QCOMPARE(keyed.signIn(email, "secret-1").status, 200);
        QCOMPARE(keyed.send("GET", "/auth/v1/user", token).object().value("email").toString(), email);
        // the anonymous role's answer, as with the anonymous key
        const HttpResponse anonymous = keyed.send("GET", "/rest/v1/companies?select=id");
        const HttpResponse withJwtKey = api().send("GET", "/rest/v1/companies?select=id");
        QCOMPARE(anonymous.status, withJwtKey.status);
        // Without a user token, the publishable key gets exactly the anonymous key's answer, byte
        // for byte.
        QCOMPARE(anonymous.body, withJwtKey.body);
        QCOMPARE(keyed.send("GET", "/rest/v1/companies?select=id", token).status, 200);
        // The key alone names no user, so /auth/v1/user is refused.
        QCOMPARE(keyed.send("GET", "/auth/v1/user").status, 401);

        // The same prefix with a made-up tail is refused with 401 and "Invalid API key".
        env.anonKey = "sb_publishable_" + QString(30, u'x');
        const HttpResponse forged = BackendApi(env).sendJson(
            "POST", "/auth/v1/signup", {},
            QJsonObject{{"email", uniqueEmail("forged-key")}, {"password", "secret-1"}});
        QCOMPARE(forged.status, 401);
        QCOMPARE(forged.object().value("message").toString(), QString("Invalid API key"));
    }

    void aRegisteredUserHasItsIdentity() {
        const QString email = uniqueEmail("identity");
        api().setMailerAutoconfirm(email, false);
        const HttpResponse r = post("/auth/v1/signup", {{"email", email}, {"password", "secret-1"}});
        QCOMPARE(r.status, 200);
        const QJsonArray identities = r.object().value("identities").toArray();
        // A fresh e-mail sign-up, even an unconfirmed one, has exactly one identity, of provider
        // email.
        QCOMPARE(identities.size(), 1);
        const QJsonObject identity = identities.first().toObject();
        QCOMPARE(identity.value("provider").toString(), QString("email"));
        QCOMPARE(identity.value("user_id").toString(), r.object().value("id").toString());
        QCOMPARE(identity.value("identity_data").toObject().value("email").toString(), email);
    }

    // A browser opens /authorize without a key: what it stores is bounded.
    void aPkceChallengeIsOfItsLengthAndAlphabet_data() {
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<int>("status");
        // A challenge must be 43 to 128 characters of letters, digits and - . _ ~. The row of
        // 60,000 characters shows that a long one is refused, not stored.
        QTest::newRow("42 characters") << QString(42, u'a') << 400;
        QTest::newRow("43 characters") << QString(43, u'a') << 200;
        QTest::newRow("128 characters") << QString(128, u'-') << 200;
        QTest::newRow("129 characters") << QString(129, u'a') << 400;
        QTest::newRow("60,000 characters") << QString(60000, u'a') << 400;
        QTest::newRow("the whole alphabet") << "AZaz09-._~" + QString(40, u'x') << 200;
        QTest::newRow("a plus") << QString(42, u'a') + "+" << 400;
        QTest::newRow("a blank") << QString(42, u'a') + " " << 400;
        QTest::newRow("not ASCII") << QString(42, u'a') + QChar(0xe9) << 400;
    }
    void aPkceChallengeIsOfItsLengthAndAlphabet() {
        QFETCH(QString, challenge);
        QFETCH(int, status);
        // No key is sent, as a browser opening /authorize sends none.
        const HttpResponse r = sendRequestSync(
            "GET",
            api().url("/auth/v1/authorize?provider=google&redirect_to=" + encodeComponent(kCallback) +
                      "&code_challenge=" + encodeComponent(challenge) + "&code_challenge_method=s256"));
        QCOMPARE(r.status, status);
        if (status == 400)
            QCOMPARE(r.object().value("error_code").toString(), QString("validation_failed"));
        // sign-up and recovery read it alike
        const QString email = uniqueEmail("challenge");
        api().setMailerAutoconfirm(email, false);
        // The same challenge in a sign-up gives the same status as at /authorize.
        QCOMPARE(post("/auth/v1/signup?redirect_to=" + encodeComponent(kCallback),
                      {{"email", email},
                       {"password", "secret-1"},
                       {"code_challenge", challenge},
                       {"code_challenge_method", "s256"}})
                     .status,
                 status);
    }

    void aRedirectsQueryIsBounded_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        // A redirect query of 1,024 characters after the ? is accepted; one more character is
        // refused.
        QTest::newRow("1,024 characters") << 1024 << 200;
        QTest::newRow("1,025 characters") << 1025 << 400;
        QTest::newRow("5,000 characters") << 5000 << 400;
    }
    void aRedirectsQueryIsBounded() {
        QFETCH(int, length);
        QFETCH(int, status);
        const QString redirect = kCallback + "?" + QString(length, u'q');
        const HttpResponse r = sendRequestSync(
            "GET",
            api().url("/auth/v1/authorize?provider=apple&redirect_to=" + encodeComponent(redirect) +
                      "&code_challenge=" + makePkce(redirect).challenge + "&code_challenge_method=s256"));
        QCOMPARE(r.status, status);
    }

    // A flood of keyless browser sign-ins, each as large as allowed, leaves the table at its cap and
    // the database about as large as it was; flows past their time go as new ones come and when the
    // server starts.
    void keylessSignInsKeepTheDatabaseBounded() {
        // Connects to the shared cluster's database directly as postgres, to read table sizes and
        // back-date rows.
        Database db(DbOptions{sharedCluster() + "/sock", 5432, "postgres", "postgres"});
        QString error;
        QVERIFY2(db.open(&error), qPrintable(error));
        // Runs one statement in a transaction of its own, commits it, and returns the first value
        // of the result.
        const auto value = [&](const QString& sql, const QVariantList& values = {}) {
            Transaction tx(db);
            const QVariant v = tx.query(sql, values).value(0).value(0);
            tx.commit();
            return v;
        };
        // What the flood can grow is the auth schema; other tests fill the rest of the database meanwhile.
        const QString authSize = QStringLiteral("SELECT sum(pg_total_relation_size(c.oid))::bigint FROM "
                                                "pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                "WHERE n.nspname = 'auth' AND c.relkind = 'r'");
        // The summed size of the auth schema's ordinary tables before the flood.
        const qint64 databaseBefore = value(authSize).toLongLong();
        // The largest redirect and challenge allowed, so each stored flow is as large as it can
        // be.
        const QString redirect = encodeComponent(kCallback + "?" + QString(1024, u'q'));
        const QString challenge = QString(128, u'c');
        // Returns an empty string on success, or the index and status of the first call not
        // answered 200, such as "1200: 429".
        const auto flood = [&](int calls) {
            for (int i = 0; i < calls; ++i) {
                const HttpResponse r = sendRequestSync(
                    "GET", api().url("/auth/v1/authorize?provider=google&redirect_to=" + redirect +
                                     "&code_challenge=" + challenge + "&code_challenge_method=s256"));
                if (r.status != 200)
                    return QString::number(i) + ": " + QString::number(r.status);
            }
            return QString();
        };
        const QString tableSize = QStringLiteral("SELECT pg_total_relation_size('auth.flow_state')");
        QElapsedTimer timer;
        timer.start();
        QString failed = flood(2500);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // The flow table's size after the first half, the reference for whether space is reused.
        const qint64 halfway = value(tableSize).toLongLong();
        failed = flood(2500);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        qInfo() << "5,000 keyless authorize calls took" << timer.elapsed() << "ms";
        const int unclaimed = value("SELECT count(*) FROM auth.flow_state WHERE user_id IS NULL").toInt();
        const qint64 table = value(tableSize).toLongLong();
        const qint64 database = value(authSize).toLongLong();
        qInfo() << "unclaimed flow states" << unclaimed << "flow_state" << halfway / 1024 << "KB after 2,500,"
                << table / 1024 << "KB after 5,000; the auth tables grew by"
                << (database - databaseBefore) / 1024 << "KB";
        // After 5,000 calls, at most 1,000 unclaimed flows remain.
        QVERIFY2(unclaimed <= 1000, qPrintable(QString::number(unclaimed)));
        // the second half finds the space the first half left
        QVERIFY2(table <= halfway + halfway / 4, qPrintable(QString::number(table)));
        // The flow table stays under 4 MB in any case.
        QVERIFY2(table < 4 * 1024 * 1024, qPrintable(QString::number(table)));
        // other tests sign in meanwhile
        QVERIFY2(database - databaseBefore < 24 * 1024 * 1024,
                 qPrintable(QString::number(database - databaseBefore)));

        // one past its time goes when the next is made
        const QString oldest =
            value("SELECT id::text FROM auth.flow_state WHERE user_id IS NULL ORDER BY created_at LIMIT 1")
                .toString();
        // RETURNING 1 gives the statement a row for `value` to read. Six minutes is past a flow's
        // five-minute life.
        value("UPDATE auth.flow_state SET created_at = now() - interval '6 minutes' WHERE id = ?::uuid "
              "RETURNING 1",
              {oldest});
        QCOMPARE(sendRequestSync("GET", api().url("/auth/v1/authorize?provider=google")).status, 200);
        // The next authorize call removed the back-dated flow.
        QCOMPARE(value("SELECT count(*) FROM auth.flow_state WHERE id = ?::uuid", {oldest}).toInt(), 0);
        // and at the start of a server
        const QString next =
            value("SELECT id::text FROM auth.flow_state WHERE user_id IS NULL ORDER BY created_at LIMIT 1")
                .toString();
        value("UPDATE auth.flow_state SET created_at = now() - interval '6 minutes' WHERE id = ?::uuid "
              "RETURNING 1",
              {next});
        OwnServer own;
        failed = own.start({});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Starting a server removes the other back-dated flow as well.
        QCOMPARE(value("SELECT count(*) FROM auth.flow_state WHERE id = ?::uuid", {next}).toInt(), 0);
    }

    // A link made without PKCE carries tokens: re-aimed at the app, it still leads only to a web page.
    void aLinkWithoutPkceLeadsOnlyToAWebPage_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("reset") << "recover";
        QTest::newRow("sign-up") << "signup";
    }
    void aLinkWithoutPkceLeadsOnlyToAWebPage() {
        QFETCH(QString, kind);
        const QString email = uniqueEmail("re-aimed-" + kind);
        if (kind == u"recover")
            api().signUpAndSignIn(email);
        else
            api().setMailerAutoconfirm(email, false);
        QCOMPARE(post("/auth/v1/" + kind, {{"email", email}, {"password", "secret-pass-1"}}).status, 200);
        QUrl link = api().latestMailLink(email);
        QUrlQuery query(link);
        // The link is re-aimed at the app by replacing its redirect_to.
        query.removeAllQueryItems("redirect_to");
        query.addQueryItem("redirect_to", QString::fromLatin1(encodeComponent(kCallback)));
        // The query is set already encoded and in strict mode, so the encoded redirect goes out
        // unchanged.
        link.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        const HttpResponse followed = sendRequestSync("GET", link);
        QCOMPARE(followed.status, 303);
        // Even re-aimed, a link made without PKCE lands on the site with tokens in the fragment.
        QVERIFY2(followed.header("Location").startsWith(api().env().url.toUtf8() + "#access_token="),
                 followed.header("Location").left(60));
    }
};

QTEST_GUILESS_MAIN(TestLocalBackendAuth)
#include "test_local_backend_auth.moc"
