// Mail links followed late, after other sign-ins were started, or after their verifier is gone, and a
// keyring that stays locked: the whole application against the local backend, with the client's clock
// under the test's control.
#include "auth_helpers.h"

#include "providers/auth_providers.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/profile_setup_screen.h"
#include "screens/auth/signup_screen.h"

#include <routing/router.h>
#include <ui/snack_bar.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using vorlin::LoginScreen;
using vorlin::ProfileSetupScreen;
using vorlin::SignupScreen;

namespace {

// One password for every account these tests make, typed on the screens and sent straight to the
// service alike.
const QString kPassword = QStringLiteral("Secret pass 1");

// Signs up through the sign-up screen and waits for "Check your inbox"; returns the mailed link.
QUrl signUpThroughTheScreen(SignedOutApp& s, const QString& name, const QString& email) {
    // Auto-confirm is turned off for this address so the account waits on the mailed link instead
    // of being confirmed at once.
    s.app.api().setMailerAutoconfirm(email, false);
    auto* login = waitForPage<LoginScreen>(s.app);
    // Every failed wait returns an empty URL, and callers check it with isEmpty.
    if (!login)
        return {};
    click(findNamed<QWidget>(login, "signUpLink"));
    auto* screen = waitForPage<SignupScreen>(s.app);
    if (!screen)
        return {};
    typeInto(screen, "signupNameField", name);
    typeInto(screen, "signupEmailField", email);
    typeInto(screen, "signupPasswordField", kPassword);
    typeInto(screen, "signupConfirmField", kPassword);
    click(findNamed<QPushButton>(screen, "createAccountButton"));
    // waitFor reports whether the condition came true, so a sign-up that never reaches the inbox
    // view yields an empty link.
    if (!waitFor([&] { return screen->isShowingCheckInbox(); }))
        return {};
    QUrl link;
    // Each poll stores the latest mailed link into link, so the value returned is the last one
    // read.
    waitFor([&] { return (link = s.app.api().latestMailLink(email)).toString().contains("type=signup"); });
    return link;
}

// Asks for a reset mail through the client; returns the mailed link.
QUrl askForReset(SignedOutApp& s, const QString& email) {
    // The reset is asked for through the client with the app's callback address as the redirect.
    awaitVoid(s.app.client()->auth().resetPasswordForEmail(email, QStringLiteral("vorlin://login-callback")));
    QUrl link;
    const bool mailed = waitFor(
        [&] { return (link = s.app.api().latestMailLink(email)).toString().contains("type=recovery"); });
    // A timeout returns an empty QUrl, which fails the callers' isValid checks.
    return mailed ? link : QUrl();
}

// Only when the sign-up page is current is its inbox view's sign-in button pressed; in every case
// the function then waits for /login.
void backToSignIn(SignedOutApp& s) {
    if (auto* screen = qobject_cast<SignupScreen*>(s.app.currentPage()))
        click(findNamed<QPushButton>(screen, "signupInboxSignInButton"));
    waitFor([&] { return s.app.router()->currentLocation() == QLatin1String("/login"); });
}

// Waits for any top dialog, then looks inside it for the new-password dialog; null if no dialog
// came or it is a different one.
QWidget* newPasswordDialog(QWidget* anchor) {
    QWidget* card = nullptr;
    waitFor([&] { return (card = topDialog(anchor)) != nullptr; });
    return card ? findNamed<QWidget>(card, "newPasswordDialog") : nullptr;
}

} // namespace

class TestLateLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Four ways time or other flows pass between the sign-up and the opening of its confirmation
    // link.
    void aConfirmationLinkSignsInWhenItComes_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("two hours later") << "later";
        QTest::newRow("after a browser sign-in was started and abandoned") << "browser";
        QTest::newRow("the first of two mails") << "first";
        QTest::newRow("the second of two mails") << "second";
    }
    void aConfirmationLinkSignsInWhenItComes() {
        QFETCH(QString, meanwhile);
        TestClock clock;
        // The clock's function is handed to the app, so clock.advance moves only the client's
        // notion of time and not the service's records.
        SignedOutApp s(QStringLiteral("late-confirm"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("late-confirm"));
        // A resend interval of 0 lets the second sign-up in the "first" and "second" rows mail a
        // new link at once.
        s.app.api().setConfirmationResendInterval(email, 0);
        QUrl link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
        QVERIFY(!link.isEmpty());
        if (meanwhile == QLatin1String("later")) {
            // Two hours pass on the client only; the link is still followed afterwards.
            clock.advance(2h);
        } else if (meanwhile == QLatin1String("browser")) {
            backToSignIn(s);
            auto* login = waitForPage<LoginScreen>(s.app);
            QVERIFY(login);
            click(findNamed<QWidget>(login, "googleSignInButton"));
            // Waits for the browser sign-in to have opened its page, then leaves it unfinished
            // while five minutes pass.
            QTRY_COMPARE(s.app.fakes().linkOpener->opened.size(), 1);
            clock.advance(5min);
        } else {
            // The user signs up again; a second mail comes.
            awaitVoid([](kit::backend::BackendClient* client, QString email) -> QCoro::Task<void> {
                co_await client->auth().signUp(email, kPassword);
            }(s.app.client(), email));
            const QUrl first = link;
            // Polls until a mail different from the first one arrives; the "first" row then goes
            // back to the older link.
            QTRY_VERIFY((link = s.app.api().latestMailLink(email)) != first);
            if (meanwhile == QLatin1String("first"))
                link = first;
        }
        // The mail link is followed against the service and the address it leads back to is handed
        // to the app as an incoming link.
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/profile-setup"));
        QCOMPARE(s.app.client()->currentUser()->email, email);
        // The name typed at sign-up is already in the wizard's name field.
        QCOMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));
        // The name typed at sign-up reaches the profile, with the clock as it is.
        for (int step = 0; step < 3; ++step)
            click(findNamed<QPushButton>(wizard, "setupNextButton"));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // Exactly one profile row was posted, carrying the name from sign-up.
        const auto saved = s.app.proxy().matching("POST", "/rest/v1/profiles");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].json()["full_name"].toString(), QStringLiteral("Jane Doe"));
        // Every token request in the run is checked, so a refresh grant anywhere fails the row.
        for (const auto& token : s.app.proxy().matching("POST", "/auth/v1/token"))
            QCOMPARE(token.param("grant_type"), QStringLiteral("pkce")); // no refresh was needed
    }

    // A reset link opened two hours after it was asked for, by client time only, still opens the
    // new-password dialog.
    void aResetLinkTwoHoursLaterAsksForTheNewPassword() {
        TestClock clock;
        SignedOutApp s(QStringLiteral("late-reset"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("late-reset"));
        s.app.api().signUpAndSignIn(email, kPassword);
        awaitVoid(
            s.app.client()->auth().resetPasswordForEmail(email, QStringLiteral("vorlin://login-callback")));
        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=recovery"));
        clock.advance(2h);
        s.app.fakes().incomingLinks->inject(followMailLink(s.app.api().latestMailLink(email)));
        QVERIFY(newPasswordDialog(s.app.window()));
        // The dialog appears over the dashboard, with the user signed in as the account the reset
        // was for.
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        QCOMPARE(s.app.client()->currentUser()->email, email);
    }

    // The service lets the flow of a sign-up or a reset live 5 minutes from its start; a later
    // confirmation link still confirms the address on the way.
    void aConfirmationSixMinutesLateLeadsToSignInAndTheSetUp() {
        TestClock clock;
        SignedOutApp s(QStringLiteral("six-minutes-confirm"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("six-confirm"));
        const QUrl link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
        QVERIFY(!link.isEmpty());
        // 6 * 60 = 360 seconds: the service's records are aged by the same six minutes the
        // client's clock is moved below, so both sides agree on the delay.
        s.app.api().ageAuthRecords(email, 6 * 60);
        clock.advance(6min);
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Your email is confirmed. Sign in to continue."));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        QTRY_COMPARE(lineEdit(login, "loginEmailField")->text(), email);
        QVERIFY(!s.app.client()->currentSession());
        // A single token request was made, for the link's code, and still no session exists: the
        // user must sign in with the password.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);

        typeInto(login, "loginPasswordField", kPassword);
        click(findNamed<QPushButton>(login, "signInButton"));
        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        // After the password sign-in the set-up opens with the name typed at sign-up.
        QTRY_COMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));
    }

    void aResetLinkSixMinutesLateSaysSoAndOpensNothing() {
        // No test clock here: only the service's records are aged, and that alone makes the link
        // too late.
        SignedOutApp s(QStringLiteral("six-minutes-reset"));
        const QString email = test_support::uniqueEmail(QStringLiteral("six-reset"));
        s.app.api().signUpAndSignIn(email, kPassword);
        awaitVoid(
            s.app.client()->auth().resetPasswordForEmail(email, QStringLiteral("vorlin://login-callback")));
        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=recovery"));
        s.app.api().ageAuthRecords(email, 6 * 60);
        s.app.fakes().incomingLinks->inject(followMailLink(s.app.api().latestMailLink(email)));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This reset link has expired. Ask for a new one."));
        // Gives a wrongly opened dialog time to appear before checking that none did.
        QTest::qWait(200);
        QVERIFY(!topDialog(s.app.window()));
        QVERIFY(!s.app.client()->currentSession());
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        // The password is unchanged, so signing in with it still answers 200.
        QCOMPARE(s.app.api().signIn(email, kPassword).status, 200);
    }

    // Expired (61 minutes later) or already used (opened once elsewhere, by a mail scanner for one): the
    // link comes back with an error instead of a code, worded by what waits on this computer. The sign-in
    // page shows the address of the sign-up and no field marked, whatever was pressed before.
    void aMailLinkThatCannotBeUsedSaysSo_data() {
        // pending chooses which flows were started on this computer, used chooses between a used
        // link and an expired one, and words is the expected snack bar text.
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QString>("words");
        const QString confirmationExpired = QStringLiteral(
            "This confirmation link has expired. Sign up again with the same address to get a new one.");
        const QString resetExpired = QStringLiteral("This reset link has expired. Ask for a new one.");
        QTest::newRow("confirmation, expired") << "signup" << false << confirmationExpired;
        QTest::newRow("confirmation, used")
            << "signup" << true << QStringLiteral("Your email is confirmed. Sign in to continue.");
        QTest::newRow("reset, expired") << "reset" << false << resetExpired;
        QTest::newRow("reset, used") << "reset" << true << resetExpired;
        QTest::newRow("confirmation with a reset pending, expired")
            << "both" << false << confirmationExpired + u' ' + resetExpired;
        QTest::newRow("nothing pending, used")
            << "none" << true << QStringLiteral("This link has expired or was already used.");
    }
    void aMailLinkThatCannotBeUsedSaysSo() {
        QFETCH(QString, pending);
        QFETCH(bool, used);
        QFETCH(QString, words);
        TestClock clock;
        SignedOutApp s(QStringLiteral("spent-link"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("spent-link"));
        QUrl link;
        // The "signup" and "both" rows sign up through the screen and take that link; the others
        // make a confirmed account directly through the service.
        if (pending == QLatin1String("signup") || pending == QLatin1String("both")) {
            link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
            QVERIFY(!link.isEmpty());
            backToSignIn(s);
        } else {
            s.app.api().signUpAndSignIn(email, kPassword);
        }
        // The reset link is used only when no sign-up link was taken, so the "both" row still
        // opens the sign-up link.
        if (pending == QLatin1String("reset") || pending == QLatin1String("both")) {
            // a reset of an address not yet confirmed is mailed all the same
            const QUrl reset = askForReset(s, email);
            QVERIFY(reset.isValid());
            if (link.isEmpty())
                link = reset;
        }
        // In the "none" row the link is a reset link and the client then signs out.
        if (pending == QLatin1String("none")) {
            // a link whose flow ended here: nothing waits for it any more
            link = askForReset(s, email);
            QVERIFY(link.isValid());
            awaitVoid(s.app.client()->auth().signOut());
        }
        if (used) {
            // The returned address is dropped: the link is spent at the service, but the app never
            // receives this first use.
            followMailLink(link);
        } else {
            // 61 * 60 = 3660 seconds on the service, matched by 61 minutes on the client clock.
            s.app.api().ageAuthRecords(email, 61 * 60);
            clock.advance(61min);
        }
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        // a stray Return before the link came
        pressEnter(login, "loginPasswordField");
        QTRY_VERIFY(!fieldError(login, "loginEmailField").isEmpty());
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        QTRY_COMPARE(snackText(s.app), words);
        QVERIFY(!s.app.client()->currentSession());
        QVERIFY(!topDialog(s.app.window()));
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        QCOMPARE(fieldError(login, "loginEmailField"), QString());
        QCOMPARE(fieldError(login, "loginPasswordField"), QString());
        const bool signedUpHere = pending == QLatin1String("signup") || pending == QLatin1String("both");
        // The address is filled in only when the sign-up happened on this computer; otherwise the
        // field stays empty.
        QTRY_COMPARE(lineEdit(login, "loginEmailField")->text(), signedUpHere ? email : QString());
        // Only the "confirmation, expired" row reaches this: the account exists but is not
        // confirmed.
        if (pending == QLatin1String("signup") && !used) {
            // nothing was confirmed; a second sign-up mails a link that confirms
            QCOMPARE(s.app.api().signIn(email, kPassword).object().value("error_code").toString(),
                     QStringLiteral("email_not_confirmed"));
            // The current link is kept so the QTRY below waits for a new mail and not the expired
            // one.
            const QUrl late = s.app.api().latestMailLink(email);
            awaitVoid([](kit::backend::BackendClient* client, QString email) -> QCoro::Task<void> {
                co_await client->auth().signUp(email, kPassword);
            }(s.app.client(), email));
            QUrl fresh;
            QTRY_VERIFY((fresh = s.app.api().latestMailLink(email)) != late);
            // The fresh link confirms and signs in, opening the set-up for the same address.
            s.app.fakes().incomingLinks->inject(followMailLink(fresh));
            QVERIFY(waitForPage<ProfileSetupScreen>(s.app));
            QCOMPARE(s.app.client()->currentUser()->email, email);
        }
    }

    // A confirmation opened 5 minutes 18 seconds after the sign-up, while a reset was also asked for
    // here: the link confirmed the address, its code came too late for its flow.
    void aLateConfirmationWithAResetPendingNamesBoth() {
        TestClock clock;
        SignedOutApp s(QStringLiteral("late-both"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("late-both"));
        const QUrl link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
        QVERIFY(!link.isEmpty());
        backToSignIn(s);
        QVERIFY(askForReset(s, email).isValid());
        // 5 * 60 + 18 = 318 seconds on the service, matched by 318 s on the client clock.
        s.app.api().ageAuthRecords(email, 5 * 60 + 18);
        clock.advance(318s);
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        // Both pending flows could own the link, so the message speaks to each of them.
        QTRY_COMPARE(snackText(s.app),
                     QStringLiteral("If this link confirmed your email, sign in to continue. "
                                    "If it was a password reset, ask for a new one."));
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        QTRY_COMPARE(lineEdit(login, "loginEmailField")->text(), email);
        // Both field messages are clear, and the sign-up address is filled in.
        QCOMPARE(fieldError(login, "loginEmailField"), QString());
        QCOMPARE(fieldError(login, "loginPasswordField"), QString());
        QVERIFY(!s.app.client()->currentSession());
        // A password sign-in succeeding through the service shows the address was confirmed.
        QCOMPARE(s.app.api().signIn(email, kPassword).status, 200);
    }

    // The service failed while the link's code was exchanged: the reason is shown, and the same link
    // works once the service is back.
    void aLinkTheServiceFailedOnSaysWhyAndWorksAgain() {
        SignedOutApp s(QStringLiteral("failed-link"));
        const QString email = test_support::uniqueEmail(QStringLiteral("failed-link"));
        s.app.api().signUpAndSignIn(email, kPassword);
        awaitVoid(
            s.app.client()->auth().resetPasswordForEmail(email, QStringLiteral("vorlin://login-callback")));
        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=recovery"));
        bool failing = true;
        // The flag is captured by reference, so setting it to false later turns the 503 off while
        // the same interceptor stays installed.
        s.app.proxy().intercept = [&failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("POST", "/auth/v1/token"))
                return CannedReply{503, R"({"message":"The service is restarting"})"};
            return std::nullopt;
        };
        // The link is followed once at the service, and the same returned address is handed to the
        // app twice.
        const QUrl back = followMailLink(s.app.api().latestMailLink(email));
        s.app.fakes().incomingLinks->inject(back);
        QTRY_VERIFY(
            snackText(s.app).startsWith(QLatin1String("Couldn't complete the sign-in from this link: ")));
        // The service's own message is part of the snack bar text.
        QVERIFY(snackText(s.app).contains(QLatin1String("The service is restarting")));
        QVERIFY(!s.app.client()->currentSession());
        failing = false;
        // The same address, now that token requests go through, signs in and opens the
        // new-password dialog.
        s.app.fakes().incomingLinks->inject(back);
        QVERIFY(newPasswordDialog(s.app.window()));
        QCOMPARE(s.app.client()->currentUser()->email, email);
    }

    // One row just inside a ten-minute wait and one row just past it.
    void aBrowserSignInWaitsTenMinutes_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("nine minutes") << 9 << true;
        QTest::newRow("eleven minutes") << 11 << false;
    }
    void aBrowserSignInWaitsTenMinutes() {
        QFETCH(int, minutes);
        QFETCH(bool, signsIn);
        TestClock clock;
        SignedOutApp s(QStringLiteral("late-browser"), QSize(1100, 760), QString(), clock.function());
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        click(findNamed<QWidget>(login, "googleSignInButton"));
        QTRY_COMPARE(s.app.fakes().linkOpener->opened.size(), 1);
        // Only the client's clock moves between opening the browser and coming back from the
        // provider page.
        clock.advance(std::chrono::minutes(minutes));
        // The provider page is continued with the exact address the app opened.
        s.app.fakes().incomingLinks->inject(continueOnProviderPage(s.app.fakes().linkOpener->opened.first()));
        if (signsIn) {
            QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
            return;
        }
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This link has expired or was already used."));
        QVERIFY(!s.app.client()->currentSession());
        // Past the wait, no token request is made at all, and the app stays on /login with no
        // session.
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 0);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
    }

    // The verifier is gone (a day and more later, as after a new start): the link still confirmed the
    // address, so the user is asked to sign in, and the first sign-in opens the set-up.
    void aConfirmationWithoutItsVerifierLeadsToSignInAndTheSetUp_data() {
        // Whether a profile row already exists when the user first signs in after confirming.
        QTest::addColumn<bool>("hasProfile");
        QTest::newRow("no profile yet") << false;
        QTest::newRow("a profile made elsewhere") << true;
    }
    void aConfirmationWithoutItsVerifierLeadsToSignInAndTheSetUp() {
        QFETCH(bool, hasProfile);
        TestClock clock;
        SignedOutApp s(QStringLiteral("gone-verifier"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("gone-verifier"));
        const QUrl link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
        QVERIFY(!link.isEmpty());
        // As after a new start: the name typed is no longer in memory.
        s.app.container()->notifier(vorlin::signupFullNameProvider)->set(QString());
        // More than a day passes on the client clock before the link is opened.
        clock.advance(25h);
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Your email is confirmed. Sign in to continue."));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        QTRY_COMPARE(lineEdit(login, "loginEmailField")->text(), email);
        QVERIFY(!s.app.client()->currentSession());
        if (hasProfile) {
            // Signs in directly through the service to get the user's id and access token for
            // inserting the profile row; the last field is left empty.
            const test_support::TestUser user = [&] {
                const auto answer = s.app.api().signIn(email, kPassword);
                const QJsonObject json = answer.object();
                return test_support::TestUser{json["user"]["id"].toString(), email, kPassword,
                                              json["access_token"].toString().toUtf8(), QString()};
            }();
            // The row carries a different name, "Jane D.", and is inserted with the user's own
            // access token.
            s.app.api().insertRow("profiles", user.accessToken,
                                  QJsonObject{{"id", user.id}, {"full_name", "Jane D."}, {"email", email}});
        }

        typeInto(login, "loginPasswordField", kPassword);
        click(findNamed<QPushButton>(login, "signInButton"));
        if (hasProfile) {
            QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
            QTest::qWait(200); // a wrong move to the set-up would come now
            QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
            return;
        }
        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/profile-setup"));
        // The set-up still shows "Jane Doe", though the name held by the app was emptied before
        // the link came.
        QTRY_COMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));

        // Only the first sign-in: the next one lands on the dashboard.
        awaitVoid(s.app.client()->auth().signOut());
        s.app.router()->go(QStringLiteral("/login"));
        login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        typeInto(login, "loginEmailField", email);
        typeInto(login, "loginPasswordField", kPassword);
        click(findNamed<QPushButton>(login, "signInButton"));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // Waits again so a delayed move to the set-up would be seen.
        QTest::qWait(200);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
    }

    // A dismissed unlock prompt: signed in for this run, and told why it will not last.
    void aLockedKeyringNeverFailsTheSignIn_data() {
        // Both the password sign-in and a sign-up finished through its mail link.
        QTest::addColumn<bool>("signUp");
        QTest::newRow("password sign-in") << false;
        QTest::newRow("sign-up and its mail") << true;
    }
    void aLockedKeyringNeverFailsTheSignIn() {
        QFETCH(bool, signUp);
        SignedOutApp s(QStringLiteral("locked-keyring"));
        // The fake keychain refuses every request, standing for a dismissed unlock prompt.
        s.app.fakes().keychain->denying = true;
        const QString email = test_support::uniqueEmail(QStringLiteral("locked"));
        if (signUp) {
            const QUrl link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
            QVERIFY(!link.isEmpty());
            s.app.fakes().incomingLinks->inject(followMailLink(link));
            QVERIFY(waitForPage<ProfileSetupScreen>(s.app));
        } else {
            s.app.api().signUpAndSignIn(email, kPassword);
            auto* login = waitForPage<LoginScreen>(s.app);
            typeInto(login, "loginEmailField", email);
            typeInto(login, "loginPasswordField", kPassword);
            click(findNamed<QPushButton>(login, "signInButton"));
            QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        }
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Unlock your keyring to stay signed in."));
        // The user stays signed in for this run, yet nothing was stored in the keychain.
        QCOMPARE(s.app.client()->currentUser()->email, email);
        QVERIFY(s.app.fakes().keychain->items.isEmpty());
    }
};

QTEST_MAIN(TestLateLinks)
#include "test_late_links.moc"
