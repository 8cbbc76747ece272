/*
 * A sign-up form with name, email, password and confirmation. On submit it checks all four fields,
 * calls the auth service, and then either goes to "/profile-setup" or, when the service reports no
 * sign-in, switches to a check-inbox page. A QStackedWidget holds the form at index 0 and the
 * inbox page at index 1. A successful sign-up stores the trimmed name in signupFullNameProvider,
 * which the profile setup screen reads once to prefill its name field. m_busy tracks a request in
 * progress.
 */
#include "screens/auth/signup_screen.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/auth_service.h"
#include "screens/auth/auth_rules.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/profile_setup_screen.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/change_check.h>
#include <routing/router.h>
#include <ui/progress_ring.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The 56 by 56 tile with the person-with-plus icon.
class SignupTile : public QWidget {
public:
    explicit SignupTile(QWidget* parent)
        : QWidget(parent) {
        // The icon is drawn from 13 to 43, which centres it: 13 + 30 + 13 = 56.
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& palette = tokens(this);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(tile, palette.accentTint());
        paintIcon(painter, QStringLiteral("person_add"), QRectF(13, 13, 30, 30), palette.accentLight());
    }
};

} // namespace

SignupScreen::SignupScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("signupScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto* back = backArrow(QStringLiteral("signupBackButton"), this);
    connect(back, &QAbstractButton::clicked, this, &SignupScreen::goBack);
    bar->addWidget(back);
    bar->addStretch(1);
    page->addLayout(bar);
    // The form page is added first, at index 0, and buildInboxPage adds index 1. showEvent and
    // isShowingCheckInbox depend on this order.
    m_pages = new QStackedWidget(this);
    page->addWidget(m_pages, 1);
    auto* formPage = new QWidget(m_pages);
    auto* formLayout = new QVBoxLayout(formPage);
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(formPage);
    QVBoxLayout* column = centeredColumn(formPage, formLayout);

    column->addWidget(new SignupTile(this), 0, Qt::AlignLeft);
    column->addSpacing(20);
    auto* heading = new StyledText(QStringLiteral("Create Account"), TextRole::HeadlineSmall, this);
    heading->setWeight(700);
    column->addWidget(heading);
    column->addSpacing(4);
    auto* intro = new StyledText(QStringLiteral("Join Vorlin and take control of your job search."),
                                 TextRole::BodyMedium, this);
    intro->setColorToken(VorlinColors::mutedToken);
    intro->setWrap(true);
    column->addWidget(intro);
    column->addSpacing(24);

    m_name = new AuthField(QStringLiteral("signupNameField"), QStringLiteral("Full Name"),
                           QStringLiteral("Jane Doe"), QStringLiteral("person"), this);
    m_name->setRule(auth_rules::validateFullName);
    m_email = new AuthField(QStringLiteral("signupEmailField"), QStringLiteral("Email Address"),
                            QStringLiteral("you@example.com"), QStringLiteral("mail"), this);
    m_email->setRule(auth_rules::validateEmail);
    m_password = new AuthField(QStringLiteral("signupPasswordField"), QStringLiteral("Password"),
                               QStringLiteral("At least 8 characters"), QStringLiteral("lock"), this);
    m_password->setRule(auth_rules::validateNewPassword);
    m_password->makeSecret();
    m_confirmation = new AuthField(QStringLiteral("signupConfirmField"), QStringLiteral("Confirm Password"),
                                   QString(), QStringLiteral("lock"), this);
    // The confirmation is checked against the password's current text each time it is validated.
    m_confirmation->setRule(
        [this](const QString& text) { return auth_rules::validateConfirmation(text, m_password->text()); });
    m_confirmation->makeSecret();
    // The confirmation is left out of the loop because it goes below the password note.
    for (AuthField* field : {m_name, m_email, m_password}) {
        column->addWidget(field);
        column->addSpacing(16);
    }
    auto* note = new StyledText(QStringLiteral("Use 8+ characters with uppercase letters and numbers."),
                                TextRole::BodySmall, this);
    note->setObjectName(QStringLiteral("signupPasswordNote"));
    note->setColorToken(VorlinColors::mutedToken);
    note->setWrap(true);
    column->addWidget(note);
    column->addSpacing(16);
    column->addWidget(m_confirmation);
    column->addSpacing(24);

    connect(m_name->edit(), &QLineEdit::returnPressed, this, [this] { m_email->edit()->setFocus(); });
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this,
            [this] { m_confirmation->edit()->setFocus(); });
    // Once the confirmation has text, changing the password re-checks all four fields, so a
    // mismatch shows or clears at once. An empty confirmation is not flagged early.
    connect(m_password->edit(), &QLineEdit::textChanged, this, [this] {
        if (!m_confirmation->text().isEmpty())
            validateAll({m_name, m_email, m_password, m_confirmation});
    });
    connect(m_confirmation->edit(), &QLineEdit::returnPressed, this, [this] {
        // Enter starts a sign-up only while none is running.
        if (!m_busy)
            kit::async::runDetached(signUp(), QStringLiteral("Signing up"));
    });

    m_createButton =
        tallButton(QStringLiteral("Create Account"), QStringLiteral("createAccountButton"), false, this);
    connect(m_createButton, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(signUp(), QStringLiteral("Signing up")); });
    column->addWidget(m_createButton);
    column->addSpacing(16);
    auto* terms = new StyledText(
        QStringLiteral("By creating an account, you agree to our Terms of Service and Privacy Policy."),
        TextRole::BodySmall, this);
    terms->setWrap(true);
    terms->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(terms);
    column->addSpacing(24);
    StyledText* signIn =
        promptWithLink(QStringLiteral("Already have an account? "), QStringLiteral("Sign In"),
                       QStringLiteral("signInLink"), column, this);
    connect(signIn, &StyledText::clicked, this, [this] {
        if (auto* router = kit::routing::Router::of(this))
            router->go(QStringLiteral("/login"));
    });
    // Built last, so its page lands at index 1.
    buildInboxPage();
}

void SignupScreen::showEvent(QShowEvent* event) {
    ConsumerWidget::showEvent(event);
    // The name field gets focus only when the app shows the screen, not on a window-system show,
    // and only while the form page is current.
    if (!event->spontaneous() && m_pages->currentIndex() == 0)
        m_name->setFocus(Qt::OtherFocusReason);
}

// Shown when the service asks for the address to be confirmed first: the account exists, and the link
// in the mail signs the user in.
void SignupScreen::buildInboxPage() {
    auto* inboxPage = new QWidget(m_pages);
    inboxPage->setObjectName(QStringLiteral("signupCheckInbox"));
    auto* inboxLayout = new QVBoxLayout(inboxPage);
    inboxLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(inboxPage);
    QVBoxLayout* column = centeredColumn(inboxPage, inboxLayout);
    column->addWidget(new PaintedIcon(QStringLiteral("mail"), 48, VorlinColors::accentToken, inboxPage), 0,
                      Qt::AlignLeft);
    column->addSpacing(20);
    auto* heading = new StyledText(QStringLiteral("Check your inbox"), TextRole::HeadlineSmall, inboxPage);
    heading->setWeight(700);
    column->addWidget(heading);
    column->addSpacing(12);
    // Left empty here. signUp fills it with the address that was used.
    m_inboxText = new StyledText(QString(), TextRole::BodyLarge, inboxPage);
    m_inboxText->setObjectName(QStringLiteral("signupCheckInboxText"));
    m_inboxText->setWrap(true);
    column->addWidget(m_inboxText);
    column->addSpacing(12);
    auto* hint = new StyledText(
        QStringLiteral("No mail? Look in your spam folder, or sign up again in a few minutes."),
        TextRole::BodyMedium, inboxPage);
    hint->setColorToken(VorlinColors::mutedToken);
    hint->setWrap(true);
    column->addWidget(hint);
    column->addSpacing(24);
    QPushButton* toSignIn = tallButton(QStringLiteral("Back to Sign In"),
                                       QStringLiteral("signupInboxSignInButton"), true, inboxPage);
    connect(toSignIn, &QPushButton::clicked, this, [this] {
        if (auto* router = kit::routing::Router::of(this))
            router->go(QStringLiteral("/login"));
    });
    column->addWidget(toSignIn);
}

bool SignupScreen::isShowingCheckInbox() const {
    // Index 1 is the inbox page added by buildInboxPage.
    return m_pages->currentIndex() == 1;
}

// Pops the history when there is any, otherwise goes to "/login". Without a router it does
// nothing.
void SignupScreen::goBack() {
    auto* router = kit::routing::Router::of(this);
    if (!router)
        return;
    if (router->canPop())
        router->back();
    else
        router->go(QStringLiteral("/login"));
}

// m_busy is what the Enter handler on the confirmation field checks.
void SignupScreen::setBusy(bool busy) {
    m_busy = busy;
    kit::ui::setButtonBusy(m_createButton, busy, QColor(Qt::white));
}

QCoro::Task<void> SignupScreen::signUp() {
    // A failed check returns before the busy state is set, so nothing has to be undone.
    if (!validateAll({m_name, m_email, m_password, m_confirmation}))
        co_return;
    setBusy(true);
    kit::async::Mounted<SignupScreen> mounted(this);
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    std::exception_ptr failure;
    bool signedIn = false;
    const QString email = m_email->text().trimmed();
    const QString fullName = m_name->text().trimmed();
    try {
        const QString password = m_password->text();
        // False means the account exists but the address must be confirmed first. The inbox page
        // below handles that case.
        signedIn = co_await auth->signUp(email, password, fullName);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the screen was destroyed during the request, nothing is touched.
    if (!mounted)
        co_return;
    if (failure) {
        // The error is worded through signUpWording, and the busy state is reset so the user can
        // try again.
        showErrorBar(this, kit::ui::errorText(failure, auth_rules::signUpWording));
        setBusy(false);
        co_return;
    }
    // The name is stored on both outcomes. After an address confirmation, the profile screen can
    // still fall back to the user's metadata.
    notifier(signupFullNameProvider)->set(fullName);
    setBusy(false);
    // The account holds what was typed.
    kit::routing::acceptChanges(this);
    // Without a session, the form is replaced by the inbox page, with the address written into its
    // text.
    if (!signedIn) {
        m_inboxText->setText(QStringLiteral("We sent a confirmation link to ") + email +
                             QStringLiteral(". Open the link in that mail to confirm your address; it "
                                            "signs you in to Vorlin and takes you to your profile set-up."));
        m_pages->setCurrentIndex(1);
        co_return;
    }
    if (auto* router = kit::routing::Router::of(this))
        router->go(QStringLiteral("/profile-setup"));
}

} // namespace vorlin
