// Renders the settings screen, the reminders with SMS on, the AI key screen with a stored key and the
// deletion screen with an error in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep the pictures as
// PNG files.
#include "app_fixture.h"
#include "screenshots.h"
#include "widget_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/settings/anthropic_settings_screen.h"
#include "screens/settings/delete_account_screen.h"
#include "screens/settings/notification_settings_screen.h"
#include "screens/settings/settings_screen.h"

#include <routing/router.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestSettingsScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) {
        QTest::qWait(300);
        QVERIFY(saveScreenshot(app.window(), name));
    }

private Q_SLOTS:
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const vorlin::VorlinColors& palette =
            dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light();
        WarningRecorder recorder;
        AppFixture app(QStringLiteral("settings-shots"), QSize(1000, 820));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/rpc/delete_account"))
                return CannedReply{503, R"({"message":"The service is busy"})"};
            return std::nullopt;
        };
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"),
                                           QStringLiteral("sk-ant-stored"));
        app.start();
        QTRY_VERIFY(vorlin::tokens(app.window()) == palette);

        app.router()->go(QStringLiteral("/settings"));
        QWidget* settings = nullptr;
        QTRY_VERIFY((settings = qobject_cast<vorlin::SettingsScreen*>(app.currentPage())) != nullptr);
        save(app, "settings-" + theme);

        app.insertRow(
            QStringLiteral("notification_settings"),
            {{"sms_enabled", true}, {"phone_number", "+1 (555) 010-2030"}, {"quiet_hours_start", "22:30"}});
        click(findNamed<QWidget>(settings, "notificationsRow"));
        vorlin::NotificationSettingsScreen* reminders = nullptr;
        QTRY_VERIFY((reminders = qobject_cast<vorlin::NotificationSettingsScreen*>(app.currentPage())) &&
                    reminders->workingCopy().has_value());
        save(app, "reminders-sms-" + theme);
        app.router()->pop();
        QTRY_COMPARE(app.currentPage(), settings);

        click(findNamed<QWidget>(settings, "anthropicRow"));
        vorlin::AnthropicSettingsScreen* key = nullptr;
        QTRY_VERIFY((key = qobject_cast<vorlin::AnthropicSettingsScreen*>(app.currentPage())) &&
                    !key->isLoading());
        save(app, "anthropic-key-" + theme);
        app.router()->pop();

        QTRY_COMPARE(app.currentPage(), settings);
        click(findNamed<QWidget>(settings, "deleteAccountRow"));
        vorlin::DeleteAccountScreen* deletion = nullptr;
        QTRY_VERIFY((deletion = qobject_cast<vorlin::DeleteAccountScreen*>(app.currentPage())) != nullptr);
        findNamed<QLineEdit>(deletion, "deleteConfirmField")->setText(QStringLiteral("DELETE"));
        click(findNamed<QPushButton>(deletion, "deleteAccountButton"));
        QTRY_VERIFY(findNamed<QWidget>(deletion, "deleteError")->isVisible());
        save(app, "delete-account-error-" + theme);
        QVERIFY2(recorder.warnings().isEmpty(), qPrintable(recorder.warnings().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestSettingsScreenshots)
#include "test_settings_screenshots.moc"
