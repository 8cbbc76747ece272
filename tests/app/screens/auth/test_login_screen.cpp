// The sign-in screen against the local backend: password sign-in, browser sign-in through the
// development provider page and the callback link, and the password-reset mail.
#include "auth_helpers.h"

#include "app/app_router.h"
#include "main.h"
#include "providers/auth_providers.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/login_screen.h"
#include "widgets/dialog_error_text.h"
#include "widgets/styled_text.h"

#include <platform/fakes.h>
#include <routing/router.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

using vorlin::LoginScreen;

namespace {

// The spaces around the password are part of it: it is sent untrimmed, and the trimmed text counts
// as a wrong password.
const QString kPassword = QStringLiteral(" Secret pass 1 ");
// Passes the new-password rules in the reset test: an uppercase letter, digits and a length of
// thirteen.
const QString kNewPassword = QStringLiteral("Fresh pass 22");

// Pages built for `location` that are still alive.
int pagesAt(AppFixture& app, const QString& location) {
    // Pages deleted with deleteLater are destroyed first, so a page that is already leaving is not
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    // A page is matched by the router's location property on any widget under the window.
    for (QWidget* w : app.window()->findChildren<QWidget*>())
        if (w->property(kit::routing::kLocationProperty).toString() == location)
            ++n;
    return n;
}

void signInWith(LoginScreen* screen, const QString& email, const QString& password) {
    typeInto(screen, "loginEmailField", email);
    typeInto(screen, "loginPasswordField", password);
    click(findNamed<QPushButton>(screen, "signInButton"));
}

QWidget* newPasswordDialog(QWidget* anchor) {
    QWidget* card = nullptr;
    // Returns null when no dialog appears in time, or when the top dialog has no child of that
    // name.
    waitFor([&] { return (card = topDialog(anchor)) != nullptr; });
    return card ? findNamed<QWidget>(card, "newPasswordDialog") : nullptr;
}

QWidget* resetDialog(QWidget* anchor) {
    QWidget* card = nullptr;
    waitFor([&] { return (card = topDialog(anchor)) != nullptr; });
    // Same as newPasswordDialog but for the reset dialog, so a test can tell which dialog is on
    // top.
    return card ? findNamed<QWidget>(card, "resetPasswordDialog") : nullptr;
}

} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void invalidInputSendsNothing() {
        SignedOutApp s(QStringLiteral("login-invalid"));
        auto* screen = waitForPage<LoginScreen>(s.app);
        QVERIFY(screen);
        // With both fields empty, each one shows that it is required.
        click(findNamed<QPushButton>(screen, "signInButton"));
        QCOMPARE(fieldError(screen, "loginEmailField"), QStringLiteral("Email is required"));
        QCOMPARE(fieldError(screen, "loginPasswordField"), QStringLiteral("Password is required"));
        typeInto(screen, "loginEmailField", "jane@example");
        // A password of a single space gets no field message, but the email without a top-level
        // domain still blocks the request.
        typeInto(screen, "loginPasswordField", " ");
        pressEnter(screen, "loginPasswordField");
        QCOMPARE(fieldError(screen, "loginEmailField"), QStringLiteral("Enter a valid email address"));
        QCOMPARE(fieldError(screen, "loginPasswordField"), QString());
        // No token request leaves while any field is invalid.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 0);

        // The eye button shows and hides the password.
        QLineEdit* password = lineEdit(screen, "loginPasswordField");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The eye action switches the password field from hidden to plain text.
        findNamed<QAction>(screen, "loginPasswordFieldToggle")->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
    }

    void refusalsShowTheirText_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // A wrong password and an unknown address give the same text, so the message does not
        // reveal whether the address has an account.
        QTest::newRow("wrong password") << "wrong"
                                        << "Incorrect email or password. Please try again.";
        QTest::newRow("unknown address") << "unknown"
                                         << "Incorrect email or password. Please try again.";
        QTest::newRow("unconfirmed address") << "unconfirmed"
                                             << "Please verify your email before signing in.";
    }
    void refusalsShowTheirText() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        SignedOutApp s(QStringLiteral("login-refused"));
        QString email = test_support::uniqueEmail(QStringLiteral("login"));
        QString password = kPassword;
        if (kind == "wrong") {
            s.app.api().signUpAndSignIn(email, kPassword);
            // The account's password has spaces around it, so this trimmed form is wrong.
            password = QStringLiteral("Secret pass 1");
        } else if (kind == "unconfirmed") {
            email = unconfirmedAccount(s.app.api(), kPassword);
        }
        auto* screen = waitForPage<LoginScreen>(s.app);
        signInWith(screen, email, password);
        QTRY_COMPARE(snackText(s.app), message);
        auto* button = findNamed<QPushButton>(screen, "signInButton");
        // After a refusal the button becomes usable again, is no longer busy, and both fields keep
        // what was typed.
        QTRY_VERIFY(button->isEnabled());
        QVERIFY(!kit::ui::isButtonBusy(button));
        QCOMPARE(lineEdit(screen, "loginEmailField")->text(), email);
        QCOMPARE(lineEdit(screen, "loginPasswordField")->text(), password);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
    }

    void unreachableServerIsANetworkError() {
        kit::platform::installFakes();
        // Listening and then closing leaves a local port that nothing listens on, so every request
        // to it fails to connect.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        kit::backend::ClientOptions options;
        options.keychainKeyPrefix = QStringLiteral("login-unreachable");
        // The client is built by hand here instead of through the test app, with links not
        // searched for a session.
        options.detectSessionInLinks = false;
        kit::backend::BackendClient client(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                           QStringLiteral("anon"), options);
        // The process client is set before main runs and cleared after the inner block, so the
        // window is destroyed while its client still exists.
        vorlin::setProcessBackendClient(&client);
        {
            QMainWindow window;
            window.resize(1000, 760);
            awaitVoid(vorlin::main(&window));
            window.show();
            // The router is read from the window's provider container to reach the page that main
            // put up.
            auto* screen = qobject_cast<LoginScreen*>(kit::state::ProviderScope::containerFor(&window)
                                                          ->read(vorlin::routerProvider)
                                                          ->currentPage());
            QVERIFY(screen);
            signInWith(screen, QStringLiteral("jane@example.com"), kPassword);
            QTRY_COMPARE(kit::ui::shownSnackBarText(&window),
                         QStringLiteral("Network error. Please check your connection."));
            QTRY_VERIFY(findNamed<QPushButton>(screen, "signInButton")->isEnabled());
        }
        vorlin::setProcessBackendClient(nullptr);
    }

    void signInLandsOnTheDashboardOnce() {
        SignedOutApp s(QStringLiteral("login-ok"));
        const QString email = test_support::uniqueEmail(QStringLiteral("login"));
        s.app.api().signUpAndSignIn(email, kPassword);
        QStringList locations;
        connect(s.app.router(), &kit::routing::Router::locationChanged, this,
                [&locations](const QString& location) { locations << location; });
        auto* screen = waitForPage<LoginScreen>(s.app);
        // Spaces around the address are trimmed before sending, while the password is sent exactly
        // as typed.
        signInWith(screen, QStringLiteral("  ") + email + QStringLiteral(" "), kPassword);
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // Gives a second, late move to the dashboard time to happen before the count is taken.
        QTest::qWait(100);
        QCOMPARE(locations.count(QStringLiteral("/dashboard")), 1);
        // Exactly one dashboard page exists, and the sign-in page is gone.
        QCOMPARE(pagesAt(s.app, QStringLiteral("/dashboard")), 1);
        QCOMPARE(pagesAt(s.app, QStringLiteral("/login")), 0);
        const auto sent = s.app.proxy().matching("POST", "/auth/v1/token");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].param("grant_type"), QStringLiteral("password"));
        QCOMPARE(sent[0].json()["email"].toString(), email);
        QCOMPARE(sent[0].json()["password"].toString(), kPassword);
    }

    void enterWhileBusySendsOneRequest() {
        SignedOutApp s(QStringLiteral("login-enter"));
        const QString email = test_support::uniqueEmail(QStringLiteral("login"));
        s.app.api().signUpAndSignIn(email, kPassword);
        // Token requests are held at the proxy so the sign-in stays busy while Enter and the
        // button are used again.
        s.app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/auth/v1/token"); };
        auto* screen = waitForPage<LoginScreen>(s.app);
        typeInto(screen, "loginEmailField", email);
        typeInto(screen, "loginPasswordField", kPassword);
        pressEnter(screen, "loginPasswordField");
        QTRY_COMPARE(s.app.proxy().heldCount(), 1);
        QVERIFY(screen->isSigningIn());
        QVERIFY(kit::ui::isButtonBusy(findNamed<QPushButton>(screen, "signInButton")));
        pressEnter(screen, "loginPasswordField");
        click(findNamed<QPushButton>(screen, "signInButton"));
        // Neither the second Enter nor the click while busy sends another request.
        QTest::qWait(100);
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);
        // The hold is removed before release so no later request is held.
        s.app.proxy().hold = nullptr;
        s.app.proxy().release();
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);
    }

    void browserSignInCompletesFromTheLink_data() {
        QTest::addColumn<QString>("provider");
        QTest::newRow("google") << "google";
        QTest::newRow("apple") << "apple";
    }
    void browserSignInCompletesFromTheLink() {
        QFETCH(QString, provider);
        SignedOutApp s(QStringLiteral("login-browser"));
        auto* screen = waitForPage<LoginScreen>(s.app);
        click(findNamed<QWidget>(screen, provider == "google" ? "googleSignInButton" : "appleSignInButton"));
        QTRY_COMPARE(s.app.fakes().linkOpener->opened.size(), 1);
        const QUrl opened = s.app.fakes().linkOpener->opened.first();
        const QUrlQuery query(opened);
        QCOMPARE(opened.path(), QStringLiteral("/auth/v1/authorize"));
        QCOMPARE(query.queryItemValue("provider"), provider);
        QCOMPARE(query.queryItemValue("redirect_to", QUrl::FullyDecoded),
                 QStringLiteral("vorlin://login-callback"));
        // The authorize address asks for a PKCE sign-in with a challenge, and it returns to the
        // app's callback address.
        QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("s256"));
        QVERIFY(!query.queryItemValue("code_challenge").isEmpty());
        // Back on the sign-in page with the button usable while the browser is open.
        QTRY_VERIFY(!screen->isGoogleBusy() && !screen->isAppleBusy());
        QVERIFY(findNamed<QPushButton>(screen, "googleSignInButton")->isEnabled());
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));

        // The development provider page is continued, which yields the address back to the app
        // with its code.
        const QUrl back = continueOnProviderPage(opened);
        QCOMPARE(back.scheme(), QStringLiteral("vorlin"));
        s.app.fakes().incomingLinks->inject(back);
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // The development provider signs in as a fixed tester address per provider.
        QCOMPARE(s.app.client()->currentUser()->email, provider + QStringLiteral(".tester@example.com"));
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);
        QCOMPARE(s.app.proxy().matching("POST", "/auth/v1/token")[0].param("grant_type"),
                 QStringLiteral("pkce"));

        // The same link again is not exchanged a second time.
        const QString token = s.app.client()->currentSession()->accessToken;
        // The access token is unchanged and the token request count stays at one.
        s.app.fakes().incomingLinks->inject(back);
        QTest::qWait(200);
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);
        QCOMPARE(s.app.client()->currentSession()->accessToken, token);
    }

    void foreignLinksChangeNothing() {
        SignedOutApp s(QStringLiteral("login-foreign"));
        auto* screen = waitForPage<LoginScreen>(s.app);
        click(findNamed<QWidget>(screen, "googleSignInButton"));
        QTRY_COMPARE(s.app.fakes().linkOpener->opened.size(), 1);
        const QUrl back = continueOnProviderPage(s.app.fakes().linkOpener->opened.first());
        const QString code = QUrlQuery(back).queryItemValue("code");
        // A wrong host, a wrong scheme, another scheme, and the right address with an empty code.
        const QStringList foreigns{QStringLiteral("vorlin://elsewhere?code=") + code,
                                   QStringLiteral("https://login-callback/?code=") + code,
                                   QStringLiteral("other://login-callback?code=") + code,
                                   QStringLiteral("vorlin://login-callback?code=")};
        for (const QString& foreign : foreigns)
            s.app.fakes().incomingLinks->inject(QUrl(foreign));
        QTest::qWait(200);
        // None of them leads to a token request, a move or a session.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 0);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        QVERIFY(!s.app.client()->currentSession());
        // The right link still works afterwards.
        s.app.fakes().incomingLinks->inject(back);
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
    }

    // A web page or an old mail may hand over a code of its own while the browser sign-in is under way.
    void aForgedCodeLinkLeavesTheBrowserSignInWorking() {
        SignedOutApp s(QStringLiteral("login-forged"));
        auto* screen = waitForPage<LoginScreen>(s.app);
        click(findNamed<QWidget>(screen, "googleSignInButton"));
        QTRY_COMPARE(s.app.fakes().linkOpener->opened.size(), 1);
        const QUrl back = continueOnProviderPage(s.app.fakes().linkOpener->opened.first());
        // The forged code is exchanged and refused, which counts as one token request, without
        // ending the browser sign-in.
        s.app.fakes().incomingLinks->inject(QUrl(QStringLiteral("vorlin://login-callback?code=forged-code")));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This link has expired or was already used."));
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);
        QVERIFY(!s.app.client()->currentSession());
        s.app.fakes().incomingLinks->inject(back);
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // The real link afterwards brings the count to two, the second one signing in.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 2);
    }

    void browserThatDoesNotOpenFailsTheSignIn_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("throws");
        // A refused opening and a throwing opener are tested for Google; Apple only in the refused
        // case.
        QTest::newRow("google, refused") << "googleSignInButton" << false;
        QTest::newRow("google, failing") << "googleSignInButton" << true;
        QTest::newRow("apple, refused") << "appleSignInButton" << false;
    }
    void browserThatDoesNotOpenFailsTheSignIn() {
        QFETCH(QString, button);
        QFETCH(bool, throws);
        SignedOutApp s(QStringLiteral("login-noopen"));
        // Exactly one of the two failure modes is on in each row.
        s.app.fakes().linkOpener->refuse = !throws;
        s.app.fakes().linkOpener->throws = throws;
        auto* screen = waitForPage<LoginScreen>(s.app);
        click(findNamed<QWidget>(screen, button));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Couldn't open the browser for sign-in."));
        // After the failure neither provider button is busy and the Google button is usable.
        QVERIFY(!screen->isGoogleBusy() && !screen->isAppleBusy());
        QVERIFY(findNamed<QPushButton>(screen, "googleSignInButton")->isEnabled());
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
    }

    void resetMailLinkSignsIn() {
        SignedOutApp s(QStringLiteral("login-reset"));
        const QString email = test_support::uniqueEmail(QStringLiteral("reset"));
        s.app.api().signUpAndSignIn(email, kPassword);
        auto* screen = waitForPage<LoginScreen>(s.app);
        typeInto(screen, "loginEmailField", email);
        click(findNamed<QWidget>(screen, "forgotPasswordButton"));
        QWidget* dialog = resetDialog(screen);
        QVERIFY(dialog);
        // The reset dialog starts empty, whatever was typed in the sign-in email field.
        QCOMPARE(lineEdit(dialog, "resetEmailField")->text(), QString());
        click(findNamed<QPushButton>(dialog, "resetSave"));
        QCOMPARE(fieldError(dialog, "resetEmailField"), QStringLiteral("Please enter your email"));
        typeInto(dialog, "resetEmailField", "jane");
        click(findNamed<QPushButton>(dialog, "resetSave"));
        QCOMPARE(fieldError(dialog, "resetEmailField"), QStringLiteral("Please enter a valid email"));
        // Neither invalid address sends a recover request.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/recover"), 0);

        typeInto(dialog, "resetEmailField", QStringLiteral(" ") + email + QStringLiteral(" "));
        click(findNamed<QPushButton>(dialog, "resetSave"));
        QTRY_VERIFY(!topDialog(screen));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Password reset email sent. Check your inbox."));
        const auto sent = s.app.proxy().matching("POST", "/auth/v1/recover");
        QCOMPARE(sent.size(), 1);
        // Spaces typed around the address are trimmed in the request body.
        QCOMPARE(sent[0].json()["email"].toString(), email);

        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=recovery"));
        const QUrl mailed = s.app.api().latestMailLink(email);
        s.app.fakes().incomingLinks->inject(followMailLink(mailed));
        // The recovery link signs the user in and moves to the dashboard before the new password
        // is asked for.
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        QCOMPARE(s.app.client()->currentUser()->email, email);

        // Over the dashboard, the new password is asked for, with the sign-up screen's rules.
        QWidget* prompt = newPasswordDialog(s.app.window());
        QVERIFY(prompt);
        typeInto(prompt, "newPasswordField", "weakpass1");
        typeInto(prompt, "newPasswordConfirmField", "weakpass1");
        click(findNamed<QPushButton>(prompt, "newPasswordSave"));
        // "weakpass1" matches in both fields but has no uppercase letter.
        QCOMPARE(fieldError(prompt, "newPasswordField"),
                 QStringLiteral("Include at least one uppercase letter"));
        typeInto(prompt, "newPasswordField", kNewPassword);
        typeInto(prompt, "newPasswordConfirmField", kNewPassword + QStringLiteral("x"));
        click(findNamed<QPushButton>(prompt, "newPasswordSave"));
        QCOMPARE(fieldError(prompt, "newPasswordConfirmField"), QStringLiteral("Passwords do not match"));
        // Neither invalid try sends a password change.
        QCOMPARE(s.app.proxy().count("PUT", "/auth/v1/user"), 0);

        // A refusal shows the service's reason and asks again.
        bool refuse = true;
        // The flag is captured by reference: while it is set the service's change is answered with
        // a 422 whose msg is the text expected in the dialog.
        s.app.proxy().intercept = [&refuse](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (refuse && r.is("PUT", "/auth/v1/user"))
                return CannedReply{422, QJsonDocument(QJsonObject{{"code", 422},
                                                                  {"error_code", "same_password"},
                                                                  {"msg", "New password should be different "
                                                                          "from the old password."}})
                                            .toJson()};
            return std::nullopt;
        };
        typeInto(prompt, "newPasswordConfirmField", kNewPassword);
        click(findNamed<QPushButton>(prompt, "newPasswordSave"));
        // The refusal is shown inside the same dialog, which stays open for another try.
        auto* refusal = findNamed<vorlin::DialogErrorText>(prompt, "newPasswordRefusal");
        QTRY_VERIFY(refusal->isVisibleTo(prompt));
        QCOMPARE(refusal->text(), QStringLiteral("New password should be different from the old password."));
        QCOMPARE(newPasswordDialog(s.app.window()), prompt);

        refuse = false;
        click(findNamed<QPushButton>(prompt, "newPasswordSave"));
        QTRY_VERIFY(!topDialog(s.app.window()));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Your new password is saved."));
        const auto changes = s.app.proxy().matching("PUT", "/auth/v1/user");
        // Two changes reached the proxy, the refused one and the accepted one, the last carrying
        // the new password.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().json()["password"].toString(), kNewPassword);
        QCOMPARE(s.app.api().signIn(email, kNewPassword).status, 200);
        // The old password no longer signs in.
        QVERIFY(s.app.api().signIn(email, kPassword).status >= 400);

        // The used link says so.
        kit::ui::clearSnackBars(s.app.window());
        s.app.fakes().incomingLinks->inject(followMailLink(mailed));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This link has expired or was already used."));
        // A used link leaves the signed-in user on the dashboard.
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
    }

    void cancellingTheNewPasswordLeavesTheUserSignedIn() {
        SignedOutApp s(QStringLiteral("login-reset-cancel"));
        const QString email = test_support::uniqueEmail(QStringLiteral("reset-cancel"));
        s.app.api().signUpAndSignIn(email, kPassword);
        awaitVoid(
            s.app.client()->auth().resetPasswordForEmail(email, QStringLiteral("vorlin://login-callback")));
        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=recovery"));
        s.app.fakes().incomingLinks->inject(followMailLink(s.app.api().latestMailLink(email)));
        QWidget* prompt = newPasswordDialog(s.app.window());
        QVERIFY(prompt);
        // Cancelling keeps the session and changes no password.
        click(findNamed<QPushButton>(prompt, "newPasswordCancel"));
        QTRY_VERIFY(!topDialog(s.app.window()));
        QVERIFY(s.app.client()->currentSession());
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        QCOMPARE(s.app.proxy().count("PUT", "/auth/v1/user"), 0);
        QCOMPARE(s.app.api().signIn(email, kPassword).status, 200);
    }

    void anExpiredLinkSaysSoAlsoWhenNoSignInWaits() {
        SignedOutApp s(QStringLiteral("login-expired-link"));
        // The error_description from the link is not shown: the expected text is the app's fixed
        // wording.
        s.app.fakes().incomingLinks->inject(
            QUrl(QStringLiteral("vorlin://login-callback#error=access_denied&error_code=otp_expired&"
                                "error_description=Call+us+at+555-0100")));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This link has expired or was already used."));
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
    }

    // One reset mail per address a minute: the second ask within it is told how long to wait, and the
    // dialog keeps its input.
    void aSecondResetWithinAMinuteIsToldTheWait() {
        SignedOutApp s(QStringLiteral("login-reset-twice"));
        const QString email = test_support::uniqueEmail(QStringLiteral("reset-twice"));
        s.app.api().signUpAndSignIn(email, kPassword);
        auto* screen = waitForPage<LoginScreen>(s.app);
        // Two asks for the same address, the snack bars cleared before each, so each QTRY sees
        // only its own answer.
        for (int attempt = 0; attempt < 2; ++attempt) {
            kit::ui::clearSnackBars(s.app.window());
            click(findNamed<QWidget>(screen, "forgotPasswordButton"));
            QWidget* dialog = resetDialog(screen);
            QVERIFY(dialog);
            typeInto(dialog, "resetEmailField", email);
            click(findNamed<QPushButton>(dialog, "resetSave"));
            if (attempt == 0) {
                QTRY_COMPARE(snackText(s.app),
                             QStringLiteral("Password reset email sent. Check your inbox."));
                QTRY_VERIFY(!topDialog(screen));
                continue;
            }
            // Static so the pattern is built once; the captured number of seconds must lie between
            // 1 and 60.
            static const QRegularExpression told(
                QStringLiteral("^Too many attempts\\. Please wait (\\d+) seconds and try again\\.$"));
            QTRY_VERIFY(told.match(snackText(s.app)).hasMatch());
            const int seconds = told.match(snackText(s.app)).captured(1).toInt();
            QVERIFY2(seconds > 0 && seconds <= 60, qPrintable(snackText(s.app)));
            // The same dialog stays open with the address kept and the send button usable.
            QCOMPARE(resetDialog(screen), dialog);
            QCOMPARE(lineEdit(dialog, "resetEmailField")->text(), email);
            QVERIFY(findNamed<QPushButton>(dialog, "resetSave")->isEnabled());
        }
        // Both asks reached the service; the second one was refused there.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/recover"), 2);
    }

    // Past 30 wrong guesses for an address the service makes each further try wait: the button stays
    // busy while it does, and the right password still signs in.
    void aSignInTheServiceHoldsShowsAsBusy() {
        SignedOutApp s(QStringLiteral("login-held"));
        const QString email = test_support::uniqueEmail(QStringLiteral("held"));
        s.app.api().signUpAndSignIn(email, kPassword);
        // Thirty wrong guesses are made directly against the service, so the screen's own try
        // comes after them.
        for (int guess = 0; guess < 30; ++guess)
            QVERIFY(s.app.api().signIn(email, QStringLiteral("wrong %1").arg(guess)).status >= 400);
        auto* screen = waitForPage<LoginScreen>(s.app);
        QElapsedTimer took;
        took.start();
        signInWith(screen, email, kPassword);
        auto* button = findNamed<QPushButton>(screen, "signInButton");
        // After 400 ms the sign-in is still running: busy, on /login, with no message shown.
        QTest::qWait(400);
        QVERIFY(kit::ui::isButtonBusy(button));
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        QCOMPARE(snackText(s.app), QString());
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // The whole sign-in took at least 900 ms, showing the service held it.
        QVERIFY(took.elapsed() >= 900);
    }

    // A link the client answered before the window was made (the one that launched the program) is
    // answered once the window is there.
    void aLinkAnsweredBeforeTheWindowShowsOnceItIsThere() {
        AppFixture::Options options;
        options.signedIn = false;
        // The client follows links before start, so the injected link is answered while no window
        // exists.
        options.followLinks = true;
        AppFixture app(QStringLiteral("login-launch-link"), options);
        QSignalSpy answered(&app.client()->auth(), &kit::backend::AuthClient::linkAnswered);
        app.fakes().incomingLinks->inject(QUrl(QStringLiteral(
            "vorlin://login-callback#error=access_denied&error_code=otp_expired&error_description=Expired")));
        // The link is answered exactly once before the window is made; start then has to show that
        // earlier answer.
        QTRY_COMPARE(answered.count(), 1);
        app.start();
        QTRY_COMPARE(kit::ui::shownSnackBarText(app.window()),
                     QStringLiteral("This link has expired or was already used."));
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
    }

    void closingTheResetDialogWhileSendingShowsNothing() {
        SignedOutApp s(QStringLiteral("login-reset-close"));
        // Recover requests are held so the dialog stays in its sending state.
        s.app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/auth/v1/recover"); };
        auto* screen = waitForPage<LoginScreen>(s.app);
        click(findNamed<QWidget>(screen, "forgotPasswordButton"));
        QWidget* dialog = resetDialog(screen);
        typeInto(dialog, "resetEmailField", test_support::uniqueEmail(QStringLiteral("nobody")));
        click(findNamed<QPushButton>(dialog, "resetSave"));
        QTRY_COMPARE(s.app.proxy().heldCount(), 1);
        // While sending, cancel is disabled and the send button is busy.
        QVERIFY(!findNamed<QPushButton>(dialog, "resetCancel")->isEnabled());
        QVERIFY(kit::ui::isButtonBusy(findNamed<QPushButton>(dialog, "resetSave")));
        // A click beside the card closes it, also while the request runs, once the typed address may go.
        QWidget* card = topDialog(screen);
        // The card's parent is the area around it; a click at (5, 5) lands outside the card.
        QWidget* barrier = card->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        // The click beside the card asks to discard the typed address before closing.
        QTRY_VERIFY(topDialog(screen) && topDialog(screen)->findChild<QWidget*>("discardChangesDialog"));
        click(topDialog(screen)->findChild<QPushButton*>("confirmDialogConfirm"));
        QTRY_VERIFY(!topDialog(screen));
        // The held request is released only after the dialog is gone, and the test waits until
        // nothing is outstanding.
        s.app.proxy().hold = nullptr;
        s.app.proxy().release();
        QTRY_COMPARE(s.app.proxy().outstanding(), 0);
        QTest::qWait(200);
        // Its answer, coming after the dialog closed, shows no snack bar.
        QCOMPARE(snackText(s.app), QString());
    }
};

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
