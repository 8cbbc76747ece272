/*
 * A small HTTP/1.1 client over a raw TCP or TLS socket, for requests paced by their reader. It
 * takes bytes off the socket only while the reader's buffer has room, so unread data stays in the
 * connection and holds the server back. PacedReply writes a head with Connection: close once the
 * socket is connected or encrypted. Each readyRead or disconnect drives take(), which reads as
 * much as room() allows into m_in; parse() then runs a stage machine that moves body bytes into
 * m_body. take() reports headers, progress and readyRead to Events, and finish() ends the transfer
 * once and drops the socket.
 */
#include "paced_reply.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace kit::net::engine {

namespace {

// What the connection itself may hold unread, and the most taken off it at once.
constexpr qint64 kSocketBuffer = 64 * 1024;
// A status line and headers past this are no answer of a sane server.
constexpr qsizetype kMaxHead = 64 * 1024;
// The longest chunk-size line accepted without its CRLF.
constexpr qsizetype kMaxLine = 4096;

// RemoteHostClosedError never reaches this mapping from the socket's error handler, which treats
// it as the end of the stream.
Failure failureOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return Failure::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return Failure::RemoteHostClosed;
    case QAbstractSocket::HostNotFoundError:
        return Failure::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return Failure::Timeout;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return Failure::SecureConnection;
    case QAbstractSocket::NetworkError:
        return Failure::NetworkUnavailable;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return Failure::Proxy;
    default:
        return Failure::Other;
    }
}

// A CR or LF inside a header name or value would end that line early and begin another, so such
// headers are refused.
bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

// For an https URL on port 8443 with path /a and query b=c, this gives "GET /a?b=c HTTP/1.1" and
// "Host: h:8443". The port is left out when it is the scheme's default. An IPv6 host is bracketed.
QByteArray requestHead(const Request& request) {
    const QUrl& url = request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    // An empty POST, PUT or PATCH still says Content-Length: 0.
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
        request.method == "PATCH")
        head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // The connection is closed after each answer, so one request uses one connection, and a body
    // without a length can end at the server's close.
    head += "Connection: close\r\n\r\n";
    return head;
}

class PacedReply final : public ReplyEngine {
public:
    PacedReply(const Request& request, Events* events)
        : m_events(events)
        , m_head(request.method == "HEAD") {
        m_silence.setSingleShot(true);
        // The silence timer is wired only for a positive transferTimeout. restartSilence checks
        // the interval before starting it.
        if (request.transferTimeout.count() > 0) {
            m_silence.setInterval(request.transferTimeout);
            QObject::connect(&m_silence, &QTimer::timeout, &m_context,
                             [this] { fail(Failure::Timeout, QStringLiteral("Operation canceled"), 0); });
        }
        for (const auto& [name, value] : request.headers) {
            if (name.isEmpty() || hasLineBreak(name) || hasLineBreak(value) || name.contains(':')) {
                // Reported through the event loop, because the reply does not yet hold this engine
                // while the constructor runs. No socket is made, so take() stays idle.
                failLater(Failure::Other, QStringLiteral("A request header is not valid."));
                return;
            }
        }
        const QString scheme = request.url.scheme();
        const bool secure = scheme == QLatin1String("https");
        // Only http and https are spoken.
        if (!request.url.isValid() || request.url.host().isEmpty() ||
            (!secure && scheme != QLatin1String("http"))) {
            failLater(Failure::Protocol, QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
            return;
        }
        m_out = requestHead(request) + request.body;

        QAbstractSocket* socket = nullptr;
        if (secure) {
            auto* tls = new QSslSocket;
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            // ALPN offers only HTTP/1.1, because the parser below reads nothing else.
            configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
            tls->setSslConfiguration(configuration);
            QObject::connect(tls, &QSslSocket::encrypted, &m_context, [this] { writeRequest(); });
            socket = tls;
        } else {
            socket = new QTcpSocket;
            QObject::connect(socket, &QAbstractSocket::connected, &m_context, [this] { writeRequest(); });
        }
        m_socket = socket;
        // The cap keeps unread data in the connection instead of in the socket object, which slows
        // a server that writes faster than the reader reads.
        socket->setReadBufferSize(kSocketBuffer);
        QObject::connect(socket, &QIODevice::readyRead, &m_context, [this] {
            restartSilence();
            take();
        });
        // m_unwritten counts down from the request's full size. requestSent fires when it reaches
        // zero; it stays at or below zero afterwards, so later writes report nothing.
        QObject::connect(socket, &QIODevice::bytesWritten, &m_context, [this](qint64 written) {
            restartSilence();
            if (m_unwritten <= 0)
                return;
            m_unwritten -= written;
            if (m_unwritten <= 0)
                m_events->requestSent();
        });
        // Only marks the close; take() decides whether the answer was complete.
        QObject::connect(socket, &QAbstractSocket::disconnected, &m_context, [this] {
            m_peerClosed = true;
            take();
        });
        QObject::connect(
            socket, &QAbstractSocket::errorOccurred, &m_context, [this](QAbstractSocket::SocketError error) {
                if (error == QAbstractSocket::RemoteHostClosedError) {
                    m_peerClosed = true;
                    take();
                    return;
                }
                // The code is the socket error plus one, so ConnectionRefusedError (0) does not
                // read as "no failure".
                fail(failureOf(error), m_socket ? m_socket->errorString() : QString(), int(error) + 1);
            });
        const quint16 port = quint16(request.url.port(secure ? 443 : 80));
        if (secure)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(request.url.host(), port);
        else
            socket->connectToHost(request.url.host(), port);
        socket->setReadBufferSize(kSocketBuffer);
        // Started here so the timeout also covers connecting and the TLS handshake.
        restartSilence();
    }

    // Drops the socket without calling finished on Events.
    ~PacedReply() override { dropSocket(); }

    int status() const override { return m_status; }
    Headers headers() const override { return m_headers; }
    bool isFinished() const override { return m_finished; }
    Failure failure() const override { return m_failure; }
    int failureCode() const override { return m_failureCode; }
    QString errorString() const override { return m_error; }
    qint64 bytesAvailable() const override { return m_body.size() - m_bodyRead; }

    QByteArray read(qint64 maxSize) override {
        const qint64 n = qMin(maxSize, bytesAvailable());
        if (n <= 0)
            return {};
        // Reading 70 KiB of a 100 KiB body takes m_bodyRead past 64 KiB and past half the buffer,
        // so the read part is removed. This keeps m_body from holding bytes already handed out.
        QByteArray out = m_body.mid(m_bodyRead, n);
        m_bodyRead += n;
        if (m_bodyRead == m_body.size()) {
            m_body.clear();
            m_bodyRead = 0;
        } else if (m_bodyRead > kSocketBuffer && m_bodyRead * 2 > m_body.size()) {
            m_body.remove(0, m_bodyRead);
            m_bodyRead = 0;
        }
        // Reading freed room, so more may be taken off the connection.
        takeLater();
        return out;
    }
    QByteArray readAll() override { return read(bytesAvailable()); }

    void setReadBufferSize(qint64 size) override {
        // Negative sizes become 0, which sets no reader limit.
        m_bufferSize = qMax<qint64>(0, size);
        takeLater();
    }

    void abort() override {
        if (m_finished)
            return;
        // finish tells Events synchronously, so the owner's finished comes before abort returns.
        fail(Failure::Aborted, QStringLiteral("Operation canceled"), 0);
    }

private:
    enum class Stage { Head, ChunkSize, ChunkData, ChunkEnd, Trailers, Body, UntilClose, Done };

    void writeRequest() {
        if (m_socket)
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_socket && !m_out.isEmpty()) {
            m_unwritten = m_out.size();
            m_socket->write(m_out);
            m_out.clear();
        }
    }

    void restartSilence() {
        if (m_silence.interval() > 0 && !m_finished)
            m_silence.start();
    }

    // Counts both the parsed body waiting for the reader and the raw bytes not yet parsed, chunk
    // framing included.
    qint64 unread() const { return bytesAvailable() + m_in.size(); }

    // Bytes that may be taken off the connection now.
    qint64 room() const {
        // The head may use kMaxHead plus its 4-byte terminator. With a 32 KiB buffer, 20 KiB of
        // unread body and 4 KiB in m_in, room is 8 KiB.
        if (m_stage == Stage::Head)
            return kMaxHead + 4 - m_in.size();
        if (m_bufferSize == 0)
            return kSocketBuffer;
        return m_bufferSize - unread();
    }

    void takeLater() {
        if (m_takeQueued || m_finished)
            return;
        m_takeQueued = true;
        // At most one take is queued, and it runs from the event loop, so read() never re-enters
        // take() through the owner's readyRead handler.
        QTimer::singleShot(0, &m_context, [this] {
            m_takeQueued = false;
            take();
        });
    }

    // Takes what there is room for off the connection, and tells the reader what came.
    void take() {
        if (m_finished || !m_socket)
            return;
        // Snapshots of the buffered body, the received count and the status, so the reports after
        // the loop name only what changed.
        const qint64 before = m_body.size() - m_bodyRead;
        const qint64 receivedBefore = m_received;
        const int statusBefore = m_status;
        bool held = false;
        for (;;) {
            const qint64 space = room();
            if (space <= 0) {
                held = true;
                break;
            }
            const QByteArray bytes = m_socket->read(qMin(space, kSocketBuffer));
            if (bytes.isEmpty())
                break;
            m_in += bytes;
            // On false the reply has already failed and told Events, so nothing more may be done
            // here.
            if (!parse())
                return;
            // After the end of the answer, bytes left on the socket are not read.
            if (m_stage == Stage::Done)
                break;
        }
        // Held back by the reader, the service is not the one that is silent: its silence counts from
        // when there is room again.
        if (held) {
            m_silence.stop();
        } else if (m_silence.interval() > 0 && !m_silence.isActive()) {
            restartSilence();
        }
        // Once the server closed and all it sent is read, nothing more can come.
        const bool ended = !held && m_peerClosed && m_socket->bytesAvailable() == 0;
        const bool more = m_body.size() - m_bodyRead > before || m_received > receivedBefore;
        // Any Events call may delete the reply and this object with it. m_alive expires then, so
        // each check stops before freed members are touched.
        const std::weak_ptr<bool> alive = m_alive;
        // Fires once, when the first final status is read; a 1xx answer leaves m_status at 0.
        if (statusBefore == 0 && m_status != 0) {
            m_events->headersReceived();
            if (alive.expired() || m_finished)
                return;
        }
        if (more) {
            m_events->downloadProgress(m_received);
            if (alive.expired())
                return;
            m_events->readyRead();
            if (alive.expired() || m_finished)
                return;
        }
        // A complete answer with a status of 400 or more ends as Failure::Status.
        if (m_stage == Stage::Done)
            finish(m_status >= 400 ? Failure::Status : Failure::None, QString());
        else if (ended && m_stage == Stage::UntilClose)
            finish(m_status >= 400 ? Failure::Status : Failure::None, QString());
        else if (ended)
            fail(Failure::RemoteHostClosed, QStringLiteral("Connection closed"), 0);
    }

    void deliver(const QByteArray& bytes) {
        m_body += bytes;
        // m_received counts every body byte ever delivered, while m_body shrinks as the reader
        // reads.
        m_received += bytes.size();
    }

    // Reads what `m_in` holds; false when the answer is malformed (the reply has then failed).
    bool parse() {
        // Each case either consumes and breaks out of the switch to try the next stage, or returns
        // true when it needs more bytes.
        for (;;) {
            switch (m_stage) {
            case Stage::Head: {
                const qsizetype end = m_in.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_in.size() > kMaxHead)
                        return malformed();
                    return true;
                }
                const QByteArray head = m_in.left(end);
                m_in.remove(0, end + 4);
                if (!readHead(head))
                    return malformed();
                break;
            }
            case Stage::ChunkSize: {
                const qsizetype end = m_in.indexOf("\r\n");
                if (end < 0)
                    return m_in.size() <= kMaxLine || malformed();
                QByteArray size = m_in.left(end);
                m_in.remove(0, end + 2);
                // Chunk extensions after ';' are dropped.
                if (const qsizetype extension = size.indexOf(';'); extension >= 0)
                    size.truncate(extension);
                bool ok = false;
                size = size.trimmed();
                m_remaining = size.toLongLong(&ok, 16);
                // "1a" gives 26. Sizes are limited to 15 hex digits so the value fits in qint64.
                if (!ok || size.isEmpty() || size.size() > 15 || m_remaining < 0)
                    return malformed();
                // A zero-size chunk ends the data, and trailers follow.
                m_stage = m_remaining == 0 ? Stage::Trailers : Stage::ChunkData;
                break;
            }
            case Stage::ChunkData:
            case Stage::Body: {
                if (m_in.isEmpty())
                    return true;
                // Delivers only up to the chunk or body end; bytes past it stay in m_in for the
                // next stage.
                const qsizetype n = qsizetype(qMin<qint64>(m_remaining, m_in.size()));
                deliver(m_in.left(n));
                m_in.remove(0, n);
                m_remaining -= n;
                if (m_remaining > 0)
                    return true;
                m_stage = m_stage == Stage::Body ? Stage::Done : Stage::ChunkEnd;
                break;
            }
            case Stage::ChunkEnd:
                // Waits until both bytes of the CRLF after a chunk's data are there.
                if (m_in.size() < 2)
                    return true;
                if (!m_in.startsWith("\r\n"))
                    return malformed();
                m_in.remove(0, 2);
                m_stage = Stage::ChunkSize;
                break;
            // Trailers are read line by line and discarded; an empty line (end == 0) ends the
            // answer.
            case Stage::Trailers: {
                const qsizetype end = m_in.indexOf("\r\n");
                if (end < 0)
                    return m_in.size() <= kMaxHead || malformed();
                m_in.remove(0, end + 2);
                if (end == 0)
                    m_stage = Stage::Done;
                break;
            }
            // Everything is body; take() decides the end when the server closes.
            case Stage::UntilClose:
                if (!m_in.isEmpty()) {
                    deliver(m_in);
                    m_in.clear();
                }
                return true;
            case Stage::Done:
                m_in.clear();
                return true;
            }
        }
    }

    // The status line and the headers; false when they are malformed.
    bool readHead(const QByteArray& head) {
        // The head is split on LF and a trailing CR is trimmed from each line, but finding the
        // head's end in parse still needs CRLFCRLF.
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        // "HTTP/1.1 404" (12 bytes) is accepted. A reason phrase must follow a space at index 12.
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
            return false;
        bool ok = false;
        const int status = statusLine.mid(9, 3).toInt(&ok);
        if (!ok || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine[12] != ' '))
            return false;
        Headers headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or with an empty name, fails the whole head.
            if (colon <= 0)
                return false;
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // an interim answer: the real one follows
        if (status < 200)
            return true;
        m_status = status;
        m_headers = headers;
        QByteArray transferEncoding;
        QByteArray contentLength;
        for (const auto& [name, value] : headers) {
            if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
                transferEncoding = value.toLower();
            else if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value;
        }
        // HEAD, 204 and 304 carry no body. Chunked encoding comes before Content-Length, and with
        // neither, the body runs until the server closes. When several Content-Length headers
        // come, the last one wins.
        if (m_head || status == 204 || status == 304) {
            m_stage = Stage::Done;
        } else if (transferEncoding.contains("chunked")) {
            m_stage = Stage::ChunkSize;
        } else if (!contentLength.isEmpty()) {
            m_remaining = contentLength.toLongLong(&ok);
            if (!ok || m_remaining < 0)
                return false;
            m_stage = m_remaining == 0 ? Stage::Done : Stage::Body;
        } else {
            m_stage = Stage::UntilClose;
        }
        return true;
    }

    bool malformed() {
        fail(Failure::Protocol, QStringLiteral("The server's answer is not valid HTTP."), 0);
        return false;
    }

    void failLater(Failure failure, const QString& text) {
        // m_context as the receiver drops the call if this object is destroyed first.
        QTimer::singleShot(0, &m_context, [this, failure, text] { fail(failure, text, 0); });
    }

    void fail(Failure failure, const QString& text, int code) {
        if (m_finished)
            return;
        m_failureCode = code;
        finish(failure, text);
    }

    void finish(Failure failure, const QString& text) {
        // The first end wins. The socket is dropped before Events hears of it, because that call
        // may delete this object.
        if (m_finished)
            return;
        m_finished = true;
        m_failure = failure;
        m_error = text;
        m_silence.stop();
        dropSocket();
        m_events->finished();
    }

    void dropSocket() {
        if (!m_socket)
            return;
        QAbstractSocket* socket = m_socket;
        m_socket = nullptr;
        // Disconnecting from m_context first keeps the signals raised by abort() from reaching
        // take() or fail().
        QObject::disconnect(socket, nullptr, &m_context, nullptr);
        socket->abort();
        // It may be telling of bytes right now.
        socket->deleteLater();
    }

    Events* m_events;
    // The receiver for every connection and queued call. Its destruction with this object cuts
    // them all.
    QObject m_context;
    QTimer m_silence;
    QPointer<QAbstractSocket> m_socket;
    const bool m_head;
    QByteArray m_out;
    // Bytes of the request not yet handed to the network.
    qint64 m_unwritten = 0;
    QByteArray m_in;
    QByteArray m_body;
    qint64 m_bodyRead = 0;
    // 0: no reader limit.
    qint64 m_bufferSize = 0;
    // Bytes left in the current chunk or fixed-length body.
    qint64 m_remaining = 0;
    qint64 m_received = 0;
    Stage m_stage = Stage::Head;
    int m_status = 0;
    Headers m_headers;
    // Set by the server's close, whether it arrives as disconnected or as RemoteHostClosedError.
    bool m_peerClosed = false;
    bool m_takeQueued = false;
    bool m_finished = false;
    Failure m_failure = Failure::None;
    int m_failureCode = 0;
    QString m_error;
    // Expires with this object; take() uses a weak copy to notice deletion during Events calls.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<ReplyEngine> sendPaced(const Request& request, Events* events) {
    // The caller keeps ownership of events, which must outlive the returned reply's calls into it.
    return std::make_unique<PacedReply>(request, events);
}

} // namespace kit::net::engine
