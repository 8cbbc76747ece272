#include "http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

namespace local_backend {

namespace {

// Replies already queued on a connection past which no further request of it is handled until the
// peer has read them.
constexpr qint64 kMaxQueuedReply = 8 * 1024 * 1024;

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

// One accepted connection: its framing, its time-out and the replies it still has to write.
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, HttpServer* server)
        : QObject(server)
        , m_socket(socket)
        , m_server(server)
        , m_open(server->m_open)
        , m_framing(server->m_limit, server->m_limits.memoryBody, server->m_limits.spoolDir) {
        socket->setParent(this);
        ++*m_open;
        m_timer.setSingleShot(true);
        m_timer.setInterval(server->m_limits.idleTimeoutMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { close(true); });
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::read);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            m_timer.start();
            if (m_socket->bytesToWrite() < kMaxQueuedReply)
                handleWaiting();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] { close(true); });
        m_timer.start();
    }
    ~HttpConnection() override { --*m_open; }

private:
    void read() {
        if (m_closing) {
            m_socket->readAll();
            return;
        }
        // bytes of a head that began earlier do not put off its deadline
        const bool headWaiting = m_framing.inHead();
        const QByteArray fresh = m_socket->readAll();
        if (fresh.isEmpty())
            return;
        const std::optional<RequestFraming::Refusal> refusal = m_framing.feed(fresh);
        if (!headWaiting || !m_framing.inHead())
            m_timer.start();
        if (m_framing.takeContinue() && !refusal)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        handleWaiting();
        if (refusal && !m_closing) {
            const QByteArray message = refusal->status == 503 ? "The request body could not be stored"
                                                              : "The request is too large or has no length";
            m_socket->write(
                HttpServer::serialize(jsonRefusal(refusal->status, refusal->reason, message), true));
            close(false);
        }
    }

    void handleWaiting() {
        while (!m_closing && m_socket->bytesToWrite() < kMaxQueuedReply) {
            std::optional<HttpRequest> request = m_framing.take();
            if (!request)
                return;
            // the handler may take a while: the peer's wait is not its idleness
            m_timer.stop();
            const HttpReply reply = m_server->m_handler(*request);
            m_timer.start();
            const bool last = !request->keepAlive;
            // the body on its own: the socket then keeps the reply's bytes instead of a copy of them
            m_socket->write(HttpServer::serialize(reply, last, false));
            if (request->method != "HEAD" && HttpServer::carriesBody(reply) && !reply.body.isEmpty())
                m_socket->write(reply.body);
            if (last)
                close(false);
        }
    }

    // Ends the connection, at once or once what was written has gone out.
    void close(bool now) {
        if (!m_closing) {
            m_closing = true;
            if (!now)
                m_socket->disconnectFromHost();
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
    RequestFraming m_framing;
    QTimer m_timer;
    bool m_closing = false;
};

HttpServer::HttpServer(BodyLimit limit, ConnectionLimits limits, Handler handler, QObject* parent)
    : QTcpServer(parent)
    , m_limit(std::move(limit))
    , m_limits(std::move(limits))
    , m_handler(std::move(handler)) {
    // Out of descriptors, accepting stops; it starts again shortly instead of never.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qWarning() << "accepting a connection failed:" << error;
        pauseAccepting();
        QTimer::singleShot(100, this, [this] { resumeAccepting(); });
    });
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
    if (*m_open >= m_limits.maxConnections) {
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
