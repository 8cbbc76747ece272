/*
 * Serves HTTP to the client under test on a loopback port picked by the system. The constructor
 * accepts connections, and each readyRead calls serve(), which records the request in `requests`
 * and asks `handler` for a reply. A reply is written at once by answer(), which closes the
 * connection after it. An empty optional parks the socket in m_waiting until release() answers
 * every parked socket with one reply. Sockets are children of the server and are deleted once they
 * disconnect. m_waiting holds QPointers, so a socket deleted meanwhile reads as null and is
 * skipped.
 */
#include "stub_server.h"

#include <http_request_reader.h>

#include <QJsonArray>
#include <QJsonDocument>

// Only an object or an array is serialized. A number, string, bool or null leaves the body empty,
// so a scalar answer such as 5 has to be built as a plain StubReply with its bytes.
StubReply StubReply::json(int status, const QJsonValue& value) {
    QByteArray body;
    if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return {status, body, "application/json"};
}

StubServer::StubServer() {
    // Port 0 lets the system choose a free port, which url() reads back through serverPort(). The
    // result of listen() is not checked.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains all pending connections, because one newConnection signal can stand for several
        // accepted sockets.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // As a child of the server, each socket is destroyed with the StubServer, so resetting
            // the stub also drops connections that are still open or parked.
            socket->setParent(this);
            // serve() returns without answering when no whole request can be read yet, and runs
            // again on the next readyRead.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // deleteLater is used rather than delete because the socket is still emitting its own
            // disconnected signal at that point.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString StubServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void StubServer::close() {
    m_server.close();
}

// Counts only parked sockets that still exist; a QPointer becomes null once its socket has been
// deleted after a disconnect.
int StubServer::waiting() const {
    int n = 0;
    for (const auto& s : m_waiting)
        n += s ? 1 : 0;
    return n;
}

void StubServer::release(const StubReply& reply) {
    // Swapping the list out empties m_waiting before any answer is written, so each parked socket
    // is answered once and a second release() with nothing newly parked does nothing.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& socket : waiting) {
        if (socket)
            answer(socket, reply);
    }
}

QList<StubRequest> StubServer::requestsTo(const QByteArray& path) const {
    QList<StubRequest> out;
    for (const auto& r : requests) {
        if (r.path == path)
            out << r;
    }
    return out;
}

void StubServer::serve(QTcpSocket* socket) {
    // An empty result means no complete request was read on this readyRead; the socket stays open
    // and is tried again.
    std::optional<StubRequest> read = readHttpRequest<StubRequest>(socket);
    if (!read)
        return;
    StubRequest request = std::move(*read);

    // Recorded before the handler runs, so a parked request is already in `requests` when
    // `received` fires.
    requests << request;
    // With no handler set, every request gets status 404, the body {} and the default JSON content
    // type.
    const std::optional<StubReply> reply = handler ? handler(request) : StubReply{404, "{}"};
    if (reply)
        answer(socket, *reply);
    else
        m_waiting << socket;
    // Emitted for answered and parked requests alike.
    Q_EMIT received();
}

void StubServer::answer(QTcpSocket* socket, const StubReply& reply) {
    // The reason phrase is Stub whatever the status; Content-Length is the body's byte count, and
    // extra headers follow in their list order.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // After the reply, the connection is closed, so each connection carries exactly one request
    // and one answer.
    socket->disconnectFromHost();
}
