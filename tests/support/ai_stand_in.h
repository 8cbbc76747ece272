#pragma once

// A stand-in for the AI service (the Anthropic Messages API) on 127.0.0.1: it checks the key, records
// every request as sent, answers with scripted messages and streams scripted events in the service's
// wire format, at a chosen chunk size and pace, optionally cut off, gone silent, endless or held back
// until released. It writes no faster than the client reads.

#include "http_request.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

class AiStandIn : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray repeat{}; // when set, the body is sent chunked and followed by this, over and over
    };

    // The events of a streamed answer and how they are sent.
    struct Stream {
        QByteArray events{};                 // the body: event blocks, each ending with "\n\n"
        int chunkSize = 0;                   // bytes per write; 0 sends the body at once
        int delayMs = 0;                     // pause before each write
        std::optional<qsizetype> cutAfter{}; // close the connection after this many body bytes
        bool thenSilent = false;             // after the events, keep the connection open and send nothing
        QByteArray repeat{};                 // after the events, send this over and over
    };

    static inline const QString defaultKey = QStringLiteral("sk-ant-stand-in-key");

    explicit AiStandIn(QString apiKey = defaultKey);
    ~AiStandIn() override;

    // The base URL (without "/v1/messages").
    QString url() const;
    QString apiKey;

    QList<ProxiedRequest> requests;
    // Answers to the next requests, in order, whatever they ask; a wrong key is refused first.
    QList<Reply> replies;
    // Without a scripted reply: a streamed request gets this stream, an extraction a tool call with this
    // input, any other request a one-word message.
    Stream stream;
    QJsonObject toolInput;
    // While set, answers wait until release().
    bool holdReplies = false;
    void release();
    int heldCount() const { return static_cast<int>(m_held.size()); }

    // Connections the client keeps open.
    int openConnections() const { return static_cast<int>(m_sockets.size()); }
    // Body bytes written to clients so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

    // Wire pieces.
    static QByteArray event(const QByteArray& name, const QJsonObject& data);
    static QByteArray textDelta(const QString& text);
    static QByteArray messageDelta(const QString& stopReason);
    static QByteArray messageStop();
    static QByteArray errorEvent(const QString& type, const QString& message);
    // A whole answer as the service streams it: message_start, content_block_start, ping, one delta per
    // piece, content_block_stop, message_delta with the stop reason, message_stop.
    static QByteArray draft(const QStringList& pieces,
                            const QString& stopReason = QStringLiteral("end_turn"));
    // The body of an answer that calls "extract_resume" with `input`, after a short text block.
    static QByteArray toolUseAnswer(const QJsonObject& input);
    // The service's error body.
    static QByteArray errorBody(const QString& type, const QString& message);

Q_SIGNALS:
    void received();

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        ProxiedRequest request;
    };

    struct Job;

    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ProxiedRequest& request);
    void sendStream(QPointer<QTcpSocket> socket, Stream stream);
    void sendChunked(QTcpSocket* socket, int status, const QByteArray& contentType, const Stream& stream);
    void writeNext(const std::shared_ptr<Job>& job);

    QTcpServer m_server;
    QSet<QTcpSocket*> m_sockets;
    QList<Held> m_held;
    qint64 m_bodyBytesSent = 0;
};
