#include "ai_stand_in.h"

#include "accept_connections.h"
#include "http_request_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void writeHead(QTcpSocket* socket, int status, const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Stand-in\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    socket->write(out);
}

void writeChunk(QTcpSocket* socket, const QByteArray& data) {
    socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
}

// Unsent bytes a socket may hold before the next write waits for the client to read.
constexpr qint64 kUnsentCap = 256 * 1024;

} // namespace

struct AiStandIn::Job {
    QPointer<QTcpSocket> socket;
    QList<QByteArray> chunks;
    qsizetype index = 0;
    bool cut = false;
    bool silent = false;
    QByteArray repeat;
    int delayMs = 0;
    bool waiting = false;  // for the bytes before to leave
    bool watching = false; // the socket tells this job when bytes left
};

AiStandIn::AiStandIn(QString key)
    : apiKey(std::move(key)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    acceptConnections(m_server, this, m_sockets, [this](QTcpSocket* socket) { serve(socket); });
}

AiStandIn::~AiStandIn() = default;

QString AiStandIn::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void AiStandIn::release() {
    holdReplies = false;
    const auto held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (h.socket)
            answer(h.socket, h.request);
    }
}

void AiStandIn::serve(QTcpSocket* socket) {
    while (std::optional<ProxiedRequest> read = readHttpRequest<ProxiedRequest>(socket)) {
        requests << *read;
        Q_EMIT received();
        if (holdReplies)
            m_held.append({socket, *read});
        else
            answer(socket, *read);
    }
}

void AiStandIn::answer(QTcpSocket* socket, const ProxiedRequest& request) {
    Reply reply;
    std::optional<Stream> streamed;
    if (request.method != "POST" || request.path != "/v1/messages") {
        reply = {404, errorBody(QStringLiteral("not_found_error"), QStringLiteral("Not found"))};
    } else if (request.header("x-api-key") != apiKey.toUtf8()) {
        reply = {401, errorBody(QStringLiteral("authentication_error"), QStringLiteral("invalid x-api-key"))};
    } else if (!replies.isEmpty()) {
        reply = replies.takeFirst();
    } else {
        const QJsonObject body = request.json().toObject();
        if (body.value(QStringLiteral("stream")).toBool())
            streamed = stream;
        else if (body.contains(QStringLiteral("tools")))
            reply.body = toolUseAnswer(toolInput);
        else
            reply.body = compact(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("msg_stand_in")},
                {QStringLiteral("type"), QStringLiteral("message")},
                {QStringLiteral("role"), QStringLiteral("assistant")},
                {QStringLiteral("content"),
                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                        {QStringLiteral("text"), QStringLiteral("Hi")}}}},
                {QStringLiteral("stop_reason"), QStringLiteral("max_tokens")},
            });
    }
    if (streamed) {
        sendStream(socket, *streamed);
        return;
    }
    if (!reply.repeat.isEmpty()) {
        sendChunked(socket, reply.status, reply.contentType,
                    Stream{.events = reply.body, .repeat = reply.repeat});
        return;
    }
    writeHead(
        socket, reply.status,
        {{"Content-Type", reply.contentType}, {"Content-Length", QByteArray::number(reply.body.size())}});
    socket->write(reply.body);
}

void AiStandIn::sendStream(QPointer<QTcpSocket> socket, Stream s) {
    sendChunked(socket, 200, "text/event-stream; charset=utf-8", s);
}

void AiStandIn::sendChunked(QTcpSocket* socket, int status, const QByteArray& contentType, const Stream& s) {
    writeHead(
        socket, status,
        {{"Content-Type", contentType}, {"Cache-Control", "no-cache"}, {"Transfer-Encoding", "chunked"}});
    QByteArray body = s.events;
    const bool cut = s.cutAfter && *s.cutAfter < body.size();
    if (cut)
        body.truncate(*s.cutAfter);
    QList<QByteArray> chunks;
    const qsizetype step = s.chunkSize > 0 ? s.chunkSize : qMax<qsizetype>(body.size(), 1);
    for (qsizetype at = 0; at < body.size(); at += step)
        chunks << body.mid(at, step);

    auto job = std::make_shared<Job>(Job{socket, chunks, 0, cut, s.thenSilent, s.repeat, s.delayMs});
    QTimer::singleShot(s.delayMs, socket, [this, job] { writeNext(job); });
}

// Writes one chunk per turn (after the delay), then ends the body, drops the connection or goes silent.
void AiStandIn::writeNext(const std::shared_ptr<Job>& job) {
    QTcpSocket* socket = job->socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The client reads slower than this writes: go on once the bytes before have left, which only the
    // client's reading lets them do.
    if (socket->bytesToWrite() > kUnsentCap) {
        job->waiting = true;
        if (!std::exchange(job->watching, true)) {
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, job] {
                if (job->waiting && job->socket && job->socket->bytesToWrite() <= kUnsentCap) {
                    job->waiting = false;
                    writeNext(job);
                }
            });
        }
        return;
    }
    QByteArray next;
    if (job->index < job->chunks.size())
        next = job->chunks[job->index++];
    else if (!job->repeat.isEmpty())
        next = job->repeat;
    if (next.isEmpty()) {
        if (job->cut)
            socket->disconnectFromHost();
        else if (!job->silent)
            socket->write("0\r\n\r\n");
        return;
    }
    writeChunk(socket, next);
    m_bodyBytesSent += next.size();
    socket->flush();
    QTimer::singleShot(job->delayMs, socket, [this, job] { writeNext(job); });
}

QByteArray AiStandIn::event(const QByteArray& name, const QJsonObject& data) {
    return "event: " + name + "\ndata: " + compact(data) + "\n\n";
}

QByteArray AiStandIn::textDelta(const QString& text) {
    return event("content_block_delta", {{QStringLiteral("type"), QStringLiteral("content_block_delta")},
                                         {QStringLiteral("index"), 0},
                                         {QStringLiteral("delta"),
                                          QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                                      {QStringLiteral("text"), text}}}});
}

QByteArray AiStandIn::messageDelta(const QString& stopReason) {
    return event("message_delta",
                 {{QStringLiteral("type"), QStringLiteral("message_delta")},
                  {QStringLiteral("delta"), QJsonObject{{QStringLiteral("stop_reason"), stopReason},
                                                        {QStringLiteral("stop_sequence"), QJsonValue::Null}}},
                  {QStringLiteral("usage"), QJsonObject{{QStringLiteral("output_tokens"), 42}}}});
}

QByteArray AiStandIn::messageStop() {
    return event("message_stop", {{QStringLiteral("type"), QStringLiteral("message_stop")}});
}

QByteArray AiStandIn::errorEvent(const QString& type, const QString& message) {
    return event("error", {{QStringLiteral("type"), QStringLiteral("error")},
                           {QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), type},
                                                                 {QStringLiteral("message"), message}}}});
}

QByteArray AiStandIn::draft(const QStringList& pieces, const QString& stopReason) {
    QByteArray body =
        event("message_start",
              {{QStringLiteral("type"), QStringLiteral("message_start")},
               {QStringLiteral("message"),
                QJsonObject{{QStringLiteral("id"), QStringLiteral("msg_stand_in")},
                            {QStringLiteral("type"), QStringLiteral("message")},
                            {QStringLiteral("role"), QStringLiteral("assistant")},
                            {QStringLiteral("content"), QJsonArray()},
                            {QStringLiteral("model"), QStringLiteral("claude-sonnet-4-6")},
                            {QStringLiteral("stop_reason"), QJsonValue::Null},
                            {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 100},
                                                                  {QStringLiteral("output_tokens"), 1}}}}}});
    body +=
        event("content_block_start",
              {{QStringLiteral("type"), QStringLiteral("content_block_start")},
               {QStringLiteral("index"), 0},
               {QStringLiteral("content_block"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                             {QStringLiteral("text"), QString()}}}});
    body += event("ping", {{QStringLiteral("type"), QStringLiteral("ping")}});
    for (const QString& piece : pieces)
        body += textDelta(piece);
    body += event("content_block_stop", {{QStringLiteral("type"), QStringLiteral("content_block_stop")},
                                         {QStringLiteral("index"), 0}});
    body += messageDelta(stopReason);
    body += messageStop();
    return body;
}

QByteArray AiStandIn::toolUseAnswer(const QJsonObject& input) {
    return compact(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("msg_stand_in")},
        {QStringLiteral("type"), QStringLiteral("message")},
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("model"), QStringLiteral("claude-haiku-4-5-20251001")},
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), QStringLiteral("Here is the extracted profile.")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")},
                                {QStringLiteral("id"), QStringLiteral("toolu_stand_in")},
                                {QStringLiteral("name"), QStringLiteral("extract_resume")},
                                {QStringLiteral("input"), input}}}},
        {QStringLiteral("stop_reason"), QStringLiteral("tool_use")},
    });
}

QByteArray AiStandIn::errorBody(const QString& type, const QString& message) {
    return compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                               {QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), type},
                                                                     {QStringLiteral("message"), message}}}});
}
