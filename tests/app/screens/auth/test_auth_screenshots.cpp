// Renders the sign-in page, the reset dialog, the sign-up page with its messages and the three steps
// of the profile set-up in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep the pictures as
// PNG files.
#include "auth_helpers.h"
#include "screenshots.h"

#include "core/vorlin_colors.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/profile_setup_screen.h"
#include "screens/auth/signup_screen.h"

#include <routing/router.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestAuthScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) {
        QTest::qWait(400); // page slides and dialog fades
        // QVERIFY inside this helper returns only from save, so a failed capture marks the test
        // failed while renders carries on to the later pages.
        QVERIFY(saveScreenshot(app.window(), name));
    }

private Q_SLOTS:
    // Two rows, so renders runs once with the light theme and once with the dark one, and each
    // picture name ends in the row's theme.
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Kept to wait until the window's tokens equal this palette, so no picture is taken before
        // the theme has been applied.
        const vorlin::VorlinColors& palette =
            dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light();
        WarningRecorder recorder;
        AppFixture app(QStringLiteral("auth-shots"),
                       AppFixture::Options{.windowSize = QSize(1000, 860), .signedIn = false});
        // The preference is set before start so the app comes up in the row's theme rather than
        // switching after the first page is drawn.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        app.start();
        QTRY_VERIFY(vorlin::tokens(app.window()) == palette);

        auto* login = waitForPage<vorlin::LoginScreen>(app);
        QVERIFY(login);
        // The Apple button uses its white style exactly when the theme is dark.
        QCOMPARE(findNamed<vorlin::AppleSignInButton>(login, "appleSignInButton")->isWhiteStyle(), dark);
        save(app, "login-" + theme);
        click(findNamed<QWidget>(login, "forgotPasswordButton"));
        QTRY_VERIFY(topDialog(login));
        save(app, "reset-dialog-" + theme);
        // Escape closes the reset dialog; the QTRY below waits until it is gone so the click on
        // the sign-up link reaches the page and not the dialog.
        QTest::keyClick(topDialog(login), Qt::Key_Escape);
        QTRY_VERIFY(!topDialog(login));

        click(findNamed<QWidget>(login, "signUpLink"));
        auto* signup = waitForPage<vorlin::SignupScreen>(app);
        QVERIFY(signup);
        // Short name, an address without a top-level domain and no confirmation: the click below
        // is meant to leave the page showing its field messages for the picture.
        typeInto(signup, "signupNameField", "J");
        typeInto(signup, "signupEmailField", "jane@example");
        typeInto(signup, "signupPasswordField", "abcdefgh");
        click(findNamed<QPushButton>(signup, "createAccountButton"));
        save(app, "signup-errors-" + theme);

        // Leaving what was typed on the sign-up page, as the user says to.
        app.goDiscarding(QStringLiteral("/profile-setup"));
        auto* wizard = waitForPage<vorlin::ProfileSetupScreen>(app);
        QVERIFY(wizard);
        typeInto(wizard, "setupNameField", "Jane Doe");
        typeInto(wizard, "setupPhoneField", "+1 (555) 010-0100");
        save(app, "setup-step1-" + theme);
        click(findNamed<QPushButton>(wizard, "setupNextButton"));
        // Each role is typed and then confirmed with Enter, so step two is pictured with three
        // entries.
        for (const char* role : {"Product Manager", "Senior Engineer", "Staff Engineer"}) {
            typeInto(wizard, "setupRoleField", role);
            pressEnter(wizard, "setupRoleField");
        }
        save(app, "setup-step2-" + theme);
        click(findNamed<QPushButton>(wizard, "setupNextButton"));
        findNamed<QPlainTextEdit>(wizard, "setupSummaryField")
            ->setPlainText("Product-minded engineer with eight years of building data tools.");
        save(app, "setup-step3-" + theme);
        // All warnings logged during the whole run are collected, and any warning fails the row;
        // the message lists them one per line.
        QVERIFY2(recorder.warnings().isEmpty(), qPrintable(recorder.warnings().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAuthScreenshots)
#include "test_auth_screenshots.moc"
