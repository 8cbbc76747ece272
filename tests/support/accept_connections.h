#pragma once

// The accepting side that the tests' small servers share.

#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// Takes the connections of `server` as children of `owner`, keeps `open` to those not closed yet and
// hands each socket to `serve` whenever bytes come on it.
inline void acceptConnections(QTcpServer& server, QObject* owner, QSet<QTcpSocket*>& open,
                              std::function<void(QTcpSocket*)> serve) {
    QObject::connect(&server, &QTcpServer::newConnection, owner, [&server, owner, &open, serve] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(owner);
            open.insert(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, owner, [serve, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, owner, [&open, socket] {
                open.remove(socket);
                socket->deleteLater();
            });
        }
    });
}
