#pragma once

// One HTTP request as a test server received it.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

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
