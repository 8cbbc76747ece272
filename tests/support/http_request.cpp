/*
 * Reads a request parsed by readHttpRequest: its headers, JSON body and query.
 */
#include "http_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

QByteArray ProxiedRequest::header(const QByteArray& name) const {
    // Header names match regardless of case; the first match wins, and an absent header gives an
    // empty value.
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

QJsonValue ProxiedRequest::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    // Undefined when the body is neither a JSON object nor an array.
    return QJsonValue(QJsonValue::Undefined);
}

QString ProxiedRequest::param(const QString& name) const {
    return QUrlQuery(QString::fromLatin1(query)).queryItemValue(name, QUrl::FullyDecoded);
}

bool ProxiedRequest::is(const QByteArray& m, const QByteArray& p) const {
    return method == m && path == p;
}
