#pragma once

#include <QString>

namespace test_support {

// The running local backend, as scripts/local-backend wrote it into the file named by
// VORLIN_LOCAL_BACKEND_ENV.
struct LocalBackendEnv {
    QString url;
    QString anonKey;
    // opaque (no JWT), served as the anonymous role
    QString publishableKey;
    QString serviceKey;
    QString jwtSecret;
    QString mailDir;

    // Throws std::runtime_error when the variable or the file is missing or incomplete.
    static LocalBackendEnv load();
    // The same from the env file at `path`, as a server started with --env-file writes it.
    static LocalBackendEnv fromFile(const QString& path);
};

} // namespace test_support
