#pragma once

#include "auth_service.h"
#include "context.h"
#include "mailer.h"
#include "rest_service.h"
#include "storage_service.h"

#include "http_server.h"

#include <QObject>

namespace local_backend {

// The one HTTP server: checks the API key as the hosted gateway does, then hands the request to the
// auth, REST or storage service.
class Server : public QObject {
    Q_OBJECT
public:
    // Storage uploads may be as large as the bucket allows; the largest real record is far smaller.
    static constexpr qint64 kMaxStorageBody = 60LL * 1024 * 1024;
    // Beyond the file size limit, so that an upload just past it meets the storage service's answer.
    static constexpr qint64 kStorageBodyMargin = 10LL * 1024 * 1024;
    static constexpr qint64 kMaxBody = 1024 * 1024;

    Server(Context& context, Mailer& mailer, QObject* parent = nullptr);

    // Listens on 127.0.0.1; returns the port, 0 on failure.
    quint16 start(quint16 port, const ConnectionLimits& limits = {});

    // Whether a request head carries the anonymous or service key, or a valid access token: the
    // connections of those that do not are held to a share (ConnectionLimits::isSigned).
    static bool isSigned(const Context& context, const HttpRequest& head);

private:
    HttpReply answer(const HttpRequest& request);
    HttpReply route(const HttpRequest& request);
    void requireApiKey(const HttpRequest& request) const;

    Context& m_context;
    AuthService m_auth;
    RestService m_rest;
    StorageService m_storage;
};

} // namespace local_backend
