#pragma once

#include <state/consumer.h>

#include <QCoro/QCoroTask>

class QPushButton;

namespace vorlin {

class AuthField;

// "/signup": a new account from an e-mail address and a password; a sign-up that went through leads
// to the profile set-up, which takes over the typed name.
class SignupScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit SignupScreen(QWidget* parent = nullptr);

    bool isSigningUp() const { return m_busy; }

private:
    QCoro::Task<void> signUp();
    void setBusy(bool busy);
    void goBack();

    AuthField* m_name = nullptr;
    AuthField* m_email = nullptr;
    AuthField* m_password = nullptr;
    AuthField* m_confirmation = nullptr;
    QPushButton* m_createButton = nullptr;
    bool m_busy = false;
};

} // namespace vorlin
