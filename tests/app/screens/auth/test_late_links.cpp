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

const QString kPassword = QStringLiteral("Secret pass 1");

// Signs up through the sign-up screen and waits for "Check your inbox"; returns the mailed link.
QUrl signUpThroughTheScreen(SignedOutApp& s, const QString& name, const QString& email) {
    s.app.api().setMailerAutoconfirm(email, false);
    auto* login = waitForPage<LoginScreen>(s.app);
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
    if (!waitFor([&] { return screen->isShowingCheckInbox(); }))
        return {};
    QUrl link;
    waitFor([&] { return (link = s.app.api().latestMailLink(email)).toString().contains("type=signup"); });
    return link;
}

void backToSignIn(SignedOutApp& s) {
    if (auto* screen = qobject_cast<SignupScreen*>(s.app.currentPage()))
        click(findNamed<QPushButton>(screen, "signupInboxSignInButton"));
    waitFor([&] { return s.app.router()->currentLocation() == QLatin1String("/login"); });
}

QWidget* newPasswordDialog(QWidget* anchor) {
    QWidget* card = nullptr;
    waitFor([&] { return (card = topDialog(anchor)) != nullptr; });
    return card ? findNamed<QWidget>(card, "newPasswordDialog") : nullptr;
}

} // namespace

class TestLateLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        SignedOutApp s(QStringLiteral("late-confirm"), QSize(1100, 760), QString(), clock.function());
        const QString email = test_support::uniqueEmail(QStringLiteral("late-confirm"));
        s.app.api().setConfirmationResendInterval(email, 0);
        QUrl link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
        QVERIFY(!link.isEmpty());
        if (meanwhile == QLatin1String("later")) {
            clock.advance(2h);
        } else if (meanwhile == QLatin1String("browser")) {
            backToSignIn(s);
            auto* login = waitForPage<LoginScreen>(s.app);
            QVERIFY(login);
            click(findNamed<QWidget>(login, "googleSignInButton"));
            QTRY_COMPARE(s.app.fakes().linkOpener->opened.size(), 1);
            clock.advance(5min);
        } else {
            // The user signs up again; a second mail comes.
            awaitVoid([](kit::backend::BackendClient* client, QString email) -> QCoro::Task<void> {
                co_await client->auth().signUp(email, kPassword);
            }(s.app.client(), email));
            const QUrl first = link;
            QTRY_VERIFY((link = s.app.api().latestMailLink(email)) != first);
            if (meanwhile == QLatin1String("first"))
                link = first;
        }
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/profile-setup"));
        QCOMPARE(s.app.client()->currentUser()->email, email);
        QCOMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));
        // The name typed at sign-up reaches the profile, with the clock as it is.
        for (int step = 0; step < 3; ++step)
            click(findNamed<QPushButton>(wizard, "setupNextButton"));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
        const auto saved = s.app.proxy().matching("POST", "/rest/v1/profiles");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].json()["full_name"].toString(), QStringLiteral("Jane Doe"));
        for (const auto& token : s.app.proxy().matching("POST", "/auth/v1/token"))
            QCOMPARE(token.param("grant_type"), QStringLiteral("pkce")); // no refresh was needed
    }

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
        s.app.api().ageAuthRecords(email, 6 * 60);
        clock.advance(6min);
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Your email is confirmed. Sign in to continue."));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        QTRY_COMPARE(lineEdit(login, "loginEmailField")->text(), email);
        QVERIFY(!s.app.client()->currentSession());
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 1);

        typeInto(login, "loginPasswordField", kPassword);
        click(findNamed<QPushButton>(login, "signInButton"));
        auto* wizard = waitForPage<ProfileSetupScreen>(s.app);
        QVERIFY(wizard);
        QTRY_COMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));
    }

    void aResetLinkSixMinutesLateSaysSoAndOpensNothing() {
        SignedOutApp s(QStringLiteral("six-minutes-reset"));
        const QString email = test_support::uniqueEmail(QStringLiteral("six-reset"));
        s.app.api().signUpAndSignIn(email, kPassword);
        awaitVoid(
            s.app.client()->auth().resetPasswordForEmail(email, QStringLiteral("vorlin://login-callback")));
        QTRY_VERIFY(s.app.api().latestMailLink(email).toString().contains("type=recovery"));
        s.app.api().ageAuthRecords(email, 6 * 60);
        s.app.fakes().incomingLinks->inject(followMailLink(s.app.api().latestMailLink(email)));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This reset link has expired. Ask for a new one."));
        QTest::qWait(200);
        QVERIFY(!topDialog(s.app.window()));
        QVERIFY(!s.app.client()->currentSession());
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        QCOMPARE(s.app.api().signIn(email, kPassword).status, 200);
    }

    // Expired (a day later) or already used (opened once elsewhere, by a mail scanner for one): the link
    // comes back with an error instead of a code.
    void aMailLinkThatCannotBeUsedSaysSo_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("used");
        QTest::newRow("confirmation, expired") << false << false;
        QTest::newRow("confirmation, used") << false << true;
        QTest::newRow("reset, expired") << true << false;
        QTest::newRow("reset, used") << true << true;
    }
    void aMailLinkThatCannotBeUsedSaysSo() {
        QFETCH(bool, reset);
        QFETCH(bool, used);
        SignedOutApp s(QStringLiteral("spent-link"));
        const QString email = test_support::uniqueEmail(QStringLiteral("spent-link"));
        QUrl link;
        if (reset) {
            s.app.api().signUpAndSignIn(email, kPassword);
            awaitVoid(s.app.client()->auth().resetPasswordForEmail(
                email, QStringLiteral("vorlin://login-callback")));
            QTRY_VERIFY((link = s.app.api().latestMailLink(email)).toString().contains("type=recovery"));
        } else {
            link = signUpThroughTheScreen(s, QStringLiteral("Jane Doe"), email);
            QVERIFY(!link.isEmpty());
        }
        if (used)
            followMailLink(link);
        else
            s.app.api().ageAuthRecords(email, 25 * 3600);
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This link has expired or was already used."));
        QVERIFY(!s.app.client()->currentSession());
        QVERIFY(!topDialog(s.app.window()));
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
        s.app.proxy().intercept = [&failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("POST", "/auth/v1/token"))
                return CannedReply{503, R"({"message":"The service is restarting"})"};
            return std::nullopt;
        };
        const QUrl back = followMailLink(s.app.api().latestMailLink(email));
        s.app.fakes().incomingLinks->inject(back);
        QTRY_VERIFY(
            snackText(s.app).startsWith(QLatin1String("Couldn't complete the sign-in from this link: ")));
        QVERIFY(snackText(s.app).contains(QLatin1String("The service is restarting")));
        QVERIFY(!s.app.client()->currentSession());
        failing = false;
        s.app.fakes().incomingLinks->inject(back);
        QVERIFY(newPasswordDialog(s.app.window()));
        QCOMPARE(s.app.client()->currentUser()->email, email);
    }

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
        clock.advance(std::chrono::minutes(minutes));
        s.app.fakes().incomingLinks->inject(continueOnProviderPage(s.app.fakes().linkOpener->opened.first()));
        if (signsIn) {
            QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
            return;
        }
        QTRY_COMPARE(snackText(s.app), QStringLiteral("This link has expired or was already used."));
        QVERIFY(!s.app.client()->currentSession());
        QCOMPARE(s.app.proxy().count("POST", "/auth/v1/token"), 0);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
    }

    // The verifier is gone (a day and more later, as after a new start): the link still confirmed the
    // address, so the user is asked to sign in, and the first sign-in opens the set-up.
    void aConfirmationWithoutItsVerifierLeadsToSignInAndTheSetUp_data() {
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
        clock.advance(25h);
        s.app.fakes().incomingLinks->inject(followMailLink(link));
        QTRY_COMPARE(snackText(s.app), QStringLiteral("Your email is confirmed. Sign in to continue."));
        QTRY_COMPARE(s.app.router()->currentLocation(), QStringLiteral("/login"));
        auto* login = waitForPage<LoginScreen>(s.app);
        QVERIFY(login);
        QTRY_COMPARE(lineEdit(login, "loginEmailField")->text(), email);
        QVERIFY(!s.app.client()->currentSession());
        if (hasProfile) {
            const test_support::TestUser user = [&] {
                const auto answer = s.app.api().signIn(email, kPassword);
                const QJsonObject json = answer.object();
                return test_support::TestUser{json["user"]["id"].toString(), email, kPassword,
                                              json["access_token"].toString().toUtf8(), QString()};
            }();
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
        QTest::qWait(200);
        QCOMPARE(s.app.router()->currentLocation(), QStringLiteral("/dashboard"));
    }

    // A dismissed unlock prompt: signed in for this run, and told why it will not last.
    void aLockedKeyringNeverFailsTheSignIn_data() {
        QTest::addColumn<bool>("signUp");
        QTest::newRow("password sign-in") << false;
        QTest::newRow("sign-up and its mail") << true;
    }
    void aLockedKeyringNeverFailsTheSignIn() {
        QFETCH(bool, signUp);
        SignedOutApp s(QStringLiteral("locked-keyring"));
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
        QCOMPARE(s.app.client()->currentUser()->email, email);
        QVERIFY(s.app.fakes().keychain->items.isEmpty());
    }
};

QTEST_MAIN(TestLateLinks)
#include "test_late_links.moc"
