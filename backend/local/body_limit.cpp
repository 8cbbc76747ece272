#include "body_limit.h"

#include <QTcpSocket>

namespace local_backend {

std::optional<RequestFraming::Refusal> RequestFraming::feed(QByteArrayView fresh) {
    if (m_refused)
        return m_refused;
    qsizetype pos = 0;
    while (pos < fresh.size()) {
        if (m_bodyLeft > 0) {
            const qint64 take = std::min<qint64>(m_bodyLeft, fresh.size() - pos);
            m_bodyLeft -= take;
            pos += take;
            continue;
        }
        // Only as much as can still belong to an allowed head (and its end) is kept.
        const qsizetype room = kMaxRequestHead + 4 - m_head.size();
        const qsizetype take = std::min<qsizetype>(fresh.size() - pos, room);
        const qsizetype searchFrom = std::max<qsizetype>(0, m_head.size() - 3);
        m_head.append(fresh.sliced(pos, take));
        const qsizetype end = m_head.indexOf("\r\n\r\n", searchFrom);
        if (end < 0) {
            // full, and no head end in it: the end lies past the cap
            if (m_head.size() >= kMaxRequestHead + 4)
                m_refused = Refusal{431, "Request Header Fields Too Large"};
            return m_refused;
        }
        // bytes taken beyond this head belong to the body (or to the next request)
        pos += take - (m_head.size() - (end + 4));
        const QByteArray head = m_head.left(end);
        m_head.clear();
        if ((m_refused = startBody(head)))
            return m_refused;
    }
    return std::nullopt;
}

std::optional<RequestFraming::Refusal> RequestFraming::startBody(const QByteArray& head) {
    qint64 length = 0;
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                return Refusal{400, "Bad Request"};
        } else if (name == "transfer-encoding" && value.toLower() != "identity") {
            return Refusal{411, "Length Required"};
        }
    }
    const QByteArray target = lines.value(0).trimmed().split(' ').value(1);
    if (length > m_limit(target))
        return Refusal{413, "Payload Too Large"};
    m_bodyLeft = length;
    return std::nullopt;
}

namespace {

class RequestSizeGuard : public QObject {
public:
    RequestSizeGuard(QTcpSocket* socket, BodyLimit limit)
        : QObject(socket)
        , m_socket(socket)
        , m_framing(std::move(limit)) {
        connect(socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::inspect);
    }

private:
    void inspect() {
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        // The HTTP server reads everything after each look, so what is there now is new.
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        if (const auto refusal = m_framing.feed(fresh))
            refuse(*refusal);
    }

    void refuse(const RequestFraming::Refusal& refusal) {
        m_refused = true;
        m_socket->readAll();
        const QByteArray status = QByteArray::number(refusal.status);
        const QByteArray body = R"({"statusCode":")" + status + R"(","error":")" + refusal.reason +
                                R"(","message":"The request is too large or has no length"})";
        m_socket->write("HTTP/1.1 " + status + ' ' + refusal.reason +
                        "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    RequestFraming m_framing;
    bool m_refused = false;
};

} // namespace

LimitedTcpServer::LimitedTcpServer(BodyLimit limit, QObject* parent)
    : QTcpServer(parent)
    , m_limit(std::move(limit)) {}

void LimitedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // connected before the HTTP server's own handler, so it sees each chunk first
    new RequestSizeGuard(socket, m_limit);
    addPendingConnection(socket);
}

} // namespace local_backend
