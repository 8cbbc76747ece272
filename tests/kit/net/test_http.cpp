#include "await_task.h"
#include "hostile_server.h"
#include "memory_use.h"

#include <backend/backend_client.h>
#include <backend/backend_exception.h>
#include <http_request.h>
#include <http_request_reader.h>
#include <net/http.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <malloc.h>

#include <functional>

using kit::net::Client;
using kit::net::Failure;
using kit::net::Reply;
using kit::net::ReplyWait;
using kit::net::Request;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(HostileServer::Body)

namespace {

// Answers each request with the bytes `answer` writes, on a socket the test may keep writing to.
class RawServer : public QObject {
public:
    using Answer = std::function<void(QTcpSocket*, const ProxiedRequest&)>;

    explicit RawServer(Answer answer, const QSslConfiguration* tls = nullptr)
        : m_answer(std::move(answer)) {
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        QVERIFY(m_server->listen(QHostAddress::LocalHost));
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++connections;
                sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (const auto request = readHttpRequest<ProxiedRequest>(socket)) {
                        requests.append(*request);
                        m_answer(socket, *request);
                    }
                });
            }
        });
    }

    QUrl url(const QByteArray& path) const {
        const bool tls = qobject_cast<QSslServer*>(m_server);
        return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort()) +
                    QString::fromLatin1(path));
    }
    // Connections made, whether a request came on them or not.
    int connections = 0;

    QList<ProxiedRequest> requests;
    QList<QPointer<QTcpSocket>> sockets;

private:
    QTcpServer* m_server = nullptr;
    Answer m_answer;
};

// A certificate for "localhost" and 127.0.0.1 and its key, made for these tests only.
const QByteArray kTestCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIUHS054Q3WrVKE7xPm2PB4yXuiQFowCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNzAwMzcyOVoYDzIxMjYxMTIz
MDAzNzI5WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQKQpP1WBNefi7dTl56PwnPF3w7f2FrjuJXQH33hF3dIowYVbXwjxST
nxMNRVw0pkZmTwsAmzdpEbp6Um2NlYMvo28wbTAdBgNVHQ4EFgQUNQkYO4E/xSvi
NKOYNY92VJPntpIwHwYDVR0jBBgwFoAUNQkYO4E/xSviNKOYNY92VJPntpIwDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARgglsb2NhbGhvc3SHBH8AAAEwCgYIKoZI
zj0EAwIDSAAwRQIgOnGBXTmqqZDESwGokO2lyDBf1g4MxBRR4ua55Ys+qyQCIQDm
/bGaZNtfyaWvBmhotBkCgxqYpJLpDcCQ6S4mMpNLgw==
-----END CERTIFICATE-----
)";
const QByteArray kTestKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgwBE7vUnXm9YBxbBL
rlOKJu3YaY6Uj5oN+5y7XG1lrqGhRANCAAQKQpP1WBNefi7dTl56PwnPF3w7f2Fr
juJXQH33hF3dIowYVbXwjxSTnxMNRVw0pkZmTwsAmzdpEbp6Um2NlYMv
-----END PRIVATE KEY-----
)";

QByteArray head(int status, const QByteArray& reason, const QByteArray& extra = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extra;
}

QByteArray whole(int status, const QByteArray& body, const QByteArray& extra = {}) {
    return head(status, "X", extra) + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

QCoro::Task<void> untilEnd(Reply* reply) {
    co_await ReplyWait(reply, ReplyWait::End);
}

// Reads the reply as its bytes arrive, to its end; how much came.
QCoro::Task<qint64> readToEnd(Reply* reply) {
    qint64 read = 0;
    while (!reply->isFinished() || reply->bytesAvailable() > 0) {
        co_await ReplyWait(reply, ReplyWait::DataOrEnd);
        read += reply->readAll().size();
    }
    co_return read;
}

// The reply to a GET of `url`, once it has finished.
Reply* fetched(Client& client, const QUrl& url, bool paced = false) {
    Request request;
    request.url = url;
    request.pacedByReader = paced;
    Reply* reply = client.send(request);
    awaitTask(untilEnd(reply));
    return reply;
}

} // namespace

void pacedOrNot() {
    QTest::addColumn<bool>("paced");
    QTest::newRow("through Qt") << false;
    QTest::newRow("paced by the reader") << true;
}

class TestHttp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestGetsItsAnswer_data() { pacedOrNot(); }
    void requestGetsItsAnswer() {
        QFETCH(bool, paced);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(whole(201, "made", "X-Answer: yes\r\n"));
        });
        Client client;
        Request request;
        request.method = "PATCH";
        request.url = server.url("/things?id=eq.1");
        request.setHeader("Content-Type", "application/json");
        request.setHeader("X-Asked", "please");
        request.body = R"({"name":"a"})";
        request.pacedByReader = paced;
        Reply* reply = client.send(request);
        int toldSent = 0;
        bool sentBeforeTheEnd = false;
        QObject::connect(reply, &Reply::requestSent, reply, [&] {
            ++toldSent;
            sentBeforeTheEnd = !reply->isFinished();
        });
        QVERIFY(!reply->isRequestSent());
        awaitTask(untilEnd(reply));

        QCOMPARE(toldSent, 1);
        QVERIFY(sentBeforeTheEnd);
        QVERIFY(reply->isRequestSent());
        QCOMPARE(server.requests.size(), 1);
        const ProxiedRequest& sent = server.requests.first();
        QCOMPARE(sent.method, "PATCH");
        QCOMPARE(sent.target, "/things?id=eq.1");
        QCOMPARE(sent.header("x-asked"), "please");
        QCOMPARE(sent.body, R"({"name":"a"})");
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->failure(), Failure::None);
        QCOMPARE(reply->status(), 201);
        QCOMPARE(reply->header("x-answer"), "yes");
        QCOMPARE(reply->readAll(), "made");
    }

    void errorStatusComesWithItsAnswer_data() { pacedOrNot(); }
    void errorStatusComesWithItsAnswer() {
        QFETCH(bool, paced);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(whole(404, R"({"message":"none"})"));
        });
        Client client;
        Reply* reply = fetched(client, server.url("/missing"), paced);
        QCOMPARE(reply->status(), 404);
        QCOMPARE(reply->failure(), Failure::Status);
        QCOMPARE(reply->readAll(), R"({"message":"none"})");
    }

    void streamedAnswerArrivesInPieces_data() { pacedOrNot(); }
    void streamedAnswerArrivesInPieces() {
        QFETCH(bool, paced);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(
                head(200, "OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"));
            socket->write("5\r\nfirst\r\n");
        });
        Client client;
        Request request;
        request.method = "POST";
        request.url = server.url("/stream");
        request.pacedByReader = paced;
        Reply* reply = client.send(request);

        QByteArray read;
        const auto readSome = [&]() -> QCoro::Task<void> {
            co_await ReplyWait(reply, ReplyWait::DataOrEnd);
            read += reply->readAll();
        };
        awaitTask(readSome());
        QCOMPARE(read, "first");
        QCOMPARE(reply->status(), 200);
        QVERIFY(!reply->isFinished());

        server.sockets.first()->write("6\r\nsecond\r\n0\r\n\r\n");
        while (!reply->isFinished())
            awaitTask(readSome());
        read += reply->readAll();
        QCOMPARE(read, "firstsecond");
        QCOMPARE(reply->failure(), Failure::None);
    }

    // The forms of an answer a paced reply reads, and those it refuses.
    void pacedAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Failure>("failure");
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("a length") << whole(200, "hello") << false << 200 << QByteArray("hello")
                                  << Failure::None;
        QTest::newRow("chunks with an extension and a trailer")
            << head(200, "OK", chunked) + "5;x=1\r\nhello\r\n1\r\n!\r\n0\r\nX-Trailer: 1\r\n\r\n"
            << false << 200 << QByteArray("hello!") << Failure::None;
        QTest::newRow("until the connection closes") << head(200, "OK", "\r\n") + "all of it" << true << 200
                                                     << QByteArray("all of it") << Failure::None;
        QTest::newRow("an interim answer first") << "HTTP/1.1 100 Continue\r\n\r\n" + whole(200, "ok")
                                                 << false << 200 << QByteArray("ok") << Failure::None;
        QTest::newRow("an error status")
            << whole(529, "busy") << false << 529 << QByteArray("busy") << Failure::Status;
        QTest::newRow("closed before its length")
            << head(200, "OK", "Content-Length: 10\r\n\r\n") + "short" << true << 200 << QByteArray("short")
            << Failure::RemoteHostClosed;
        QTest::newRow("closed between chunks")
            << head(200, "OK", chunked) + "5\r\nhello\r\n"
            << true << 200 << QByteArray("hello") << Failure::RemoteHostClosed;
        QTest::newRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << 0 << QByteArray()
                                 << Failure::Protocol;
        QTest::newRow("a chunk size that is no number") << head(200, "OK", chunked) + "zz\r\nhello\r\n"
                                                        << false << 200 << QByteArray() << Failure::Protocol;
        QTest::newRow("a chunk longer than it said") << head(200, "OK", chunked) + "2\r\nhello\r\n"
                                                     << false << 200 << QByteArray("he") << Failure::Protocol;
        QTest::newRow("endless headers")
            << head(200, "OK") + QByteArray("X-Pad: 0123456789\r\n").repeated(5000) << false << 0
            << QByteArray() << Failure::Protocol;
    }
    void pacedAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, thenClose);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Failure, failure);
        RawServer server([&](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(answer);
            if (thenClose)
                socket->disconnectFromHost();
        });
        Client client;
        Reply* reply = fetched(client, server.url("/"), true);
        QCOMPARE(reply->failure(), failure);
        QCOMPARE(reply->status(), status);
        QCOMPARE(reply->readAll(), body);
    }

    // A server that writes far more than the reader takes is held back by the network: the reply holds no
    // more than its read buffer, and everything still arrives, in order, once the reader reads.
    void pacedReplyHoldsBackAFastServer() {
        QByteArray body(48 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char('a' + (i / 7) % 26);
        RawServer server([&](QTcpSocket* socket, const ProxiedRequest&) { socket->write(whole(200, body)); });
        Client client;
        Request request;
        request.url = server.url("/big");
        request.pacedByReader = true;
        Reply* reply = client.send(request);
        reply->setReadBufferSize(64 * 1024);
        QTRY_VERIFY(reply->bytesAvailable() > 0);
        QTest::qWait(300);
        QVERIFY(reply->bytesAvailable() <= 64 * 1024);
        // What left the server sits in the kernel's buffers, far below the body.
        const qint64 taken = body.size() - server.sockets.first()->bytesToWrite();
        QVERIFY2(taken < 24 * 1024 * 1024, qPrintable(QString::number(taken)));

        QByteArray read;
        qint64 mostHeld = 0;
        const auto readAll = [&]() -> QCoro::Task<void> {
            while (!reply->isFinished() || reply->bytesAvailable() > 0) {
                co_await ReplyWait(reply, ReplyWait::DataOrEnd);
                mostHeld = qMax(mostHeld, reply->bytesAvailable());
                read += reply->readAll();
            }
        };
        awaitTask(readAll());
        QVERIFY(mostHeld <= 64 * 1024);
        QCOMPARE(reply->failure(), Failure::None);
        QCOMPARE(read.size(), body.size());
        QVERIFY(read == body);
    }

    // A header that would end its line is refused before anything is sent.
    void pacedRequestRefusesALineBreakInAHeader() {
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) { socket->write(whole(200, "ok")); });
        Client client;
        Request request;
        request.url = server.url("/");
        request.pacedByReader = true;
        request.setHeader("x-api-key", "key\r\nX-Injected: yes");
        Reply* reply = client.send(request);
        awaitTask(untilEnd(reply));
        QCOMPARE(reply->failure(), Failure::Other);
        QCOMPARE(reply->status(), 0);
        QTest::qWait(50);
        QCOMPARE(server.connections, 0);
    }

    // Over TLS a paced reply checks the server's certificate as every connection does.
    void pacedOverTls_data() {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("a certificate the system trusts") << true;
        QTest::newRow("a certificate nobody vouches for") << false;
    }
    void pacedOverTls() {
        QFETCH(bool, trusted);
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const QSslCertificate certificate(kTestCertificate);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(kTestKey, QSsl::Ec));
        tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        const QSslConfiguration usual = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(usual); });
        if (trusted) {
            QSslConfiguration withTestAuthority = usual;
            withTestAuthority.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(withTestAuthority);
        }
        RawServer server(
            [](QTcpSocket* socket, const ProxiedRequest&) { socket->write(whole(200, "secret")); }, &tls);
        Client client;
        Request request;
        request.method = "POST";
        request.url = server.url("/v1/messages");
        request.setHeader("x-api-key", "sk-test");
        request.body = "{}";
        request.pacedByReader = true;
        Reply* reply = client.send(request);
        awaitTask(untilEnd(reply));
        if (trusted) {
            QCOMPARE(reply->failure(), Failure::None);
            QCOMPARE(reply->status(), 200);
            QCOMPARE(reply->readAll(), "secret");
            QCOMPARE(server.requests.size(), 1);
            QCOMPARE(server.requests.first().header("x-api-key"), "sk-test");
        } else {
            QCOMPARE(reply->failure(), Failure::SecureConnection);
            QCOMPARE(reply->status(), 0);
            QVERIFY(server.requests.isEmpty());
        }
    }

    void redirectsAreFollowedOnlyWhenAsked_data() {
        QTest::addColumn<Request::Redirects>("redirects");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("followed");
        QTest::newRow("manual") << Request::Redirects::Manual << 302 << false;
        QTest::newRow("follow") << Request::Redirects::FollowNoLessSafe << 200 << true;
    }
    void redirectsAreFollowedOnlyWhenAsked() {
        QFETCH(Request::Redirects, redirects);
        QFETCH(int, status);
        QFETCH(bool, followed);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest& request) {
            if (request.path == "/moved")
                socket->write(whole(302, "", "Location: /there\r\n"));
            else
                socket->write(whole(200, "there"));
        });
        Client client;
        Request request;
        request.url = server.url("/moved");
        request.setHeader("X-Key", "secret");
        request.redirects = redirects;
        Reply* reply = client.send(request);
        awaitTask(untilEnd(reply));
        QCOMPARE(reply->status(), status);
        // Qt may send a request again on a new connection, so what counts is where it went.
        const bool wentThere = std::any_of(server.requests.cbegin(), server.requests.cend(),
                                           [](const ProxiedRequest& r) { return r.path == "/there"; });
        QCOMPARE(wentThere, followed);
        if (status == 302)
            QCOMPARE(reply->header("Location"), "/there");
    }

    void stalledAnswerTimesOut_data() { pacedOrNot(); }
    void stalledAnswerTimesOut() {
        QFETCH(bool, paced);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(head(200, "OK", "Content-Length: 100\r\n\r\n") + "only part");
        });
        Client client;
        Request request;
        request.url = server.url("/slow");
        request.transferTimeout = 200ms;
        request.pacedByReader = paced;
        Reply* reply = client.send(request);
        QElapsedTimer timer;
        timer.start();
        awaitTask(untilEnd(reply));
        QCOMPARE(reply->failure(), Failure::Timeout);
        QVERIFY(timer.elapsed() >= 150);
    }

    // An answer past its cap fails as soon as the cap is passed, or at once when its length says so; only
    // about the cap is ever held.
    void answerPastItsCapFails_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<HostileServer::Body>("body");
        for (const bool paced : {false, true}) {
            const char* how = paced ? ", paced" : "";
            QTest::addRow("endless chunks%s", how) << paced << HostileServer::Body::Endless;
            QTest::addRow("a huge length%s", how) << paced << HostileServer::Body::HugeLength;
        }
    }
    void answerPastItsCapFails() {
        QFETCH(bool, paced);
        QFETCH(HostileServer::Body, body);
        constexpr qint64 cap = 4 * 1024 * 1024;
        HostileServer server(body);
        const test_support::PeakMemory memory;
        Client client;
        Request request;
        request.url = QUrl(server.url() + QStringLiteral("/big"));
        request.maxBodyBytes = cap;
        request.transferTimeout = 30s;
        request.pacedByReader = paced;
        Reply* reply = client.send(request);
        // As the backend client reads.
        reply->setReadBufferSize(paced ? 64 * 1024 : 1024 * 1024);
        const qint64 read = awaitTask(readToEnd(reply));
        QCOMPARE(reply->failure(), Failure::TooLarge);
        QCOMPARE(reply->status(), 200);
        QVERIFY(!reply->errorString().isEmpty());
        QVERIFY2(read <= cap, qPrintable(QString::number(read)));
        if (body == HostileServer::Body::HugeLength)
            QVERIFY2(read < 1024 * 1024, qPrintable(QString::number(read)));
        if (memory.available())
            QVERIFY2(memory.growth() < cap + 48 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // A body that drips fails once a whole window has passed with less than the least pace in it; one
    // that keeps the pace, however slowly it ends, arrives whole.
    void drippingAnswerFails_data() { pacedOrNot(); }
    void drippingAnswerFails() {
        QFETCH(bool, paced);
        HostileServer server(HostileServer::Body::Drip);
        server.dripBytes = 64;
        server.dripEvery = 200ms;
        Client client;
        Request request;
        request.url = QUrl(server.url() + QStringLiteral("/drip"));
        request.minimumPace = {4096, 1s};
        request.transferTimeout = 30s;
        request.pacedByReader = paced;
        QElapsedTimer clock;
        clock.start();
        Reply* reply = client.send(request);
        const qint64 read = awaitTask(readToEnd(reply));
        QCOMPARE(reply->failure(), Failure::TooSlow);
        QVERIFY(read > 0);
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // An exchange ends at its deadline however steadily its answer comes; with a rate, each byte that
    // came buys time, so an answer that keeps that rate arrives whole.
    void anExchangeEndsAtItsDeadline_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<Failure>("failure");
        for (const bool paced : {false, true}) {
            const char* how = paced ? ", paced" : "";
            QTest::addRow("a fixed deadline%s", how) << paced << qint64(0) << Failure::Deadline;
            QTest::addRow("one that grows with the size%s", how) << paced << qint64(1000) << Failure::None;
        }
    }
    void anExchangeEndsAtItsDeadline() {
        QFETCH(bool, paced);
        QFETCH(qint64, rate);
        QFETCH(Failure, failure);
        // 2,000 bytes at once, the last 1,000 after 1.2 s: within 0.5 s plus 3 s for 3,000 bytes
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(head(200, "OK", "Content-Length: 3000\r\n\r\n") + QByteArray(2000, 'a'));
            QTimer::singleShot(1200, socket, [socket] { socket->write(QByteArray(1000, 'b')); });
        });
        Client client;
        Request request;
        request.url = server.url("/late");
        request.pacedByReader = paced;
        request.deadline = 500ms;
        request.deadlineBytesPerSecond = rate;
        QElapsedTimer clock;
        clock.start();
        Reply* reply = client.send(request);
        const qint64 read = awaitTask(readToEnd(reply));
        QCOMPARE(reply->failure(), failure);
        if (failure == Failure::None) {
            QCOMPARE(read, 3000);
        } else {
            QVERIFY2(clock.elapsed() >= 450 && clock.elapsed() < 1100,
                     qPrintable(QString::number(clock.elapsed())));
            QVERIFY(!reply->errorString().isEmpty());
        }
    }

    // An answer that drips just faster than the old least pace (4 KB a minute) once kept a sign-in and a
    // list read waiting for ever: each now fails in words at its deadline (shortened here).
    void aDripJustAboveThePaceFailsAtTheDeadline_data() {
        QTest::addColumn<bool>("signIn");
        QTest::newRow("sign-in") << true;
        QTest::newRow("list read") << false;
    }
    void aDripJustAboveThePaceFailsAtTheDeadline() {
        QFETCH(bool, signIn);
        HostileServer server(HostileServer::Body::Drip);
        // 80 bytes a second, against the least pace of 4,096 in 60 s (68 a second)
        server.dripBytes = 8;
        server.dripEvery = 100ms;
        kit::backend::ClientOptions options;
        options.authDeadline = 1500ms;
        options.restDeadline = 1500ms;
        kit::backend::BackendClient backend(server.url(), QStringLiteral("anon"), options);
        QElapsedTimer clock;
        clock.start();
        try {
            if (signIn)
                awaitTask(backend.auth().signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw")));
            else
                awaitTask(backend.from(QStringLiteral("companies")).select().execute());
            QFAIL("a dripping answer was read");
        } catch (const kit::backend::BackendException& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("The server's answer did not come whole in time, so it was given up."));
            QVERIFY(e.isNetworkError());
        }
        QVERIFY2(clock.elapsed() >= 1400 && clock.elapsed() < 4000,
                 qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // An answer is read into one buffer that grows without copying what came: against an endless
    // answer a sign-in (capped at 1 MB) and a list read (capped lower than its usual 256 MB here) fail
    // holding no more than the cap and a little besides.
    void anEndlessAnswerIsHeldOnceUpToItsCap_data() {
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QString>("size");
        QTest::newRow("sign-in") << true << qint64(1024 * 1024) << QStringLiteral("1 MB");
        QTest::newRow("list read") << false << qint64(48 * 1024 * 1024) << QStringLiteral("48 MB");
    }
    void anEndlessAnswerIsHeldOnceUpToItsCap() {
        QFETCH(bool, signIn);
        QFETCH(qint64, cap);
        QFETCH(QString, size);
        HostileServer server(HostileServer::Body::Endless);
        kit::backend::ClientOptions options;
        if (!signIn)
            options.maxAnswerBytes = cap;
        kit::backend::BackendClient backend(server.url(), QStringLiteral("anon"), options);
        const auto read = [&] {
            try {
                if (signIn)
                    awaitTask(
                        backend.auth().signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw")));
                else
                    awaitTask(backend.from(QStringLiteral("companies")).select().execute());
                QFAIL("an endless answer was read");
            } catch (const kit::backend::BackendException& e) {
                QCOMPARE(
                    e.message(),
                    QStringLiteral("The server's answer was larger than %1, so it was not read.").arg(size));
            }
        };
        // once first, so that what a first request sets up is not counted; what it freed goes back
        read();
        ::malloc_trim(0);
        const test_support::PeakMemory memory;
        if (!memory.available())
            QSKIP("the peak of resident memory cannot be measured here");
        read();
        const qint64 growth = memory.growth();
        qInfo("against an endless answer capped at %s the resident memory grew by %lld KB", qPrintable(size),
              growth / 1024);
        // besides the cap: the read-ahead (16 KB for auth answers, 1 MB for others, with Qt's own buffers
        // behind it), the socket's buffers and those of the server in this process
        QVERIFY2(growth < cap + (signIn ? 1 : 4) * 1024 * 1024, qPrintable(QString::number(growth)));
    }

    void answerWithinItsLimitsArrives_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<bool>("slow");
        for (const bool paced : {false, true}) {
            const char* how = paced ? ", paced" : "";
            QTest::addRow("exactly the cap%s", how) << paced << false;
            QTest::addRow("slowly but at the pace%s", how) << paced << true;
        }
    }
    void answerWithinItsLimitsArrives() {
        QFETCH(bool, paced);
        QFETCH(bool, slow);
        constexpr qint64 cap = 256 * 1024;
        // Slowly: 8 KB every 200 ms for 2 s, against a least pace of 4 KB a second.
        const QByteArray piece(8 * 1024, 'x');
        const int pieces = slow ? 10 : int(cap / piece.size());
        RawServer server([&](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(
                head(200, "OK", "Content-Length: " + QByteArray::number(pieces * piece.size()) + "\r\n\r\n"));
            if (!slow) {
                socket->write(piece.repeated(pieces));
                return;
            }
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, timer, piece, left = pieces]() mutable {
                socket->write(piece);
                if (--left == 0)
                    timer->stop();
            });
            timer->start(200);
        });
        Client client;
        Request request;
        request.url = server.url("/fits");
        request.maxBodyBytes = cap;
        request.minimumPace = {4096, 1s};
        request.pacedByReader = paced;
        Reply* reply = client.send(request);
        const qint64 read = awaitTask(readToEnd(reply));
        QCOMPARE(reply->failure(), Failure::None);
        QCOMPARE(read, pieces * piece.size());
    }

    void goneOwnerAbortsItsRequest_data() {
        QTest::addColumn<bool>("deleteClient");
        QTest::addColumn<bool>("paced");
        for (const bool paced : {false, true}) {
            const char* how = paced ? ", paced" : "";
            QTest::addRow("reply deleted%s", how) << false << paced;
            QTest::addRow("client deleted%s", how) << true << paced;
        }
    }
    void goneOwnerAbortsItsRequest() {
        QFETCH(bool, deleteClient);
        QFETCH(bool, paced);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest& request) {
            if (request.path == "/after")
                socket->write(whole(200, "after"));
        });
        auto client = std::make_unique<Client>();
        Request request;
        request.url = server.url("/never");
        request.pacedByReader = paced;
        QPointer<Reply> reply = client->send(request);
        QSignalSpy finished(reply.data(), &Reply::finished);
        bool resumed = false;
        auto waiting = [&]() -> QCoro::Task<void> {
            co_await ReplyWait(reply, ReplyWait::End);
            resumed = true;
        }();
        QTRY_COMPARE(server.requests.size(), 1);

        if (deleteClient)
            client.reset();
        else
            delete reply.data();
        QVERIFY(reply.isNull());
        QVERIFY(resumed);
        QCOMPARE(finished.count(), 0);
        if (deleteClient) {
            QTRY_VERIFY(server.sockets.first().isNull() ||
                        server.sockets.first()->state() != QAbstractSocket::ConnectedState);
            return;
        }
        // The client itself is intact.
        QCOMPARE(fetched(*client, server.url("/after"), paced)->status(), 200);
    }

    // The owner may let go of the client while one of its replies is telling that bytes came.
    void clientDeletedWhileItsReplyTellsOfBytes_data() { pacedOrNot(); }
    void clientDeletedWhileItsReplyTellsOfBytes() {
        QFETCH(bool, paced);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(
                head(200, "OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"));
            socket->write("5\r\nfirst\r\n");
        });
        auto client = std::make_unique<Client>();
        Request request;
        request.url = server.url("/stream");
        request.pacedByReader = paced;
        QPointer<Reply> reply = client->send(request);
        connect(reply.data(), &Reply::readyRead, this, [&] { client.reset(); });
        QTRY_VERIFY(!client);
        QVERIFY(reply.isNull());
        // Whatever Qt still had queued for the transfer comes and goes.
        QTest::qWait(50);
        QTRY_VERIFY(server.sockets.first().isNull() ||
                    server.sockets.first()->state() != QAbstractSocket::ConnectedState);
    }

    void missingModuleFailsEveryRequest() {
        const QString missing = QStringLiteral("/nonexistent/vorlin/libvorlin_net.so");
        const QString usual = Client::modulePath();
        Client::setModulePathForTesting(missing);
        const auto restore = qScopeGuard([&] { Client::setModulePathForTesting(usual); });
        {
            Client client;
            Request request;
            request.url = QUrl("http://127.0.0.1:9/");
            Reply* reply = client.send(request);
            QSignalSpy finished(reply, &Reply::finished);
            awaitTask(untilEnd(reply));
            QCOMPARE(reply->failure(), Failure::ModuleMissing);
            QCOMPARE(reply->status(), 0);
            QVERIFY2(reply->errorString().contains(missing), qPrintable(reply->errorString()));
            QVERIFY2(reply->errorString().contains(QLatin1String("No such file")),
                     qPrintable(reply->errorString()));
            QTRY_COMPARE(finished.count(), 1);
        }
        {
            kit::backend::BackendClient backend(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"));
            try {
                awaitTask(backend.rpc(QStringLiteral("anything")));
                QFAIL("no failure");
            } catch (const kit::backend::BackendException& e) {
                QVERIFY(e.isNetworkError());
                QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
            }
        }
        // Pointed back at the module, a new client works again.
        Client::setModulePathForTesting(usual);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) { socket->write(whole(200, "ok")); });
        Client client;
        QCOMPARE(fetched(client, server.url("/"))->status(), 200);
    }

    void moduleIsLookedForBesideTheBinaryThatLoadsIt() {
        const QString pointed = Client::modulePath();
        Client::setModulePathForTesting({});
        const QString usual = Client::modulePath();
        Client::setModulePathForTesting(pointed);
        // This program holds the loader itself; the program and the App library sit where host/ does.
        QCOMPARE(
            QDir(QCoreApplication::applicationDirPath()).relativeFilePath(usual),
            QDir(QStringLiteral(VORLIN_PROGRAM_DIR)).relativeFilePath(QStringLiteral(VORLIN_NET_MODULE)));
    }

    void loopbackHostsAreTheNetworkLayersOwn_data() {
        QTest::addColumn<QString>("url");
        for (const char* url :
             {"http://localhost:1/", "http://LocalHost/", "http://127.0.0.1/", "http://127.255.3.4/",
              "http://127.1/", "http://0x7f000001/", "http://[::1]/", "http://[0:0:0:0:0:0:0:1]/",
              "http://[::ffff:127.0.0.1]/", "http://128.0.0.1/", "http://10.0.0.1/", "http://[::2]/",
              "http://example.com/", "http://localhost.example.com/", "http://127.0.0.1.example.com/",
              "http://[::ffff:10.0.0.1]/"})
            QTest::newRow(url) << QString::fromLatin1(url);
    }
    void loopbackHostsAreTheNetworkLayersOwn() {
        QFETCH(QString, url);
        const QString host = QUrl(url).host();
        const bool expected = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                              QHostAddress(host).isLoopback();
        QCOMPARE(kit::net::isLoopbackHost(host), expected);
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
