/*
 * Receives every HTTP request on the loopback interface and routes it by path prefix to the auth,
 * REST or storage service, after whatever API key check that route needs. Each thrown error
 * becomes a JSON reply. start() builds the HttpServer with three callbacks: the body size allowed
 * per target, the signed-peer test used for connection limits, and answer(), which times and logs
 * each request around route(). Object files that no row names are swept at start and after each
 * successful remote procedure call.
 */
#include "server.h"

#include "body_limit.h"
#include "errors.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QtDebug>

namespace local_backend {

Server::Server(Context& context, Mailer& mailer, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_auth(context, mailer)
    , m_rest(context)
    , m_storage(context) {}

// Removes every stored file that no object row names before any request is served.
quint16 Server::start(quint16 port, const ConnectionLimits& limits) {
    m_storage.removeUnreferencedFiles();
    ConnectionLimits held = limits;
    // the owner's program signs every request: keyless peers are held to a share of the connections
    held.isSigned = [this](const HttpRequest& head) { return isSigned(m_context, head); };
    // A storage target may send a body up to the larger of kMaxStorageBody and the file size limit
    // plus kStorageBodyMargin. With a 100 MiB limit that is 110 MiB; with a 20 MiB limit it is 60
    // MiB. Every other target is held to kMaxBody.
    auto* tcp = new HttpServer(
        [storageBody = std::max(kMaxStorageBody, m_context.settings.fileSizeLimit + kStorageBodyMargin)](
            QByteArrayView target) { return target.startsWith("/storage/v1/") ? storageBody : kMaxBody; },
        held, [this](const HttpRequest& request) { return answer(request); }, this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        qCritical().noquote() << "cannot listen on 127.0.0.1:" + QString::number(port) + ":"
                              << tcp->errorString();
        return 0;
    }
    return tcp->serverPort();
}

bool Server::isSigned(const Context& context, const HttpRequest& head) {
    if (isProjectKey(context, head.header("apikey")))
        return true;
    // An absent authorization header is not parsed at all; one that is present must read as a
    // valid bearer.
    return !head.header("authorization").isEmpty() && readBearer(context, head).status == BearerStatus::Ok;
}

void Server::requireApiKey(const HttpRequest& request) const {
    const QByteArray key = request.header("apikey");
    if (key.isEmpty())
        throw gatewayError(401, QStringLiteral("No API key found in request"),
                           QStringLiteral("No `apikey` request header or url param was found."));
    if (!isProjectKey(m_context, key))
        throw gatewayError(401, QStringLiteral("Invalid API key"),
                           QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));
}

HttpReply Server::route(const HttpRequest& request) {
    const QByteArray& path = request.path;
    const auto service = [&](const char* prefix) -> std::optional<QByteArray> {
        const QByteArray p(prefix);
        if (!path.startsWith(p))
            return std::nullopt;
        return path.mid(p.size());
    };
    // Some auth routes open without a key, as AuthService::isOpen decides; the REST routes below
    // always need one.
    if (const auto rest = service("/auth/v1/")) {
        if (!AuthService::isOpen(request.method, *rest))
            requireApiKey(request);
        return m_auth.handle(request, *rest);
    }
    if (const auto rest = service("/rest/v1/")) {
        requireApiKey(request);
        HttpReply reply = m_rest.handle(request, *rest);
        // a procedure (the account's deletion) may have removed object rows; their files go with them
        if (rest->startsWith("rpc/") && reply.status < 300)
            m_storage.removeUnreferencedFiles();
        return reply;
    }
    // Only signed GET and HEAD downloads skip the key, since the token in their query authorizes
    // them.
    if (const auto rest = service("/storage/v1/")) {
        if (!StorageService::isOpen(request.method, *rest))
            requireApiKey(request);
        return m_storage.handle(request, *rest);
    }
    throw gatewayError(404, QStringLiteral("no Route matched with those values"));
}

HttpReply Server::answer(const HttpRequest& request) {
    QElapsedTimer timer;
    timer.start();
    HttpReply reply;
    // An HttpError carries its own reply. A database failure is logged and answered 503 with no
    // detail from the database, and any other standard exception gets 500. Exceptions of any other
    // type are not caught here.
    try {
        reply = route(request);
    } catch (const HttpError& e) {
        reply = e.reply();
    } catch (const DbException& e) {
        qWarning().noquote() << "database error" << e.error().sqlState << e.error().message;
        reply = HttpReply::json(503, R"({"message":"The database is not available"})");
    } catch (const std::exception& e) {
        qWarning().noquote() << "request failed:" << e.what();
        reply = HttpReply::json(500, R"({"message":"Internal server error"})");
    }
    // the path only: queries may carry tokens
    qInfo().noquote() << request.method << QString::fromUtf8(request.path) << reply.status << timer.elapsed()
                      << "ms";
    return reply;
}

} // namespace local_backend
