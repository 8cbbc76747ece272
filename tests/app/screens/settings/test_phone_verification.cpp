// Phone verification against the local backend: the auth service's phone change with the code from
// its SMS file, and the backend's own `phone_verified`.
#include "reminders_support.h"

#include "screens/settings/notification_settings_screen.h"
#include "widgets/dialog_error_text.h"
#include "widgets/styled_text.h"

#include <routing/router.h>
#include <ui/snack_bar.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using vorlin::NotificationSettingsScreen;

namespace {

// A fresh number per test ("+1555" and seven digits), and the same number as a person writes it.
struct Number {
    QString e164;
    QString typed;
};
Number freshNumber() {
    const QString rest =
        QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000000), 7, 10, QLatin1Char('0'));
    return {QStringLiteral("+1555") + rest, QStringLiteral("+1 (555) ") + rest.left(3) + u'-' + rest.mid(3)};
}

QJsonObject storedRow(AppFixture& app) {
    return app.rows(QStringLiteral("notification_settings"), QStringLiteral("select=*")).at(0).toObject();
}

// Opens the dialog and waits for the code that its opening had sent.
QWidget* openDialog(AppFixture& app, QWidget* screen, const QString& e164, QString* code) {
    click(findNamed<QPushButton>(screen, "verifyPhoneButton"));
    QWidget* dialog = nullptr;
    waitFor([&] {
        return (dialog = findNamed<QWidget>(topDialog(app.window()), "phoneVerifyDialog")) != nullptr;
    });
    waitFor([&] { return !(*code = app.api().latestSmsCode(e164)).isEmpty(); });
    return dialog;
}

void typeCode(QWidget* dialog, const QString& code) {
    auto* field = findNamed<QLineEdit>(dialog, "phoneVerifyCode");
    field->clear();
    QTest::keyClicks(field, code);
}

} // namespace

class TestPhoneVerification : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theBackendOwnsTheMark_data() {
        QTest::addColumn<bool>("serviceRole");
        QTest::addColumn<bool>("stored");
        QTest::newRow("the user") << false << false;
        QTest::newRow("the service role") << true << true;
    }
    void theBackendOwnsTheMark() {
        QFETCH(bool, serviceRole);
        QFETCH(bool, stored);
        AppFixture app(QStringLiteral("phone-claim"));
        const QJsonObject row{
            {"user_id", app.user().id}, {"phone_number", freshNumber().e164}, {"phone_verified", true}};
        const QByteArray token = serviceRole ? app.api().env().serviceKey.toUtf8() : app.user().accessToken;
        QCOMPARE(app.api()
                     .insertRow(QStringLiteral("notification_settings"), token, row)
                     .value("phone_verified")
                     .toBool(),
                 stored);
    }

    void theTextedCodeVerifiesTheNumber() {
        AppFixture app(QStringLiteral("phone-verify"));
        const Number number = freshNumber();
        app.insertRow(QStringLiteral("notification_settings"),
                      {{"sms_enabled", true}, {"phone_number", number.typed}});
        auto* screen = openReminders(app);
        QVERIFY(screen);
        QVERIFY(!findNamed<QWidget>(screen, "phoneVerifiedMark")->isVisible());
        QString code;
        QWidget* dialog = openDialog(app, screen, number.e164, &code);
        QVERIFY(dialog);
        QCOMPARE(findNamed<vorlin::StyledText>(dialog, "phoneVerifyMessage")->text(),
                 QStringLiteral("A verification code will be sent to ") + number.typed +
                     QStringLiteral(" via SMS."));
        QCOMPARE(
            app.proxy().matching("PUT", "/auth/v1/user").value(0).json().toObject().value("phone").toString(),
            number.e164);
        typeCode(dialog, code);
        click(findNamed<QPushButton>(dialog, "phoneVerifySave"));
        QTRY_VERIFY(topDialog(app.window()) == nullptr);
        QTRY_VERIFY(findNamed<QWidget>(screen, "phoneVerifiedMark")->isVisible());
        QVERIFY(!findNamed<QWidget>(screen, "verifyPhoneButton")->isVisible());
        QVERIFY(screen->workingCopy()->phoneVerified);

        saveReminders(app, screen, "notifSaveSettings");
        QCOMPARE(storedRow(app).value("phone_verified").toBool(), true);
        QCOMPARE(storedRow(app).value("phone_number").toString(), number.typed);

        // Another number drops the mark on screen at once, and at the backend.
        auto* field = findNamed<QLineEdit>(screen, "phoneField");
        const QString last = number.typed.right(1);
        field->setFocus();
        field->end(false);
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(findNamed<QWidget>(screen, "verifyPhoneButton")->isVisible());
        QVERIFY(!findNamed<QWidget>(screen, "phoneVerifiedMark")->isVisible());
        QVERIFY(!screen->workingCopy()->phoneVerified);
        QTest::keyClicks(field, number.typed.endsWith(u'9') ? QStringLiteral("8") : QStringLiteral("9"));
        saveReminders(app, screen, "notifSaveSettings");
        QVERIFY(storedRow(app).value("phone_number").toString() != number.typed);
        QCOMPARE(storedRow(app).value("phone_verified").toBool(), false);
        QVERIFY(findNamed<QWidget>(screen, "verifyPhoneButton")->isVisible());
        QVERIFY(!findNamed<QWidget>(screen, "phoneVerifiedMark")->isVisible());

        // Typed back to the confirmed number, the mark waits for the save, which shows the stored one.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, last);
        QCOMPARE(field->text(), number.typed);
        QVERIFY(!screen->workingCopy()->phoneVerified);
        saveReminders(app, screen, "notifSaveSettings");
        QCOMPARE(storedRow(app).value("phone_verified").toBool(), true);
        QTRY_VERIFY(findNamed<QWidget>(screen, "phoneVerifiedMark")->isVisible());
        QVERIFY(!findNamed<QWidget>(screen, "verifyPhoneButton")->isVisible());
        QVERIFY(screen->workingCopy()->phoneVerified);
    }

    void aRefusedCodeKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong") << "wrong";
        QTest::newRow("used") << "used";
        QTest::newRow("expired") << "expired";
    }
    void aRefusedCodeKeepsTheDialogOpen() {
        QFETCH(QString, kind);
        AppFixture app(QStringLiteral("phone-refused"));
        const Number number = freshNumber();
        if (kind == u"expired")
            app.api().setSmsCodeLifetime(number.e164, 0);
        app.insertRow(QStringLiteral("notification_settings"),
                      {{"sms_enabled", true}, {"phone_number", number.e164}});
        auto* screen = openReminders(app);
        QVERIFY(screen);
        QString code;
        QWidget* dialog = openDialog(app, screen, number.e164, &code);
        QVERIFY(dialog);
        if (kind == u"wrong") {
            code[5] = QChar(u'0' + (code.at(5).digitValue() + 1) % 10);
        } else if (kind == u"used") {
            const QJsonObject verify{{"type", "phone_change"}, {"phone", number.e164}, {"token", code}};
            QCOMPARE(app.api()
                         .sendJson("POST", QStringLiteral("/auth/v1/verify"), app.user().accessToken, verify)
                         .status,
                     200);
        }
        typeCode(dialog, code);
        click(findNamed<QPushButton>(dialog, "phoneVerifySave"));
        auto* error = findNamed<vorlin::DialogErrorText>(dialog, "phoneVerifyError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("That code is wrong or has expired. Ask for a new one."));
        QVERIFY(findNamed<QWidget>(topDialog(app.window()), "phoneVerifyDialog") == dialog);
        QCOMPARE(findNamed<QLineEdit>(dialog, "phoneVerifyCode")->text(), code);
        QVERIFY(findNamed<QPushButton>(dialog, "phoneVerifySave")->isEnabled());

        click(findNamed<QPushButton>(dialog, "phoneVerifyCancel"));
        QTRY_VERIFY(topDialog(app.window()) == nullptr);
        QVERIFY(!screen->workingCopy()->phoneVerified);
        QVERIFY(findNamed<QWidget>(screen, "verifyPhoneButton")->isVisible());
    }

    // Opened again within the minute: the service sends no second code and says how long to wait; the
    // number stays as typed and the code sent before still verifies it.
    void aSecondOpeningWithinTheMinuteTakesTheCodeAlreadySent() {
        AppFixture app(QStringLiteral("phone-twice"));
        const Number number = freshNumber();
        app.insertRow(QStringLiteral("notification_settings"),
                      {{"sms_enabled", true}, {"phone_number", number.typed}});
        auto* screen = openReminders(app);
        QVERIFY(screen);
        QString code;
        QWidget* dialog = openDialog(app, screen, number.e164, &code);
        QVERIFY(dialog);
        click(findNamed<QPushButton>(dialog, "phoneVerifyCancel"));
        QTRY_VERIFY(topDialog(app.window()) == nullptr);

        app.api().ageAuthRecords(app.user().email, 15);
        dialog = openDialog(app, screen, number.e164, &code);
        QVERIFY(dialog);
        auto* error = findNamed<vorlin::DialogErrorText>(dialog, "phoneVerifyError");
        QTRY_VERIFY(error->isVisible());
        static const QRegularExpression words(
            QStringLiteral("^Too many attempts\\. Please wait (\\d+) seconds and try again\\.$"));
        const QRegularExpressionMatch match = words.match(error->text());
        QVERIFY2(match.hasMatch(), qPrintable(error->text()));
        QVERIFY2(match.captured(1).toInt() >= 44 && match.captured(1).toInt() <= 45,
                 qPrintable(error->text()));
        QCOMPARE(app.proxy().matching("PUT", "/auth/v1/user").size(), 2);
        QCOMPARE(app.api().latestSmsCode(number.e164), code);
        QCOMPARE(findNamed<QLineEdit>(screen, "phoneField")->text(), number.typed);

        typeCode(dialog, code);
        click(findNamed<QPushButton>(dialog, "phoneVerifySave"));
        QTRY_VERIFY(topDialog(app.window()) == nullptr);
        QTRY_VERIFY(findNamed<QWidget>(screen, "phoneVerifiedMark")->isVisible());
        QCOMPARE(findNamed<QLineEdit>(screen, "phoneField")->text(), number.typed);
    }
};

QTEST_MAIN(TestPhoneVerification)
#include "test_phone_verification.moc"
