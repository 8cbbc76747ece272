/*
 * Turns auth client signals into UI. Answered sign-in links become snack bars or a move to the
 * sign-in page. Auth state events open profile set-up or the new-password dialog. The constructor
 * connects to linkAnswered, drains any pending link answer once on the next event-loop turn, shows
 * the keyring message on sessionNotKept, and holds a subscription to onAuthStateChange. Navigation
 * triggered by an event is deferred with zero-delay timers, so it runs after the router's own
 * reaction to the same event. Host and router are held as QPointers and checked before each use.
 */
#include "app/auth_link_prompts.h"

#include "models/profile.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "repositories/profile_repository.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/new_password_dialog.h"

#include <async/async.h>
#include <backend/backend_client.h>
#include <routing/router.h>
#include <state/consumer.h>
#include <ui/snack_bar.h>

#include <QDebug>
#include <QTimer>

namespace vorlin {

using kit::backend::AuthChangeEvent;

AuthLinkPrompts::AuthLinkPrompts(QWidget* host, kit::routing::Router* router,
                                 std::shared_ptr<AuthService> auth, kit::backend::BackendClient* client)
    : QObject(host)
    , m_host(host)
    , m_router(router)
    , m_auth(std::move(auth)) {
    // With no client, nothing is connected and the object does nothing.
    if (!client)
        return;
    // A QPointer, so both lambdas below skip the call if the auth client has been destroyed.
    QPointer<kit::backend::AuthClient> links(&client->auth());
    connect(links, &kit::backend::AuthClient::linkAnswered, this, [this, links] {
        if (links)
            answer(links->takeLinkAnswer());
    });
    // A link handled before the window was made (the one that launched the program).
    QTimer::singleShot(0, this, [this, links] {
        if (links)
            answer(links->takeLinkAnswer());
    });
    connect(&client->auth(), &kit::backend::AuthClient::sessionNotKept, this, [this] {
        if (m_host)
            kit::ui::showSnackBar(m_host, QString::fromLatin1(notKeptText));
    });
    // The latest event comes at once: a link that completed while the window was being made counts too.
    m_subscription = std::make_unique<kit::backend::AuthSubscription>(
        client->auth().onAuthStateChange([this](const kit::backend::AuthState& state) { onEvent(state); }));
}

AuthLinkPrompts::~AuthLinkPrompts() = default;

void AuthLinkPrompts::onEvent(const kit::backend::AuthState& state) {
    // Events that carry no session, such as a sign-out, are ignored.
    if (!state.session)
        return;
    // After the router has moved on for this event, over the page it landed on.
    if (state.event == AuthChangeEvent::PasswordRecovery) {
        QTimer::singleShot(0, this, [this] { askForPassword(); });
    } else if (state.event == AuthChangeEvent::SignedIn && state.fromSignUp) {
        QTimer::singleShot(0, this, [this] {
            if (m_router)
                m_router->go(QStringLiteral("/profile-setup"));
        });
    } else if (state.event == AuthChangeEvent::SignedIn && state.firstAfterSignUp) {
        // Runs detached; the description is a label for the background task.
        kit::async::runDetached(setUpWhenNoProfile(state.session->user.id),
                                QStringLiteral("Looking for the new account's profile"));
    }
}

void AuthLinkPrompts::answer(const std::optional<kit::backend::LinkAnswer>& link) {
    // An absent answer or a destroyed host makes this a no-op.
    if (!link || !m_host)
        return;
    // whatever the user pressed while the link was opened elsewhere is not the user's mistake here
    for (LoginScreen* login : m_host->findChildren<LoginScreen*>())
        login->clearMarks();
    using Kind = kit::backend::LinkAnswer::Kind;
    switch (link->kind) {
    case Kind::Rejected:
        kit::ui::showSnackBar(m_host, QString::fromLatin1(rejectedLinkText));
        break;
    case Kind::SignUpConfirmed:
        showOnSignIn(link->detail, QString::fromLatin1(confirmedText));
        break;
    case Kind::ResetExpired:
        kit::ui::showSnackBar(m_host, QString::fromLatin1(resetExpiredText));
        break;
    case Kind::SignUpExpired:
        showOnSignIn(link->detail, QString::fromLatin1(signUpExpiredText));
        break;
    case Kind::SignUpAndResetExpired:
        showOnSignIn(link->detail,
                     QString::fromLatin1(signUpExpiredText) + u' ' + QString::fromLatin1(resetExpiredText));
        break;
    case Kind::ConfirmedOrResetExpired:
        showOnSignIn(link->detail, QString::fromLatin1(confirmedOrResetText));
        break;
    case Kind::Failed:
        // Only the first 300 characters of the detail are appended.
        kit::ui::showSnackBar(m_host, QString::fromLatin1(failedLinkText) + link->detail.left(300));
        break;
    }
}

void AuthLinkPrompts::showOnSignIn(const QString& email, const QString& text) {
    if (!m_host || !m_router)
        return;
    // The email is stored only when a provider container is found for the host and the email is
    // not empty. Navigation and the snack bar happen either way.
    if (auto* container = kit::state::ProviderScope::containerFor(m_host); container && !email.isEmpty())
        container->notifier(confirmedSignUpEmailProvider)->set(email);
    m_router->go(QStringLiteral("/login"));
    kit::ui::showSnackBar(m_host, text);
}

QCoro::Task<void> AuthLinkPrompts::setUpWhenNoProfile(QString userId) {
    // Checked after the await, because this object may be destroyed while the fetch runs.
    QPointer<AuthLinkPrompts> self(this);
    auto* container = m_host ? kit::state::ProviderScope::containerFor(m_host) : nullptr;
    if (!container)
        co_return;
    const std::shared_ptr<ProfileRepository> profiles = container->read(profileRepositoryProvider);
    std::optional<Profile> profile;
    try {
        // If the fetch throws, the catch below ends the task, so no redirect happens.
        profile = co_await profiles->fetchProfile(userId);
    } catch (const std::exception& e) {
        // Not known: the user goes on as after any sign-in.
        qWarning().noquote() << "Could not look for the new account's profile:" << e.what();
        co_return;
    }
    // Stops if this object is gone, a profile exists, or the router is gone.
    if (!self || profile || !m_router)
        co_return;
    kit::backend::BackendClient* client = processBackendClient();
    // Only while the same account is still signed in.
    if (!client || !client->currentUser() || client->currentUser()->id != userId)
        co_return;
    m_router->go(QStringLiteral("/profile-setup"));
}

void AuthLinkPrompts::askForPassword() {
    // m_asking blocks a second dialog while one is open, for example when recovery events repeat.
    if (m_asking || !m_host)
        return;
    m_asking = true;
    QPointer<AuthLinkPrompts> self(this);
    // The values are passed as parameters rather than captures. Parameters are copied into the
    // coroutine frame, whereas captures would dangle once the temporary lambda is destroyed.
    auto ask = [](QPointer<AuthLinkPrompts> self, QPointer<QWidget> host,
                  std::shared_ptr<AuthService> auth) -> QCoro::Task<void> {
        const bool changed = co_await askForNewPassword(host, auth);
        if (!self)
            co_return;
        // Cleared only if this object still exists, so the next recovery event can ask again.
        self->m_asking = false;
        if (changed && host)
            kit::ui::showSnackBar(host, QStringLiteral("Your new password is saved."));
    };
    kit::async::runDetached(ask(self, m_host, m_auth), QStringLiteral("Asking for a new password"));
}

} // namespace vorlin
