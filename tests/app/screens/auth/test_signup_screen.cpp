// The sign-up screen against the local backend, and a sign-up that waits for its confirmation mail
// through the profile set-up to the dashboard.
#include "auth_helpers.h"

#include "screens/auth/login_screen.h"
#include "screens/auth/profile_setup_screen.h"
#include "screens/auth/signup_screen.h"
#include "widgets/styled_text.h"

#include <routing/router.h>
#include <ui/progress_ring.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using vorlin::LoginScreen;
using vorlin::ProfileSetupScreen;
using vorlin::SignupScreen;

namespace {

const QString kPassword = QStringLiteral("Secret pass 1");

// Waits for the sign-in page, then follows its sign-up link. Returns null when the sign-in page
// never shows; only some tests check that with QVERIFY.
SignupScreen* openSignup(SignedOutApp& s) {
    auto* login = waitForPage<LoginScreen>(s.app);
    if (!login)
        return nullptr;
    click(findNamed<QWidget>(login, "signUpLink"));
    return waitForPage<SignupScreen>(s.app);
}

// Types the four values in form order, so the confirmation is always filled last, after the
// password it is checked against.
void fill(SignupScreen* screen, const QString& name, const QString& email, const QString& password,
          const QString& confirmation) {
    typeInto(screen, "signupNameField", name);
    typeInto(screen, "signupEmailField", email);
    typeInto(screen, "signupPasswordField", password);
    typeInto(screen, "signupConfirmField", confirmation);
}

// Reads the error under each field in the same order as fill, so every expected list reads name,
// email, password, confirmation. An empty string means that field shows no error.
QStringList errors(SignupScreen* screen) {
    QStringList shown;
    for (const char* name :
         {"signupNameField", "signupEmailField", "signupPasswordField", "signupConfirmField"})
        shown << fieldError(screen, name);
    return shown;
}

} // namespace

class TestSignupScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Submits twice without a single sign-up request reaching the proxy: once with every field
    // empty, once with values that fail the screen's own checks.
    void invalidInputSendsNothing() {
        SignedOutApp s(QStringLiteral("signup-invalid"));
        auto* screen = openSignup(s);
        QVERIFY(screen);
        click(findNamed<QPushButton>(screen, "createAccountButton"));
        QCOMPARE(errors(screen), (QStringList{"Full name is required", "Email is required",
                                              "Password is required", "Please confirm your password"}));
        // " J " only fails the two-character minimum if the name is trimmed first. "jane@example"
        // is refused as an address. "abcdefg1" has no uppercase letter. The matching confirmation
        // leaves the last error empty.
        fill(screen, " J ", "jane@example", "abcdefg1", "abcdefg1");
        // Enter in the confirmation field submits the same way the button does.
        pressEnter(screen, "signupConfirmField");
        QCOMPARE(errors(screen),
                 (QStringList{"Name must be at least 2 characters", "Enter a valid email address",
                              "Include at least one uppercase letter", ""}));
        // The count is read at the proxy, so it proves nothing was sent, not just that nothing was
        // shown.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/signup"), 0);
    }

    // A password typed while the confirmation is empty raises no error at all. Typing the matching
    // confirmation afterwards raises none either.
    void typingThePasswordChecksOnlyOnceTheConfirmationHoldsText() {
        SignedOutApp s(QStringLiteral("signup-typing"));
        auto* screen = openSignup(s);
        typeInto(screen, "signupPasswordField", "Abcdefg1");
        QCOMPARE(errors(screen), (QStringList{"", "", "", ""}));
        typeInto(screen, "signupConfirmField", "Abcdefg1");
        QCOMPARE(errors(screen), (QStringList{"", "", "", ""}));
        // The confirmation now holds text, so one key in the password field ("Abcdefg1" becomes
        // "Abcdefg1x") checks the whole form. Name and email now report as required, and the
        // confirmation no longer matches.
        QTest::keyClick(lineEdit(screen, "signupPasswordField"), Qt::Key_X);
        QCOMPARE(errors(screen),
                 (QStringList{"Full name is required", "Email is required", "", "Passwords do not match"}));
        // Backspace restores "Abcdefg1", and the mismatch under the confirmation clears again.
        QTest::keyClick(lineEdit(screen, "signupPasswordField"), Qt::Key_Backspace);
        QCOMPARE(fieldError(screen, "signupConfirmField"), QString());
    }

    // With confirmation off the service refuses the address; with it on it answers as for a new one,
    // with a user without identities, and mails nothing.
    void existingAccountShowsItsTextAndKeepsTheInput_data() {
        QTest::addColumn<bool>("confirmationOn");
        QTest::newRow("confirmation off") << false;
        QTest::newRow("confirmation on") << true;
    }
    void existingAccountShowsItsTextAndKeepsTheInput() {
        QFETCH(bool, confirmationOn);
        SignedOutApp s(QStringLiteral("signup-exists"));
        const QString email = test_support::uniqueEmail(QStringLiteral("exists"));
        // Autoconfirm is on for the "confirmation off" row and off for the "confirmation on" row.
        s.app.api().setMailerAutoconfirm(email, !confirmationOn);
        // The account exists before the screen is opened.
        s.app.api().signUpAndSignIn(email, kPassword);
        // Kept so the check further down can show the second sign-up mailed nothing new.
        const QUrl mailed = s.app.api().latestMailLink(email);
        auto* screen = openSignup(s);
        fill(screen, "Jane Doe", email, kPassword, kPassword);
        click(findNamed<QPushButton>(screen, "createAccountButton"));
        QTRY_COMPARE(snackText(s.app),
                     QStringLiteral("An account with this email already exists. Try signing in."));
        // The button comes back enabled after the refusal, so the user can try again.
        QTRY_VERIFY(findNamed<QPushButton>(screen, "createAccountButton")->isEnabled());
        // Even in the row where the service answers as for a new account, the screen shows no
        // check-inbox view.
        QVERIFY(!screen->isShowingCheckInbox());
        QCOMPARE(s.app.api().latestMailLink(email), mailed);
        // Name, confirmation and route are all unchanged: the failed attempt keeps the input on
        // the sign-up page.
        QCOMPARE(lineEdit(screen, "signupNameField")->text(), QStringLiteral("Jane Doe"));
        QCOMPARE(lineEdit(screen, "signupConfirmField")->text(), kPassword);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/signup"));
    }

    void signUpLeadsToTheWizardWithTheName() {
        SignedOutApp s(QStringLiteral("signup-ok"));
        const QString email = test_support::uniqueEmail(QStringLiteral("new"));
        auto* screen = openSignup(s);
        // Holding the sign-up request at the proxy keeps the screen busy long enough to check the
        // busy button and a repeated Enter.
        s.app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/auth/v1/signup"); };
        // Name, email and password are padded with spaces. The name and email arrive trimmed,
        // while the password is sent exactly as typed.
        fill(screen, "  Jane Doe ", QStringLiteral(" ") + email, QStringLiteral(" Abcdefg1 "),
             QStringLiteral(" Abcdefg1 "));
        pressEnter(screen, "signupConfirmField");
        QTRY_COMPARE(s.app.proxy().heldCount(), 1);
        QVERIFY(kit::ui::isButtonBusy(findNamed<QPushButton>(screen, "createAccountButton")));
        // A second Enter while the request is held. The 100 ms wait gives a duplicate request time
        // to reach the proxy before the count is taken.
        pressEnter(screen, "signupConfirmField");
        QTest::qWait(100);
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/signup"), 1);
        // The hold is cleared before release, so requests made after the sign-up pass straight
        // through.
        s.app.proxy().hold = nullptr;
        s.app.proxy().release();

        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/profile-setup"));
        // The wizard's name field is filled from the trimmed name given at sign-up.
        QTRY_COMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));
        const QJsonObject sent = s.app.proxy().matching("POST", "/auth/v1/signup")[0].json().toObject();
        // QJsonObject lists its keys in sorted order, so this checks that exactly these five keys
        // are sent, the PKCE pair among them.
        QCOMPARE(sent.keys(),
                 (QStringList{"code_challenge", "code_challenge_method", "data", "email", "password"}));
        QCOMPARE(sent["data"].toObject(), (QJsonObject{{"full_name", "Jane Doe"}}));
        QCOMPARE(sent["email"].toString(), email);
        // The surrounding spaces survive: the password is not trimmed like the other fields.
        QCOMPARE(sent["password"].toString(), QStringLiteral(" Abcdefg1 "));
        QCOMPARE(s.app.client()->currentUser()->email, email);
    }

    void backReturnsToTheSignInPage() {
        SignedOutApp s(QStringLiteral("signup-back"));
        auto* screen = openSignup(s);
        click(findNamed<QWidget>(screen, "signupBackButton"));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        // The back button returned to sign-in, so the sign-up page is opened again to try the
        // in-text sign-in link.
        screen = openSignup(s);
        click(findNamed<QWidget>(screen, "signInLink"));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
    }

    void confirmationByMailThenTheWizardSaves_data() {
        QTest::addColumn<bool>("keychain");
        QTest::newRow("with a keychain") << true;
        QTest::newRow("without a keychain") << false;
    }
    void confirmationByMailThenTheWizardSaves() {
        QFETCH(bool, keychain);
        // The temporary directory holds the sign-in file used when there is no keychain. It is
        // removed when the test ends.
        QTemporaryDir data;
        const QString fallback = data.filePath(QStringLiteral("vorlin"));
        SignedOutApp s(QStringLiteral("signup-confirm"), QSize(1100, 760), fallback);
        // The "without a keychain" row makes the fake keychain fail, so the session goes to the
        // fallback file instead.
        s.app.fakes().keychain->failing = !keychain;
        const QString email = test_support::uniqueEmail(QStringLiteral("confirm"));
        // This address must confirm by mail, so sign-up returns no session.
        s.app.api().setMailerAutoconfirm(email, false);
        auto* screen = openSignup(s);
        fill(screen, "Jane Doe", email, kPassword, kPassword);
        click(findNamed<QPushButton>(screen, "createAccountButton"));

        // No session yet: the screen says where the link went and stays out of the wizard.
        QTRY_VERIFY(screen->isShowingCheckInbox());
        QVERIFY(!screen->isSigningUp());
        auto* inbox = findNamed<QWidget>(screen, "signupCheckInbox");
        QVERIFY(inbox->isVisibleTo(screen));
        QVERIFY(findNamed<vorlin::StyledText>(inbox, "signupCheckInboxText")->text().contains(email));
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/signup"));
        QVERIFY(!s.app.client()->currentSession());
        // Before any session exists, the sign-in file is already present exactly when the keychain
        // fails.
        QCOMPARE(QFile::exists(fallback + QStringLiteral("/sign-in.json")), !keychain);
        // Retried, since the mail can land after the screen has switched to the inbox view.
        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=signup"));

        // The mailed link, handed over as the desktop would, signs in and opens the wizard.
        s.app.fakes().incomingLinks->inject(followMailLink(s.app.api().latestMailLink(email)));
        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        QVERIFY(s.app.client()->currentSession().has_value());
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/profile-setup"));
        QCOMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));

        // Step 0 takes the phone number. Step 1 takes a role, which Enter adds, ending up as the
        // one entry of target_roles. Step 2 takes the summary, and currentStep confirms the steps
        // count from zero.
        typeInto(wizard, "setupPhoneField", "+1 555 0100");
        click(findNamed<QPushButton>(wizard, "setupNextButton"));
        typeInto(wizard, "setupRoleField", "Engineer");
        pressEnter(wizard, "setupRoleField");
        click(findNamed<QPushButton>(wizard, "setupNextButton"));
        findNamed<QPlainTextEdit>(wizard, "setupSummaryField")->setPlainText("Builds things.");
        QCOMPARE(wizard->currentStep(), 2);
        // Next on the last step saves the profile and goes to the dashboard.
        click(findNamed<QPushButton>(wizard, "setupNextButton"));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // The profile is read back with the new session's access token.
        const auto rows = s.app.api().selectRows("profiles", "select=*",
                                                 s.app.client()->currentSession()->accessToken.toUtf8());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["email"].toString(), email);
        QCOMPARE(rows[0]["full_name"].toString(), QStringLiteral("Jane Doe"));
        QCOMPARE(rows[0]["phone"].toString(), QStringLiteral("+1 555 0100"));
        QCOMPARE(rows[0]["target_roles"].toArray(), QJsonArray{"Engineer"});
        // The keychain holds items exactly when it works.
        QCOMPARE(s.app.fakes().keychain->items.isEmpty(), !keychain);

        // Without a keychain the session is in the file, readable by this user only; sign-out deletes it.
        const QString file = fallback + QStringLiteral("/sign-in.json");
        QCOMPARE(QFile::exists(file), !keychain);
        // The User read/write flags are masked out first. What remains must be owner read and
        // write alone, with no group or other bits.
        if (!keychain)
            QCOMPARE(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The sign-out is awaited, so the file is already gone by the check that follows.
        awaitVoid(s.app.client()->auth().signOut());
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_MAIN(TestSignupScreen)
#include "test_signup_screen.moc"
