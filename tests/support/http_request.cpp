#include "http_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonValue jsonBody(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

QByteArray ProxiedRequest::header(const QByteArray& name) const {
    return headerValue(headers, name);
}

QJsonValue ProxiedRequest::json() const {
    return jsonBody(body);
}

QString ProxiedRequest::param(const QString& name) const {
    return QUrlQuery(QString::fromLatin1(query)).queryItemValue(name, QUrl::FullyDecoded);
}

bool ProxiedRequest::is(const QByteArray& m, const QByteArray& p) const {
    return method == m && path == p;
}
