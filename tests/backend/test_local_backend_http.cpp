// The local backend's HTTP layer without a database: requests framed whatever the reads, large bodies
// kept in files, idle and slow connections closed, the cap on open connections, and clients that do
// not read their answers, send slowly or take every descriptor.
#include "body_limit.h"
#include "http_server.h"
#include "jwt.h"
#include "server.h"

#include "http_answer_size.h"
#include "memory_use.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

using namespace local_backend;

namespace {

constexpr qint64 kFileAnswer = 48LL << 20;

qint64 anyLimit(QByteArrayView) {
    return 60 << 20;
}

// A client connection to `port` that has sent `bytes` (none when empty).
std::unique_ptr<QTcpSocket> connectTo(quint16 port, const QByteArray& bytes = {}) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    if (!bytes.isEmpty())
        socket->write(bytes);
    return socket;
}

QByteArray get(const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Waits (serving the event loop) until `socket` has read a whole reply or was closed.
QByteArray readReply(QTcpSocket& socket, int timeoutMs = 5000) {
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        bytes += socket.readAll();
        if (test_support::wholeAnswerSize(bytes))
            return bytes;
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            return bytes;
        QTest::qWait(10);
    }
    return bytes;
}

// Waits until the server has closed `socket`; false after `timeoutMs`.
bool closedWithin(QTcpSocket& socket, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QTest::qWait(10);
    }
    return false;
}

// The largest buffer of one side of a TCP connection (the last figure of /proc/sys/net/ipv4/<name>).
qint64 largestTcpBuffer(const char* name) {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return 32LL << 20;
    return file.readAll().simplified().split(' ').last().toLongLong();
}

} // namespace

class TestLocalBackendHttp : public QObject {
    Q_OBJECT

    QTemporaryDir m_spool;
    QTemporaryFile m_answerFile;
    std::unique_ptr<HttpServer> m_server;
    QList<HttpRequest> m_seen;
    bool m_seenFromFile = false;

    quint16 start(ConnectionLimits limits) {
        limits.spoolDir = m_spool.path();
        m_seen.clear();
        m_seenFromFile = false;
        m_server = std::make_unique<HttpServer>(anyLimit, limits, [this](const HttpRequest& request) {
            m_seen.append(request);
            m_seenFromFile = m_seenFromFile || request.bodyStore != nullptr;
            m_seen.last().bodyStore.reset();
            m_seen.last().body = QByteArray(request.body.constData(), request.body.size());
            if (request.path == "/big")
                return HttpReply::json(200, "\"" + QByteArray(8 << 20, 'b') + "\"");
            if (request.path == "/file") {
                HttpReply reply = HttpReply::json(200, {});
                reply.file = std::make_shared<QFile>(m_answerFile.fileName());
                reply.file->open(QIODevice::ReadOnly);
                return reply;
            }
            if (request.path == "/slow-handler")
                QThread::msleep(1000);
            return HttpReply::json(200, "{\"path\":\"" + request.path + "\"}");
        });
        return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_answerFile.open());
        QVERIFY(m_answerFile.resize(kFileAnswer));
        m_answerFile.close();
    }
    void cleanup() { m_server.reset(); }

    void requestsComeOutWholeWhateverTheReads_data() {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("at once") << qsizetype(1 << 30);
        QTest::newRow("1000 bytes") << qsizetype(1000);
        QTest::newRow("7 bytes") << qsizetype(7);
    }
    void requestsComeOutWholeWhateverTheReads() {
        QFETCH(qsizetype, piece);
        QByteArray large(200000, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 + i / 251);
        const QByteArray bytes = "POST /a?x=1%202 HTTP/1.1\r\nContent-Length: 3\r\nX-One: v\r\n\r\nabc"
                                 "PUT /b HTTP/1.1\r\nContent-Length: " +
                                 QByteArray::number(large.size()) + "\r\n\r\n" + large + get("/c");
        RequestFraming framing(anyLimit, 1024, m_spool.path());
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            QVERIFY(!framing.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))));
            // what is held in memory for the request arriving stays within the memory size
            QVERIFY(framing.heldBytes() <= 1024 + kMaxRequestHead + 4);
        }

        std::optional<HttpRequest> first = framing.take();
        QVERIFY(first);
        QCOMPARE(first->method, QByteArray("POST"));
        QCOMPARE(first->path, QByteArray("/a"));
        QCOMPARE(first->queryValue(u"x"), QString("1 2"));
        QCOMPARE(first->header("x-one"), QByteArray("v"));
        QCOMPARE(first->body, QByteArray("abc"));
        QVERIFY(!first->bodyStore);

        std::optional<HttpRequest> second = framing.take();
        QVERIFY(second);
        QCOMPARE(second->method, QByteArray("PUT"));
        // past the memory size the body came through a file
        QVERIFY(second->bodyStore);
        QCOMPARE(std::static_pointer_cast<QFile>(second->bodyStore)->size(), large.size());
        QVERIFY(second->body == large);

        std::optional<HttpRequest> third = framing.take();
        QVERIFY(third);
        QCOMPARE(third->path, QByteArray("/c"));
        QVERIFY(!framing.take());
    }

    void malformedHeadsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n");
        QTest::newRow("no path") << QByteArray("GET x HTTP/1.1\r\n\r\n");
        QTest::newRow("a header without a colon") << QByteArray("GET / HTTP/1.1\r\nnonsense\r\n\r\n");
    }
    void malformedHeadsAreRefused() {
        QFETCH(QByteArray, bytes);
        RequestFraming framing(anyLimit);
        const auto refusal = framing.feed(bytes);
        QVERIFY(refusal);
        QCOMPARE(refusal->status, 400);
    }

    void keepAliveAndPipelinedRequestsAreAnswered() {
        const quint16 port = start({});
        QVERIFY(port);
        auto socket = connectTo(port, get("/one") + get("/two"));
        QVERIFY(socket);
        QByteArray replies;
        QTRY_VERIFY((replies += socket->readAll()).count("HTTP/1.1 200 OK") == 2);
        QVERIFY(replies.indexOf("/one") < replies.indexOf("/two"));
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

        socket->write("GET /last HTTP/1.1\r\nConnection: close\r\n\r\n");
        QVERIFY(readReply(*socket).contains("Connection: close"));
        QVERIFY(closedWithin(*socket, 2000));
    }

    void aBodyPastTheMemorySizeReachesTheHandlerWhole() {
        ConnectionLimits limits;
        limits.memoryBody = 4096;
        const quint16 port = start(limits);
        QByteArray body(3 << 20, 'x');
        body[12345] = 'y';
        auto socket = connectTo(
            port, "POST /up HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        QVERIFY(socket);
        socket->write(body);
        QVERIFY(readReply(*socket, 20000).startsWith("HTTP/1.1 200 OK"));
        QCOMPARE(m_seen.size(), 1);
        QVERIFY(m_seen.first().body == body);
        QVERIFY(m_seenFromFile);
    }

    void anIdleConnectionIsClosedWhileOthersAreAnswered() {
        ConnectionLimits limits;
        limits.idleTimeoutMs = 300;
        const quint16 port = start(limits);
        auto idle = connectTo(port);
        auto slowHead = connectTo(port, "GET /slow HTTP/1.1\r\n");
        auto halfBody = connectTo(port, "POST /half HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        auto busy = connectTo(port);
        QVERIFY(idle && slowHead && halfBody && busy);
        QElapsedTimer timer;
        timer.start();
        int answered = 0;
        // the busy one asks every 100 ms; a head that trickles in is closed at its deadline all the same
        while (timer.elapsed() < 700) {
            busy->write(get("/busy"));
            QVERIFY(readReply(*busy).startsWith("HTTP/1.1 200 OK"));
            ++answered;
            if (slowHead->state() == QAbstractSocket::ConnectedState)
                slowHead->write("X: y\r\n");
            QTest::qWait(100);
        }
        QVERIFY(answered >= 3);
        QCOMPARE(idle->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(slowHead->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(halfBody->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(busy->state(), QAbstractSocket::ConnectedState);
        QVERIFY(closedWithin(*busy, 1000));
        QCOMPARE(m_server->openConnections(), 0);
    }

    // With every slot taken, a newcomer closes the one idle longest; when each is busy (a head still
    // arriving in its grace), the newcomer is turned away.
    void connectionsPastTheCapAreTurnedAway() {
        ConnectionLimits limits;
        limits.maxConnections = 3;
        const quint16 port = start(limits);
        std::vector<std::unique_ptr<QTcpSocket>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(connectTo(port, "GET /within HTTP/1.1\r\n"));
            QVERIFY(open.back());
        }
        QTRY_COMPARE(m_server->openConnections(), 3);
        auto extra = connectTo(port, get("/extra"));
        QVERIFY(extra);
        const QByteArray refused = readReply(*extra);
        QVERIFY2(refused.startsWith("HTTP/1.1 503"), refused.constData());
        QVERIFY(closedWithin(*extra, 2000));
        // those within the cap are still answered, and one idle makes room
        open.front()->write("\r\n");
        QVERIFY(readReply(*open.front()).startsWith("HTTP/1.1 200 OK"));
        auto next = connectTo(port, get("/next"));
        QVERIFY(readReply(*next).startsWith("HTTP/1.1 200 OK"));
        QVERIFY(closedWithin(*open.front(), 2000));
        QCOMPARE(open.back()->state(), QAbstractSocket::ConnectedState);
    }

    void refusalsCloseTheConnection_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("chunked") << QByteArray("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << QByteArray("411");
        QTest::newRow("too large") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n")
                                   << QByteArray("413");
        // a request hidden in what the second length calls a body must not be answered
        QTest::newRow("two lengths")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 24\r\n\r\n"
                          "GET /hidden HTTP/1.1\r\n\r\n")
            << QByteArray("400");
        QTest::newRow("a blank before the colon")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc") << QByteArray("400");
        QTest::newRow("a sign") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc")
                                << QByteArray("400");
        QTest::newRow("a list of lengths")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc") << QByteArray("400");
        QTest::newRow("a folded header")
            << QByteArray("GET /x HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n") << QByteArray("400");
    }
    void refusalsCloseTheConnection() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, status);
        const quint16 port = start({});
        auto socket = connectTo(port, bytes);
        QVERIFY(readReply(*socket).startsWith("HTTP/1.1 " + status));
        QVERIFY(closedWithin(*socket, 2000));
        QVERIFY(m_seen.isEmpty());
    }

    void equalLengthsTwiceAreOne() {
        RequestFraming framing(anyLimit);
        QVERIFY(!framing.feed("POST /x HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc"));
        const std::optional<HttpRequest> request = framing.take();
        QVERIFY(request);
        QCOMPARE(request->body, QByteArray("abc"));
    }

    void aRequestFollowedByAHalfCloseIsAnswered() {
        const quint16 port = start({});
        auto socket = connectTo(port, get("/half"));
        QVERIFY(socket);
        QVERIFY(socket->waitForBytesWritten(5000));
        QCOMPARE(::shutdown(int(socket->socketDescriptor()), SHUT_WR), 0);
        const QByteArray reply = readReply(*socket);
        QVERIFY2(reply.startsWith("HTTP/1.1 200 OK") && reply.contains("/half"), reply.constData());
        QVERIFY(closedWithin(*socket, 5000));
    }

    // A client asks for an answer it never reads and keeps sending requests behind it: the server
    // reads no further than one request, so what the client gets onto the wire stays small (the
    // network's buffers), other clients are answered meanwhile, and the client's leaving frees all.
    void aClientBehindAnUnreadAnswerIsHeldToOneRequest_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("small requests") << get("/more");
        QTest::newRow("large uploads")
            << "POST /upload HTTP/1.1\r\nContent-Length: 262144\r\n\r\n" + QByteArray(262144, 'u');
    }
    void aClientBehindAnUnreadAnswerIsHeldToOneRequest() {
        QFETCH(QByteArray, request);
        ConnectionLimits limits;
        limits.memoryBody = 4096;
        const quint16 port = start(limits);
        auto bad = std::make_unique<QTcpSocket>();
        bad->setReadBufferSize(4096);
        bad->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(bad->waitForConnected(5000));
        bad->write(get("/big"));
        QTRY_COMPARE(m_seen.size(), 1);

        QByteArray batch;
        while (batch.size() < (1 << 20))
            batch += request;
        const qint64 kOffered = std::max<qint64>(256LL << 20, 4 * largestTcpBuffer("tcp_rmem"));
        qint64 written = 0;
        int othersAnswered = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 4000 && written < kOffered) {
            if (bad->state() != QAbstractSocket::ConnectedState)
                break;
            if (bad->bytesToWrite() < (1 << 20)) {
                bad->write(batch);
                written += batch.size();
            }
            if (timer.elapsed() / 1000 >= othersAnswered) {
                auto other = connectTo(port, get("/other"));
                QVERIFY(other);
                QVERIFY(readReply(*other, 10000).startsWith("HTTP/1.1 200 OK"));
                ++othersAnswered;
            }
            QTest::qWait(5);
        }
        // what the network may buffer between the two, plus room for one request and a read ahead
        const qint64 buffered = largestTcpBuffer("tcp_rmem") + largestTcpBuffer("tcp_wmem") + (16LL << 20);
        const qint64 taken = written - bad->bytesToWrite();
        QVERIFY2(taken < buffered, QByteArray::number(taken).constData());
        qsizetype fromBad = 0;
        for (const HttpRequest& seen : std::as_const(m_seen))
            fromBad += seen.path != "/other";
        QCOMPARE(fromBad, 1);
        QVERIFY(QDir(m_spool.path()).entryList(QDir::Files).size() <= 1);

        bad->abort();
        auto next = connectTo(port, get("/after"));
        QVERIFY(readReply(*next).startsWith("HTTP/1.1 200 OK"));
        QTRY_COMPARE(m_server->openConnections(), 1);
        QTRY_VERIFY(QDir(m_spool.path()).entryList(QDir::Files).isEmpty());
    }

    // A body is judged by its pace alone: one that keeps it arrives whatever its length takes, one that
    // falls behind is refused, whatever the length it declares.
    void aBodyIsJudgedByItsPace() {
        ConnectionLimits limits;
        limits.idleTimeoutMs = 10000;
        limits.rateGraceMs = 300;
        limits.minimumBytesPerSecond = 2000;
        const quint16 port = start(limits);
        auto steady = connectTo(port, "POST /steady HTTP/1.1\r\nContent-Length: 6000\r\n\r\n");
        auto slow = connectTo(port, "POST /slow HTTP/1.1\r\nContent-Length: 62914560\r\n\r\n");
        QVERIFY(steady && slow);
        QElapsedTimer timer;
        timer.start();
        qint64 sent = 0;
        // 3,000 B/s for two seconds; the slow one a byte every 100 ms
        while (sent < 6000 && timer.elapsed() < 5000) {
            const qint64 due = std::min<qint64>(6000, timer.elapsed() * 3);
            steady->write(QByteArray(due - sent, 's'));
            sent = due;
            if (slow->state() == QAbstractSocket::ConnectedState)
                slow->write("x");
            QTest::qWait(100);
        }
        const QByteArray answer = readReply(*steady);
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK") && answer.contains("/steady"), answer.constData());
        QVERIFY(timer.elapsed() > 1500);
        const QByteArray refused = readReply(*slow);
        QVERIFY2(refused.startsWith("HTTP/1.1 408") && refused.contains("arrived too slowly"),
                 refused.constData());
        QCOMPARE(m_seen.size(), 1);
    }

    // Requests sent together and then the write side closed are all answered, in order.
    void pipelinedRequestsBeforeAHalfCloseAreAllAnswered() {
        const quint16 port = start({});
        auto socket = connectTo(port, get("/one") + get("/big") + get("/three"));
        QVERIFY(socket);
        QVERIFY(socket->waitForBytesWritten(5000));
        QCOMPARE(::shutdown(int(socket->socketDescriptor()), SHUT_WR), 0);
        QByteArray replies;
        QElapsedTimer timer;
        timer.start();
        while (socket->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
            replies += socket->readAll();
            QTest::qWait(5);
        }
        replies += socket->readAll();
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(replies.count("HTTP/1.1 200 OK"), 3);
        QVERIFY(replies.indexOf("/one") < replies.indexOf("/three"));
        QVERIFY(replies.endsWith("{\"path\":\"/three\"}"));
        QCOMPARE(m_server->openConnections(), 0);
    }

    // A file answer is sent a chunk at a time: clients that read none of it hold little of the server's
    // memory, one that reads gets it whole, and those that stop reading are closed by the pace rule.
    void aFileAnswerIsSentAsItIsRead() {
        ConnectionLimits limits;
        limits.rateGraceMs = 300;
        limits.minimumBytesPerSecond = 2LL << 20;
        const quint16 port = start(limits);
        test_support::PeakMemory peak;
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < 8; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->setReadBufferSize(4096);
            socket->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(socket->waitForConnected(5000));
            socket->write(get("/file"));
            stalled.push_back(std::move(socket));
        }
        auto reader = connectTo(port, get("/file"));
        QVERIFY(reader);
        qint64 received = 0;
        QElapsedTimer timer;
        timer.start();
        while (received < kFileAnswer && timer.elapsed() < 20000) {
            QTest::qWait(1);
            received += reader->readAll().size();
        }
        QVERIFY2(received > kFileAnswer, QByteArray::number(received).constData());
        // what the network holds for the stalled ones has gone; their pace is far behind: only the
        // reader's connection is left
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 1, 15000);
        if (peak.available())
            QVERIFY2(peak.growth() < (32LL << 20), QByteArray::number(peak.growth()).constData());
        else
            qInfo("the peak memory cannot be read here");
    }

    // With every slot taken, a newcomer closes the connection idle longest, signed or not, but not one
    // whose head is still arriving in its grace; one that holds its slot past the idle limit while the
    // server is full is closed after its next answer, however often it asks.
    void slotsGoByUse() {
        ConnectionLimits limits;
        limits.maxConnections = 4;
        limits.idleTimeoutMs = 1500;
        limits.keylessConnections = 2;
        limits.isSigned = [](const HttpRequest& head) { return head.header("apikey") == "the-key"; };
        const quint16 port = start(limits);
        const QByteArray signedGet = "GET /kept HTTP/1.1\r\napikey: the-key\r\n\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> kept;
        for (int i = 0; i < 3; ++i) {
            kept.push_back(connectTo(port, signedGet));
            QVERIFY(kept.back() && readReply(*kept.back()).startsWith("HTTP/1.1 200 OK"));
            QTest::qWait(50);
        }
        auto heading = connectTo(port, "GET /two-writes HTTP/1.1\r\n");
        QVERIFY(heading);
        QTRY_COMPARE(m_server->openConnections(), 4);
        // the first kept one is idle longest; the head in its grace stays
        auto newcomer = connectTo(port, signedGet);
        QVERIFY(newcomer && readReply(*newcomer).startsWith("HTTP/1.1 200 OK"));
        QVERIFY(closedWithin(*kept[0], 2000));
        QCOMPARE(kept[1]->state(), QAbstractSocket::ConnectedState);
        heading->write("apikey: the-key\r\n\r\n");
        QVERIFY(readReply(*heading).startsWith("HTTP/1.1 200 OK"));

        // one that asks every 300 ms while newcomers keep the server full is closed after its first
        // answer past the idle limit
        std::vector<std::unique_ptr<QTcpSocket>> newcomers;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000 && kept[1]->state() == QAbstractSocket::ConnectedState) {
            kept[1]->write(signedGet);
            readReply(*kept[1]);
            newcomers.push_back(connectTo(port));
            QTest::qWait(300);
        }
        QCOMPARE(kept[1]->state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(timer.elapsed() > 1000, QByteArray::number(timer.elapsed()).constData());
    }

    // A request must keep a least pace while it arrives, but a connection kept open between requests
    // is not timed, nor is one whose answer waits for its reader.
    void theRateClockRunsOnlyWhileARequestArrives() {
        ConnectionLimits limits;
        limits.rateGraceMs = 300;
        limits.minimumBytesPerSecond = 1000;
        const quint16 port = start(limits);
        auto kept = connectTo(port, get("/first"));
        QVERIFY(readReply(*kept).startsWith("HTTP/1.1 200 OK"));
        QTest::qWait(800);
        kept->write(get("/second"));
        QVERIFY(readReply(*kept).startsWith("HTTP/1.1 200 OK"));

        // 30 bytes buy 30 ms past the grace; a byte every 100 ms falls behind
        auto drip = connectTo(port, "GET /drip HTTP/1.1\r\nX-Pad: 12345678901\r\n");
        QElapsedTimer timer;
        timer.start();
        while (drip->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 3000) {
            drip->write("x");
            QTest::qWait(100);
            if (drip->bytesAvailable() > 0)
                break;
        }
        const QByteArray reply = readReply(*drip);
        QVERIFY2(reply.startsWith("HTTP/1.1 408") && reply.contains("arrived too slowly"), reply.constData());
        QVERIFY2(timer.elapsed() < 1500, QByteArray::number(timer.elapsed()).constData());
        QCOMPARE(m_seen.size(), 2);
    }

    // A connection opened ahead of need and left silent past the grace is closed with nothing written: an
    // answer there would be read as the answer to the request its client sends on it next.
    void aSilentNewConnectionIsClosedWithoutAnAnswer() {
        ConnectionLimits limits;
        limits.rateGraceMs = 300;
        limits.minimumBytesPerSecond = 1000;
        const quint16 port = start(limits);
        auto silent = connectTo(port);
        QVERIFY(silent);
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        while (silent->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 3000) {
            QTest::qWait(20);
            received += silent->readAll();
        }
        received += silent->readAll();
        QCOMPARE(silent->state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(received.isEmpty(), received.constData());
        QVERIFY2(timer.elapsed() < 1500, QByteArray::number(timer.elapsed()).constData());
        QCOMPARE(m_seen.size(), 0);
        QCOMPARE(m_server->openConnections(), 0);
    }

    // A request whose bytes came while the server was busy answering another is not taken for a slow one.
    void aRequestThatCameWhileTheServerWasBusyIsAnswered() {
        ConnectionLimits limits;
        limits.rateGraceMs = 200;
        limits.minimumBytesPerSecond = 1000;
        const quint16 port = start(limits);
        // all accepted first (their clocks start then), then the one that holds the server and the others
        auto busy = connectTo(port);
        std::vector<std::unique_ptr<QTcpSocket>> others;
        for (int i = 0; i < 4; ++i)
            others.push_back(connectTo(port));
        QTRY_COMPARE(m_server->openConnections(), 5);
        busy->write(get("/slow-handler"));
        QVERIFY(busy->waitForBytesWritten(2000));
        for (const auto& other : others) {
            other->write(get("/after"));
            QVERIFY(other->waitForBytesWritten(2000));
        }
        QVERIFY(readReply(*busy).startsWith("HTTP/1.1 200 OK"));
        for (const auto& other : others) {
            const QByteArray reply = readReply(*other);
            QVERIFY2(reply.startsWith("HTTP/1.1 200 OK"), reply.constData());
        }
    }

    // A head counts as signed with the anonymous or service key, or with a valid access token; another
    // key, a token signed otherwise or expired, or none, does not.
    void whatCountsAsSigned_data() {
        QTest::addColumn<QByteArray>("apikey");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<bool>("isSigned");
        const QByteArray secret = "a-secret-of-thirty-two-bytes-ok!";
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto token = [&](const QByteArray& key, qint64 expires) {
            return "Bearer " +
                   jwt::sign(QJsonObject{{"sub", "u-1"}, {"role", "authenticated"}, {"exp", expires}}, key);
        };
        QTest::newRow("the anonymous key") << QByteArray("anon-key") << QByteArray() << true;
        QTest::newRow("the service key") << QByteArray("service-key") << QByteArray() << true;
        QTest::newRow("another key") << QByteArray("anon-kez") << QByteArray() << false;
        QTest::newRow("nothing") << QByteArray() << QByteArray() << false;
        QTest::newRow("a user's token") << QByteArray() << token(secret, now + 600) << true;
        QTest::newRow("a token signed otherwise")
            << QByteArray() << token("another-secret", now + 600) << false;
        QTest::newRow("an expired token") << QByteArray() << token(secret, now - 600) << false;
        QTest::newRow("another key, a user's token") << QByteArray("x") << token(secret, now + 600) << true;
    }
    void whatCountsAsSigned() {
        QFETCH(QByteArray, apikey);
        QFETCH(QByteArray, authorization);
        QFETCH(bool, isSigned);
        Context context;
        context.settings.jwtSecret = "a-secret-of-thirty-two-bytes-ok!";
        context.anonKey = "anon-key";
        context.serviceKey = "service-key";
        HttpRequest head;
        head.method = "GET";
        head.path = "/rest/v1/companies";
        if (!apikey.isEmpty())
            head.headers.append({"apikey", apikey});
        if (!authorization.isEmpty())
            head.headers.append({"Authorization", authorization});
        QCOMPARE(Server::isSigned(context, head), isSigned);
    }

    // 128 keyless clients that send slowly (heads a few bytes at a time, bodies that declare 60 MB and
    // send a byte now and then) cannot keep a signed request out: keyless ones are held to a share of
    // the connections, the oldest making room for a newcomer, and those left are closed by the rate rule.
    void slowKeylessClientsCannotLockOutASignedRequest() {
        ConnectionLimits limits;
        limits.isSigned = [](const HttpRequest& head) { return head.header("apikey") == "the-key"; };
        const quint16 port = start(limits);
        // the owner's program keeps a connection open from before the flood
        const QByteArray signedGet = "GET /kept HTTP/1.1\r\napikey: the-key\r\n\r\n";
        auto kept = connectTo(port, signedGet);
        QVERIFY(kept && readReply(*kept).startsWith("HTTP/1.1 200 OK"));
        // all at once, as a flood comes: each sends its start as soon as it is connected
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 128; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            slow.back()->connectToHost(QHostAddress::LocalHost, port);
            slow.back()->write(
                i % 2 == 0 ? QByteArray("GET /head-drip HTTP/1.1\r\n")
                           : QByteArray("POST /body-drip HTTP/1.1\r\nContent-Length: 62914560\r\n\r\n"));
        }
        QElapsedTimer clock;
        clock.start();
        std::vector<QByteArray> replies(slow.size());
        std::vector<qint64> closedAt(slow.size(), -1);
        const auto drip = [&] {
            for (size_t i = 0; i < slow.size(); ++i) {
                QTcpSocket& socket = *slow[i];
                replies[i] += socket.readAll();
                if (closedAt[i] < 0 && socket.state() == QAbstractSocket::UnconnectedState)
                    closedAt[i] = clock.elapsed();
                else if (closedAt[i] < 0 && socket.state() == QAbstractSocket::ConnectedState)
                    socket.write(i % 2 == 0 ? "X-A: b\r\n" : "x");
            }
        };
        for (int round = 0; round < 5; ++round) {
            drip();
            QTest::qWait(100);
        }
        QTRY_VERIFY(std::none_of(slow.begin(), slow.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectingState;
        }));
        QCOMPARE(m_server->keylessConnections(), 32);

        QElapsedTimer signedClock;
        signedClock.start();
        auto owner = connectTo(port, "GET /signed HTTP/1.1\r\napikey: the-key\r\n\r\n");
        QVERIFY(owner);
        const QByteArray answer = readReply(*owner, 5000);
        const qint64 signedMs = signedClock.elapsed();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK") && answer.contains("/signed"), answer.constData());
        QVERIFY2(signedMs < 5000, QByteArray::number(signedMs).constData());
        kept->write(signedGet);
        QVERIFY(readReply(*kept).startsWith("HTTP/1.1 200 OK"));

        while (clock.elapsed() < 20000 &&
               std::any_of(closedAt.begin(), closedAt.end(), [](qint64 at) { return at < 0; })) {
            drip();
            QTest::qWait(100);
        }
        int byShare = 0;
        int byRate = 0;
        qint64 lastClosed = 0;
        for (size_t i = 0; i < slow.size(); ++i) {
            QVERIFY2(closedAt[i] >= 0, QByteArray::number(qulonglong(i)).constData());
            lastClosed = std::max(lastClosed, closedAt[i]);
            // one whose first bytes the server had not read yet goes as an empty one does
            if (replies[i].isEmpty() ||
                (replies[i].startsWith("HTTP/1.1 503") && replies[i].contains("Too many connections")))
                ++byShare;
            else if (replies[i].startsWith("HTTP/1.1 408") && replies[i].contains("arrived too slowly"))
                ++byRate;
            else
                QFAIL(replies[i].constData());
        }
        // the keyless share (a quarter of 128), less the one that made room for the signed request
        QCOMPARE(byRate, 31);
        QCOMPARE(byShare, 97);
        QVERIFY2(lastClosed < 10000, QByteArray::number(lastClosed).constData());
        QCOMPARE(m_seen.size(), 3);
        qInfo("signed request answered in %lld ms; %d slow clients made room, %d closed by the rate rule, "
              "the last after %lld ms",
              signedMs, byShare, byRate, lastClosed);
    }

    // Out of descriptors, the server waits for some to come free instead of trying to accept
    // again and again, and serves again once they have.
    void theServerDoesNotSpinWithoutDescriptors() {
        const quint16 port = start({});
        // a round of accepts that ended as usual, with nothing more waiting
        auto first = connectTo(port, get("/first"));
        QVERIFY(readReply(*first).startsWith("HTTP/1.1 200 OK"));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &saved); });
        rlimit lowered = saved;
        lowered.rlim_cur =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size() + 8;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // their handshakes complete in the kernel; the server finds no descriptor left for them
        std::vector<std::unique_ptr<QTcpSocket>> waiting;
        for (int i = 0; i < 20; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            if (!socket->waitForConnected(2000))
                break;
            waiting.push_back(std::move(socket));
        }
        QVERIFY(waiting.size() >= 4);

        const auto cpuSeconds = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(2000);
        const double busy = (cpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000);
        QVERIFY2(busy < 0.3, QByteArray::number(busy).constData());

        waiting.clear();
        setrlimit(RLIMIT_NOFILE, &saved);
        auto next = connectTo(port, get("/next"));
        QVERIFY(next);
        QVERIFY(readReply(*next, 10000).startsWith("HTTP/1.1 200 OK"));
    }
};

QTEST_GUILESS_MAIN(TestLocalBackendHttp)
#include "test_local_backend_http.moc"
