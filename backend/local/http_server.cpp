#include "http_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace local_backend {

namespace {

// What a connection reads at a time, and at most keeps read ahead of the request it frames.
constexpr qint64 kReadChunk = 64 * 1024;
// What a connection sends at a time, and at most holds of an answer beyond the answer's own bytes.
constexpr qint64 kWriteChunk = 64 * 1024;
// Accepts in one go, so that a flood of connections does not keep the others waiting.
constexpr int kAcceptsAtOnce = 64;
// Connections the kernel may hold for accepting.
constexpr int kListenBacklog = 1024;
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
// its peer's bytes wait in the network's buffers). The socket reads; replies go out through a
// descriptor of its own, so that requests read before the peer closed its side are still answered.
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, int out, HttpServer* server)
        : QObject(server)
        , m_socket(socket)
        , m_out(out)
        , m_writable(out, QSocketNotifier::Write)
        , m_server(server)
        , m_open(server->m_open)
        , m_slots(server->m_slots)
        , m_framing(server->m_limit, server->m_limits.memoryBody, server->m_limits.spoolDir) {
        socket->setParent(this);
        socket->setReadBufferSize(kReadChunk);
        ++*m_open;
        m_slot = m_slots->live.insert(m_slots->live.end(), this);
        m_openedAt = m_idleSince = m_slots->clock.elapsed();
        // unknown until its first head has come
        m_keyless = bool(server->m_limits.isSigned);
        m_writable.setEnabled(false);
        connect(&m_writable, &QSocketNotifier::activated, this, &HttpConnection::flushOut);
        m_rateTimer.setSingleShot(true);
        connect(&m_rateTimer, &QTimer::timeout, this, &HttpConnection::checkRate);
        // a connection is made to send: its first request is timed from here
        startRate();
        m_timer.setSingleShot(true);
        m_timer.setInterval(server->m_limits.idleTimeoutMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { close(true); });
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
        connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::peerClosed);
        m_timer.start();
    }
    ~HttpConnection() override {
        --*m_open;
        leaveSlots();
        closeOut();
    }

    bool isKeyless() const { return m_keyless; }
    qint64 idleSince() const { return m_idleSince; }
    bool answering() const { return m_answering; }

    // Whether closing it now would cut work under way: a request arriving (a head only while its grace
    // lasts, with `headsOnly` nothing else) or one answered.
    bool busy(bool headsOnly) const {
        if (m_answering || m_holding)
            return true;
        const bool inHead = m_framing.inHead() || !m_unread.isEmpty();
        if (inHead && m_rating && m_rateClock.elapsed() < m_server->m_limits.rateGraceMs)
            return true;
        return !headsOnly && (m_framing.inBody() || m_framing.hasRequest());
    }

    // Made to leave room for another connection: one between requests goes as an idle one does.
    void evict() {
        if (!m_framing.inHead() && !m_framing.inBody() && !m_framing.hasRequest() && m_unread.isEmpty() &&
            m_socket->bytesAvailable() == 0)
            close(true);
        else
            refuse(503, "Service Unavailable", "Too many connections");
    }

private:
    void leaveSlots() {
        if (m_slot)
            m_slots->live.erase(*std::exchange(m_slot, std::nullopt));
    }

    void closeOut() {
        if (m_out < 0)
            return;
        m_writable.setEnabled(false);
        ::close(std::exchange(m_out, -1));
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
        if (!m_rating)
            return;
        if (m_answering) {
            // what the network took meanwhile counts before the verdict
            if (behindRate())
                flushOut();
            if (!m_rating || !m_answering)
                return;
            if (!behindRate()) {
                scheduleRate();
                return;
            }
            close(true);
            return;
        }
        if (m_closing)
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

    // The peer closed its side: what it sent before is still answered, then the connection goes.
    void peerClosed() {
        m_peerGone = true;
        if (m_closing) {
            if (!outputPending())
                close(true);
            return;
        }
        m_unread += m_socket->readAll();
        schedulePump();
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
            if (m_holding || outputPending())
                return;
            if (std::optional<HttpRequest> request = m_framing.take()) {
                m_idleSince = m_slots->clock.elapsed();
                answer(*request);
                // the body's file goes as soon as the request is answered
                request.reset();
                schedulePump();
                return;
            }
            const QByteArray fresh =
                m_unread.isEmpty() ? m_socket->read(kReadChunk) : std::exchange(m_unread, {});
            if (fresh.isEmpty()) {
                // nothing more can come
                if (m_peerGone)
                    close(true);
                return;
            }
            const bool headWaiting = m_framing.inHead();
            if (!m_rating)
                startRate();
            qsizetype used = 0;
            const std::optional<RequestFraming::Refusal> refusal = m_framing.feed(fresh, &used);
            if (used < fresh.size())
                m_unread = fresh.mid(used);
            m_rateBytes += used;
            if (const std::optional<HttpRequest> head = m_framing.takeHead();
                head && m_server->m_limits.isSigned)
                m_keyless = !m_server->m_limits.isSigned(*head);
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
            if (m_framing.takeContinue())
                send("HTTP/1.1 100 Continue\r\n\r\n");
        }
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
        // while every slot is taken, one connection may hold its slot for the idle limit, however often
        // it asks
        const std::optional<qint64> fullAt = m_slots->fullAt;
        const qint64 now = m_slots->clock.elapsed();
        const qint64 idleLimit = m_server->m_limits.idleTimeoutMs;
        const bool crowded = fullAt && now - *fullAt < idleLimit && now - m_openedAt >= idleLimit;
        const bool last = !request.keepAlive || crowded;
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
        const bool withBody = !head && HttpServer::carriesBody(reply);
        m_answering = true;
        startRate();
        send(HttpServer::serialize(reply, last, false), withBody ? reply.body : QByteArray(),
             withBody ? reply.file : nullptr);
        if (last)
            close(false);
    }

    // Queues `head`, then `body` or the whole of `file`, and sends what the network takes now.
    void send(const QByteArray& head, const QByteArray& body = {}, std::shared_ptr<QFile> file = {}) {
        m_chunk = m_chunkAt < m_chunk.size() ? m_chunk.mid(m_chunkAt) + head : head;
        m_chunkAt = 0;
        m_body = body;
        m_bodyAt = 0;
        m_fileLeft = file ? file->size() : 0;
        m_file = std::move(file);
        flushOut();
    }

    bool outputPending() const {
        return m_chunkAt < m_chunk.size() || m_bodyAt < m_body.size() || m_fileLeft > 0;
    }

    // The next piece to send once the last has gone: a slice of the body as it is, or what the file
    // gives next. False at the end, or when the file gives less than it had.
    bool refill() {
        if (m_bodyAt < m_body.size()) {
            const qsizetype n = std::min<qsizetype>(kWriteChunk, m_body.size() - m_bodyAt);
            m_chunk = QByteArray::fromRawData(m_body.constData() + m_bodyAt, n);
            m_bodyAt += n;
        } else if (m_fileLeft > 0) {
            m_chunk = m_file->read(std::min(kWriteChunk, m_fileLeft));
            if (m_chunk.isEmpty())
                return false;
            m_fileLeft -= m_chunk.size();
        } else {
            return false;
        }
        m_chunkAt = 0;
        return true;
    }

    // Sends what the network takes now; the rest when it takes more.
    void flushOut() {
        while (m_out >= 0) {
            if (m_chunkAt >= m_chunk.size() && !refill()) {
                if (m_fileLeft > 0) {
                    // the file ended early: the answer cannot be made whole
                    close(true);
                    return;
                }
                break;
            }
            const ssize_t n = ::send(m_out, m_chunk.constData() + m_chunkAt,
                                     size_t(m_chunk.size() - m_chunkAt), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_writable.setEnabled(true);
                return;
            }
            if (n < 0) {
                close(true);
                return;
            }
            m_chunkAt += n;
            if (m_answering)
                m_rateBytes += n;
            if (!m_closing || m_answering)
                m_timer.start();
        }
        m_writable.setEnabled(false);
        m_chunk = QByteArray();
        m_chunkAt = 0;
        m_body = QByteArray();
        m_bodyAt = 0;
        m_file.reset();
        sent();
    }

    // Everything queued has gone to the network.
    void sent() {
        if (std::exchange(m_answering, false))
            stopRate();
        if (m_closing) {
            if (m_peerGone) {
                close(true);
                return;
            }
            ::shutdown(m_out, SHUT_WR);
            m_timer.setInterval(kLingerMs);
            m_timer.start();
            return;
        }
        schedulePump();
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
        stopRate();
        send(HttpServer::serialize(jsonRefusal(status, reason, message), true));
        close(false);
    }

    // Ends the connection, at once or once what was written has gone out (the answer under way keeps
    // its pace rule meanwhile).
    void close(bool now) {
        if (now || !m_answering)
            stopRate();
        if (!m_closing) {
            m_closing = true;
            leaveSlots();
            m_unread.clear();
            if (!now) {
                // what the peer still sends is dropped unread
                connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
                m_socket->readAll();
            }
        }
        if (now || m_out < 0 || (m_peerGone && !outputPending())) {
            m_timer.stop();
            m_rateTimer.stop();
            m_writable.setEnabled(false);
            m_socket->abort();
            closeOut();
            deleteLater();
            return;
        }
        if (!outputPending())
            ::shutdown(m_out, SHUT_WR);
        // a peer that reads nothing cannot keep the connection open by it
        m_timer.start();
    }

    QTcpSocket* m_socket;
    // the connection's own descriptor for what it sends
    int m_out;
    QSocketNotifier m_writable;
    HttpServer* m_server;
    std::shared_ptr<int> m_open;
    std::shared_ptr<HttpServer::Slots> m_slots;
    RequestFraming m_framing;
    // read from the socket past the end of the request that waits
    QByteArray m_unread;
    QTimer m_timer;
    // the least pace of the request arriving, or of the answer going
    QTimer m_rateTimer;
    QElapsedTimer m_rateClock;
    qint64 m_rateBytes = 0;
    bool m_rating = false;
    std::optional<std::list<HttpConnection*>::iterator> m_slot;
    bool m_keyless = false;
    // on the slots' clock
    qint64 m_openedAt = 0;
    qint64 m_idleSince = 0;
    bool m_closing = false;
    // the peer has closed its side
    bool m_peerGone = false;
    // a reply waits to be written
    bool m_holding = false;
    bool m_answering = false;
    bool m_pumping = false;
    bool m_pumpScheduled = false;
    // what is being sent: the current piece, then the rest of the body or of the file
    QByteArray m_chunk;
    qsizetype m_chunkAt = 0;
    QByteArray m_body;
    qsizetype m_bodyAt = 0;
    std::shared_ptr<QFile> m_file;
    qint64 m_fileLeft = 0;
};

HttpServer::HttpServer(BodyLimit limit, ConnectionLimits limits, Handler handler, QObject* parent)
    : QTcpServer(parent)
    , m_limit(std::move(limit))
    , m_limits(std::move(limits))
    , m_handler(std::move(handler)) {
    m_slots->clock.start();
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
    // a churn of connections past the queue's room would wait a second each for its retry
    setListenBacklogSize(kListenBacklog);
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

int HttpServer::keylessConnections() const {
    return int(std::count_if(m_slots->live.begin(), m_slots->live.end(),
                             [](const HttpConnection* c) { return c->isKeyless(); }));
}

// The one idle longest among those whose closing cuts no work; among keyless ones, when each is still
// in its head's grace, the oldest all the same, as a newcomer is keyless too.
HttpConnection* HttpServer::roomMaker(bool keylessOnly) const {
    HttpConnection* idlest = nullptr;
    HttpConnection* oldest = nullptr;
    for (HttpConnection* c : m_slots->live) {
        if (keylessOnly && !c->isKeyless())
            continue;
        if (!oldest && !c->answering())
            oldest = c;
        if (!c->busy(keylessOnly) && (!idlest || c->idleSince() < idlest->idleSince()))
            idlest = c;
    }
    return idlest ? idlest : keylessOnly ? oldest : nullptr;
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
        out += "Content-Length: " + QByteArray::number(reply.bodySize()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody && !noBody && !reply.file)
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
    if (m_limits.isSigned && keylessConnections() >= keylessShare()) {
        if (HttpConnection* room = roomMaker(true))
            room->evict();
    }
    if (int(m_slots->live.size()) >= m_limits.maxConnections) {
        m_slots->fullAt = m_slots->clock.elapsed();
        if (HttpConnection* room = roomMaker(false))
            room->evict();
    }
    const int out = int(m_slots->live.size()) < m_limits.maxConnections
                        ? ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0)
                        : -1;
    if (out < 0) {
        socket->write(serialize(jsonRefusal(503, "Service Unavailable", "Too many connections"), true));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // one that reads nothing is dropped soon all the same
        QTimer::singleShot(kLingerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        return;
    }
    new HttpConnection(socket, out, this);
}

} // namespace local_backend
