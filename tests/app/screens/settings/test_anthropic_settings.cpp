// The AI key screen against the AI stand-in and the fake keychain.
#include "ai_stand_in.h"
#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/settings/anthropic_settings_screen.h"
#include "widgets/styled_text.h"

#include <routing/router.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using vorlin::AnthropicSettingsScreen;

namespace {

const QString kItem = QStringLiteral("anthropic_api_key");

// Points the AI client at `url` while it lives.
struct AiAt {
    explicit AiAt(const QString& url) { qputenv("VORLIN_AI_BASE_URL", url.toUtf8()); }
    ~AiAt() { qunsetenv("VORLIN_AI_BASE_URL"); }
};

AnthropicSettingsScreen* openKeyScreen(AppFixture& app) {
    app.start();
    app.router()->go(QStringLiteral("/settings/anthropic"));
    AnthropicSettingsScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<AnthropicSettingsScreen*>(app.currentPage());
        return screen && !screen->isLoading();
    });
    return screen;
}

QLineEdit* keyField(QWidget* screen) {
    return findNamed<QLineEdit>(screen, "anthropicKeyField");
}

QString snack(AppFixture& app) {
    return kit::ui::shownSnackBarText(app.window());
}

} // namespace

class TestAnthropicSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blankKeyIsRefused_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("save") << "anthropicSaveButton";
        QTest::newRow("test") << "anthropicTestButton";
    }
    void blankKeyIsRefused() {
        QFETCH(QString, button);
        AiStandIn ai;
        AiAt at(ai.url());
        AppFixture app(QStringLiteral("key-blank"));
        auto* screen = openKeyScreen(app);
        QVERIFY(screen);
        keyField(screen)->setText(QStringLiteral("   "));
        click(findNamed<QPushButton>(screen, button));
        QTRY_COMPARE(snack(app), QStringLiteral("Enter an API key first."));
        QVERIFY(ai.requests.isEmpty());
        QVERIFY(!app.fakes().keychain->items.contains(kItem));
    }

    void eyeButtonNamesTheKey() {
        AppFixture app(QStringLiteral("key-eye"));
        auto* screen = openKeyScreen(app);
        auto* eye = findNamed<QAction>(screen, "anthropicKeyFieldToggle");
        QCOMPARE(keyField(screen)->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->toolTip(), QStringLiteral("Show key"));
        eye->trigger();
        QCOMPARE(keyField(screen)->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->toolTip(), QStringLiteral("Hide key"));
    }

    void saveStoresTheTrimmedKey_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Save") << false;
        QTest::newRow("Enter in the field") << true;
    }

    void saveStoresTheTrimmedKey() {
        QFETCH(bool, byEnter);
        AppFixture app(QStringLiteral("key-save"));
        auto* screen = openKeyScreen(app);
        QVERIFY(!findNamed<QWidget>(screen, "anthropicRemoveButton")->isVisible());
        keyField(screen)->setText(QStringLiteral(" k "));
        if (byEnter)
            QTest::keyClick(keyField(screen), Qt::Key_Return);
        else
            click(findNamed<QPushButton>(screen, "anthropicSaveButton"));
        QTRY_COMPARE(snack(app), QStringLiteral("API key saved to device."));
        QCOMPARE(app.fakes().keychain->items.value(kItem), QStringLiteral("k"));
        QCOMPARE(keyField(screen)->text(), QStringLiteral(" k "));
        QVERIFY(screen->isKeyStored());
        QTRY_VERIFY(findNamed<QWidget>(screen, "anthropicRemoveButton")->isVisible());
    }

    void testTalksToTheService_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << AiStandIn::defaultKey << "Connection succeeded.";
        // The stand-in refuses another key with a 401 and an error object.
        QTest::newRow("refused") << "sk-ant-wrong"
                                 << "Failed: invalid x-api-key";
        // A page is never shown; its status and one sentence are.
        QTest::newRow("overloaded, with a page")
            << "page:529"
            << "Failed: The AI service is overloaded (HTTP 529); try again in a few minutes.";
        QTest::newRow("overloaded, with the service's error")
            << "error:529"
            << "Failed: The AI service is overloaded (HTTP 529); try again in a few minutes. The service "
               "said: Overloaded";
    }
    void testTalksToTheService() {
        QFETCH(QString, key);
        QFETCH(QString, message);
        AiStandIn ai;
        if (key.startsWith("page:")) {
            ai.replies = {{key.mid(5).toInt(), "<html><body><h1>Overloaded</h1></body></html>", "text/html"}};
            key = AiStandIn::defaultKey;
        } else if (key.startsWith("error:")) {
            ai.replies = {{key.mid(6).toInt(), AiStandIn::errorBody("overloaded_error", "Overloaded")}};
            key = AiStandIn::defaultKey;
        }
        AiAt at(ai.url());
        AppFixture app(QStringLiteral("key-test"));
        auto* screen = openKeyScreen(app);
        keyField(screen)->setText(QStringLiteral(" ") + key + QStringLiteral(" "));
        click(findNamed<QPushButton>(screen, "anthropicTestButton"));
        QTRY_COMPARE(snack(app), message);
        QCOMPARE(ai.requests.size(), 1);
        QCOMPARE(ai.requests[0].header("x-api-key"), key.toUtf8());
        QTRY_VERIFY(!screen->isTesting());
        QVERIFY(!kit::ui::isButtonBusy(findNamed<QPushButton>(screen, "anthropicTestButton")));
        QVERIFY(!app.fakes().keychain->items.contains(kItem));
    }

    // Leaving while the service is silent ends the request.
    void leavingEndsTheTest() {
        AiStandIn ai;
        ai.holdReplies = true;
        AiAt at(ai.url());
        AppFixture app(QStringLiteral("key-leave"));
        auto* screen = openKeyScreen(app);
        keyField(screen)->setText(AiStandIn::defaultKey);
        click(findNamed<QPushButton>(screen, "anthropicTestButton"));
        QVERIFY(waitFor([&] { return ai.heldCount() == 1; }));
        QCOMPARE(ai.openConnections(), 1);
        app.router()->go(QStringLiteral("/settings"));
        // The typed key is not stored: leaving asks, and Discard lets the screen go.
        QWidget* card = nullptr;
        QVERIFY(waitFor([&] { return (card = topDialog(screen)) != nullptr; }));
        QCOMPARE(findNamed<vorlin::StyledText>(card, "unsavedChangesMessage")->text(),
                 QStringLiteral("Your API key is not saved."));
        click(findNamed<QPushButton>(card, "unsavedChangesDiscard"));
        QVERIFY(waitFor([&] { return ai.openConnections() == 0; }));
    }

    void removeDeletesTheKey() {
        AppFixture app(QStringLiteral("key-remove"));
        app.fakes().keychain->items.insert(kItem, QStringLiteral("sk-ant-stored"));
        auto* screen = openKeyScreen(app);
        QCOMPARE(keyField(screen)->text(), QStringLiteral("sk-ant-stored"));
        QCOMPARE(keyField(screen)->echoMode(), QLineEdit::Password);
        auto* remove = findNamed<QWidget>(screen, "anthropicRemoveButton");
        QVERIFY(remove->isVisible());
        click(remove);
        QTRY_VERIFY(topDialog(screen));
        click(findNamed<QWidget>(topDialog(screen), "confirmDialogCancel"));
        QTRY_VERIFY(!topDialog(screen));
        QVERIFY(app.fakes().keychain->items.contains(kItem));
        click(remove);
        QTRY_VERIFY(topDialog(screen));
        click(findNamed<QWidget>(topDialog(screen), "confirmDialogConfirm"));
        QTRY_COMPARE(snack(app), QStringLiteral("API key removed."));
        QVERIFY(!app.fakes().keychain->items.contains(kItem));
        QCOMPARE(keyField(screen)->text(), QString());
        QVERIFY(!remove->isVisible());
    }

    void aRefusedRemoveKeepsEverything() {
        AppFixture app(QStringLiteral("key-remove-refused"));
        app.fakes().keychain->items.insert(kItem, QStringLiteral("sk-ant-stored"));
        auto* screen = openKeyScreen(app);
        app.fakes().keychain->denying = true;
        click(findNamed<QWidget>(screen, "anthropicRemoveButton"));
        QTRY_VERIFY(topDialog(screen));
        click(findNamed<QWidget>(topDialog(screen), "confirmDialogConfirm"));
        QTRY_VERIFY(snack(app).startsWith(QStringLiteral("Couldn't remove the API key: ")));
        QCOMPARE(keyField(screen)->text(), QStringLiteral("sk-ant-stored"));
        QVERIFY(screen->isKeyStored());
        QVERIFY(findNamed<QWidget>(screen, "anthropicRemoveButton")->isVisible());
    }

    // A dismissed unlock prompt: the keyring is there, and stays locked.
    void aLockedKeyringIsNamed() {
        AppFixture app(QStringLiteral("key-read-refused"));
        app.fakes().keychain->items.insert(kItem, QStringLiteral("sk-ant-stored"));
        app.fakes().keychain->denying = true;
        auto* screen = openKeyScreen(app);
        QVERIFY(screen);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(keyField(screen)->text(), QString());
        QVERIFY(!screen->isKeyStored());
        QVERIFY(screen->keychainLocked());
        QVERIFY(!screen->lacksKeychain());
        auto* locked = findNamed<vorlin::StyledText>(screen, "anthropicKeychainLocked");
        QVERIFY(locked && locked->isVisible());
        QCOMPARE(locked->text(), QStringLiteral("The keyring is locked. Unlock it to save the key."));
        QVERIFY(!findNamed<QWidget>(screen, "anthropicNoKeychain")->isVisible());

        // Saving asks again; still locked, it says so, and keeps the key typed.
        keyField(screen)->setText(QStringLiteral("sk-ant-new"));
        click(findNamed<QWidget>(screen, "anthropicSaveButton"));
        QTRY_COMPARE(snack(app), QStringLiteral("The keyring is locked. Unlock it to save the key."));
        QVERIFY(findNamed<QWidget>(screen, "anthropicSaveButton")->isEnabled());
        QCOMPARE(keyField(screen)->text(), QStringLiteral("sk-ant-new"));

        // Unlocked, the save goes through and the notice goes.
        app.fakes().keychain->denying = false;
        click(findNamed<QWidget>(screen, "anthropicSaveButton"));
        QTRY_COMPARE(snack(app), QStringLiteral("API key saved to device."));
        QCOMPARE(app.fakes().keychain->items.value(kItem), QStringLiteral("sk-ant-new"));
        QVERIFY(!locked->isVisible());
    }

    // The key is kept in a system keychain only: without one the screen says so instead of failing.
    void withoutAKeychainTheScreenSaysOneIsNeeded_data() {
        QTest::addColumn<bool>("atLoad");
        QTest::newRow("none at load") << true;
        QTest::newRow("gone by the save") << false;
    }
    void withoutAKeychainTheScreenSaysOneIsNeeded() {
        QFETCH(bool, atLoad);
        AppFixture app(QStringLiteral("key-no-keychain"));
        app.fakes().keychain->failing = atLoad;
        auto* screen = openKeyScreen(app);
        QVERIFY(screen);
        auto* notice = findNamed<QWidget>(screen, "anthropicNoKeychain");
        auto* save = findNamed<QPushButton>(screen, "anthropicSaveButton");
        if (!atLoad) {
            QVERIFY(!notice->isVisible());
            app.fakes().keychain->failing = true;
            keyField(screen)->setText(QStringLiteral("sk-ant-typed"));
            click(save);
            QTRY_VERIFY(screen->lacksKeychain());
        }
        QVERIFY(screen->lacksKeychain());
        QVERIFY(notice->isVisible());
        QVERIFY(!save->isEnabled());
        QVERIFY(findNamed<QPushButton>(screen, "anthropicTestButton")->isEnabled());
        QTest::qWait(50);
        QVERIFY2(!snack(app).startsWith(QStringLiteral("Couldn't")), qPrintable(snack(app)));
        QVERIFY(!app.fakes().keychain->items.contains(kItem));
    }
};

QTEST_MAIN(TestAnthropicSettings)
#include "test_anthropic_settings.moc"
