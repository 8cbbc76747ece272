#include "transport.h"

#include "backend_exception.h"

#include <net/failure_words.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <new>
#include <utility>

namespace kit::backend {

namespace {

using kit::net::Failure;

constexpr qint64 kReadAhead = 1024 * 1024;
// An auth answer is a few kilobytes: it is read a little at a time, so what the network layer holds
// beside it stays small.
constexpr qint64 kAuthReadAhead = 16 * 1024;

// Room this large is mapped by itself, so growing it later moves no byte (smaller blocks may be
// copied to grow, holding the answer twice meanwhile).
constexpr qint64 kLargeRoom = 32 * 1024 * 1024;

enum class Kind { Auth, Rest, Storage };

// The room an answer's body gets once its head came: the length it names, else the cap when it is
// small or a first megabyte (pages that are never written take no memory).
// The body's length as the answer names it; -1 when it names none.
qint64 declaredLength(const net::Reply& reply) {
    bool known = false;
    const qint64 length = reply.header("content-length").trimmed().toLongLong(&known);
    return known && length >= 0 ? length : -1;
}

qint64 firstRoom(const net::Reply& reply, qint64 cap) {
    const qint64 length = declaredLength(reply);
    if (length >= 0 && length <= cap)
        return length;
    return std::min(cap, kReadAhead);
}

// What a request is, by its path under the base address.
Kind kindOf(const QUrl& url, const QByteArray& baseUrl) {
    const QByteArray basePath = QUrl::fromEncoded(baseUrl).path(QUrl::FullyEncoded).toUtf8();
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.startsWith(basePath))
        path = path.mid(basePath.size());
    if (path.startsWith("/auth/v1/") || path == "/auth/v1")
        return Kind::Auth;
    if (path.startsWith("/storage/v1/"))
        return Kind::Storage;
    return Kind::Rest;
}

struct ReplyGuard {
    QPointer<net::Reply> reply;
    ~ReplyGuard() {
        if (reply)
            reply->deleteLater();
    }
};

QString sizeInWords(qint64 bytes) {
    constexpr qint64 mb = 1024 * 1024;
    if (bytes >= mb && bytes % mb == 0)
        return QStringLiteral("%1 MB").arg(bytes / mb);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Names the failure without the network layer's own text, which may quote the address.
BackendException failureOf(const net::Reply& reply, qint64 cap) {
    const Failure failure = reply.failure();
    QString reason;
    switch (failure) {
    case Failure::Timeout:
    case Failure::Aborted:
        return BackendException::networkFailure(QStringLiteral("The server did not answer in time."), true);
    case Failure::TooLarge:
        return BackendException::networkFailure(
            QStringLiteral("The server's answer was larger than %1, so it was not read.")
                .arg(sizeInWords(cap)),
            false);
    case Failure::TooSlow:
        return BackendException::networkFailure(
            QStringLiteral("The server sent its answer too slowly, so it was given up."), true);
    case Failure::Deadline:
        return BackendException::networkFailure(
            QStringLiteral("The server's answer did not come whole in time, so it was given up."), true);
    case Failure::ModuleMissing:
        reason = reply.errorString();
        break;
    case Failure::ConnectionRefused:
    case Failure::RemoteHostClosed:
    case Failure::HostNotFound:
    case Failure::SecureConnection:
    case Failure::NetworkUnavailable:
    case Failure::Proxy:
        reason = net::failureInWords(failure);
        break;
    default:
        reason = net::failureInWords(Failure::Other);
        break;
    }
    return BackendException::networkFailure(QStringLiteral("Could not reach the server: %1.").arg(reason),
                                            false);
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Transport::Transport(net::Client* client, QByteArray baseUrl, QString anonKey, TransportLimits limits)
    : m_client(client)
    , m_baseUrl(std::move(baseUrl))
    , m_anonKey(std::move(anonKey))
    , m_limits(limits) {
    while (m_baseUrl.endsWith('/'))
        m_baseUrl.chop(1);
}

QUrl Transport::endpoint(const QByteArray& pathAndQuery) const {
    return QUrl::fromEncoded(m_baseUrl + pathAndQuery, QUrl::StrictMode);
}

void RequestLeft::tell() {
    if (m_told)
        return;
    m_told = true;
    if (m_waiting)
        resumeLater(std::chrono::milliseconds(0));
}

void RequestLeft::resumeLater(std::chrono::milliseconds after) {
    QTimer::singleShot(after, QCoreApplication::instance(), [weak = weak_from_this()] {
        if (const std::shared_ptr<RequestLeft> left = weak.lock())
            if (const std::coroutine_handle<> waiting = std::exchange(left->m_waiting, {}))
                waiting.resume();
    });
}

void RequestLeft::Told::await_suspend(std::coroutine_handle<> waiting) const {
    left->m_waiting = waiting;
    left->resumeLater(atMost);
}

QCoro::Task<HttpResponse> Transport::send(HttpRequest request, QString bearer) const {
    if (!m_client)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);
    net::Request r;
    r.method = request.method;
    r.url = request.url;
    r.body = std::move(request.body);
    // Qt's transfer reads the answer of a request with a body at the sender's speed, whatever the read
    // buffer says: those go paced by this reader, on a connection of their own.
    r.pacedByReader = r.method != "GET" && r.method != "HEAD";
    r.transferTimeout = m_limits.silence;
    r.minimumPace = m_limits.minimumPace;
    switch (kindOf(r.url, m_baseUrl)) {
    case Kind::Auth:
        r.maxBodyBytes = std::min(m_limits.maxAuthAnswerBytes, m_limits.maxAnswerBytes);
        r.deadline = m_limits.authDeadline;
        break;
    case Kind::Rest:
        r.maxBodyBytes = m_limits.maxAnswerBytes;
        r.deadline = m_limits.restDeadline;
        r.deadlineBytesPerSecond = m_limits.restBytesPerSecond;
        break;
    case Kind::Storage:
        r.maxBodyBytes = m_limits.maxAnswerBytes;
        r.deadline = m_limits.storageDeadline;
        r.deadlineBytesPerSecond = m_limits.storageBytesPerSecond;
        break;
    }
    const qint64 cap = r.maxBodyBytes;
    r.setHeader("apikey", m_anonKey.toUtf8());
    r.setHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_anonKey : bearer).toUtf8());
    r.headers.append(request.headers);

    ReplyGuard guard{m_client->send(r)};
    if (request.left)
        QObject::connect(guard.reply.data(), &net::Reply::requestSent, guard.reply.data(),
                         [left = request.left] { left->tell(); });
    // Taken as it arrives, and the network layer reads no further ahead than this, so that what it holds
    // stays small whatever the server sends.
    guard.reply->setReadBufferSize(cap <= kReadAhead ? kAuthReadAhead : kReadAhead);
    QByteArray body;
    bool sized = false;
    try {
        for (;;) {
            co_await net::ReplyWait(guard.reply.data(), net::ReplyWait::DataOrEnd);
            if (!guard.reply)
                break;
            if (!sized && guard.reply->status() != 0) {
                sized = true;
                body.reserve(qsizetype(firstRoom(*guard.reply, cap)));
            }
            const qint64 arriving = guard.reply->bytesAvailable();
            if (body.size() + arriving > body.capacity())
                body.reserve(qsizetype(std::min(cap, std::max(kLargeRoom, qint64(body.capacity()) * 2))));
            body += guard.reply->readAll();
            if (request.progress && sized && guard.reply->status() < 300)
                request.progress(body.size(), declaredLength(*guard.reply));
            if (guard.reply->isFinished())
                break;
        }
    } catch (const std::bad_alloc&) {
        throw BackendException::networkFailure(
            QStringLiteral("There was not enough memory to read the server's answer."), false);
    }
    net::Reply* reply = guard.reply.data();
    if (!reply)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);

    HttpResponse response;
    response.status = reply->status();
    if (response.status == 0)
        throw failureOf(*reply, cap);
    // A status came, but the body was cut off, stalled or over a limit: the answer is not whole.
    const Failure failure = reply->failure();
    if (failure != Failure::None && failure != Failure::Status) {
        if (failure == Failure::RemoteHostClosed)
            throw BackendException::networkFailure(
                QStringLiteral("Could not reach the server: a network error cut its answer short."), false);
        throw failureOf(*reply, cap);
    }
    response.body = std::move(body);
    response.headers = reply->headers();
    co_return response;
}

} // namespace kit::backend
