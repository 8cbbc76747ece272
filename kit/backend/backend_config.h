#pragma once

#include <QString>

namespace kit::backend {

// Where the backend project lives and the public key its requests carry.
struct BackendConfig {
    QString url;
    QString anonKey;

    // The build's values, each replaced by the environment variable VORLIN_BACKEND_URL /
    // VORLIN_BACKEND_ANON_KEY when that is set and not empty.
    static BackendConfig fromBuild(const QString& urlDefault, const QString& anonKeyDefault);
};

// Throws std::invalid_argument, naming the setting, unless `url` is an https address or an http one of a
// loopback host (passwords and tokens never travel in the clear).
void requireSecureUrl(const QString& url);

} // namespace kit::backend
