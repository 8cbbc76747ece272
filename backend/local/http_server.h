#pragma once

#include "body_limit.h"
#include "http_types.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>

namespace local_backend {

struct ConnectionLimits {
    // A connection that sends or takes no byte for this long is closed; so is one whose request head
    // has not arrived whole this long after it began.
    int idleTimeoutMs = 30000;
    // A request's body must arrive whole this long after its head (a second more per 100 KB of a body
    // past 1 MB); else it is answered 408 and its connection closed.
    int bodyTimeoutMs = 30000;
    // Connections open at once; one more is answered 503 and closed.
    int maxConnections = 128;
    qint64 memoryBody = kMemoryBody;
    // Where bodies past `memoryBody` are written while they arrive (the temporary folder when empty).
    QString spoolDir;
};

// An HTTP/1.1 server over TCP: reads requests as RequestFraming frames them, hands each whole request
// to `handler` in turn, and writes its reply. Refused requests are answered and their connection
// closed.
class HttpServer : public QTcpServer {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    HttpServer(BodyLimit limit, ConnectionLimits limits, Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens and accepts connections itself (QTcpServer::listen would leave accepting to Qt).
    bool listen(const QHostAddress& address, quint16 port = 0);

    int openConnections() const { return *m_open; }

    // The reply as it goes on the wire; `close` adds "Connection: close".
    static QByteArray serialize(const HttpReply& reply, bool close, bool withBody = true);
    // False for the statuses that never have a body (204, 304).
    static bool carriesBody(const HttpReply& reply);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class HttpConnection;

    void acceptWaiting();

    BodyLimit m_limit;
    ConnectionLimits m_limits;
    Handler m_handler;
    // shared with the connections, which may outlive the server's own members while it is destroyed
    std::shared_ptr<int> m_open = std::make_shared<int>(0);
    std::unique_ptr<QSocketNotifier> m_acceptor;
    QTimer m_acceptPause;
    bool m_outOfDescriptors = false;
};

} // namespace local_backend
