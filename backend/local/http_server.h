#pragma once

#include "body_limit.h"
#include "http_types.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace local_backend {

struct ConnectionLimits {
    // A connection that sends or takes no byte for this long is closed; so is one whose request head
    // has not arrived whole this long after it began.
    int idleTimeoutMs = 30000;
    // Connections open at once. One more closes the connection idle longest (since its last complete
    // request) to make room; while every slot is taken, a connection open longer than the idle limit is
    // closed after its next answer. When none can make room, the newcomer is answered 503 and closed.
    int maxConnections = 128;
    // A request's head and body together must bring at least this many bytes a second, counted from
    // when its first byte came (for a connection's first request, from when it was accepted) and after
    // a grace; else it is answered 408 and its connection closed. What the head declares buys no time.
    // An answer must be taken at the same pace from when it begins, else its connection is closed.
    qint64 minimumBytesPerSecond = 4096;
    int rateGraceMs = 3000;
    // Tells whether a request head carries a valid key or token. When set, connections whose last head
    // did not (and those whose first head is still arriving) are held to `keylessConnections`: one more
    // closes the keyless one idle longest to make room, so that they never keep a signed request out.
    std::function<bool(const HttpRequest& head)> isSigned;
    // At most this many keyless connections; 0: a quarter of `maxConnections` (at least one).
    int keylessConnections = 0;
    qint64 memoryBody = kMemoryBody;
    // Where bodies past `memoryBody` are written while they arrive (the temporary folder when empty).
    QString spoolDir;
};

class HttpConnection;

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
    // Connections not yet closing that hold no signed request (see ConnectionLimits::isSigned).
    int keylessConnections() const;

    // The reply as it goes on the wire; `close` adds "Connection: close".
    static QByteArray serialize(const HttpReply& reply, bool close, bool withBody = true);
    // False for the statuses that never have a body (204, 304).
    static bool carriesBody(const HttpReply& reply);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class HttpConnection;

    void acceptWaiting();
    int keylessShare() const;
    // The connection to close for a newcomer, if any may be closed.
    HttpConnection* roomMaker(bool keylessOnly) const;

    // The connections that count against the caps, shared with them as `m_open` is.
    struct Slots {
        std::list<HttpConnection*> live; // open and not closing, oldest first
        QElapsedTimer clock;
        // on `clock`, when a newcomer last found every slot taken
        std::optional<qint64> fullAt;
    };

    BodyLimit m_limit;
    ConnectionLimits m_limits;
    Handler m_handler;
    // shared with the connections, which may outlive the server's own members while it is destroyed
    std::shared_ptr<int> m_open = std::make_shared<int>(0);
    std::shared_ptr<Slots> m_slots = std::make_shared<Slots>();
    std::unique_ptr<QSocketNotifier> m_acceptor;
    QTimer m_acceptPause;
    bool m_outOfDescriptors = false;
};

} // namespace local_backend
