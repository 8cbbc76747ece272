/*
 * Runs a second local backend process against the shared backend's database cluster, so that a
 * test can pass its own flags while the shared server keeps its defaults. start() reads the
 * cluster path kept beside the shared env file and launches the binary with its data, mail and env
 * files in a temporary folder. It then polls until the env file appears and builds the BackendApi
 * from that file. api() may be used only after start() has returned an empty string, and the
 * destructor stops the process whether or not it started.
 */
#pragma once

// A local backend of the test's own on the database of the shared one, started with the flags a test
// needs where the shared one keeps its defaults. The test's target defines VORLIN_LOCAL_BACKEND_BIN.

#include "backend_api.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <optional>

namespace test_support {

class OwnServer {
public:
    OwnServer() = default;
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    ~OwnServer() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

    // Empty on success, else what went wrong.
    QString start(const QStringList& flags) {
        const QDir shared = QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).dir();
        QFile pgbase(shared.filePath("pgbase"));
        if (!m_dir.isValid() || !pgbase.open(QIODevice::ReadOnly))
            return "the shared backend's folder cannot be read";
        // The file holds the cluster folder, trimmed of its trailing line break; the sock folder
        // inside it is passed as --db-host.
        const QString cluster = QString::fromUtf8(pgbase.readAll().trimmed());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Port 0 leaves the port to the server. The address it chose is learnt only from the env
        // file it writes, which is why start() waits for that file.
        m_process.start(VORLIN_LOCAL_BACKEND_BIN,
                        QStringList{"--port", "0", "--db-host", cluster + "/sock", "--db-port", "5432",
                                    "--db-name", "postgres", "--db-user", "authenticator",
                                    "--jwt-secret-file", shared.filePath("jwt-secret"), "--data-dir",
                                    m_dir.filePath("data"), "--mail-dir", m_dir.filePath("mail"),
                                    "--env-file", m_dir.filePath("env")} +
                            flags);
        QElapsedTimer timer;
        timer.start();
        // Polls every 50 ms, and gives up after 30 s or as soon as the process is no longer
        // running.
        while (!QFileInfo::exists(m_dir.filePath("env"))) {
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > 30000)
                return "the server did not start";
            QTest::qWait(50);
        }
        try {
            // fromFile throws on an unusable env file; its message is returned in place of the
            // exception.
            m_api.emplace(LocalBackendEnv::fromFile(m_dir.filePath("env")));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    const BackendApi& api() const { return *m_api; }
    qint64 processId() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::optional<BackendApi> m_api;
};

} // namespace test_support
