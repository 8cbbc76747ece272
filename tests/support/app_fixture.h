#pragma once

// The whole application in a window, signed in as a fresh user of the local backend whose requests go
// through a RecordingProxy. Rows are put in place directly (not through the proxy).

#include "recording_proxy.h"

#include <backend_api.h>

#include <backend/backend_client.h>
#include <platform/fakes.h>
#include <routing/router.h>
#include <state/state.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QString>
#include <QTest>

#include <chrono>
#include <memory>

class AppFixture {
public:
    struct Options {
        QSize windowSize = QSize(1100, 760);
        // Off: the client starts signed out and user() is empty.
        bool signedIn = true;
        // The client completes sign-ins from links injected through fakes().incomingLinks.
        bool followLinks = false;
        // How long the client waits on a silent answer.
        std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);
        // Where the client keeps the session while no keychain answers; empty: nowhere.
        QString fallbackFolder{};
        // The time the client measures its waiting sign-ins by; empty: the system clock.
        std::function<QDateTime()> clock{};
        // On: the client talks to the backend itself, as the program does, and proxy() sees nothing
        // (for benchmarks, where the proxy's work on the same event loop would be timed too).
        bool direct = false;
    };

    explicit AppFixture(const QString& tag, QSize windowSize = QSize(1100, 760),
                        std::chrono::milliseconds transferTimeout = std::chrono::seconds(30));
    AppFixture(const QString& tag, const Options& options);
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // Runs the application's start-up in the window, with the router starting at `location`.
    void start(const QString& location = QStringLiteral("/"));

    QMainWindow* window() const { return m_window.get(); }
    kit::routing::Router* router() const;
    kit::state::ProviderContainer* container() const;
    RecordingProxy& proxy() { return *m_proxy; }
    const test_support::TestUser& user() const { return m_user; }
    const test_support::BackendApi& api() const { return m_api; }
    kit::platform::Fakes& fakes() { return m_fakes; }
    kit::backend::BackendClient* client() const { return m_client.get(); }

    // Stores a company of this user; `values` are added to a name and the stamps. Returns the row.
    QJsonObject insertCompany(QJsonObject values);
    QJsonObject insertRow(const QString& table, QJsonObject values);
    QJsonArray rows(const QString& table, const QString& query);

    // Signs this client out and a further new user in (on the same client).
    void switchToNewUser(const QString& tag);
    // Signs this client out, waits for the sign-in page, and signs the same user in again.
    void signInAgain();

    // The page on top of the router.
    QWidget* currentPage() const;
    // Goes to `location` as the rail does, discarding what the pages' question about typed text (if
    // any) is about.
    void goDiscarding(const QString& location);

private:
    void signInThisUser();

    test_support::BackendApi m_api;
    kit::platform::Fakes m_fakes;
    test_support::TestUser m_user;
    std::unique_ptr<RecordingProxy> m_proxy;
    std::unique_ptr<kit::backend::BackendClient> m_client;
    std::unique_ptr<QMainWindow> m_window;
    QSize m_size;
};

// The widget of that type and name under `root`, or null.
template <class T> T* findNamed(const QObject* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

// "yyyy-MM-ddTHH:mm:ss.zzz" of now plus `seconds`, as the application writes local times.
QString localStamp(qint64 secondsFromNow = 0);

// Runs a task to its end from a test function; its failure is rethrown.
void awaitVoid(QCoro::Task<void> task);
