#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace kit::backend {
class AuthSubscription;
class BackendClient;
struct AuthState;
struct LinkAnswer;
} // namespace kit::backend
namespace kit::routing {
class Router;
}

namespace vorlin {

class AuthService;

// What the window shows when a link from a mail or the browser came back: a session from a sign-up's
// confirmation link opens the profile set-up; one from a password-reset link asks for a new password
// over the page it lands on. A link that signs nobody in says why in a snack bar: expired or used; a
// sign-up's link whose verifier is gone or whose flow expired sends the user to sign in with the
// confirmed address; a reset's link that came too late says so and opens nothing; a sign-up's link that
// came too late asks for a new sign-up; one that could not be completed gives the reason. A link's answer
// never leaves the sign-in fields marked. The first password sign-in after such a sign-up opens the profile
// set-up while the account has no profile. A session the locked keyring could not keep is said in a snack
// bar.
class AuthLinkPrompts : public QObject {
    Q_OBJECT
public:
    static inline const char* rejectedLinkText = "This link has expired or was already used.";
    static inline const char* confirmedText = "Your email is confirmed. Sign in to continue.";
    static inline const char* resetExpiredText = "This reset link has expired. Ask for a new one.";
    static inline const char* signUpExpiredText =
        "This confirmation link has expired. Sign up again with the same address to get a new one.";
    static inline const char* confirmedOrResetText =
        "If this link confirmed your email, sign in to continue. If it was a password reset, ask for a new "
        "one.";
    static inline const char* failedLinkText = "Couldn't complete the sign-in from this link: ";
    static inline const char* notKeptText = "Unlock your keyring to stay signed in.";

    AuthLinkPrompts(QWidget* host, kit::routing::Router* router, std::shared_ptr<AuthService> auth,
                    kit::backend::BackendClient* client);
    ~AuthLinkPrompts() override;

private:
    void onEvent(const kit::backend::AuthState& state);
    void askForPassword();
    void answer(const std::optional<kit::backend::LinkAnswer>& link);
    // On the sign-in page with `email` (when known) filled in.
    void showOnSignIn(const QString& email, const QString& text);
    QCoro::Task<void> setUpWhenNoProfile(QString userId);

    QPointer<QWidget> m_host;
    QPointer<kit::routing::Router> m_router;
    std::shared_ptr<AuthService> m_auth;
    std::unique_ptr<kit::backend::AuthSubscription> m_subscription;
    bool m_asking = false;
};

} // namespace vorlin
