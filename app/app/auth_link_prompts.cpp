#include "app/auth_link_prompts.h"

#include "screens/auth/new_password_dialog.h"

#include <async/async.h>
#include <backend/backend_client.h>
#include <routing/router.h>
#include <ui/snack_bar.h>

#include <QTimer>

namespace vorlin {

using kit::backend::AuthChangeEvent;

AuthLinkPrompts::AuthLinkPrompts(QWidget* host, kit::routing::Router* router,
                                 std::shared_ptr<AuthService> auth, kit::backend::BackendClient* client)
    : QObject(host)
    , m_host(host)
    , m_router(router)
    , m_auth(std::move(auth)) {
    if (!client)
        return;
    connect(&client->auth(), &kit::backend::AuthClient::callbackLinkRejected, this, [this] {
        if (m_host)
            kit::ui::showSnackBar(m_host, QString::fromLatin1(rejectedLinkText));
    });
    // The latest event comes at once: a link that completed while the window was being made counts too.
    m_subscription = std::make_unique<kit::backend::AuthSubscription>(
        client->auth().onAuthStateChange([this](const kit::backend::AuthState& state) { onEvent(state); }));
}

AuthLinkPrompts::~AuthLinkPrompts() = default;

void AuthLinkPrompts::onEvent(const kit::backend::AuthState& state) {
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
    }
}

void AuthLinkPrompts::askForPassword() {
    if (m_asking || !m_host)
        return;
    m_asking = true;
    QPointer<AuthLinkPrompts> self(this);
    auto ask = [](QPointer<AuthLinkPrompts> self, QPointer<QWidget> host,
                  std::shared_ptr<AuthService> auth) -> QCoro::Task<void> {
        const bool changed = co_await askForNewPassword(host, auth);
        if (!self)
            co_return;
        self->m_asking = false;
        if (changed && host)
            kit::ui::showSnackBar(host, QStringLiteral("Your new password is saved."));
    };
    kit::async::runDetached(ask(self, m_host, m_auth), QStringLiteral("Asking for a new password"));
}

} // namespace vorlin
