#pragma once

// One HTTP request as a test server received it.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// The first header of that name (case-insensitive), or empty.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, QByteArrayView name);
// A body read as JSON: its object or array; undefined for anything else.
QJsonValue jsonBody(const QByteArray& body);

struct ProxiedRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    QJsonValue json() const;
    // The decoded value of a query parameter (the first one of that name).
    QString param(const QString& name) const;
    bool is(const QByteArray& method, const QByteArray& path) const;
};
