#pragma once

#include <QTcpServer>

namespace local_backend {

// A TCP server whose connections refuse a request before its body is read when the body would exceed
// `maxBody` bytes (413), when its head grows too large (431) or when it has no length (411). It watches
// the bytes ahead of the HTTP server, which reads the socket after it.
class LimitedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LimitedTcpServer(qint64 maxBody, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_maxBody;
};

} // namespace local_backend
