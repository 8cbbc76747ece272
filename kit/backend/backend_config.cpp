/*
 * Supplies the backend address and key, letting non-empty environment variables replace the
 * build's values, and rejects addresses that would send credentials without TLS unless the host is
 * a loopback one.
 */
#include "backend_config.h"

#include <QUrl>
#include <QtGlobal>
#include <net/http.h>

#include <stdexcept>

namespace kit::backend {

namespace {
QString overridden(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    // A value of only white space counts as unset, since it is trimmed first.
    return value.isEmpty() ? fallback : value;
}
} // namespace

BackendConfig BackendConfig::fromBuild(const QString& urlDefault, const QString& anonKeyDefault) {
    return {overridden("VORLIN_BACKEND_URL", urlDefault),
            overridden("VORLIN_BACKEND_ANON_KEY", anonKeyDefault)};
}

void requireSecureUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const QString host = parsed.host();
    const bool loopback = net::isLoopbackHost(host);
    if (parsed.isValid() && !host.isEmpty() && (scheme == u"https" || (scheme == u"http" && loopback)))
        return;
    throw std::invalid_argument(
        "The backend address (VORLIN_BACKEND_URL, or the build's VORLIN_BACKEND_URL setting) must be an "
        "https:// address; http:// is accepted only for a loopback host such as 127.0.0.1.");
}

} // namespace kit::backend
