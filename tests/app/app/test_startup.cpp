// Start-up and the sign-in gate, through the real router, the real backend client and the local backend.
#include "app/app_router.h"
#include "main.h"
#include "providers/auth_providers.h"
#include "providers/auth_service.h"

#include <await_task.h>
#include <backend_api.h>
#include <platform/fakes.h>
#include <state/consumer.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <cstdio>

using namespace vorlin;

class TestStartup : public QObject {
    Q_OBJECT

    test_support::BackendApi m_api;
    // Handles to the fake platform services; init() replaces them before each test, and tests set
    // their failure switches or read their call counts.
    kit::platform::Fakes m_fakes;
    std::unique_ptr<QMainWindow> m_window;

    // Runs the application's start-up in a fresh window and returns its router.
    kit::routing::Router* start() {
        // The same size in every test so pages lay out alike; show() comes only after main() has
        // finished.
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(1100, 760);
        QCoro::waitFor(vorlin::main(m_window.get()));
        m_window->show();
        // QVERIFY returns with no value on failure, which compiles only in a void function, so it
        // runs inside an immediately called lambda and start() still returns the router.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_window.get())); }();
        return container()->read(routerProvider).get();
    }
    kit::state::ProviderContainer* container() const {
        return kit::state::ProviderScope::containerFor(m_window.get());
    }
    AuthService& auth() const { return *container()->read(authServiceProvider); }

    // Signs a fresh user in with a client of its own, which leaves the session in the keychain.
    test_support::TestUser storeSignedInSession() {
        auto user = m_api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("startup")));
        // A client separate from the process-wide one, built from the same address and key; it is
        // destroyed on return, so only what it stored is left for start() to find.
        kit::backend::BackendClient client(m_api.env().url, m_api.env().anonKey);
        QCoro::waitFor(client.initialize());
        QCoro::waitFor(client.auth().signInWithPassword(user.email, user.password));
        return user;
    }

private Q_SLOTS:
    void initTestCase() {
        // Set once for the whole run, before any start(), so the client main() builds talks to the
        // same local backend as m_api.
        qputenv("VORLIN_BACKEND_URL", m_api.env().url.toUtf8());
        qputenv("VORLIN_BACKEND_ANON_KEY", m_api.env().anonKey.toUtf8());
    }

    void init() {
        m_fakes = kit::platform::installFakes();
        // Deletes the process-wide client an earlier test's start-up left and clears the pointer,
        // so every test starts without one; on the first test the pointer is null and delete does
        // nothing.
        delete processBackendClient();
        setProcessBackendClient(nullptr);
    }

    void cleanup() { m_window.reset(); }

    // The notification server is asked only once the first page is on the screen. First of all: the
    // service is set up once per process.
    void notificationsAreSetUpAfterTheFirstFrame() {
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(1100, 760);
        QCoro::waitFor(vorlin::main(m_window.get()));
        // main() has finished but nothing is on screen yet, so the service must not have been
        // touched.
        QCOMPARE(m_fakes.notifications->initializeCalls, 0);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Polled, since the call comes after the first frame rather than inside show(); exactly
        // one call is allowed.
        QTRY_COMPARE(m_fakes.notifications->initializeCalls, 1);
    }

    void storedSessionOpensOnDashboard() {
        storeSignedInSession();
        auto* router = start();
        QCOMPARE(router->currentLocation(), QStringLiteral("/dashboard"));
        // Beyond the route, the client must hold the session it restored.
        QVERIFY(processBackendClient()->currentSession().has_value());
    }

    void noSessionOpensOnLogin() {
        auto* router = start();
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
    }

    void unreadableKeychainStartsSignedOut() {
        m_fakes.keychain->failing = true;
        auto* router = start();
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
        // The window still got its content, so the keychain failure did not stop start-up halfway.
        QVERIFY(m_window->centralWidget());
    }

    void failingNotificationsDoNotStopStartUp() {
        m_fakes.notifications->failInitialize = true;
        auto* router = start();
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
    }

    void signInOnLoginLandsOnDashboard() {
        auto user = m_api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("signin")));
        auto* router = start();
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
        // The sign-in itself must not throw; the redirect follows afterwards, hence the polling
        // compare.
        QVERIFY(!taskThrows(auth().signIn(user.email, user.password)));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/dashboard"));
    }

    void signOutFromAnyShellPageLandsOnLogin_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("companies") << "/companies";
        QTest::newRow("company page") << "/companies/00000000-0000-4000-8000-000000000001";
        QTest::newRow("settings") << "/settings/anthropic";
    }
    void signOutFromAnyShellPageLandsOnLogin() {
        QFETCH(QString, location);
        storeSignedInSession();
        auto* router = start();
        router->go(location);
        // A signed-in user reaches each shell page directly, so the location is right before the
        // sign-out.
        QCOMPARE(router->currentLocation(), location);
        QVERIFY(!taskThrows(auth().signOut()));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
        QVERIFY(!container()->read(currentUserProvider).has_value());
    }

    void signedInMayStayOnSignup() {
        storeSignedInSession();
        auto* router = start();
        router->go(QStringLiteral("/signup"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/signup"));
        // /login, unlike /signup, sends a signed-in user on to the dashboard.
        router->go(QStringLiteral("/login"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/dashboard"));
    }

    void tokenRefreshChangesNeitherProviderNorRoute() {
        storeSignedInSession();
        auto* router = start();
        router->go(QStringLiteral("/companies"));
        auto* page = router->currentPage();
        int userChanges = 0;
        // Counts every notification from currentUserProvider; sub keeps the listener alive to the
        // end of the test.
        auto sub = container()->listen(currentUserProvider, [&](const auto&) { ++userChanges; });
        // The refresh is wrapped in a coroutine lambda because co_await can only appear inside a
        // coroutine.
        QVERIFY(!taskThrows(
            []() -> QCoro::Task<void> { co_await processBackendClient()->auth().refreshSession(); }()));
        // Gives queued notifications 20 ms to arrive before the counts are read.
        QTest::qWait(20);
        QCOMPARE(userChanges, 0);
        // The same page object: the refresh did not rebuild the route.
        QCOMPARE(router->currentPage(), page);
        QVERIFY(processBackendClient()->currentSession().has_value());
    }

    void currentUserFollowsTheSession() {
        auto user = storeSignedInSession();
        start();
        const auto current = container()->read(currentUserProvider);
        QVERIFY(current.has_value());
        QCOMPARE(current->id, user.id);
    }
};

// QTEST_MAIN, and then: the process-wide client goes while the application object still stands, since
// its network thread could otherwise deliver an event to an application already gone.
int main(int argc, char** argv) {
    int result = 0;
    // Declared outside the block so the destroyed handler can still set it once the application
    // object is gone.
    bool clientOutlivedTheApplication = false;
    {
        QApplication app(argc, argv);
        // Treats the screen as 96 DPI, so sizes seen by the tests do not depend on the host's
        // screen.
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestStartup test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
        // Only a client still present when the tests end is watched; its handler records whether
        // the application instance was already gone when the client was destroyed.
        if (auto* client = processBackendClient())
            QObject::connect(client, &QObject::destroyed,
                             [&] { clientOutlivedTheApplication = !QCoreApplication::instance(); });
    }
    // Fails the run even when every test passed.
    if (clientOutlivedTheApplication) {
        std::fprintf(stderr, "FAIL: the backend client outlived the application object\n");
        return 1;
    }
    return result;
}

#include "test_startup.moc"
