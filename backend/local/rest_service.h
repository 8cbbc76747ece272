#pragma once

#include "context.h"
#include "http_types.h"

namespace local_backend {

// The table and remote-procedure service under /rest/v1 (PostgREST's wire format).
class RestService {
public:
    explicit RestService(Context& context)
        : m_context(context) {}

    // `path` is the percent-encoded rest after "/rest/v1/".
    HttpReply handle(const HttpRequest& request, const QByteArray& path);

private:
    Caller caller(const HttpRequest& request) const;
    HttpReply read(const HttpRequest& request, const QString& table);
    HttpReply insert(const HttpRequest& request, const QString& table);
    HttpReply update(const HttpRequest& request, const QString& table);
    HttpReply remove(const HttpRequest& request, const QString& table);
    HttpReply call(const HttpRequest& request, const QString& function);

    Context& m_context;
};

} // namespace local_backend
