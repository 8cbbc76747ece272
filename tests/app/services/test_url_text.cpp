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

// Answers "/page" with `page`, "/moved" with a redirect to "/page", "/trickle" with a byte now and then.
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
            << "JobDo things";
        QTest::newRow("only a script")
            << html("<body><script>render()</script></body>") << "/page" << kNoText;
        QTest::newRow("only noscript")
            << html("<body><noscript>Turn on JavaScript</noscript></body>") << "/page" << kNoText;
        QTest::newRow("adjacent paragraphs") << html("<p>a</p><p>b</p>") << "/page"
                                             << "ab";
        QTest::newRow("paragraphs on two lines") << html("<p>a</p>\n<p>b</p>") << "/page"
                                                 << "a b";
        QTest::newRow("Unicode spaces")
            << html("<p>a\xC2\xA0\xE2\x80\x83 b\n\tc </p>", "text/html; charset=utf-8") << "/page"
            << "a b c";
        QTest::newRow("a frameset: the root's text")
            << html(
                   "<html><head><title>Jobs</title></head><frameset><frame src=\"a.html\"></frameset></html>")
            << "/page"
            << "Jobs";
        QTest::newRow("malformed markup") << html("<div><p>open <b>bold</div> tail") << "/page"
                                          << "open bold tail";
        QTest::newRow("charset by header")
            << html("<p>Zo\xC3\xAB</p>", "text/html; charset=UTF-8") << "/page" << QStringLiteral("Zo\u00EB");
        QTest::newRow("no charset: ISO-8859-1")
            << html("<p>Zo\xEB</p>") << "/page" << QStringLiteral("Zo\u00EB");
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
