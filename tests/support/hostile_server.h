#pragma once

// An HTTP/1.1 server on 127.0.0.1 that answers every request with a status line and headers, then a
// body that never ends: sent as fast as the client takes it (chunked, or under a Content-Length it never
// reaches), or a few bytes at a time. It writes only when the bytes before have left, so it waits on the
// client rather than polling.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>

class HostileServer : public QObject {
public:
    enum class Body {
        Endless,    // chunked, as fast as the client reads
        HugeLength, // "Content-Length: 1000000000000", then as fast as the client reads
        Drip,       // chunked, `dripBytes` every `dripEvery`
    };

    explicit HostileServer(Body body, int status = 200, QByteArray contentType = "application/json");
    ~HostileServer() override;

    QString url() const;

    int dripBytes = 64;
    std::chrono::milliseconds dripEvery{250};

    int requests() const { return m_requests; }
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int openConnections() const { return int(m_sockets.size()); }

private:
    void serve(QTcpSocket* socket);
    void fill(QTcpSocket* socket);
    void writeBody(QTcpSocket* socket, const QByteArray& bytes);

    Body m_body;
    int m_status;
    QByteArray m_contentType;
    QByteArray m_piece;
    QTcpServer m_server;
    QSet<QTcpSocket*> m_sockets;
    int m_requests = 0;
    qint64 m_bodyBytesSent = 0;
};
