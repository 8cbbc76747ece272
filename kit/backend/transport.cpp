#include "transport.h"

#include "backend_exception.h"

#include <net/failure_words.h>

namespace kit::backend {

namespace {

using kit::net::Failure;

struct ReplyGuard {
    QPointer<net::Reply> reply;
    ~ReplyGuard() {
        if (reply)
            reply->deleteLater();
    }
};

// Names the failure without the network layer's own text, which may quote the address.
BackendException failureOf(const net::Reply& reply) {
    const Failure failure = reply.failure();
    QString reason;
    switch (failure) {
    case Failure::Timeout:
    case Failure::Aborted:
        return BackendException::networkFailure(QStringLiteral("The server did not answer in time."), true);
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

Transport::Transport(net::Client* client, QByteArray baseUrl, QString anonKey,
                     std::chrono::milliseconds timeout)
    : m_client(client)
    , m_baseUrl(std::move(baseUrl))
    , m_anonKey(std::move(anonKey))
    , m_timeout(timeout) {
    while (m_baseUrl.endsWith('/'))
        m_baseUrl.chop(1);
}

QUrl Transport::endpoint(const QByteArray& pathAndQuery) const {
    return QUrl::fromEncoded(m_baseUrl + pathAndQuery, QUrl::StrictMode);
}

QCoro::Task<HttpResponse> Transport::send(HttpRequest request, QString bearer) const {
    if (!m_client)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);
    net::Request r;
    r.method = request.method;
    r.url = request.url;
    r.body = std::move(request.body);
    r.transferTimeout = m_timeout;
    r.setHeader("apikey", m_anonKey.toUtf8());
    r.setHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_anonKey : bearer).toUtf8());
    r.headers.append(request.headers);

    ReplyGuard guard{m_client->send(r)};
    co_await net::ReplyWait(guard.reply.data(), net::ReplyWait::End);
    net::Reply* reply = guard.reply.data();
    if (!reply)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);

    HttpResponse response;
    response.status = reply->status();
    if (response.status == 0)
        throw failureOf(*reply);
    // A status came, but the body was cut off or stalled: the answer is not whole.
    const Failure failure = reply->failure();
    if (failure != Failure::None && failure != Failure::Status) {
        if (failure == Failure::RemoteHostClosed)
            throw BackendException::networkFailure(
                QStringLiteral("Could not reach the server: a network error cut its answer short."), false);
        throw failureOf(*reply);
    }
    response.body = reply->readAll();
    response.headers = reply->headers();
    co_return response;
}

} // namespace kit::backend
