#include "http_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace local_backend {

namespace {

// What a connection reads at a time, and at most keeps read ahead of the request it frames.
constexpr qint64 kReadChunk = 64 * 1024;
// A body this large gets one more second per 100 KB past its deadline.
constexpr qint64 kLargeBody = 1024 * 1024;
constexpr qint64 kBytesPerExtraSecond = 100 * 1024;
// Accepts in one go, so that a flood of connections does not keep the others waiting.
constexpr int kAcceptsAtOnce = 64;
// The pause when no descriptor is left for another connection.
constexpr int kAcceptPauseMs = 100;
// How long a refused connection may take to read its refusal.
constexpr int kLingerMs = 1000;

QByteArray reasonOf(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

HttpReply jsonRefusal(int status, const QByteArray& reason, const QByteArray& message) {
    HttpReply reply =
        HttpReply::json(status, R"({"statusCode":")" + QByteArray::number(status) + R"(","error":")" +
                                    reason + R"(","message":")" + message + R"("})");
    return reply;
}

} // namespace

// One accepted connection: its framing, its time-outs and the reply it still has to write. It holds
// at most one request: while one waits or its reply is unsent, the connection reads nothing more (and
// its peer's bytes wait in the network's buffers).
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, HttpServer* server)
        : QObject(server)
        , m_socket(socket)
        , m_server(server)
        , m_open(server->m_open)
        , m_slots(server->m_slots)
        , m_framing(server->m_limit, server->m_limits.memoryBody, server->m_limits.spoolDir) {
        socket->setParent(this);
        socket->setReadBufferSize(kReadChunk);
        ++*m_open;
        ++m_slots->live;
        // unknown until its first head has come
        if (server->m_limits.isSigned)
            m_keyless = m_slots->keyless.insert(m_slots->keyless.end(), this);
        m_rateTimer.setSingleShot(true);
        connect(&m_rateTimer, &QTimer::timeout, this, &HttpConnection::checkRate);
        // a connection is made to send: its first request is timed from here
        startRate();
        m_timer.setSingleShot(true);
        m_timer.setInterval(server->m_limits.idleTimeoutMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { close(true); });
        m_bodyTimer.setSingleShot(true);
        connect(&m_bodyTimer, &QTimer::timeout, this, [this] { refuse(408, "Request Timeout"); });
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            m_timer.start();
            if (m_socket->bytesToWrite() == 0)
                schedulePump();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] { close(true); });
        m_timer.start();
    }
    ~HttpConnection() override {
        --*m_open;
        leaveSlots();
    }

    // Made to leave room for another connection.
    void evict() { refuse(503, "Service Unavailable", "Too many connections"); }

private:
    void leaveSlots() {
        if (std::exchange(m_counted, false))
            --m_slots->live;
        setKeyless(false);
    }

    void setKeyless(bool keyless) {
        if (keyless && !m_keyless && m_counted)
            m_keyless = m_slots->keyless.insert(m_slots->keyless.end(), this);
        else if (!keyless && m_keyless)
            m_slots->keyless.erase(*std::exchange(m_keyless, std::nullopt));
    }

    void startRate() {
        m_rateClock.start();
        m_rateBytes = 0;
        m_rating = true;
        scheduleRate();
    }

    void scheduleRate() {
        const ConnectionLimits& limits = m_server->m_limits;
        if (limits.minimumBytesPerSecond <= 0)
            return;
        const qint64 due = limits.rateGraceMs + m_rateBytes * 1000 / limits.minimumBytesPerSecond;
        m_rateTimer.start(
            int(std::clamp<qint64>(due - m_rateClock.elapsed(), 0, std::numeric_limits<int>::max())));
    }

    bool behindRate() const {
        const ConnectionLimits& limits = m_server->m_limits;
        return m_rateClock.elapsed() >=
               limits.rateGraceMs + m_rateBytes * 1000 / limits.minimumBytesPerSecond;
    }

    void checkRate() {
        if (!m_rating || m_closing)
            return;
        if (behindRate()) {
            // bytes that came while the server was busy with another request count before the verdict
            m_socket->waitForReadyRead(0);
            if (!m_rating || m_closing)
                return;
        }
        if (!behindRate()) {
            scheduleRate();
            return;
        }
        // A connection that has sent nothing yet is closed without an answer, as an idle one is: a client
        // that opened it ahead of need would read a refusal there as the answer to its next request.
        if (m_rateBytes == 0 && !m_framing.inHead() && !m_framing.inBody()) {
            close(true);
            return;
        }
        refuse(408, "Request Timeout", "The request arrived too slowly");
    }

    // Reads and frames until a request is whole, answers it, and comes back for the next one later, so
    // that other connections are served in between.
    void pump() {
        if (m_pumping)
            return;
        m_pumping = true;
        pumpOnce();
        m_pumping = false;
    }

    void pumpOnce() {
        while (!m_closing) {
            if (m_holding || m_socket->bytesToWrite() > 0)
                return;
            if (std::optional<HttpRequest> request = m_framing.take()) {
                answer(*request);
                // the body's file goes as soon as the request is answered
                request.reset();
                schedulePump();
                return;
            }
            const QByteArray fresh =
                m_unread.isEmpty() ? m_socket->read(kReadChunk) : std::exchange(m_unread, {});
            if (fresh.isEmpty())
                return;
            const bool headWaiting = m_framing.inHead();
            const bool bodyWaiting = m_framing.inBody();
            if (!m_rating)
                startRate();
            qsizetype used = 0;
            const std::optional<RequestFraming::Refusal> refusal = m_framing.feed(fresh, &used);
            if (used < fresh.size())
                m_unread = fresh.mid(used);
            m_rateBytes += used;
            if (const std::optional<HttpRequest> head = m_framing.takeHead();
                head && m_server->m_limits.isSigned)
                setKeyless(!m_server->m_limits.isSigned(*head));
            if (m_framing.hasRequest() || (!m_framing.inHead() && !m_framing.inBody()))
                stopRate();
            else
                scheduleRate();
            // bytes of a head that began earlier do not put off its deadline
            if (!headWaiting || !m_framing.inHead())
                m_timer.start();
            if (refusal) {
                refuse(refusal->status, refusal->reason);
                return;
            }
            if (!bodyWaiting && m_framing.inBody())
                m_bodyTimer.start(bodyDeadlineMs(m_framing.bodyLength()));
            else if (!m_framing.inBody())
                m_bodyTimer.stop();
            if (m_framing.takeContinue()) {
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                m_socket->flush();
            }
        }
    }

    qint64 bodyDeadlineMs(qint64 length) const {
        qint64 ms = m_server->m_limits.bodyTimeoutMs;
        if (length > kLargeBody)
            ms += length / kBytesPerExtraSecond * 1000;
        return std::min<qint64>(ms, std::numeric_limits<int>::max());
    }

    void schedulePump() {
        if (m_pumpScheduled)
            return;
        m_pumpScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pumpScheduled = false;
                pump();
            },
            Qt::QueuedConnection);
    }

    void answer(const HttpRequest& request) {
        // the handler may take a while: the peer's wait is not its idleness
        m_timer.stop();
        const HttpReply reply = m_server->m_handler(request);
        const bool last = !request.keepAlive;
        const bool head = request.method == "HEAD";
        if (reply.holdMs > 0) {
            m_holding = true;
            QTimer::singleShot(reply.holdMs, Qt::PreciseTimer, this, [this, reply, last, head] {
                m_holding = false;
                write(reply, last, head);
                schedulePump();
            });
            return;
        }
        write(reply, last, head);
    }

    void write(const HttpReply& reply, bool last, bool head) {
        if (m_closing)
            return;
        m_timer.start();
        // the body on its own: the socket then keeps the reply's bytes instead of a copy of them
        m_socket->write(HttpServer::serialize(reply, last, false));
        if (!head && HttpServer::carriesBody(reply) && !reply.body.isEmpty())
            m_socket->write(reply.body);
        // on its way before a peer that has stopped sending closes the socket
        m_socket->flush();
        if (last)
            close(false);
    }

    void stopRate() {
        m_rating = false;
        m_rateTimer.stop();
    }

    void refuse(int status, const QByteArray& reason, QByteArray message = {}) {
        if (m_closing)
            return;
        if (message.isEmpty())
            message = status == 503   ? "The request body could not be stored"
                      : status == 408 ? "The request did not arrive in time"
                      : status == 400 ? "The request is malformed"
                                      : "The request is too large or has no length";
        // what is left is the refusal, which needs no long wait
        m_timer.setInterval(kLingerMs);
        m_socket->write(HttpServer::serialize(jsonRefusal(status, reason, message), true));
        m_socket->flush();
        close(false);
    }

    // Ends the connection, at once or once what was written has gone out.
    void close(bool now) {
        m_bodyTimer.stop();
        stopRate();
        if (!m_closing) {
            m_closing = true;
            leaveSlots();
            m_unread.clear();
            if (!now) {
                // what the peer still sends is dropped unread
                connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
                m_socket->readAll();
                m_socket->disconnectFromHost();
            }
        }
        if (now || m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_timer.stop();
            m_socket->abort();
            deleteLater();
            return;
        }
        // a peer that reads nothing cannot keep the connection open by it
        m_timer.start();
    }

    QTcpSocket* m_socket;
    HttpServer* m_server;
    std::shared_ptr<int> m_open;
    std::shared_ptr<HttpServer::Slots> m_slots;
    RequestFraming m_framing;
    // read from the socket past the end of the request that waits
    QByteArray m_unread;
    QTimer m_timer;
    QTimer m_bodyTimer;
    // the least pace of the request arriving
    QTimer m_rateTimer;
    QElapsedTimer m_rateClock;
    qint64 m_rateBytes = 0;
    bool m_rating = false;
    bool m_counted = true;
    std::optional<std::list<HttpConnection*>::iterator> m_keyless;
    bool m_closing = false;
    // a reply waits to be written
    bool m_holding = false;
    bool m_pumping = false;
    bool m_pumpScheduled = false;
};

HttpServer::HttpServer(BodyLimit limit, ConnectionLimits limits, Handler handler, QObject* parent)
    : QTcpServer(parent)
    , m_limit(std::move(limit))
    , m_limits(std::move(limits))
    , m_handler(std::move(handler)) {
    m_acceptPause.setSingleShot(true);
    m_acceptPause.setInterval(kAcceptPauseMs);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_acceptor)
            m_acceptor->setEnabled(true);
    });
}

HttpServer::~HttpServer() = default;

// QTcpServer's own accepting cannot be relied on when descriptors run out: its socket keeps the first
// error it met (the "try again" that ends every round of accepts), so a later EMFILE reads as
// temporary, and it neither pauses nor reports, but polls and fails again at once, for ever. This
// server accepts by itself instead and pauses for a while when no descriptor is left.
bool HttpServer::listen(const QHostAddress& address, quint16 port) {
    if (!QTcpServer::listen(address, port))
        return false;
    pauseAccepting();
    m_acceptor = std::make_unique<QSocketNotifier>(socketDescriptor(), QSocketNotifier::Read);
    connect(m_acceptor.get(), &QSocketNotifier::activated, this, &HttpServer::acceptWaiting);
    return true;
}

void HttpServer::acceptWaiting() {
    for (int i = 0; i < kAcceptsAtOnce; ++i) {
        const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            m_outOfDescriptors = false;
            incomingConnection(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            if (!std::exchange(m_outOfDescriptors, true))
                qWarning() << "accepting a connection failed:" << qt_error_string(error)
                           << "- trying again every" << kAcceptPauseMs << "ms";
            m_acceptor->setEnabled(false);
            m_acceptPause.start();
        }
        return;
    }
}

int HttpServer::keylessShare() const {
    if (m_limits.keylessConnections > 0)
        return std::min(m_limits.keylessConnections, m_limits.maxConnections);
    return std::max(1, m_limits.maxConnections / 4);
}

bool HttpServer::carriesBody(const HttpReply& reply) {
    return reply.status != 204 && reply.status != 304;
}

QByteArray HttpServer::serialize(const HttpReply& reply, bool close, bool withBody) {
    const bool noBody = !carriesBody(reply);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (!noBody)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody && !noBody)
        out += reply.body;
    return out;
}

void HttpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // a reply's head and body go out as two writes: without this the body waits for the peer's delayed ack
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // the oldest keyless connection makes room: the new one may be signed
    if (m_limits.isSigned && !m_slots->keyless.empty() &&
        (int(m_slots->keyless.size()) >= keylessShare() || m_slots->live >= m_limits.maxConnections))
        m_slots->keyless.front()->evict();
    if (m_slots->live >= m_limits.maxConnections) {
        socket->write(serialize(jsonRefusal(503, "Service Unavailable", "Too many connections"), true));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // one that reads nothing is dropped soon all the same
        QTimer::singleShot(1000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        return;
    }
    new HttpConnection(socket, this);
}

} // namespace local_backend
