#pragma once

#include <state/consumer.h>

#include <QCoro/QCoroTask>

class QPushButton;
class QStackedWidget;

namespace vorlin {

class AuthField;
class StyledText;

// "/signup": a new account from an e-mail address and a password; a sign-up that went through leads
// to the profile set-up, which takes over the typed name. When the address must be confirmed first, the
// screen says so instead and the mailed link leads there.
class SignupScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit SignupScreen(QWidget* parent = nullptr);

    bool isSigningUp() const { return m_busy; }
    bool isShowingCheckInbox() const;

protected:
    // Opens with the focus in Full Name; the back button before it stays in the Tab order.
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> signUp();
    void setBusy(bool busy);
    void goBack();
    void buildInboxPage();

    AuthField* m_name = nullptr;
    AuthField* m_email = nullptr;
    AuthField* m_password = nullptr;
    AuthField* m_confirmation = nullptr;
    QPushButton* m_createButton = nullptr;
    QStackedWidget* m_pages = nullptr;
    StyledText* m_inboxText = nullptr;
    bool m_busy = false;
};

} // namespace vorlin
