#include "backend_client.h"

#include "backend_exception.h"
#include "encoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace kit::backend {

BackendClient::BackendClient(const QString& url, const QString& anonKey, ClientOptions options,
                             QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_transport(m_network, QUrl(url.trimmed()).toEncoded(), anonKey, options.transferTimeout)
    , m_auth(new AuthClient(m_transport, std::move(options), this)) {}

BackendClient::~BackendClient() {
    // The auth side goes first, so work of its own that is still waiting finds it gone.
    delete m_auth;
    delete m_network;
}

QCoro::Task<QByteArray> BackendClient::sendRest(HttpRequest request) {
    const QString bearer = co_await m_auth->accessTokenForRequest();
    const HttpResponse response = co_await m_transport.send(std::move(request), bearer);
    if (!response.ok())
        throw BackendException::fromResponse(response.status, response.body);
    co_return response.body;
}

QCoro::Task<QJsonValue> BackendClient::rpc(const QString& name, const QJsonObject& params) {
    if (!isPlainIdentifier(name))
        throw std::invalid_argument("Not a plain function name: " + name.toStdString());
    HttpRequest request;
    request.method = "POST";
    request.url = m_transport.endpoint("/rest/v1/rpc/" + name.toLatin1());
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    request.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    const QByteArray answer = co_await sendRest(std::move(request));
    if (answer.trimmed().isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + answer + "]", &error);
    if (error.error != QJsonParseError::NoError)
        throw BackendException(QStringLiteral("The server's answer could not be read."), 200,
                               QStringLiteral("bad_answer"));
    co_return doc.array().at(0);
}

} // namespace kit::backend
