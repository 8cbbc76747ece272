/*
 * Stands between a client and an upstream HTTP server on a free local port, recording each request
 * and then answering it itself, holding it, or forwarding it. Each readyRead on an accepted socket
 * goes to serve(), which appends the request to `requests`, counts it as outstanding and emits
 * received() before anything else happens. The request is then answered from `intercept`, parked
 * in m_held until release(), or passed to forward(). forward() sends it upstream in a coroutine
 * that relays the reply or spoils it as `fault` chose, and lowers m_outstanding once the upstream
 * call returns.
 */
#include "recording_proxy.h"

#include <http_request_reader.h>

#include <http_client.h>

#include <QUrl>

RecordingProxy::RecordingProxy(QString upstream)
    : m_upstream(std::move(upstream)) {
    while (m_upstream.endsWith(QLatin1Char('/')))
        m_upstream.chop(1);
    // Port 0 lets the system pick a free port, which url() reads back from the server.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Parented to the proxy so open sockets go with it; deleteLater on disconnect frees
            // them earlier, and the QPointers kept in Held and forward() then read null.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString RecordingProxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QList<ProxiedRequest> RecordingProxy::matching(const QByteArray& method, const QByteArray& pathPrefix) const {
    QList<ProxiedRequest> out;
    for (const auto& r : requests) {
        if (r.method == method && r.path.startsWith(pathPrefix))
            out << r;
    }
    return out;
}

int RecordingProxy::heldCount() const {
    return static_cast<int>(m_held.size());
}

void RecordingProxy::release() {
    // m_held is emptied before anything is forwarded, so heldCount() drops to zero at once.
    const auto held = std::exchange(m_held, {});
    for (const Held& h : held)
        forward(h.socket, h.request);
}

void RecordingProxy::serve(QTcpSocket* socket) {
    std::optional<ProxiedRequest> read = readHttpRequest<ProxiedRequest>(socket);
    if (!read)
        return;
    ProxiedRequest request = std::move(*read);

    // Recorded before intercept and hold are asked, so canned and held requests also appear in
    // `requests` and matching().
    requests << request;
    ++m_outstanding;
    Q_EMIT received();
    if (intercept) {
        if (const std::optional<CannedReply> reply = intercept(request)) {
            answer(socket, reply->status, {{"Content-Type", "application/json"}}, reply->body);
            // A canned answer is final at once, unlike forwarded ones, whose count drops only when
            // the upstream call returns.
            --m_outstanding;
            return;
        }
    }
    if (hold && hold(request)) {
        m_held.append({socket, request});
        return;
    }
    forward(socket, request);
}

void RecordingProxy::forward(QPointer<QTcpSocket> socket, ProxiedRequest request) {
    test_support::Headers headers;
    for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        // The upstream URL gives the host, and the request is sent afresh, so the client's length
        // and connection-level headers are not passed on.
        if (lower == "host" || lower == "content-length" || lower == "connection" ||
            lower == "accept-encoding" || lower == "keep-alive" || lower == "transfer-encoding")
            continue;
        headers.append({name, value});
    }
    const QUrl url = QUrl::fromEncoded(m_upstream.toUtf8() + request.target, QUrl::StrictMode);
    std::optional<WireFault> spoil;
    if (fault)
        spoil = fault(request);
    // Takes everything by value and captures nothing, so the arguments outlive this call; QPointer
    // guards cover the proxy or client socket going away while the upstream call is pending.
    auto task = [](QPointer<RecordingProxy> self, QPointer<QTcpSocket> socket, QByteArray method, QUrl url,
                   test_support::Headers headers, QByteArray body,
                   std::optional<WireFault> spoil) -> QCoro::Task<void> {
        const test_support::HttpResponse response = co_await test_support::sendRequest(
            std::move(method), std::move(url), std::move(headers), std::move(body));
        if (self)
            --self->m_outstanding;
        if (!socket)
            co_return;
        QList<QPair<QByteArray, QByteArray>> out;
        for (const auto& [name, value] : response.headers) {
            const QByteArray lower = name.toLower();
            // head() writes its own Content-Length and Connection: close, so the upstream's
            // length, framing and connection headers are dropped.
            if (lower == "content-length" || lower == "connection" || lower == "content-encoding" ||
                lower == "transfer-encoding" || lower == "keep-alive")
                continue;
            out.append({name, value});
        }
        // A status of 0 from sendRequest is passed on to the client as 502.
        const int status = response.status == 0 ? 502 : response.status;
        if (!spoil) {
            answer(socket, status, out, response.body);
            co_return;
        }
        if (spoil->kind == WireFault::DropConnection) {
            socket->abort();
            co_return;
        }
        // The head carries the full body length while only bodyBytes follow: with a 100-byte body
        // and bodyBytes 10, the client reads Content-Length: 100 but gets 10 bytes. CutBody then
        // closes; Stall leaves the socket open and silent.
        socket->write(head(status, out, response.body.size()) + response.body.left(spoil->bodyBytes));
        if (spoil->kind == WireFault::CutBody)
            socket->disconnectFromHost();
    };
    task(QPointer<RecordingProxy>(this), std::move(socket), request.method, url, std::move(headers),
         request.body, spoil);
}

QByteArray RecordingProxy::head(int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                                qsizetype length) {
    // Every answer closes its connection, so each request comes on a connection of its own.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Proxied\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

void RecordingProxy::answer(QTcpSocket* socket, int status,
                            const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    socket->write(head(status, headers, body.size()) + body);
    socket->disconnectFromHost();
}
