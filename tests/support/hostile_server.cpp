/*
 * Answers each connection's one request with a status line and headers, then a body that never
 * ends. serve reads the whole request and writes the head. It then either starts a drip timer or
 * fills the socket. Each bytesWritten signal refills the socket, so writing keeps to the pace at
 * which the client reads.
 */
#include "hostile_server.h"

#include "accept_connections.h"
#include "http_request.h"
#include "http_request_reader.h"

#include <QTimer>

namespace {

// Unsent bytes a socket holds before the next piece waits for them to leave.
constexpr qint64 kUnsent = 256 * 1024;

} // namespace

HostileServer::HostileServer(Body body, int status, QByteArray contentType)
    : m_body(body)
    , m_status(status)
    , m_contentType(std::move(contentType))
    , m_piece(
          QByteArray(R"({"id":"00000000-0000-0000-0000-000000000000","name":"endless"},)").repeated(1024)) {
    // Port 0 takes any free port; url reports the one chosen.
    m_server.listen(QHostAddress::LocalHost, 0);
    acceptConnections(m_server, this, m_sockets, [this](QTcpSocket* socket) { serve(socket); });
}

HostileServer::~HostileServer() {
    // Aborting tells of the end, which changes the set.
    const QSet<QTcpSocket*> open = m_sockets;
    for (QTcpSocket* socket : open)
        socket->abort();
}

QString HostileServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void HostileServer::serve(QTcpSocket* socket) {
    // Once a socket is being answered, any further bytes are read and dropped.
    if (socket->property("answering").toBool()) {
        socket->readAll();
        return;
    }
    if (!readHttpRequest<ProxiedRequest>(socket))
        return;
    ++m_requests;
    socket->setProperty("answering", true);
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(m_status) + " Hostile\r\nContent-Type: " + m_contentType + "\r\n";
    head +=
        m_body == Body::HugeLength ? "Content-Length: 1000000000000\r\n" : "Transfer-Encoding: chunked\r\n";
    socket->write(head + "\r\n");
    if (m_body == Body::Drip) {
        // The timer is the socket's child, so it goes away with the socket.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket,
                [this, socket] { writeBody(socket, m_piece.left(qMax(1, dripBytes))); });
        timer->start(dripEvery);
        return;
    }
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { fill(socket); });
    fill(socket);
}

void HostileServer::fill(QTcpSocket* socket) {
    // Keeps up to 256 KiB unsent; each piece is 1,024 copies of one JSON object text.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kUnsent)
        writeBody(socket, m_piece);
}

void HostileServer::writeBody(QTcpSocket* socket, const QByteArray& bytes) {
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_body == Body::HugeLength)
        socket->write(bytes);
    else
        socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    m_bodyBytesSent += bytes.size();
}
