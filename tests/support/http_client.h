#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <utility>

namespace test_support {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct HttpResponse {
    int status = 0; // 0: no answer (network error)
    QByteArray body;
    Headers headers;
    QString networkError;

    QByteArray header(QByteArrayView name) const;
    QJsonValue json() const;
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }
};

// One HTTP request to `url` (sent exactly as encoded, redirects not followed).
QCoro::Task<HttpResponse> sendRequest(QByteArray method, QUrl url, Headers headers = {},
                                      QByteArray body = {});

// The same, waited for (tests only).
HttpResponse sendRequestSync(const QByteArray& method, const QUrl& url, const Headers& headers = {},
                             const QByteArray& body = {});

// Percent-encodes every byte but the unreserved ones (so "+", "&", ",", "(", ")", "#", "%" are encoded).
QByteArray encodeComponent(const QString& value);

} // namespace test_support
