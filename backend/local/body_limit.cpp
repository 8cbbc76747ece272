#include "body_limit.h"

#include <QTcpSocket>

namespace local_backend {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;

class RequestSizeGuard : public QObject {
public:
    RequestSizeGuard(QTcpSocket* socket, qint64 maxBody)
        : QObject(socket)
        , m_socket(socket)
        , m_maxBody(maxBody) {
        connect(socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::inspect);
    }

private:
    void inspect() {
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        qsizetype pos = 0;
        while (pos < fresh.size()) {
            if (m_bodyLeft > 0) {
                const qint64 take = std::min<qint64>(m_bodyLeft, fresh.size() - pos);
                m_bodyLeft -= take;
                pos += take;
                continue;
            }
            m_head.append(fresh.mid(pos));
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_head.size() > kMaxHead)
                    refuse(431, "Request Header Fields Too Large");
                return;
            }
            // bytes of `fresh` beyond this head belong to the body (or to the next request)
            pos = fresh.size() - (m_head.size() - (end + 4));
            const QByteArray head = m_head.left(end);
            m_head.clear();
            if (!startBody(head))
                return;
        }
    }

    bool startBody(const QByteArray& head) {
        qint64 length = 0;
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    refuse(400, "Bad Request");
                    return false;
                }
            } else if (name == "transfer-encoding" && value.toLower() != "identity") {
                refuse(411, "Length Required");
                return false;
            }
        }
        if (length > m_maxBody) {
            refuse(413, "Payload Too Large");
            return false;
        }
        m_bodyLeft = length;
        return true;
    }

    void refuse(int status, const QByteArray& reason) {
        m_refused = true;
        m_socket->readAll();
        const QByteArray body = R"({"statusCode":")" + QByteArray::number(status) + R"(","error":")" +
                                reason + R"(","message":"The request is too large or has no length"})";
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    qint64 m_maxBody;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    bool m_refused = false;
};

} // namespace

LimitedTcpServer::LimitedTcpServer(qint64 maxBody, QObject* parent)
    : QTcpServer(parent)
    , m_maxBody(maxBody) {}

void LimitedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // connected before the HTTP server's own handler, so it sees each chunk first
    new RequestSizeGuard(socket, m_maxBody);
    addPendingConnection(socket);
}

} // namespace local_backend
