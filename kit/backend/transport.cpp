#include "transport.h"

#include "backend_exception.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kit::backend {

namespace {

struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard() {
        if (reply)
            reply->deleteLater();
    }
};

// Names the failure without Qt's own text, which may quote the address.
BackendException failureOf(QNetworkReply::NetworkError error) {
    const auto unreachable = [](const char* what) {
        return BackendException::networkFailure(
            QStringLiteral("Could not reach the server: %1.").arg(QLatin1String(what)), false);
    };
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return BackendException::networkFailure(QStringLiteral("The server did not answer in time."), true);
    case QNetworkReply::ConnectionRefusedError:
        return unreachable("the connection was refused");
    case QNetworkReply::RemoteHostClosedError:
        return unreachable("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return unreachable("the server's address was not found");
    case QNetworkReply::SslHandshakeFailedError:
        return unreachable("the secure connection could not be made");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return unreachable("the network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return unreachable("the proxy failed");
    default:
        return unreachable("a network error occurred");
    }
}

// Errors Qt derives from an answer's status; the answer itself arrived whole.
bool isStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Transport::Transport(QNetworkAccessManager* manager, QByteArray baseUrl, QString anonKey,
                     std::chrono::milliseconds timeout)
    : m_manager(manager)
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
    if (!m_manager)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);
    QNetworkRequest r(request.url);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setTransferTimeout(static_cast<int>(m_timeout.count()));
    r.setRawHeader("apikey", m_anonKey.toUtf8());
    r.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_anonKey : bearer).toUtf8());
    for (const auto& [name, value] : request.headers)
        r.setRawHeader(name, value);

    ReplyGuard guard{request.method == "GET" ? m_manager->get(r)
                                             : m_manager->sendCustomRequest(r, request.method, request.body)};
    co_await guard.reply.data();
    QNetworkReply* reply = guard.reply.data();
    if (!reply)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (response.status == 0)
        throw failureOf(error);
    // A status came, but the body was cut off or stalled: the answer is not whole.
    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        if (error == QNetworkReply::RemoteHostClosedError)
            throw BackendException::networkFailure(
                QStringLiteral("Could not reach the server: a network error cut its answer short."), false);
        throw failureOf(error);
    }
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

} // namespace kit::backend
