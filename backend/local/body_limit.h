#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTcpServer>

#include <functional>
#include <optional>

namespace local_backend {

// The largest request head (request line and headers) a connection may send.
constexpr qsizetype kMaxRequestHead = 64 * 1024;

// The body cap of a request, by its target (path and query as sent).
using BodyLimit = std::function<qint64(QByteArrayView target)>;

// Follows the requests on one connection byte by byte, however the bytes arrive, and says when one must
// be refused before its body is read: a head past kMaxRequestHead (431), a body past its cap (413), no
// length (411) or a malformed length (400).
class RequestFraming {
public:
    struct Refusal {
        int status;
        QByteArray reason;
    };

    explicit RequestFraming(BodyLimit limit)
        : m_limit(std::move(limit)) {}

    // The refusal once one is due; after it, the connection is done.
    std::optional<Refusal> feed(QByteArrayView bytes);

private:
    std::optional<Refusal> startBody(const QByteArray& head);

    BodyLimit m_limit;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    std::optional<Refusal> m_refused;
};

// A TCP server whose connections refuse a request as RequestFraming says. It watches the bytes ahead of
// the HTTP server, which reads the socket after it.
class LimitedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LimitedTcpServer(BodyLimit limit, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    BodyLimit m_limit;
};

} // namespace local_backend
