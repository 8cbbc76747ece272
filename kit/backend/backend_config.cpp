#include "backend_config.h"

#include <QtGlobal>

namespace kit::backend {

namespace {
QString overridden(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? fallback : value;
}
} // namespace

BackendConfig BackendConfig::fromBuild(const QString& urlDefault, const QString& anonKeyDefault) {
    return {overridden("VORLIN_BACKEND_URL", urlDefault),
            overridden("VORLIN_BACKEND_ANON_KEY", anonKeyDefault)};
}

} // namespace kit::backend
