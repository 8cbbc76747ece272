#include "await_task.h"

#include <backend/backend_client.h>
#include <backend/backend_exception.h>
#include <http_request.h>
#include <http_request_reader.h>
#include <net/http.h>

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include <functional>

using kit::net::Client;
using kit::net::Failure;
using kit::net::Reply;
using kit::net::ReplyWait;
using kit::net::Request;
using namespace std::chrono_literals;

namespace {

// Answers each request with the bytes `answer` writes, on a socket the test may keep writing to.
class RawServer : public QObject {
public:
    using Answer = std::function<void(QTcpSocket*, const ProxiedRequest&)>;

    explicit RawServer(Answer answer)
        : m_answer(std::move(answer)) {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) +
                    QString::fromLatin1(path));
    }

    QList<ProxiedRequest> requests;
    QList<QPointer<QTcpSocket>> sockets;

private:
    QTcpServer m_server;
    Answer m_answer;
};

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

// The reply to a GET of `url`, once it has finished.
Reply* fetched(Client& client, const QUrl& url) {
    Request request;
    request.url = url;
    Reply* reply = client.send(request);
    awaitTask(untilEnd(reply));
    return reply;
}

} // namespace

class TestHttp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestGetsItsAnswer() {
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
        Reply* reply = client.send(request);
        awaitTask(untilEnd(reply));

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

    void errorStatusComesWithItsAnswer() {
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(whole(404, R"({"message":"none"})"));
        });
        Client client;
        Reply* reply = fetched(client, server.url("/missing"));
        QCOMPARE(reply->status(), 404);
        QCOMPARE(reply->failure(), Failure::Status);
        QCOMPARE(reply->readAll(), R"({"message":"none"})");
    }

    void streamedAnswerArrivesInPieces() {
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(
                head(200, "OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"));
            socket->write("5\r\nfirst\r\n");
        });
        Client client;
        Request request;
        request.method = "POST";
        request.url = server.url("/stream");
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

    void stalledAnswerTimesOut() {
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(head(200, "OK", "Content-Length: 100\r\n\r\n") + "only part");
        });
        Client client;
        Request request;
        request.url = server.url("/slow");
        request.transferTimeout = 200ms;
        Reply* reply = client.send(request);
        QElapsedTimer timer;
        timer.start();
        awaitTask(untilEnd(reply));
        QCOMPARE(reply->failure(), Failure::Timeout);
        QVERIFY(timer.elapsed() >= 150);
    }

    void goneOwnerAbortsItsRequest_data() {
        QTest::addColumn<bool>("deleteClient");
        QTest::newRow("reply deleted") << false;
        QTest::newRow("client deleted") << true;
    }
    void goneOwnerAbortsItsRequest() {
        QFETCH(bool, deleteClient);
        RawServer server([](QTcpSocket* socket, const ProxiedRequest& request) {
            if (request.path == "/after")
                socket->write(whole(200, "after"));
        });
        auto client = std::make_unique<Client>();
        Request request;
        request.url = server.url("/never");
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
        QCOMPARE(fetched(*client, server.url("/after"))->status(), 200);
    }

    // The owner may let go of the client while one of its replies is telling that bytes came.
    void clientDeletedWhileItsReplyTellsOfBytes() {
        RawServer server([](QTcpSocket* socket, const ProxiedRequest&) {
            socket->write(
                head(200, "OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"));
            socket->write("5\r\nfirst\r\n");
        });
        auto client = std::make_unique<Client>();
        Request request;
        request.url = server.url("/stream");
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
