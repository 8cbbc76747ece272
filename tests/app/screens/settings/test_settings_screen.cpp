// The settings screen against the local backend: the theme, the support rows, log-out and updates.
#include "app_fixture.h"
#include "widget_helpers.h"

#include "core/support_config.h"
#include "core/vorlin_colors.h"
#include "screens/settings/settings_screen.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <routing/router.h>
#include <ui/dialog.h>
#include <ui/snack_bar.h>

#include <QTest>

using vorlin::SettingsScreen;

namespace {

SettingsScreen* openSettings(AppFixture& app) {
    app.start();
    app.router()->go(QStringLiteral("/settings"));
    SettingsScreen* screen = nullptr;
    waitFor([&] { return (screen = qobject_cast<SettingsScreen*>(app.currentPage())) != nullptr; });
    return screen;
}

// An updater whose check fails.
class FailingUpdater : public kit::platform::Updater {
public:
    int checks = 0;
    QCoro::Task<void> setFeedUrl(QUrl) override { co_return; }
    QCoro::Task<void> setScheduledCheckInterval(int) override { co_return; }
    QCoro::Task<void> checkForUpdates() override {
        ++checks;
        throw kit::platform::PlatformException("The feed could not be read.");
        co_return;
    }
};

QStringList sectionLabels(QWidget* screen) {
    QStringList labels;
    for (auto* label : screen->findChildren<vorlin::StyledText*>("settingsSection"))
        labels << label->text();
    return labels;
}

} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { vorlin::SupportConfig::restoreLinks(); }

    void segmentsSetTheTheme() {
        AppFixture app(QStringLiteral("settings-theme"));
        auto* screen = openSettings(app);
        QVERIFY(screen);
        auto* segments = findNamed<vorlin::SegmentedControl>(screen, "themeSegments");
        QCOMPARE(segments->selectedLabel(), QStringLiteral("System"));
        auto& stored = app.fakes().preferences->values;
        click(segments->segment(2));
        QTest::qWait(50);
        QVERIFY(!stored.contains("theme_mode"));
        click(segments->segment(1));
        QTRY_COMPARE(stored.value("theme_mode").toString(), QStringLiteral("dark"));
        QTRY_VERIFY(vorlin::tokens(app.window()) == vorlin::VorlinColors::dark());
        click(segments->segment(0));
        QTRY_COMPARE(stored.value("theme_mode").toString(), QStringLiteral("light"));
        QTRY_VERIFY(vorlin::tokens(app.window()) == vorlin::VorlinColors::light());
        stored.clear();
        click(segments->segment(0));
        QTest::qWait(50);
        QVERIFY(stored.isEmpty());
        QCOMPARE(segments->selectedLabel(), QStringLiteral("Light"));
    }

    void supportRowsFollowTheLinks_data() {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("donation");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("both") << "https://example.com/c"
                              << "https://example.com/d" << QStringList{"APPEARANCE", "SUPPORT", "ACCOUNT"};
        QTest::newRow("contact only")
            << "https://example.com/c"
            << "http://example.com/d" << QStringList{"APPEARANCE", "SUPPORT", "ACCOUNT"};
        QTest::newRow("none") << ""
                              << "mailto:x@example.com" << QStringList{"APPEARANCE", "ACCOUNT"};
    }
    void supportRowsFollowTheLinks() {
        QFETCH(QString, contact);
        QFETCH(QString, donation);
        QFETCH(QStringList, sections);
        vorlin::SupportConfig::overrideLinks(contact, donation);
        AppFixture app(QStringLiteral("settings-support"));
        auto* screen = openSettings(app);
        QCOMPARE(sectionLabels(screen), sections);
        QCOMPARE(findNamed<QWidget>(screen, "contactRow") != nullptr, contact.startsWith("https://"));
        QCOMPARE(findNamed<QWidget>(screen, "donationRow") != nullptr, donation.startsWith("https://"));
        if (auto* row = findNamed<QWidget>(screen, "contactRow")) {
            click(row);
            QTRY_COMPARE(app.fakes().linkOpener->opened.value(0), QUrl(contact));
        }
    }

    void logOutAsksFirst() {
        AppFixture app(QStringLiteral("settings-logout"));
        auto* screen = openSettings(app);
        auto* row = findNamed<vorlin::SettingsRow>(screen, "logOutRow");
        QCOMPARE(row->subtitle(), app.user().email);
        click(row);
        QTRY_VERIFY(topDialog(screen));
        click(findNamed<QWidget>(topDialog(screen), "confirmDialogCancel"));
        QTRY_VERIFY(!topDialog(screen));
        click(row);
        QTRY_VERIFY(topDialog(screen));
        QTest::mouseClick(topDialog(screen)->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!topDialog(screen));
        QTest::qWait(50);
        QVERIFY(app.client()->currentSession().has_value());
        QCOMPARE(app.proxy().count("POST", "/auth/v1/logout"), 0);

        click(row);
        QTRY_VERIFY(topDialog(screen));
        click(findNamed<QWidget>(topDialog(screen), "confirmDialogConfirm"));
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
        QVERIFY(!app.client()->currentSession());
        QTRY_COMPARE(app.proxy().count("POST", "/auth/v1/logout"), 1);
    }

    void aRefusedLogOutSaysSo() {
        AppFixture app(QStringLiteral("settings-logout-refused"));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/auth/v1/logout"))
                return CannedReply{};
            return std::nullopt;
        };
        auto* screen = openSettings(app);
        click(findNamed<QWidget>(screen, "logOutRow"));
        QTRY_VERIFY(topDialog(screen));
        click(findNamed<QWidget>(topDialog(screen), "confirmDialogConfirm"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(app.window()),
                     QStringLiteral("Couldn't log out: Injected failure"));
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
    }

    void aFailingUpdateCheckShowsNothing() {
        AppFixture app(QStringLiteral("settings-update"));
        auto* screen = openSettings(app);
        auto updater = std::make_shared<FailingUpdater>();
        kit::platform::Platform::instance().setUpdater(updater);
        click(findNamed<QWidget>(screen, "updatesRow"));
        QTRY_COMPARE(updater->checks, 1);
        QTest::qWait(50);
        QCOMPARE(kit::ui::shownSnackBarText(app.window()), QString());
        QCOMPARE(app.currentPage(), screen);
    }

    void rowsOpenTheirScreens_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("location");
        QTest::newRow("key") << "anthropicRow"
                             << "/settings/anthropic";
        QTest::newRow("delete") << "deleteAccountRow"
                                << "/settings/delete-account";
        QTest::newRow("reminders") << "notificationsRow"
                                   << "/settings/notifications";
    }
    void rowsOpenTheirScreens() {
        QFETCH(QString, row);
        QFETCH(QString, location);
        AppFixture app(QStringLiteral("settings-rows"));
        auto* screen = openSettings(app);
        click(findNamed<QWidget>(screen, row));
        QTRY_COMPARE(app.router()->currentLocation(), location);
        QVERIFY(app.router()->canPop());
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
