/*
 * Tests foundation pieces of the app one at a time: where the network module is found, which route
 * the redirect rule sends a signed-in or signed-out user to, how the theme mode provider reads,
 * writes and applies the stored choice, the filter providers' first values, how a failure to open
 * an external link is shown, and how the notification and update services initialise. Most tests
 * install the platform fakes first, then read or drive providers through a fresh
 * ProviderContainer, and finally check what the fakes recorded. The service tests call
 * initialize() several times on the services' process-wide instances, so their results depend on
 * earlier calls in the same test.
 */
#include "app/app_router.h"
#include "app/vorlin_app.h"
#include "core/support_config.h"
#include "core/vorlin_colors.h"
#include "providers/filter_providers.h"
#include "providers/theme_mode_provider.h"
#include "services/notification_service.h"
#include "services/update_service.h"

#include <await_task.h>
#include <net/http.h>
#include <platform/fakes.h>
#include <ui/snack_bar.h>

#include <QFileInfo>
#include <QLabel>
#include <QTest>

using namespace vorlin;
using kit::state::ProviderContainer;

namespace {

// A router with one route, "/", that shows a bare label, so VorlinApp can be shown through the
// routerProvider override without the app's own pages.
std::shared_ptr<kit::routing::Router> plainRouter() {
    return std::make_shared<kit::routing::Router>(kit::routing::RouterConfig{
        .routes = {
            kit::routing::Route{.path = QStringLiteral("/"),
                                .builder = [](const kit::routing::RouterState&) { return new QLabel; }}}});
}

} // namespace

class TestFoundation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Canonical paths are compared so that symlinks or relative parts in either path do not
    // matter; on failure, the message shows the path that was looked for.
    void networkModuleIsFoundBesideTheAppLibrary() {
        const QFileInfo found(kit::net::Client::modulePath());
        QVERIFY2(found.exists(), qPrintable(found.filePath()));
        QCOMPARE(found.canonicalFilePath(), QFileInfo(QStringLiteral(VORLIN_NET_MODULE)).canonicalFilePath());
    }

    // Signed out, any page other than login, signup and profile setup goes to /login. Signed in,
    // only /login redirects, to /dashboard. An empty target means no redirect.
    void redirectRule_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("target");
        QTest::newRow("out, company page") << false << "/companies/1"
                                           << "/login";
        QTest::newRow("out, settings") << false << "/settings"
                                       << "/login";
        QTest::newRow("out, root") << false << "/"
                                   << "/login";
        QTest::newRow("out, login") << false << "/login"
                                    << "";
        QTest::newRow("out, signup") << false << "/signup"
                                     << "";
        QTest::newRow("out, profile setup") << false << "/profile-setup"
                                            << "";
        QTest::newRow("in, login") << true << "/login"
                                   << "/dashboard";
        QTest::newRow("in, signup") << true << "/signup"
                                    << "";
        QTest::newRow("in, profile setup") << true << "/profile-setup"
                                           << "";
        QTest::newRow("in, dashboard") << true << "/dashboard"
                                       << "";
    }
    void redirectRule() {
        QFETCH(bool, signedIn);
        QFETCH(QString, path);
        QFETCH(QString, target);
        // value_or(QString()) turns "no redirect" into the empty string, so it can be compared
        // with the rows' empty targets.
        QCOMPARE(vorlin::redirectRule(signedIn, path).value_or(QString()), target);
    }

    // Only the exact lowercase words are recognised: "Dark" falls back to System, as does an
    // absent value.
    void themeModeReadsTheStoredChoice_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("none") << QVariant() << int(ThemeMode::System);
        QTest::newRow("dark") << QVariant("dark") << int(ThemeMode::Dark);
        QTest::newRow("light") << QVariant("light") << int(ThemeMode::Light);
        QTest::newRow("system") << QVariant("system") << int(ThemeMode::System);
        QTest::newRow("other text") << QVariant("Dark") << int(ThemeMode::System);
    }
    void themeModeReadsTheStoredChoice() {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        auto fakes = kit::platform::installFakes();
        if (stored.isValid())
            fakes.preferences->values.insert(QStringLiteral("theme_mode"), stored);
        ProviderContainer container;
        // The first read gives System before the stored choice has been loaded; QTRY_COMPARE then
        // waits for the loaded mode.
        QCOMPARE(container.read(themeModeProvider), ThemeMode::System);
        QTRY_COMPARE(int(container.read(themeModeProvider)), mode);
    }

    void setModeStoresOnlyChanges() {
        auto fakes = kit::platform::installFakes();
        ProviderContainer container;
        int notified = 0;
        auto sub = container.listen(themeModeProvider, [&](ThemeMode) { ++notified; });
        // With no stored mode, loading leaves System in place, so the listener is not called.
        QTest::qWait(1); // the stored mode (none) has been read: no change, no notification
        QCOMPARE(notified, 0);
        // Choosing the mode already shown writes nothing; Dark is written as "dark" and notifies
        // the listener exactly once.
        QVERIFY(!taskThrows(container.notifier(themeModeProvider)->setMode(ThemeMode::System)));
        QVERIFY(!fakes.preferences->values.contains(QStringLiteral("theme_mode")));
        QVERIFY(!taskThrows(container.notifier(themeModeProvider)->setMode(ThemeMode::Dark)));
        QCOMPARE(fakes.preferences->values.value(QStringLiteral("theme_mode")).toString(),
                 QStringLiteral("dark"));
        QCOMPARE(notified, 1);
    }

    void chosenModeIsNotReplacedByTheStoredOne_data() {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("light") << int(ThemeMode::Light) << "light";
        // The shown mode is still system, but the stored one is not: the choice is written.
        QTest::newRow("system") << int(ThemeMode::System) << "system";
    }
    // The stored mode is "dark", and a mode is chosen right after the first read, before the
    // stored value is applied. The choice must be written, and once the stored value has had time
    // to arrive, it must neither replace the shown mode nor overwrite what was written.
    void chosenModeIsNotReplacedByTheStoredOne() {
        QFETCH(int, chosen);
        QFETCH(QString, written);
        auto fakes = kit::platform::installFakes();
        fakes.preferences->values.insert(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        ProviderContainer container;
        container.read(themeModeProvider);
        QVERIFY(!taskThrows(container.notifier(themeModeProvider)->setMode(ThemeMode(chosen))));
        QCOMPARE(fakes.preferences->values.value(QStringLiteral("theme_mode")).toString(), written);
        // Lets the pending read of the stored "dark" finish before the mode and the stored text
        // are checked again.
        QTest::qWait(5);
        QCOMPARE(int(container.read(themeModeProvider)), chosen);
        QCOMPARE(fakes.preferences->values.value(QStringLiteral("theme_mode")).toString(), written);
    }

    void storedDarkTurnsTheAppDark() {
        auto fakes = kit::platform::installFakes();
        fakes.preferences->values.insert(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        // The plain router keeps the app to one bare page, so only the theme is tested here.
        kit::state::ProviderScope scope({routerProvider.overrideWithValue(plainRouter())});
        auto* app = new VorlinApp;
        scope.setChild(app);
        scope.resize(800, 600);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        // Both the dark flag and the colour tokens are waited for, since both follow the stored
        // mode after it loads.
        QTRY_VERIFY(app->isDark());
        QTRY_COMPARE(tokens(app), VorlinColors::dark());
    }

    void filtersStartEmpty() {
        ProviderContainer container;
        // The action filter starts with index 0 chosen; the company filters start with no status,
        // no interest and no search text.
        QCOMPARE(container.read(actionFilterIndicesProvider), QSet<int>{0});
        QVERIFY(container.read(companyStatusFiltersProvider).isEmpty());
        QVERIFY(!container.read(companyInterestFilterProvider).has_value());
        QVERIFY(container.read(companySearchQueryProvider).isEmpty());
    }

    // A successful open shows no snack bar; a refusal, an opener that throws and a URL that does
    // not parse all show the given text.
    void openExternalUrlFailureShowsTheText_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("throwing");
        QTest::addColumn<QString>("shown");
        QTest::newRow("opened") << "https://example.org/x" << false << false << "";
        QTest::newRow("refused") << "https://example.org/x" << true << false << "Couldn't open it.";
        QTest::newRow("opener fails") << "mailto:a@b.c" << false << true << "Couldn't open it.";
        QTest::newRow("unparsable") << "http://[::1" << false << false << "Couldn't open it.";
    }
    void openExternalUrlFailureShowsTheText() {
        QFETCH(QString, url);
        QFETCH(bool, refuse);
        QFETCH(bool, throwing);
        QFETCH(QString, shown);
        auto fakes = kit::platform::installFakes();
        fakes.linkOpener->refuse = refuse;
        fakes.linkOpener->throws = throwing;
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // openExternalUrl must not throw in any row; a failure shows only as the snack bar's text.
        QVERIFY(!taskThrows(openExternalUrl(&window, url, QStringLiteral("Couldn't open it."))));
        QCOMPARE(kit::ui::shownSnackBarText(&window), shown);
        // Clears the snack bars before the window is destroyed at the end of the row.
        kit::ui::clearSnackBars(&window);
    }

    // A failed initialise does not count as done, so the second call initialises again and the
    // third does nothing more: two calls reach the notifications fake, and permission is asked
    // once. A tap is logged with its id, or "null" when it has none.
    void notificationServiceInitialisesOnce() {
        auto fakes = kit::platform::installFakes();
        fakes.notifications->failInitialize = true;
        QVERIFY(taskThrows(NotificationService::instance().initialize()));
        fakes.notifications->failInitialize = false;
        QVERIFY(!taskThrows(NotificationService::instance().initialize()));
        QVERIFY(!taskThrows(NotificationService::instance().initialize()));
        QCOMPARE(fakes.notifications->initializeCalls, 2);
        QCOMPARE(fakes.notifications->permissionRequests, 1);
        QTest::ignoreMessage(QtDebugMsg, "Notification tapped: reminder-7");
        fakes.notifications->onTap(QStringLiteral("reminder-7"));
        QTest::ignoreMessage(QtDebugMsg, "Notification tapped: null");
        fakes.notifications->onTap(std::nullopt);
    }

    // A failed feed setup is logged and not thrown, and leaves no check interval. The next call
    // sets the feed URL and an interval of 86400 s (24 × 3600), and the third call adds nothing.
    // One update check then reaches the fake.
    void updateServiceLogsFailureAndRetries() {
        auto fakes = kit::platform::installFakes();
        fakes.updater->failSetFeed = true;
        // The pattern matches only the start of the log line, so whatever reason follows the dash
        // is accepted.
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^UpdateService: initialization failed \u2014 ")));
        QVERIFY(!taskThrows(UpdateService::instance().initialize()));
        QVERIFY(fakes.updater->intervals.isEmpty());
        fakes.updater->failSetFeed = false;
        QVERIFY(!taskThrows(UpdateService::instance().initialize()));
        QVERIFY(!taskThrows(UpdateService::instance().initialize()));
        QCOMPARE(fakes.updater->feedUrls, QList<QUrl>{UpdateService::feedUrl()});
        QCOMPARE(fakes.updater->intervals, QList<int>{86400});
        QVERIFY(!taskThrows(UpdateService::instance().checkForUpdates()));
        QCOMPARE(fakes.updater->checks, 1);
    }
};

QTEST_MAIN(TestFoundation)
#include "test_foundation.moc"
