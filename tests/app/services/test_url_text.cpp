// Web-page text from a local server that answers as web sites do.

#include "services/url_text.h"

#include <await_task.h>
#include <http_request_reader.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <ctime>

using namespace vorlin;

namespace {

struct SeenRequest {
    QByteArray method, target, path, query, body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

QByteArray response(int status, const QByteArray& contentType, const QByteArray& body,
                    const QByteArray& extraHeaders = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    return head + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Answers "/page" with `page`, "/moved" with a redirect to "/page", "/trickle" with a byte now and then,
// "/endless" with `endless` repeated for as long as the client reads.
class WebServer : public QObject {
public:
    WebServer() {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    QByteArray page;
    QByteArray endless;
    QList<SeenRequest> requests;

private:
    void serve(QTcpSocket* socket) {
        const auto request = readHttpRequest<SeenRequest>(socket);
        if (!request)
            return;
        requests.append(*request);
        if (request->path == "/moved") {
            socket->write(response(302, "text/html", {}, "Location: /page\r\n"));
        } else if (request->path == "/trickle") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<p>");
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
            timer->start(50);
            return;
        } else if (request->path == "/endless") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<p>");
            const QByteArray piece = endless.repeated(64 * 1024 / endless.size());
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece] {
                if (socket->bytesToWrite() < 4 * piece.size())
                    socket->write(piece);
            });
            socket->write(piece);
            return;
        } else {
            socket->write(page);
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
};

struct Outcome {
    QString text;
    QString message;
    std::optional<int> status;
    QString whatText;
    bool failed = false;
};

Outcome fetch(const QString& url, std::chrono::milliseconds timeout = kUrlFetchTimeout) {
    Outcome outcome;
    try {
        outcome.text = awaitTask(fetchUrlText(url, timeout));
    } catch (const UrlFetchException& e) {
        outcome.failed = true;
        outcome.message = e.message();
        outcome.status = e.statusCode();
        outcome.whatText = QString::fromUtf8(e.what());
    }
    return outcome;
}

// This thread's processor time, which a busy machine does not stretch.
qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const QString kNoText = QStringLiteral("Page loaded but no text was extracted \u2014 likely JS-rendered. Try "
                                       "copy-pasting the job description text instead.");

} // namespace

class TestUrlText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pages_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result"); // the text, or the failure's message

        const auto html = [](const QByteArray& body, const QByteArray& type = "text/html") {
            return response(200, type, body);
        };
        QTest::newRow("visible text only")
            << html("<html><head><title>T</title><style>p{}</style></head><body><h1>Job</h1>"
                    "<script>var x = 1;</script><p>Do   things</p></body></html>")
            << "/page"
            << "Job\nDo things";
        QTest::newRow("only a script")
            << html("<body><script>render()</script></body>") << "/page" << kNoText;
        QTest::newRow("only noscript")
            << html("<body><noscript>Turn on JavaScript</noscript></body>") << "/page" << kNoText;
        QTest::newRow("adjacent paragraphs") << html("<p>a</p><p>b</p>") << "/page"
                                             << "a\nb";
        QTest::newRow("paragraphs on two lines, spaces around") << html("<p>a </p>\n  <p> b</p>") << "/page"
                                                                << "a\nb";
        QTest::newRow("a break ends a line") << html("<p>Requirements<br>8+ years<br/>Go</p>") << "/page"
                                             << "Requirements\n8+ years\nGo";
        QTest::newRow("block elements end a line")
            << html("<h2>What you'll do</h2><ul><li>Own the roadmap</li><li>Ship</li></ul><div>Apply</div>"
                    "<section><article>Now</article></section>")
            << "/page"
            << "What you'll do\nOwn the roadmap\nShip\nApply\nNow";
        QTest::newRow("inline elements run on")
            << html("<p><span>Kot</span><b>lin</b> and <a href=\"/go\">Go</a></p>") << "/page"
            << "Kotlin and Go";
        QTest::newRow("table cells apart, rows on lines")
            << html("<table><tr><td>Role</td><td>Engineer</td></tr><tr><th>Place</th><td>Berlin</td></tr></"
                    "table>")
            << "/page"
            << "Role Engineer\nPlace Berlin";
        QTest::newRow("unclosed list items") << html("<ul><li>one<li><a>two</a><li>three</ul>") << "/page"
                                             << "one\ntwo\nthree";
        QTest::newRow("Unicode spaces")
            << html("<p>a\xC2\xA0\xE2\x80\x83 b\n\tc </p>", "text/html; charset=utf-8") << "/page"
            << "a b c";
        QTest::newRow("a frameset: the root's text")
            << html(
                   "<html><head><title>Jobs</title></head><frameset><frame src=\"a.html\"></frameset></html>")
            << "/page"
            << "Jobs";
        QTest::newRow("malformed markup") << html("<div><p>open <b>bold</div> tail") << "/page"
                                          << "open bold\ntail";
        QTest::newRow("comments, attributes and references")
            << html("<p title=\"a > b\" data-x='<p>'>Fish &amp; chips<!-- <p>hidden</p> --> &lt;b&gt;</p>")
            << "/page"
            << "Fish & chips <b>";
        QTest::newRow("charset by header")
            << html("<p>Zo\xC3\xAB</p>", "text/html; charset=UTF-8") << "/page" << QStringLiteral("Zo\u00EB");
        QTest::newRow("no charset, not UTF-8: ISO-8859-1")
            << html("<p>Zo\xEB</p>") << "/page" << QStringLiteral("Zo\u00EB");
        QTest::newRow("no charset, valid UTF-8: UTF-8")
            << html("<p>caf\xC3\xA9 \xE2\x80\x94 Zo\xC3\xAB</p>") << "/page"
            << QStringLiteral("caf\u00E9 \u2014 Zo\u00EB");
        QTest::newRow("no charset, UTF-8 but for one byte: ISO-8859-1")
            << html("<p>caf\xC3\xA9 \xE9</p>") << "/page" << QStringLiteral("caf\u00C3\u00A9 \u00E9");
        QTest::newRow("charset by meta")
            << html("<html><head><meta charset=\"utf-8\"></head><body>Zo\xC3\xAB</body></html>") << "/page"
            << QStringLiteral("Zo\u00EB");
        QTest::newRow("charset by http-equiv meta")
            << html(
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><p>Zo\xC3\xAB</p>")
            << "/page" << QStringLiteral("Zo\u00EB");
        QTest::newRow("charset by byte-order mark")
            << html("\xEF\xBB\xBF<p>Zo\xC3\xAB</p>") << "/page" << QStringLiteral("Zo\u00EB");
        QTest::newRow("the header before the meta")
            << html("<meta charset=\"utf-8\"><p>Zo\xC3\xAB</p>", "text/html; charset=iso-8859-1") << "/page"
            << QStringLiteral("Zo\u00C3\u00AB");
        QTest::newRow("a redirect is followed") << html("<p>moved here</p>") << "/moved"
                                                << "moved here";
    }
    void pages() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, path);
        QFETCH(QString, result);
        WebServer server;
        server.page = reply;
        const Outcome outcome = fetch(server.url(path));
        QCOMPARE(outcome.failed ? outcome.message : outcome.text, result);
        if (outcome.failed) {
            QVERIFY(!outcome.status);
            QCOMPARE(outcome.whatText, QStringLiteral("UrlFetchException: ") + result);
        }
    }

    // An endless page is read up to the cap and its text is that of the part read; a character cut in
    // two at the cap does not turn the page into ISO-8859-1.
    void aPageThatNeverEndsStopsAtTheCap_data() {
        QTest::addColumn<QByteArray>("endless");
        QTest::addColumn<QString>("character");
        QTest::newRow("ASCII") << QByteArray("a") << QStringLiteral("a");
        QTest::newRow("two-byte UTF-8") << QByteArray("\xC3\xA9") << QStringLiteral("\u00E9");
    }
    void aPageThatNeverEndsStopsAtTheCap() {
        QFETCH(QByteArray, endless);
        QFETCH(QString, character);
        WebServer server;
        server.endless = endless;
        const Outcome outcome = fetch(server.url(QStringLiteral("/endless")));
        QVERIFY2(!outcome.failed, qPrintable(outcome.message));
        // The body's first bytes are "<p>".
        QCOMPARE(outcome.text.size(), (kUrlBodyLimitBytes - 3) / endless.size());
        QCOMPARE(outcome.text, character.repeated(outcome.text.size()));
    }

    // Nesting 300,000 deep, in the forms that make a parser's work grow with the depth, is read in
    // linear time, without a crash; text deeper than the depth kept is kept.
    void deepNesting_data() {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("close");
        QTest::newRow("div") << QByteArray("<div>") << QByteArray("</div>");
        QTest::newRow("b") << QByteArray("<b>") << QByteArray("</b>");
        QTest::newRow("formatting with attributes")
            << QByteArray("<font color=\"red\" size=\"2\">") << QByteArray();
        QTest::newRow("a self-closed div") << QByteArray("<div/>") << QByteArray();
        QTest::newRow("a div and an unmatched end") << QByteArray("<div></x>") << QByteArray();
        QTest::newRow("misnested") << QByteArray("<x><div></x>") << QByteArray();
        QTest::newRow("tables in cells") << QByteArray("<table><tr><td>") << QByteArray("</td></tr></table>");
        QTest::newRow("lists") << QByteArray("<ul><li>") << QByteArray();
        QTest::newRow("svg breaking out") << QByteArray("<svg><b><path/>") << QByteArray("</svg>");
        QTest::newRow("noscript") << QByteArray("<noscript>x</noscript><span>") << QByteArray();
    }
    void deepNesting() {
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, close);
        const int depth = 300000;
        const QByteArray page = "<html><body>" + open.repeated(depth) + "deep" + close.repeated(depth) +
                                "<p>end</p></body></html>";
        const qint64 start = threadCpuMs();
        const QString text = htmlVisibleText(page);
        // Work growing with the square of the depth takes minutes here.
        const qint64 spent = threadCpuMs() - start;
        QVERIFY2(spent < 20000, qPrintable(QString::number(spent)));
        QVERIFY2(text.contains(QStringLiteral("deep")) && text.endsWith(QStringLiteral("end")),
                 qPrintable(text.left(200)));
    }

    void textBelowTheKeptDepthIsKept() {
        const QByteArray page =
            QByteArray("<div>").repeated(1000) + "<p>a</p>b" + QByteArray("</div>").repeated(1000) + "c";
        QCOMPARE(htmlVisibleText(page), QStringLiteral("ab\nc"));
    }

    void headersSent() {
        WebServer server;
        server.page = response(200, "text/html", "<p>x</p>");
        fetch(server.url(QStringLiteral("/page")));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].method, QByteArray("GET"));
        QCOMPARE(server.requests[0].header("User-Agent"),
                 QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36"));
        QCOMPARE(server.requests[0].header("Accept"), QByteArray("text/html,application/xhtml+xml"));
    }

    void forbidden() {
        WebServer server;
        server.page = response(403, "text/html", "<p>Access denied</p>");
        const Outcome outcome = fetch(server.url(QStringLiteral("/page")));
        const QString message = QStringLiteral("Server returned 403. Many job sites block bots \u2014 try "
                                               "copy-pasting the job description text instead.");
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.status, std::optional<int>(403));
        QCOMPARE(outcome.whatText, QStringLiteral("UrlFetchException (403): ") + message);
    }

    void refusedBeforeSending_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("no scheme") << "example.com/job"
                                   << "Not a valid URL: example.com/job";
        QTest::newRow("a local file") << "file:///home/u/.ssh/id_rsa"
                                      << "Network error: unsupported scheme \"file\"";
        QTest::newRow("a resource") << "qrc:///vorlin/fonts/x.ttf"
                                    << "Network error: unsupported scheme \"qrc\"";
        QTest::newRow("data") << "data:text/html,<p>x</p>"
                              << "Not a valid URL: data:text/html,<p>x</p>";
    }
    void refusedBeforeSending() {
        QFETCH(QString, url);
        QFETCH(QString, message);
        const Outcome outcome = fetch(url);
        QCOMPARE(outcome.message, message);
        QVERIFY(!outcome.status);
    }

    void networkFailures() {
        WebServer server;
        QElapsedTimer clock;
        clock.start();
        const Outcome slow = fetch(server.url(QStringLiteral("/trickle")), std::chrono::milliseconds(600));
        QVERIFY2(slow.message.startsWith(QStringLiteral("Network error: ")), qPrintable(slow.message));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!slow.status);

        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        const Outcome refused = fetch(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY2(refused.message.startsWith(QStringLiteral("Network error: ")), qPrintable(refused.message));
    }
};

QTEST_GUILESS_MAIN(TestUrlText)
#include "test_url_text.moc"
