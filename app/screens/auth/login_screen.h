#pragma once

#include <state/consumer.h>
#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

class QAbstractButton;
class QPushButton;

namespace vorlin {

class AppleSignInButton;
class AuthField;

// "/login": password sign-in, browser sign-in with Apple or Google, a password-reset mail and the way
// to sign-up. The router, not this screen, moves a signed-in user on.
class LoginScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit LoginScreen(QWidget* parent = nullptr);

    bool isSigningIn() const { return m_signingIn; }
    bool isGoogleBusy() const { return m_googleBusy; }
    bool isAppleBusy() const { return m_appleBusy; }
    // Clears the fields' messages.
    void clearMarks();

protected:
    void rebuild() override;

private:
    enum class Browser { Google, Apple };

    QCoro::Task<void> signIn();
    QCoro::Task<void> signInWithBrowser(Browser browser);
    QCoro::Task<void> showForgotPasswordDialog();
    void startSignIn();
    void setSigningIn(bool busy);
    void setBrowserBusy(Browser browser, bool busy);
    void showFailure(const std::exception_ptr& error);
    // Shows the failure, or leaves for "/"; the page stays until the router removes it.
    void finishSignIn(const std::exception_ptr& failure);

    AuthField* m_email = nullptr;
    AuthField* m_password = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPushButton* m_googleButton = nullptr;
    AppleSignInButton* m_appleButton = nullptr;
    QWidget* m_googleIcon = nullptr;
    QWidget* m_googleRing = nullptr;
    bool m_signingIn = false;
    bool m_googleBusy = false;
    bool m_appleBusy = false;
};

} // namespace vorlin
