#include "ai_test_helpers.h"

#include <memory_use.h>

#include <widget_helpers.h>

#include <async/async.h>

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using vorlin::AnthropicClient;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// The system prompt as JSON text.
const QByteArray kSystem = QByteArrayLiteral(
    "\"You are a senior resume writer. Produce a tailored resume in **GitHub-flavored markdown** for the "
    "candidate, optimized for the target role described in the job description.\\n\\nRules:\\n- Output the "
    "resume only — no preamble, no commentary, no closing remarks.\\n- Open with a contact header, before "
    "any section heading:\\n  - Line 1: the candidate's name as a level-1 heading (`# Full Name`).\\n  - "
    "Line 2: the target role, then location, separated by ` · `.\\n  - Line 3: email, phone, and LinkedIn, "
    "separated by ` · `.\\n  Include only the details present in the candidate profile — never invent or\\n  "
    "placeholder a phone number, email, or address. Omit a line entirely if it\\n  would be empty.\\n- Use "
    "markdown headings (##) for sections: Summary, Experience, Skills, Education, Certifications. Include "
    "only sections the candidate has data for.\\n- Lead with a 2-3 sentence Summary that explicitly ties the "
    "candidate's strongest matching qualifications to the role.\\n- Under each Experience entry, write 3-5 "
    "result-oriented bullets. Quantify whenever the source data supports it. Reorder achievements so the "
    "most JD-relevant comes first.\\n- For Skills, group/order to surface the JD-matching ones first.\\n- Do "
    "not invent facts, dates, employers, or metrics not present in the candidate profile.\\n\"");

QByteArray draftBody(const QByteArray& content) {
    return R"({"model":"claude-sonnet-4-6","max_tokens":4096,"stream":true,"system":)" + kSystem +
           R"(,"messages":[{"role":"user","content":)" + content + "}]}";
}

const QString kInterrupted = QStringLiteral(
    "AnthropicException: Stream ended without a message_stop event — likely interrupted. Try again.");

QByteArray events(const QList<QByteArray>& blocks) {
    QByteArray out;
    for (const QByteArray& b : blocks)
        out += b;
    return out;
}

// A hostile service on its own thread: to the first request it answers with a streamed body of one
// text delta and then `flood` over and over, written as fast as the connection takes it.
class FloodingService {
public:
    explicit FloodingService(QByteArray flood)
        : m_flood(chunk(flood)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("the flooding service could not listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FloodingService() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (const int connection = m_connection.load(); connection >= 0)
            ::shutdown(connection, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    qint64 bytesSent() const { return m_sent; }
    bool connected() const { return m_connection >= 0; }
    // True once the client closed the connection.
    bool closedByClient() const { return m_closedByClient; }

private:
    static QByteArray chunk(const QByteArray& data) {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    bool sendAll(int connection, const QByteArray& data) {
        for (qsizetype at = 0; at < data.size();) {
            const ssize_t n =
                ::send(connection, data.constData() + at, size_t(data.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += n;
            m_sent += n;
        }
        return true;
    }

    void serve() {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        m_connection = connection;
        // the request: its head, then as many body bytes as it names
        QByteArray request;
        char buffer[16384];
        qsizetype end = -1;
        while ((end = request.indexOf("\r\n\r\n")) < 0 || request.size() < end + 4 + bodyLength(request)) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0 || m_stop)
                return finish(connection, false);
            request.append(buffer, n);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n" +
                                chunk(AiStandIn::textDelta(QStringLiteral("# Jane")));
        bool open = sendAll(connection, head);
        while (open && !m_stop)
            open = sendAll(connection, m_flood);
        finish(connection, !open && !m_stop);
    }

    static qsizetype bodyLength(const QByteArray& request) {
        for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    void finish(int connection, bool closedByClient) {
        m_closedByClient = closedByClient;
        m_connection = -1;
        ::close(connection);
    }

    QByteArray m_flood;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<int> m_connection{-1};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closedByClient{false};
    std::thread m_thread;
};

// What the process holds in memory now.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

class TestResumeStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void systemPrompt() {
        const QString& prompt = AnthropicClient::systemPrompt();
        QCOMPARE(prompt.size(), 1275);
        QCOMPARE(prompt.count(QLatin1Char('\n')), 16);
        QVERIFY(prompt.endsWith(QLatin1Char('\n')));
    }

    void requestBytes_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QByteArray>>("pdf");
        QTest::addColumn<std::optional<QString>>("context");
        QTest::addColumn<QByteArray>("content");
        const QByteArray document =
            R"({"type":"document","source":{"type":"base64","media_type":"application/pdf","data":"JVBERi0xLjQK"}})";
        QTest::newRow("a PDF only") << std::optional<QString>() << std::optional<QByteArray>("%PDF-1.4\n")
                                    << std::optional<QString>()
                                    << "[" + document +
                                           ",{\"type\":\"text\",\"text\":\"## Candidate profile\\n# Jane\\n- "
                                           "Go\\n\\n## Target job description\\n(See attached PDF.)\\n\"}]";
        QTest::newRow("a blank company context")
            << std::optional<QString>(QStringLiteral("  Build APIs")) << std::optional<QByteArray>()
            << std::optional<QString>(QStringLiteral(" \n\t "))
            << QByteArray("[{\"type\":\"text\",\"text\":\"## Candidate profile\\n# Jane\\n- Go\\n\\n## "
                          "Target job description\\n  Build APIs\\n\"}]");
        QTest::newRow("text, PDF and company context")
            << std::optional<QString>(QStringLiteral("Build APIs")) << std::optional<QByteArray>("%PDF-1.4\n")
            << std::optional<QString>(QStringLiteral("Acme makes \"rockets\""))
            << "[" + document +
                   ",{\"type\":\"text\",\"text\":\"## Candidate profile\\n# Jane\\n- Go\\n\\n## Target job "
                   "description\\nBuild APIs\\n\\n## Company context\\nAcme makes \\\"rockets\\\"\\n\"}]";
    }

    void requestBytes() {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QByteArray>, pdf);
        QFETCH(std::optional<QString>, context);
        QFETCH(QByteArray, content);
        AiStandIn standIn;
        standIn.stream.events = AiStandIn::draft({QStringLiteral("# Jane")});
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane\n- Go"), text, pdf, context)));
        client.close();
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.pieces, QStringList{QStringLiteral("# Jane")});

        QCOMPARE(standIn.requests.size(), 1);
        const ProxiedRequest& request = standIn.requests.first();
        QCOMPARE(request.target, QByteArray("/v1/messages"));
        QCOMPARE(request.body, draftBody(content));
        QList<QPair<QByteArray, QByteArray>> ours;
        for (const auto& [name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "x-api-key" || lower == "anthropic-version" || lower == "content-type" ||
                lower == "accept")
                ours.append({lower, value});
        }
        const QList<QPair<QByteArray, QByteArray>> expected{{"x-api-key", standIn.apiKey.toUtf8()},
                                                            {"anthropic-version", "2023-06-01"},
                                                            {"content-type", "application/json"},
                                                            {"accept", "text/event-stream"}};
        QCOMPARE(ours, expected);
    }

    void refusedInputs_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("no job description") << std::optional<QString>();
        QTest::newRow("a blank job description") << std::optional<QString>(QStringLiteral(" \n "));
    }

    // The refusal is the stream's error, and nothing is sent.
    void refusedInputs() {
        QFETCH(std::optional<QString>, text);
        AiStandIn standIn;
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QCoro::AsyncGenerator<QString> stream =
            client.generateResumeStream(QStringLiteral("# Jane"), text, {}, {});
        const StreamOutcome outcome = awaitTask(consume(std::move(stream)));
        client.close();
        QCOMPARE(
            outcome.error,
            QStringLiteral("AnthropicException: Need either jobDescriptionText or jobDescriptionPdfBytes."));
        QVERIFY(standIn.requests.isEmpty());
    }

    void lazy() {
        AiStandIn standIn;
        standIn.stream.events = AiStandIn::draft({QStringLiteral("A")});
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QCoro::AsyncGenerator<QString> stream =
            client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("Build APIs"), {}, {});
        QTest::qWait(50);
        QVERIFY(standIn.requests.isEmpty());
        QCOMPARE(awaitTask(consume(std::move(stream))).pieces, QStringList{QStringLiteral("A")});
        client.close();
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<qsizetype>("cutAfter"); // -1: the body is sent whole
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("error");

        const QStringList three{QStringLiteral("# Jane"), QStringLiteral(" — Engineer"),
                                QStringLiteral("\n\nÉté")};
        const QByteArray whole = AiStandIn::draft(three);
        QTest::newRow("in small chunks") << whole << 3 << 0 << qsizetype(-1) << three << QString();
        QTest::newRow("in one chunk") << whole << 0 << 0 << qsizetype(-1) << three << QString();
        const QByteArray firstTwo = whole.left(whole.indexOf(AiStandIn::textDelta(three[2])));
        QTest::newRow("cut after two pieces")
            << whole << 16 << 0 << firstTwo.size() << three.mid(0, 2) << kInterrupted;
        QTest::newRow("cut inside the third piece")
            << whole << 16 << 0 << firstTwo.size() + 20 << three.mid(0, 2) << kInterrupted;
        QTest::newRow("an empty text delta gives no piece")
            << events({AiStandIn::textDelta(QStringLiteral("A")), AiStandIn::textDelta(QString()),
                       AiStandIn::textDelta(QStringLiteral("B")), AiStandIn::messageStop()})
            << 0 << 0 << qsizetype(-1) << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QString();
        QTest::newRow("events after the stop are still read")
            << events({AiStandIn::textDelta(QStringLiteral("A")), AiStandIn::messageStop(),
                       AiStandIn::textDelta(QStringLiteral("B"))})
            << 0 << 0 << qsizetype(-1) << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QString();
        QTest::newRow("text left without its blank line is dropped")
            << events({AiStandIn::textDelta(QStringLiteral("A")), AiStandIn::messageStop(),
                       AiStandIn::textDelta(QStringLiteral("B")).chopped(2)})
            << 0 << 0 << qsizetype(-1) << QStringList{QStringLiteral("A")} << QString();
        QTest::newRow("an error event")
            << events(
                   {AiStandIn::textDelta(QStringLiteral("A")),
                    AiStandIn::errorEvent(QStringLiteral("overloaded_error"), QStringLiteral("Overloaded")),
                    AiStandIn::textDelta(QStringLiteral("B")), AiStandIn::messageStop()})
            << 0 << 0 << qsizetype(-1) << QStringList{QStringLiteral("A")}
            << QStringLiteral("AnthropicException: Stream error (overloaded_error): Overloaded");
        QTest::newRow("an error event without its error")
            << events({AiStandIn::event("error", {{QStringLiteral("type"), QStringLiteral("error")}})}) << 0
            << 0 << qsizetype(-1) << QStringList()
            << QStringLiteral("AnthropicException: Stream error (error): Unknown error");
        QTest::newRow("malformed UTF-8")
            << events(
                   {AiStandIn::textDelta(QStringLiteral("A")),
                    QByteArray("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\","
                               "\"text\":\"\xc3\x28\"}}\n\n"),
                    AiStandIn::messageStop()})
            << int(AiStandIn::textDelta(QStringLiteral("A")).size()) << 30 << qsizetype(-1)
            << QStringList{QStringLiteral("A")}
            << QStringLiteral("FormatException: Malformed UTF-8 in the answer.");
        QTest::newRow("no stop event") << events({AiStandIn::textDelta(QStringLiteral("A"))}) << 0 << 0
                                       << qsizetype(-1) << QStringList{QStringLiteral("A")} << kInterrupted;
    }

    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(int, chunkSize);
        QFETCH(int, delayMs);
        QFETCH(qsizetype, cutAfter);
        QFETCH(QStringList, pieces);
        QFETCH(QString, error);
        AiStandIn standIn;
        standIn.stream = {.events = body, .chunkSize = chunkSize, .delayMs = delayMs};
        if (cutAfter >= 0)
            standIn.stream.cutAfter = cutAfter;
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        QCOMPARE(outcome.pieces, pieces);
        QCOMPARE(outcome.error, error);
        client.close();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    // A draft of 40,000 pieces (some 200,000 words), and one of exactly the builder's 1 MB, stream to
    // their ends through the paced reader, sent as fast as the client reads.
    void aLongDraftStreamsToItsEnd_data() {
        QTest::addColumn<QStringList>("pieces");
        QStringList pieces;
        for (int i = 0; i < 39999; ++i)
            pieces << (i % 25 == 0 ? QStringLiteral("\n## Section %1\n\n").arg(i)
                                   : QStringLiteral("- piece %1 of a draft\n").arg(i));
        pieces << QStringLiteral("The last piece.");
        QTest::newRow("40,000 pieces") << pieces;
        QStringList toTheCap;
        const QString piece = QStringLiteral("word word word word word ");
        qsizetype bytes = 0;
        while (bytes + piece.size() <= 1024 * 1024 - 15) {
            toTheCap << piece;
            bytes += piece.size();
        }
        toTheCap << QStringLiteral("x").repeated(1024 * 1024 - 15 - bytes) +
                        QStringLiteral("The last piece.");
        QTest::newRow("1 MB") << toTheCap;
    }
    void aLongDraftStreamsToItsEnd() {
        QFETCH(QStringList, pieces);
        AiStandIn standIn;
        standIn.stream = {.events = AiStandIn::draft(pieces)};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QElapsedTimer clock;
        clock.start();
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.pieces.size(), pieces.size());
        QVERIFY(outcome.pieces.join(QString()) == pieces.join(QString()));
        qInfo("%lld pieces, %lld bytes of text, streamed in %lld ms", qlonglong(pieces.size()),
              qlonglong(pieces.join(QString()).toUtf8().size()), qlonglong(clock.elapsed()));
        client.close();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    void endlessPingsKeepMemoryFlat_data() {
        QTest::addColumn<bool>("crLf");
        QTest::newRow("lines that end with LF") << false;
        QTest::newRow("lines that end with CR LF") << true;
    }

    // Endless pings at a service's pace: what was read is let go, so memory stays flat however much
    // arrives, and closing the client (what leaving the screen does) ends the request.
    void endlessPingsKeepMemoryFlat() {
        QFETCH(bool, crLf);
        AiStandIn standIn;
        QByteArray ping = AiStandIn::event("ping", {{QStringLiteral("type"), QStringLiteral("ping")}});
        if (crLf)
            ping.replace("\n", "\r\n");
        QByteArray pings;
        while (pings.size() < 64 * 1024)
            pings += ping;
        standIn.stream = {
            .events = AiStandIn::textDelta(QStringLiteral("# Jane")), .delayMs = 2, .repeat = pings};
        AiServiceScope scope(standIn.url());
        auto client = std::make_shared<AnthropicClient>(standIn.apiKey);
        std::optional<StreamOutcome> outcome;
        kit::async::runDetached(
            [&]() -> QCoro::Task<void> {
                outcome = co_await consume(
                    client->generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {}));
            },
            QStringLiteral("test: endless pings"));
        QVERIFY(waitFor([&] { return standIn.bodyBytesSent() > 4 * 1024 * 1024; }, 60000));
        const qint64 heapBefore = heapInUse();
        const qint64 sentBefore = standIn.bodyBytesSent();
        QVERIFY(waitFor([&] { return standIn.bodyBytesSent() > sentBefore + 32 * 1024 * 1024; }, 60000));
        const qint64 grown = heapInUse() - heapBefore;
        QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes more").arg(grown)));
        QVERIFY(!outcome);

        client->close();
        QVERIFY(waitFor([&] { return outcome.has_value(); }));
        QCOMPARE(outcome->pieces, QStringList{QStringLiteral("# Jane")});
        QVERIFY(!outcome->error.isEmpty());
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    // A service that floods pings as fast as the connection takes them is held back by the reader's pace:
    // while the reader is busy the transfer waits, and the process does not grow.
    void floodingServiceIsHeldBack() {
        QByteArray pings;
        while (pings.size() < 64 * 1024)
            pings += AiStandIn::event("ping", {{QStringLiteral("type"), QStringLiteral("ping")}});
        FloodingService service(pings);
        AiServiceScope scope(service.url());
        auto client = std::make_shared<AnthropicClient>(QStringLiteral("sk-ant-flood"));
        std::optional<StreamOutcome> outcome;
        kit::async::runDetached(
            [&]() -> QCoro::Task<void> {
                outcome = co_await consume(
                    client->generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {}));
            },
            QStringLiteral("test: a flooding service"));
        QVERIFY(waitFor([&] { return service.bytesSent() > 4 * 1024 * 1024; }, 60000));
        const qint64 residentBefore = residentBytes();
        for (int i = 0; i < 5; ++i) {
            // the event loop is busy elsewhere for a while
            QThread::msleep(200);
            QTest::qWait(50);
        }
        const qint64 sentBefore = service.bytesSent();
        QVERIFY(waitFor([&] { return service.bytesSent() > sentBefore + 32 * 1024 * 1024; }, 60000));
        const qint64 grown = residentBytes() - residentBefore;
        QVERIFY2(grown < 16 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes more").arg(grown)));
        QVERIFY(!outcome);

        client->close();
        QVERIFY(waitFor([&] { return outcome.has_value(); }));
        QCOMPARE(outcome->pieces, QStringList{QStringLiteral("# Jane")});
        QVERIFY(waitFor([&] { return service.closedByClient(); }));
    }

    // The silence limit counts from the last byte: a slow stream ends normally, one that goes quiet
    // ends with the time-out, keeping what came before.
    void silence_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("thenSilent");
        QTest::addColumn<bool>("held"); // no answer at all
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("timesOut");
        const QStringList two{QStringLiteral("# Jane"), QStringLiteral(" Doe")};
        QTest::newRow("slow but never silent for the limit") << 150 << false << false << two << false;
        QTest::newRow("silent after two pieces") << 0 << true << false << two << true;
        QTest::newRow("no answer") << 0 << false << true << QStringList() << true;
    }

    void silence() {
        QFETCH(int, delayMs);
        QFETCH(bool, thenSilent);
        QFETCH(bool, held);
        QFETCH(QStringList, pieces);
        QFETCH(bool, timesOut);
        const SilenceLimitScope limit(std::chrono::milliseconds(1000));
        AiStandIn standIn;
        QByteArray events;
        for (const QString& piece : pieces)
            events += AiStandIn::textDelta(piece);
        if (!thenSilent)
            events += AiStandIn::messageStop();
        standIn.stream = {.events = events,
                          .chunkSize = int(AiStandIn::textDelta(QStringLiteral("# Jane")).size()),
                          .delayMs = delayMs,
                          .thenSilent = thenSilent};
        standIn.holdReplies = held;
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        QCOMPARE(outcome.pieces, pieces);
        QCOMPARE(outcome.error,
                 timesOut ? QStringLiteral("AnthropicException: ") + AnthropicClient::silenceMessage()
                          : QString());
        client.close();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    // A service that keeps sending, never silent for the silence limit, is given up at the deadline in
    // words.
    void aSteadyEndlessStreamEndsAtItsDeadline() {
        AnthropicClient::setDeadlineForTesting(std::chrono::milliseconds(800));
        const auto restore = qScopeGuard([] { AnthropicClient::setDeadlineForTesting({}); });
        AiStandIn standIn;
        standIn.stream = {.events = AiStandIn::textDelta(QStringLiteral("A")),
                          .delayMs = 50,
                          .repeat = AiStandIn::textDelta(QStringLiteral(" more"))};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QElapsedTimer clock;
        clock.start();
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        QCOMPARE(outcome.error, QStringLiteral("AnthropicException: ") + AnthropicClient::deadlineMessage());
        QVERIFY(outcome.pieces.size() > 3);
        QVERIFY2(clock.elapsed() >= 750 && clock.elapsed() < 3000,
                 qPrintable(QString::number(clock.elapsed())));
        client.close();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    // A refusal whose body never ends is read to its cap, then given up with its status; the process
    // holds little more than the cap.
    void endlessErrorBody() {
        const SilenceLimitScope limit(std::chrono::seconds(5));
        AiStandIn standIn;
        standIn.replies = {
            {503, "<html><body>", "text/html", QByteArray("<p>Unavailable</p>\n").repeated(4096)}};
        AiServiceScope scope(standIn.url());
        const test_support::PeakMemory memory;
        AnthropicClient client(standIn.apiKey);
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        QCOMPARE(outcome.error, QStringLiteral("AnthropicException (503): ") + vorlin::statusSentence(503));
        if (memory.available())
            QVERIFY2(memory.growth() < 3 * AnthropicClient::maxErrorBodyBytes + 16 * 1024 * 1024,
                     qPrintable(QStringLiteral("%1 bytes more").arg(memory.growth())));
        client.close();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    void refusals_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong key") << QStringLiteral("sk-ant-wrong") << 0 << QByteArray()
                                   << QStringLiteral("AnthropicException (401): invalid x-api-key");
        QTest::newRow("overloaded") << AiStandIn::defaultKey << 529
                                    << AiStandIn::errorBody(QStringLiteral("overloaded_error"),
                                                            QStringLiteral("Overloaded"))
                                    << QStringLiteral(
                                           "AnthropicException (529): The AI service is overloaded (HTTP "
                                           "529); try again in a few minutes. The service said: "
                                           "Overloaded");
        QTest::newRow("a page") << AiStandIn::defaultKey << 502 << QByteArray("Bad gateway")
                                << QStringLiteral("AnthropicException (502): Bad gateway");
    }

    void refusals() {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        AiStandIn standIn;
        if (status != 0)
            standIn.replies = {{status, body, "text/plain"}};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(key);
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        client.close();
        QCOMPARE(outcome.pieces, QStringList());
        QCOMPARE(outcome.error, error);
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    // A caller that stops reading gets no more pieces and no error, and the answer is no longer read.
    void callerStops() {
        AiStandIn standIn;
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("piece %1 ").arg(i);
        standIn.stream = {.events = AiStandIn::draft(many), .chunkSize = 90, .delayMs = 20};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        const StreamOutcome outcome = awaitTask(consume(
            client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {}), 1));
        QCOMPARE(outcome.pieces, QStringList{many.first()});
        QCOMPARE(outcome.error, QString());
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
        client.close();
    }

    // A client closed while its stream still waits for the next read: the stream holds no dangling
    // request, and dropping it afterwards is harmless.
    void closedWhileTheStreamIsHeld() {
        AiStandIn standIn;
        standIn.stream = {.events = AiStandIn::draft({QStringLiteral("A"), QStringLiteral("B")}),
                          .chunkSize = 8,
                          .delayMs = 10};
        AiServiceScope scope(standIn.url());
        auto client = std::make_unique<AnthropicClient>(standIn.apiKey);
        auto read = [](AnthropicClient* c) -> QCoro::Task<QString> {
            QCoro::AsyncGenerator<QString> stream =
                c->generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {});
            auto it = co_await stream.begin();
            const QString first = *it;
            c->close();
            co_return first;
        };
        QCOMPARE(awaitTask(read(client.get())), QStringLiteral("A"));
        client.reset();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    void stopReason_data() {
        QTest::addColumn<QString>("reason");
        QTest::newRow("complete") << QStringLiteral("end_turn");
        QTest::newRow("cut off at the output limit") << QStringLiteral("max_tokens");
    }

    // A draft cut off at the output limit still ends normally; its stop reason tells the caller.
    void stopReason() {
        QFETCH(QString, reason);
        AiStandIn standIn;
        standIn.stream.events = AiStandIn::draft({QStringLiteral("# Jane")}, reason);
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QCOMPARE(client.streamStopReason(), std::nullopt);
        const StreamOutcome outcome = awaitTask(
            consume(client.generateResumeStream(QStringLiteral("# Jane"), QStringLiteral("APIs"), {}, {})));
        client.close();
        QCOMPARE(outcome.error, QString());
        QCOMPARE(client.streamStopReason(), std::optional<QString>(reason));
    }
};

QTEST_GUILESS_MAIN(TestResumeStream)
#include "test_resume_stream.moc"
