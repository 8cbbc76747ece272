/*
 * Reads the running local backend's settings. load takes the env file's path from
 * VORLIN_LOCAL_BACKEND_ENV and hands it to fromFile. fromFile parses the file's KEY=VALUE lines
 * into a LocalBackendEnv. Both throw std::runtime_error when the variable, the file or a required
 * value is missing.
 */
#include "local_backend_env.h"

#include <QFile>
#include <QProcessEnvironment>

#include <stdexcept>

namespace test_support {

LocalBackendEnv LocalBackendEnv::load() {
    const QString path = qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV");
    if (path.isEmpty())
        throw std::runtime_error("VORLIN_LOCAL_BACKEND_ENV is not set (run the test through CTest)");
    return fromFile(path);
}

LocalBackendEnv LocalBackendEnv::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the local backend is not running (no env file at " + path.toStdString() +
                                 ")");
    LocalBackendEnv env;
    // Lines without '=' are skipped, and key and value are trimmed, so "VORLIN_BACKEND_URL = x"
    // yields "x". Unknown keys are ignored, and a repeated key keeps its last value.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const qsizetype eq = raw.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = raw.left(eq).trimmed();
        const QString value = QString::fromUtf8(raw.mid(eq + 1).trimmed());
        if (key == "VORLIN_BACKEND_URL")
            env.url = value;
        else if (key == "VORLIN_BACKEND_ANON_KEY")
            env.anonKey = value;
        else if (key == "VORLIN_BACKEND_PUBLISHABLE_KEY")
            env.publishableKey = value;
        else if (key == "VORLIN_BACKEND_SERVICE_KEY")
            env.serviceKey = value;
        else if (key == "VORLIN_BACKEND_JWT_SECRET")
            env.jwtSecret = value;
        else if (key == "VORLIN_BACKEND_MAIL_DIR")
            env.mailDir = value;
    }
    // publishableKey is the only field that may stay empty.
    if (env.url.isEmpty() || env.anonKey.isEmpty() || env.serviceKey.isEmpty() || env.jwtSecret.isEmpty() ||
        env.mailDir.isEmpty())
        throw std::runtime_error("the local backend env file is incomplete: " + path.toStdString());
    return env;
}

} // namespace test_support
