/*
 * Sends one HTTP request through a shared network manager as a coroutine and turns the reply into
 * an HttpResponse; sendRequestSync waits on the same coroutine.
 */
#include "http_client.h"

#include "http_request.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

namespace test_support {

QByteArray HttpResponse::header(QByteArrayView name) const {
    return headerValue(headers, name);
}

QJsonValue HttpResponse::json() const {
    return jsonBody(body);
}

QCoro::Task<HttpResponse> sendRequest(QByteArray method, QUrl url, Headers headers, QByteArray body) {
    // Made once on first use and shared by every request.
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A transfer that stalls for 30 seconds is aborted.
    request.setTransferTimeout(30000);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    auto* buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    // a HEAD sent as a custom verb waits for the body its Content-Length names
    QNetworkReply* reply =
        method == "HEAD" ? manager->head(request) : manager->sendCustomRequest(request, method, buffer);
    // Parenting the body buffer to the reply frees it when the reply is deleted.
    buffer->setParent(reply);
    co_await reply;
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    // networkError is set only when no HTTP status came; an error status such as 404 leaves it
    // empty and the body readable.
    if (reply->error() != QNetworkReply::NoError && response.status == 0)
        response.networkError = reply->errorString();
    reply->deleteLater();
    co_return response;
}

HttpResponse sendRequestSync(const QByteArray& method, const QUrl& url, const Headers& headers,
                             const QByteArray& body) {
    return QCoro::waitFor(sendRequest(method, url, headers, body));
}

QByteArray encodeComponent(const QString& value) {
    return value.toUtf8().toPercentEncoding();
}

} // namespace test_support
