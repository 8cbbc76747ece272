// Clients that attack the local backend from outside over loopback: during each attack a fresh signed
// request finds a slot within a second and is answered, and the server's memory stays within bounds.
#include "backend_api.h"
#include "http_answer_size.h"
#include "memory_use.h"
#include "own_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using namespace test_support;

namespace {

// A whole answer: its head, and as much body as its length says. Empty when the connection closed or
// `timeoutMs` passed before.
QByteArray readAnswer(QTcpSocket& socket, QByteArray& bytes, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        bytes += socket.readAll();
        if (const std::optional<qsizetype> size = wholeAnswerSize(bytes)) {
            const QByteArray answer = bytes.left(*size);
            bytes.remove(0, *size);
            return answer;
        }
        if (socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0)
            return {};
        QTest::qWait(2);
    }
    return {};
}

} // namespace

class TestLocalBackendAttacks : public QObject {
    Q_OBJECT

    OwnServer m_server;
    TestUser m_user;
    QUrl m_base;
    qint64 m_pid = 0;

    const BackendApi& api() const { return m_server.api(); }
    QByteArray anonKey() const { return api().env().anonKey.toUtf8(); }

    std::unique_ptr<QTcpSocket> connection() const {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(m_base.port()));
        return socket;
    }

    QByteArray signedHead() const {
        return "GET /rest/v1/companies?select=id&limit=1 HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
               anonKey() + "\r\nAuthorization: Bearer " + m_user.accessToken + "\r\n\r\n";
    }

    // How long a fresh signed request takes to be answered 200, its head in two writes 100 ms apart
    // (as a client on a slow link sends it); -1 when it is refused or not answered within 5 s.
    qint64 signedRequestMs() const {
        QElapsedTimer timer;
        timer.start();
        auto socket = connection();
        if (!socket->waitForConnected(5000))
            return -1;
        const QByteArray head = signedHead();
        socket->write(head.left(40));
        QTest::qWait(100);
        socket->write(head.mid(40));
        QByteArray bytes;
        const QByteArray answer = readAnswer(*socket, bytes, 5000);
        if (!answer.startsWith("HTTP/1.1 200"))
            return -1;
        return timer.elapsed();
    }

private Q_SLOTS:
    void initTestCase() {
        // an idle limit of 3 s instead of 30 s: the rules are the same, the attacks shorter
        const QString failed = m_server.start({"--idle-timeout", "3"});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_base = QUrl(api().env().url);
        m_pid = m_server.processId();
        QVERIFY(m_pid > 0);
        try {
            m_user = api().signUpAndSignIn(uniqueEmail("attacks"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Each attack runs for a bounded time; a signed request is measured every `every` ms meanwhile, and
    // the server's resident memory sampled every 50 ms.
    void aSignedRequestFindsASlotDuringEachAttack_data() {
        QTest::addColumn<QString>("attack");
        QTest::newRow("slow readers of a large download") << "slow readers";
        QTest::newRow("128 idle keep-alives with the anonymous key") << "keep-alives";
        QTest::newRow("empty-connection churn") << "churn";
        QTest::newRow("a 500 KB upload at 10 KB/s") << "slow upload";
        QTest::newRow("pipelining then a half-close") << "pipelining";
    }
    void aSignedRequestFindsASlotDuringEachAttack() {
        QFETCH(QString, attack);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        std::vector<QByteArray> received;
        // what each attack does every 50 ms until it returns false or its time is up
        std::function<bool(qint64 elapsedMs)> step;
        std::function<void()> verdict;
        int durationMs = 4000;
        qint64 memoryBound = 48LL << 20;

        if (attack == "slow readers") {
            // ten readers of a 20 MB file taking 4 KB/s each: whole in memory they would pin 200 MB
            constexpr qint64 kFile = 20LL << 20;
            const QString path = "attachments/company/" + m_user.id + "/large.bin";
            const HttpResponse up =
                api().send("POST", "/storage/v1/object/documents/" + path, m_user.accessToken,
                           QByteArray(kFile, 'd'), {{"Content-Type", "application/octet-stream"}});
            QCOMPARE(up.status, 200);
            const HttpResponse sign = api().sendJson("POST", "/storage/v1/object/sign/documents/" + path,
                                                     m_user.accessToken, QJsonObject{{"expiresIn", 600}});
            const QByteArray url = "/storage/v1" + sign.object().value("signedURL").toString().toUtf8();
            QVERIFY(url.contains("token="));
            for (int i = 0; i < 10; ++i) {
                clients.push_back(connection());
                clients.back()->setReadBufferSize(4096);
                QVERIFY(clients.back()->waitForConnected(5000));
                clients.back()->write("GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey() +
                                      "\r\n\r\n");
            }
            received.resize(clients.size());
            step = [&](qint64) {
                for (size_t i = 0; i < clients.size(); ++i)
                    received[i] += clients[i]->read(205);
                return true;
            };
            verdict = [&] {
                for (const QByteArray& bytes : received)
                    QVERIFY2(bytes.startsWith("HTTP/1.1 200"), bytes.left(200).constData());
            };
        } else if (attack == "keep-alives") {
            // each asks for little every 2 s, under the idle limit of 3 s
            const QByteArray tiny = "GET /rest/v1/companies?select=id&limit=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "apikey: " +
                                    anonKey() + "\r\n\r\n";
            // one after the other: each counts as keyless until its first head is read
            received.resize(128);
            for (size_t i = 0; i < received.size(); ++i) {
                clients.push_back(connection());
                QVERIFY(clients.back()->waitForConnected(5000));
                clients.back()->write(tiny);
                // answered, whatever the answer (the anonymous role may read no companies)
                QVERIFY(readAnswer(*clients.back(), received[i], 5000).startsWith("HTTP/1.1 "));
            }
            // one that is closed comes back at once, as an attacker keeps every slot it can
            durationMs = 8000;
            auto openedAt = std::make_shared<std::vector<qint64>>(clients.size(), 0);
            auto last = std::make_shared<qint64>(0);
            step = [&, tiny, openedAt, last, next = qint64(2000)](qint64 elapsed) mutable {
                *last = elapsed;
                for (size_t i = 0; i < clients.size(); ++i) {
                    received[i] += clients[i]->readAll();
                    if (clients[i]->state() == QAbstractSocket::UnconnectedState) {
                        clients[i] = connection();
                        clients[i]->write(tiny);
                        (*openedAt)[i] = elapsed;
                    }
                }
                if (elapsed < next)
                    return true;
                next += 2000;
                for (const auto& client : clients) {
                    if (client->state() == QAbstractSocket::ConnectedState)
                        client->write(tiny);
                }
                return true;
            };
            verdict = [&, openedAt, last] {
                // while the server is full, none keeps its slot past the idle limit (3 s) and the time
                // to its next request (2 s) by asking for little
                for (size_t i = 0; i < clients.size(); ++i) {
                    if (clients[i]->state() == QAbstractSocket::ConnectedState)
                        QVERIFY2(*last - (*openedAt)[i] < 6500, QByteArray::number(*last - (*openedAt)[i]));
                }
            };
        } else if (attack == "churn") {
            // a thousand connects a second that send nothing, never more than 300 open on this side
            auto churn = std::make_shared<std::deque<std::unique_ptr<QTcpSocket>>>();
            int made = 0;
            step = [&, churn](qint64 elapsed) {
                while (made < elapsed) {
                    churn->push_back(connection());
                    ++made;
                    if (churn->size() > 300)
                        churn->pop_front();
                }
                return true;
            };
            verdict = [&] { QVERIFY2(made >= 3000, QByteArray::number(made).constData()); };
        } else if (attack == "slow upload") {
            // 500 KB at 10 KB/s, with its length declared
            constexpr qint64 kBody = 500 * 1024;
            clients.push_back(connection());
            received.resize(1);
            QVERIFY(clients.back()->waitForConnected(5000));
            clients.back()->write("POST /storage/v1/object/documents/attachments/company/" +
                                  m_user.id.toUtf8() + "/slow.bin HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                                  anonKey() + "\r\nAuthorization: Bearer " + m_user.accessToken +
                                  "\r\nContent-Type: application/octet-stream\r\nx-upsert: true\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(kBody) + "\r\n\r\n");
            durationMs = 60000;
            step = [&, sent = qint64(0)](qint64 elapsed) mutable {
                const qint64 due = std::min(kBody, elapsed * 10 * 1024 / 1000);
                if (due > sent) {
                    clients.back()->write(QByteArray(due - sent, 'u'));
                    sent = due;
                }
                received.back() += clients.back()->readAll();
                return !received.back().contains("\r\n\r\n") &&
                       clients.back()->state() == QAbstractSocket::ConnectedState;
            };
            verdict = [&] {
                const QByteArray answer = readAnswer(*clients.back(), received.back(), 5000);
                QVERIFY2(answer.startsWith("HTTP/1.1 200"), received.back().constData());
            };
        } else if (attack == "pipelining") {
            // three requests sent together, then the write side closed, on 20 connections
            for (int i = 0; i < 20; ++i) {
                clients.push_back(connection());
                QVERIFY(clients.back()->waitForConnected(5000));
                clients.back()->write(signedHead() + signedHead() + signedHead());
                QVERIFY(clients.back()->waitForBytesWritten(5000));
                QCOMPARE(::shutdown(int(clients.back()->socketDescriptor()), SHUT_WR), 0);
            }
            received.resize(clients.size());
            durationMs = 3000;
            step = [&](qint64) {
                for (size_t i = 0; i < clients.size(); ++i)
                    received[i] += clients[i]->readAll();
                return true;
            };
            verdict = [&] {
                for (const QByteArray& bytes : received)
                    QCOMPARE(bytes.count("HTTP/1.1 200 OK"), 3);
            };
        }

        const qint64 baseline = residentBytesOf(m_pid);
        QVERIFY(baseline > 0);
        qint64 peak = baseline;
        std::vector<qint64> signedMs;
        QElapsedTimer clock;
        clock.start();
        qint64 nextSigned = 500;
        while (clock.elapsed() < durationMs) {
            if (!step(clock.elapsed()))
                break;
            peak = std::max(peak, residentBytesOf(m_pid));
            if (clock.elapsed() >= nextSigned) {
                signedMs.push_back(signedRequestMs());
                nextSigned = clock.elapsed() + 700;
            }
            QTest::qWait(50);
        }
        step(clock.elapsed());
        peak = std::max(peak, residentBytesOf(m_pid));
        verdict();
        QVERIFY(!signedMs.empty());
        for (const qint64 ms : signedMs)
            QVERIFY2(ms >= 0 && ms < 1100, QByteArray::number(ms).constData());
        qInfo("%s: signed requests answered in %lld ms at most (%zu tries), the server grew by %lld KB",
              qPrintable(attack), *std::max_element(signedMs.begin(), signedMs.end()), signedMs.size(),
              (peak - baseline) / 1024);
        QVERIFY2(peak - baseline < memoryBound, QByteArray::number(peak - baseline).constData());
    }
};

QTEST_GUILESS_MAIN(TestLocalBackendAttacks)
#include "test_local_backend_attacks.moc"
