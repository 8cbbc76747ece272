/*
 * Builds and sends the requests of the hosted backend. The constructor checks the address before
 * any member is made, then wires the network client, the transport that signs each request with
 * the anonymous key, and the auth client that holds the session. Each REST, RPC or storage call
 * goes through sendRestAnswer: it awaits a bearer from the auth client, sends through the
 * transport, and on an answer that refuses the token it retries once with a fresher token.
 * QPointer checks after each await stop a destroyed client from being used.
 */
#include "backend_client.h"

#include "answer_reader.h"
#include "backend_exception.h"
#include "encoding.h"

#include <QJsonDocument>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace kit::backend {

// Members are built in declaration order (network, transport, auth), so the transport gets a built
// network client and the auth client a built transport.
BackendClient::BackendClient(const QString& url, const QString& anonKey, ClientOptions options,
                             QObject* parent)
    : QObject(parent)
    , m_network((requireSecureUrl(url), new net::Client(this)))
    , m_transport(m_network, QUrl(url.trimmed()).toEncoded(), anonKey,
                  {options.transferTimeout, options.maxAnswerBytes, options.minimumPace,
                   options.maxAuthAnswerBytes, options.authDeadline, options.restDeadline,
                   options.restBytesPerSecond, options.storageDeadline, options.storageBytesPerSecond})
    , m_auth(new AuthClient(m_transport, std::move(options), this)) {}

BackendClient::~BackendClient() {
    // The auth side goes first, so work of its own that is still waiting finds it gone.
    delete m_auth;
    delete m_network;
}

namespace {
// The service refused the bearer as expired or not valid (a clock ahead of ours, a revoked session).
bool isStaleTokenAnswer(const BackendException& e) {
    // Only 401 and 403 answers are considered; any other failing status is thrown unchanged.
    if (e.status() != 401 && e.status() != 403)
        return false;
    const QString code = e.code();
    return code == u"PGRST301" || code == u"PGRST303" || code == u"bad_jwt" ||
           e.message().compare(QLatin1String("jwt expired"), Qt::CaseInsensitive) == 0;
}

// Tells `left` (when set) as it goes out of scope.
struct TellWhenDone {
    // Shared with the transport through the request, so the holder is told even when the request
    // throws or the coroutine ends early.
    std::shared_ptr<RequestLeft> left;
    ~TellWhenDone() {
        if (left)
            left->tell();
    }
};
} // namespace

QCoro::Task<QByteArray> BackendClient::sendRest(HttpRequest request) {
    HttpResponse response = co_await sendRestAnswer(std::move(request));
    co_return std::move(response.body);
}

QCoro::Task<HttpResponse> BackendClient::sendRestAnswer(HttpRequest request) {
    // Built first so that every exit, including a throw, tells the request's `left`.
    const TellWhenDone tellWhenDone{request.left};
    QPointer<BackendClient> self(this);
    const QString bearer = co_await m_auth->accessTokenForRequest();
    // The client may have been destroyed while awaiting the token.
    if (!self)
        throw BackendException::networkFailure(
            QStringLiteral("Could not reach the server: the client is closed."), false);
    // Passed without moving so the same request can be sent again below.
    HttpResponse response = co_await m_transport.send(request, bearer);
    if (response.ok())
        co_return response;
    BackendException failure = BackendException::fromResponse(response.status, response.body);
    // An empty bearer or a destroyed client is never retried.
    if (bearer.isEmpty() || !self || !isStaleTokenAnswer(failure))
        throw failure;
    // Once: a fresh token (another caller's refresh counts), then the same request again.
    const auto current = m_auth->currentSession();
    if (!current)
        throw failure;
    QString fresh = current->accessToken;
    // A token that differs from the one sent means another caller already refreshed, so no second
    // refresh is made.
    if (fresh == bearer) {
        const Session refreshed = co_await m_auth->refreshSession();
        fresh = refreshed.accessToken;
    }
    if (!self)
        throw failure;
    response = co_await m_transport.send(std::move(request), fresh);
    // The retry's failure is thrown as read from its own answer; there is no third attempt.
    if (!response.ok())
        throw BackendException::fromResponse(response.status, response.body);
    co_return response;
}

QCoro::Task<QJsonValue> BackendClient::rpc(const QString& name, const QJsonObject& params) {
    // Keeps the name from changing the path or query; "get_stats" gives "/rest/v1/rpc/get_stats".
    if (!isPlainIdentifier(name))
        throw std::invalid_argument("Not a plain function name: " + name.toStdString());
    HttpRequest request;
    request.method = "POST";
    request.url = m_transport.endpoint("/rest/v1/rpc/" + name.toLatin1());
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    request.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    const QByteArray answer = co_await sendRest(std::move(request));
    co_return readJsonValue(answer);
}

} // namespace kit::backend
