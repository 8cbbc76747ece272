/*
 * Builds the sign-in page and runs its three ways in: e-mail and password, browser sign-in with
 * Apple or Google, and a password-reset dialog. Each action starts a detached coroutine that marks
 * its control busy and awaits the AuthService read from authServiceProvider. If the screen still
 * exists afterwards, the coroutine hands any failure to finishSignIn, which shows an error bar or
 * sends the router to "/". m_signingIn and m_appleBusy are checked before a Return or an Apple
 * click starts another attempt, and the Google button is disabled while its attempt runs. rebuild
 * prefills the form once when a confirmed sign-up e-mail arrives through its provider.
 */
#include "screens/auth/login_screen.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/auth_service.h"
#include "screens/auth/auth_rules.h"
#include "screens/auth/auth_widgets.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_logo.h"

#include <async/async.h>
#include <backend/auth_client.h>
#include <routing/change_check.h>
#include <routing/router.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The forgot-password dialog: its own e-mail field, "Cancel" and "Send Reset Email". A click beside it
// closes it also while the request runs; a result that arrives after that shows nothing.
class ForgotPasswordForm : public QWidget {
public:
    // The screen is held in a QPointer, so the success snack bar is shown only while the login
    // screen still exists.
    ForgotPasswordForm(kit::ui::DialogHandle<bool> handle, std::shared_ptr<AuthService> auth, QWidget* screen)
        : m_handle(std::move(handle))
        , m_auth(std::move(auth))
        , m_screen(screen) {
        setObjectName(QStringLiteral("resetPasswordDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(new StyledText(QStringLiteral("Reset Password"), TextRole::TitleLarge, this));
        auto* intro = new StyledText(
            QStringLiteral("Enter your email address and we'll send you a link to reset your password."),
            TextRole::BodyMedium, this);
        intro->setWrap(true);
        column->addWidget(intro);
        m_email = new AuthField(QStringLiteral("resetEmailField"), QStringLiteral("Email Address"), QString(),
                                QStringLiteral("mail"), this);
        // The rule runs only when Send is pressed, through validate().
        m_email->setRule(auth_rules::validateResetEmail);
        column->addWidget(m_email);
        DialogButtonRow buttons =
            dialogButtonRow(QStringLiteral("Send Reset Email"), QStringLiteral("reset"), this);
        m_cancel = buttons.cancel;
        m_send = buttons.main;
        connect(m_cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        connect(m_send, &QPushButton::clicked, this,
                [this] { kit::async::runDetached(send(), QStringLiteral("Sending a reset mail")); });
        column->addLayout(buttons.layout);
        // Focusing the dialog puts the cursor in the e-mail input.
        setFocusProxy(m_email);
    }

private:
    QCoro::Task<void> send() {
        // m_sending keeps a second click from sending a second mail while one is pending. A
        // failing rule shows its message under the field and sends nothing.
        if (m_sending || !m_email->validate())
            co_return;
        setSending(true);
        // Mounted reports after the await whether this form still exists. The screen and handle
        // are copied into locals so they can be read after the await without touching members.
        kit::async::Mounted<QWidget> mounted(this);
        const QPointer<QWidget> screen = m_screen;
        const kit::ui::DialogHandle<bool> handle = m_handle;
        try {
            const QString email = m_email->text().trimmed();
            co_await m_auth->resetPassword(email);
        } catch (...) {
            // The wording is taken inside the catch, while the exception is current, before
            // anything checks whether the form still exists.
            const QString text = kit::ui::errorText(std::current_exception(), auth_rules::signInWording);
            // The dialog was dismissed during the request, so the error has nowhere to appear and
            // is dropped.
            if (!mounted)
                co_return;
            setSending(false);
            showErrorBar(this, text);
            co_return;
        }
        // A click beside the dialog may have closed it during the request; in that case the
        // success is not reported either.
        if (!mounted || !handle.isOpen())
            co_return;
        handle.close(true);
        // The snack bar goes on the screen, because the dialog is closing at this point.
        if (screen)
            kit::ui::showSnackBar(screen, QStringLiteral("Password reset email sent. Check your inbox."));
    }

    // While busy, Cancel is disabled and the send button shows its busy look in white.
    void setSending(bool sending) {
        m_sending = sending;
        m_cancel->setEnabled(!sending);
        kit::ui::setButtonBusy(m_send, sending, QColor(Qt::white));
    }

    kit::ui::DialogHandle<bool> m_handle;
    std::shared_ptr<AuthService> m_auth;
    QPointer<QWidget> m_screen;
    AuthField* m_email;
    QPushButton* m_cancel;
    QPushButton* m_send;
    bool m_sending = false;
};

} // namespace

namespace {

// Muted, wrapping text; used for the tagline, the subtitle and the "or" of the divider.
StyledText* mutedLine(const QString& text, TextRole role, QWidget* parent) {
    auto* line = new StyledText(text, role, parent);
    line->setColorToken(VorlinColors::mutedToken);
    line->setWrap(true);
    return line;
}

// Two one-pixel rules with stretch factor 1 sit on either side of "or", so the word stays centred
// and the lines share the leftover width.
QWidget* orDivider(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const auto rule = [row] {
        auto* frame = new QFrame(row);
        setVariant(frame, variant::divider);
        frame->setFrameShape(QFrame::HLine);
        frame->setFixedHeight(1);
        return frame;
    };
    line->addWidget(rule(), 1);
    line->addWidget(mutedLine(QStringLiteral("or"), TextRole::BodySmall, row));
    line->addWidget(rule(), 1);
    return row;
}

} // namespace

LoginScreen::LoginScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // The page scrolls, and every widget below goes into a column at most 420 wide.
    QVBoxLayout* column = centeredColumn(this, page);

    auto* logoRow = new QHBoxLayout;
    logoRow->addStretch(1);
    logoRow->addWidget(new VorlinLogo(72, true, this));
    logoRow->addStretch(1);
    column->addLayout(logoRow);
    column->addSpacing(16);
    auto* name = new StyledText(QStringLiteral("Vorlin"), TextRole::HeadlineLarge, this);
    name->setWeight(700);
    name->setColorToken(VorlinColors::accentToken);
    name->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    column->addSpacing(4);
    auto* tagline = mutedLine(QStringLiteral("Your job search, organized."), TextRole::BodyMedium, this);
    tagline->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(tagline);
    column->addSpacing(32);
    column->addWidget(new StyledText(QStringLiteral("Sign In"), TextRole::HeadlineSmall, this));
    column->addSpacing(4);
    column->addWidget(mutedLine(QStringLiteral("Welcome back! Enter your credentials to continue."),
                                TextRole::BodyMedium, this));
    column->addSpacing(24);

    m_email = new AuthField(QStringLiteral("loginEmailField"), QStringLiteral("Email Address"),
                            QStringLiteral("you@example.com"), QStringLiteral("mail"), this);
    m_email->setRule(auth_rules::validateEmail);
    column->addWidget(m_email);
    column->addSpacing(16);
    m_password = new AuthField(QStringLiteral("loginPasswordField"), QStringLiteral("Password"), QString(),
                               QStringLiteral("lock"), this);
    m_password->setRule(auth_rules::validateSignInPassword);
    m_password->makeSecret();
    column->addWidget(m_password);
    // Return in the e-mail field moves to the password field and does not submit.
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    // Return in the password field submits, but not while an attempt is already running.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!m_signingIn)
            startSignIn();
    });

    auto* forgotRow = new QHBoxLayout;
    forgotRow->addStretch(1);
    auto* forgot = new QPushButton(QStringLiteral("Forgot password?"), this);
    forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    setVariant(forgot, variant::text);
    connect(forgot, &QPushButton::clicked, this, [this] {
        kit::async::runDetached(showForgotPasswordDialog(), QStringLiteral("The reset dialog"));
    });
    forgotRow->addWidget(forgot);
    column->addLayout(forgotRow);
    column->addSpacing(8);

    m_signInButton = tallButton(QStringLiteral("Sign In"), QStringLiteral("signInButton"), false, this);
    connect(m_signInButton, &QPushButton::clicked, this, &LoginScreen::startSignIn);
    column->addWidget(m_signInButton);
    column->addSpacing(24);
    column->addWidget(orDivider(this));
    column->addSpacing(24);

    m_appleButton = new AppleSignInButton(this);
    // The Apple button never looks disabled, so this flag is the only thing that stops a second
    // attempt.
    connect(m_appleButton, &QAbstractButton::clicked, this, [this] {
        if (!m_appleBusy)
            kit::async::runDetached(signInWithBrowser(Browser::Apple), QStringLiteral("Apple sign-in"));
    });
    column->addWidget(m_appleButton);
    column->addSpacing(12);

    // The button gets an empty label and its own layout instead. The icon and the progress ring
    // share a slot, and setBrowserBusy swaps them. The accessible name stands in for the missing
    // label.
    m_googleButton = tallButton(QString(), QStringLiteral("googleSignInButton"), true, this);
    m_googleButton->setAccessibleName(QStringLiteral("Sign in with Google"));
    auto* inside = new QHBoxLayout(m_googleButton);
    inside->setContentsMargins(16, 0, 16, 0);
    inside->setSpacing(12);
    inside->addStretch(1);
    m_googleIcon = new GoogleIcon(m_googleButton);
    inside->addWidget(m_googleIcon);
    auto* ring = new kit::ui::ProgressRing(20, 2, m_googleButton);
    ring->setObjectName(QStringLiteral("googleSignInRing"));
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->hide();
    m_googleRing = ring;
    inside->addWidget(ring);
    auto* caption =
        new StyledText(QStringLiteral("Sign in with Google"), TextRole::LabelLarge, m_googleButton);
    // The ring and caption let clicks pass through to the button underneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(caption);
    inside->addStretch(1);
    connect(m_googleButton, &QPushButton::clicked, this, [this] {
        kit::async::runDetached(signInWithBrowser(Browser::Google), QStringLiteral("Google sign-in"));
    });
    column->addWidget(m_googleButton);
    column->addSpacing(24);

    StyledText* signUp = promptWithLink(QStringLiteral("Don't have an account? "), QStringLiteral("Sign Up"),
                                        QStringLiteral("signUpLink"), column, this);
    connect(signUp, &StyledText::clicked, this, [this] {
        // The router is held in a QPointer, so the coroutine pushes "/signup" only if the router
        // still exists when it runs.
        if (auto* router = kit::routing::Router::of(this))
            kit::async::runDetached(
                [router = QPointer<kit::routing::Router>(router)]() -> QCoro::Task<void> {
                    const QString location = QStringLiteral("/signup");
                    if (router)
                        co_await router->push(location);
                },
                QStringLiteral("Opening sign-up"));
    });
    setFocusProxy(m_email);
}

// watch ties this screen to the provider. The value is set back to empty before the fields are
// filled, so later rebuilds return early and leave what the user types alone. The e-mail is filled
// in, the password is cleared, old messages are hidden and focus goes to the password.
void LoginScreen::rebuild() {
    const QString confirmed = watch(confirmedSignUpEmailProvider);
    if (confirmed.isEmpty())
        return;
    notifier(confirmedSignUpEmailProvider)->set(QString());
    m_email->edit()->setText(confirmed);
    m_password->edit()->clear();
    clearMarks();
    m_password->edit()->setFocus();
}

void LoginScreen::clearMarks() {
    m_email->clearError();
    m_password->clearError();
}

void LoginScreen::startSignIn() {
    kit::async::runDetached(signIn(), QStringLiteral("Signing in"));
}

void LoginScreen::setSigningIn(bool busy) {
    m_signingIn = busy;
    kit::ui::setButtonBusy(m_signInButton, busy, QColor(Qt::white));
}

// Apple only records the flag, because its button keeps its look. Google is disabled and shows the
// ring in place of its icon until the attempt ends.
void LoginScreen::setBrowserBusy(Browser browser, bool busy) {
    if (browser == Browser::Apple) {
        m_appleBusy = busy;
        return;
    }
    m_googleBusy = busy;
    m_googleButton->setEnabled(!busy);
    m_googleIcon->setVisible(!busy);
    m_googleRing->setVisible(busy);
}

// An AuthException with the browser-not-opened code shows its own message as it is. Any other
// AuthException, or any other exception, falls through to the generic sign-in wording.
void LoginScreen::showFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const kit::backend::AuthException& e) {
        if (e.code() == QLatin1String(kit::backend::AuthClient::browserNotOpenedCode)) {
            showErrorBar(this, e.message());
            return;
        }
    } catch (...) {
    }
    showErrorBar(this, kit::ui::errorText(error, auth_rules::signInWording));
}

void LoginScreen::finishSignIn(const std::exception_ptr& failure) {
    if (failure) {
        showFailure(failure);
        return;
    }
    // Signed in: what was typed has done its work.
    kit::routing::acceptChanges(this);
    if (auto* router = kit::routing::Router::of(this))
        router->go(QStringLiteral("/")); // the redirect rule decides where the user lands
}

// validateAll shows every field's message, and nothing turns busy when a rule fails.
QCoro::Task<void> LoginScreen::signIn() {
    if (!validateAll({m_email, m_password}))
        co_return;
    setSigningIn(true);
    kit::async::Mounted<LoginScreen> mounted(this);
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    std::exception_ptr failure;
    try {
        // The e-mail is trimmed; the password is sent exactly as typed.
        const QString email = m_email->text().trimmed();
        const QString password = m_password->text();
        co_await auth->signIn(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the screen was destroyed during the await, nothing is shown and no member is touched.
    if (!mounted)
        co_return;
    // The busy look is cleared after either outcome, because on success the page stays on screen
    // until the router removes it.
    finishSignIn(failure);
    setSigningIn(false);
}

// Same flow as signIn but with no field validation; the chosen button is marked busy before the
// await.
QCoro::Task<void> LoginScreen::signInWithBrowser(Browser browser) {
    setBrowserBusy(browser, true);
    kit::async::Mounted<LoginScreen> mounted(this);
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    std::exception_ptr failure;
    try {
        if (browser == Browser::Google)
            co_await auth->signInWithGoogle();
        else
            co_await auth->signInWithApple();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted)
        co_return;
    finishSignIn(failure);
    setBrowserBusy(browser, false);
}

// The form is built by showDialog from this function and gets the service and a guarded pointer to
// the screen. The dialog's result is not used here.
QCoro::Task<void> LoginScreen::showForgotPasswordDialog() {
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    QPointer<QWidget> screen(this);
    // Named first: a temporary in a co_await expression is not safe with this compiler.
    std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
        [auth, screen](kit::ui::DialogHandle<bool> handle) -> QWidget* {
        return new ForgotPasswordForm(std::move(handle), auth, screen);
    };
    co_await kit::ui::showDialog<bool>(this, std::move(build));
}

} // namespace vorlin
