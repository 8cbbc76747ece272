#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests that need to see exactly what the client sends and
// to answer as the backend's services would (including not answering at all).

#include <http_request.h>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

struct StubRequest : ProxiedRequest {
    QJsonObject json() const { return jsonBody(body).toObject(); }
};

struct StubReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers{};

    static StubReply json(int status, const QJsonValue& value);
};

class StubServer : public QObject {
    Q_OBJECT
public:
    // Decides the answer; an empty optional keeps the request waiting until release().
    using Handler = std::function<std::optional<StubReply>(const StubRequest&)>;

    StubServer();
    QString url() const;
    void close();

    Handler handler;
    QList<StubRequest> requests;

    int waiting() const;
    // Answers every waiting request with `reply`.
    void release(const StubReply& reply);
    // Requests whose path is `path`.
    QList<StubRequest> requestsTo(const QByteArray& path) const;

Q_SIGNALS:
    void received();

private:
    void serve(QTcpSocket* socket);
    static void answer(QTcpSocket* socket, const StubReply& reply);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_waiting;
};
