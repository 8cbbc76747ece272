#pragma once

// A small HTTP/1.1 forwarder on 127.0.0.1 between the application's backend client and the local
// backend: it records every request as sent, can answer some itself (to make them fail), can hold
// some back until released (to look at the screens while a write is under way) and can spoil the
// answer of a forwarded request as a failing network does.

#include "http_request.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

struct CannedReply {
    int status = 500;
    QByteArray body = R"({"message":"Injected failure"})";
};

// What happens to a request's answer after the backend has handled the request.
struct WireFault {
    enum Kind {
        DropConnection, // the connection closes before any byte of the answer
        CutBody,        // the status and headers (with the full length), `bodyBytes` of the body, then close
        Stall,          // the status and headers, `bodyBytes` of the body, then silence
    };
    Kind kind = DropConnection;
    qsizetype bodyBytes = 0;
};

class RecordingProxy : public QObject {
    Q_OBJECT
public:
    explicit RecordingProxy(QString upstream);
    QString url() const;

    // Answers a request instead of the backend when it returns a reply.
    std::function<std::optional<CannedReply>(const ProxiedRequest&)> intercept;
    // Keeps a request back (unsent) until release() when it returns true.
    std::function<bool(const ProxiedRequest&)> hold;
    // Spoils the answer of a request when it returns a fault (the backend handles the request first).
    std::function<std::optional<WireFault>(const ProxiedRequest&)> fault;

    QList<ProxiedRequest> requests;
    // Requests of `method` whose path starts with `pathPrefix`.
    QList<ProxiedRequest> matching(const QByteArray& method, const QByteArray& pathPrefix) const;
    int count(const QByteArray& method, const QByteArray& pathPrefix) const {
        return static_cast<int>(matching(method, pathPrefix).size());
    }

    int heldCount() const;
    void release();
    // Requests not answered yet (held ones included).
    int outstanding() const { return m_outstanding; }

Q_SIGNALS:
    void received();

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        ProxiedRequest request;
    };

    void serve(QTcpSocket* socket);
    void forward(QPointer<QTcpSocket> socket, ProxiedRequest request);
    static QByteArray head(int status, const QList<QPair<QByteArray, QByteArray>>& headers, qsizetype length);
    static void answer(QTcpSocket* socket, int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                       const QByteArray& body);

    QString m_upstream;
    QTcpServer m_server;
    QList<Held> m_held;
    int m_outstanding = 0;
};
