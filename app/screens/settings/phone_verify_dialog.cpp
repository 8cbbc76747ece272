/*
 * Shows the phone verification dialog and reports whether the number ended up confirmed. As soon
 * as the widget is built it asks the auth service to move the account to the number, which sends
 * the code; the "Verify" button then submits the typed code. The two coroutines share state:
 * `requestCode` sets `m_alreadyConfirmed`, which lets `verify` close at once, and `m_verifying`
 * stops a second check while one is running. Each coroutine copies what it needs into locals
 * before awaiting, then checks `Mounted`, so nothing touches the dialog if it was destroyed during
 * the wait.
 */
#include "screens/settings/phone_verify_dialog.h"

#include "providers/auth_service.h"
#include "screens/auth/auth_rules.h"
#include "screens/auth/auth_widgets.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/dialog_error_text.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The dialog body: a headline, the message, a code field, an error line and a Cancel and Verify
// row.
class PhoneVerifyDialog : public QWidget {
public:
    // A missing phone is stored as an empty string and sent that way, while the message says "your
    // number" instead of a number.
    PhoneVerifyDialog(kit::ui::DialogHandle<bool> handle, std::shared_ptr<AuthService> auth,
                      std::optional<QString> phone)
        : m_handle(std::move(handle))
        , m_auth(std::move(auth))
        , m_phone(phone.value_or(QString())) {
        setObjectName(QStringLiteral("phoneVerifyDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(new StyledText(QStringLiteral("Verify Phone"), TextRole::HeadlineSmall, this));
        auto* message =
            new StyledText(QStringLiteral("A verification code will be sent to ") +
                               (phone ? *phone : QStringLiteral("your number")) + QStringLiteral(" via SMS."),
                           TextRole::BodyMedium, this);
        message->setObjectName(QStringLiteral("phoneVerifyMessage"));
        message->setWrap(true);
        column->addWidget(message);
        m_code = new AuthField(QStringLiteral("phoneVerifyCode"), QStringLiteral("Enter 6-digit code"),
                               QString(), QString(), this);
        m_code->edit()->setMaxLength(6);
        m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        // Together with the length limit of 6, the field only ever holds up to six digits; the
        // pattern also matches an empty text, so an empty code can be submitted.
        m_code->edit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_code->edit()));
        column->addWidget(m_code);
        m_error = new DialogErrorText({.name = QStringLiteral("phoneVerifyError")}, {}, this);
        column->addWidget(m_error);
        DialogButtonRow buttons =
            dialogButtonRow(QStringLiteral("Verify"), QStringLiteral("phoneVerify"), this);
        m_verify = buttons.main;
        // Cancel completes the dialog with false without calling the service.
        connect(buttons.cancel, &QPushButton::clicked, this, [this] { m_handle.close(false); });
        connect(m_verify, &QPushButton::clicked, this,
                [this] { kit::async::runDetached(verify(), QStringLiteral("Verifying the phone number")); });
        column->addLayout(buttons.layout);
        setFocusProxy(m_code->edit());
        // The code request starts as soon as the dialog exists, so Verify can be clicked before
        // its answer arrives, while `m_alreadyConfirmed` is still false.
        kit::async::runDetached(requestCode(), QStringLiteral("Sending the phone verification code"));
    }

private:
    QCoro::Task<void> requestCode() {
        kit::async::Mounted<PhoneVerifyDialog> mounted(this);
        const std::shared_ptr<AuthService> auth = m_auth;
        const QString phone = m_phone;
        QString failure;
        bool confirmed = false;
        try {
            confirmed = co_await auth->requestPhoneChange(phone);
        } catch (...) {
            // a code sent a moment ago can still be typed
            failure = failureWords(std::current_exception());
        }
        if (!mounted)
            co_return;
        // A true answer means the service confirmed the number without a code, and the next Verify
        // click closes with true without sending one.
        m_alreadyConfirmed = confirmed;
        // A failed request leaves the dialog open, since a code sent earlier may still be valid.
        if (!failure.isEmpty())
            showError(failure);
    }

    QCoro::Task<void> verify() {
        // Clicks while a check is running are ignored.
        if (m_verifying)
            co_return;
        if (m_alreadyConfirmed) {
            m_handle.close(true);
            co_return;
        }
        kit::async::Mounted<PhoneVerifyDialog> mounted(this);
        const std::shared_ptr<AuthService> auth = m_auth;
        // The handle is copied so that closing after the await does not read a member of the
        // dialog.
        const kit::ui::DialogHandle<bool> handle = m_handle;
        const QString phone = m_phone;
        const QString code = m_code->text();
        m_verifying = true;
        kit::ui::setButtonBusy(m_verify, true, QColor(Qt::white));
        m_error->hide();
        QString failure;
        try {
            co_await auth->verifyPhoneChange(phone, code);
        } catch (...) {
            failure = failureWords(std::current_exception());
        }
        if (!mounted)
            co_return;
        // On success the dialog closes with true, and the busy state is left as it is.
        if (failure.isEmpty()) {
            handle.close(true);
            co_return;
        }
        // After a refusal the button is enabled again and the error is shown, so the user can
        // correct the code and retry.
        m_verifying = false;
        kit::ui::setButtonBusy(m_verify, false);
        showError(failure);
    }

    static QString failureWords(const std::exception_ptr& error) {
        // The specific phone code wording is used when `phoneCodeFailure` has one; otherwise the
        // general error text is used.
        return auth_rules::phoneCodeFailure(error).value_or(errorText(error));
    }

    void showError(const QString& text) { m_error->setError(text); }

    kit::ui::DialogHandle<bool> m_handle;
    std::shared_ptr<AuthService> m_auth;
    QString m_phone;
    AuthField* m_code;
    DialogErrorText* m_error;
    QPushButton* m_verify;
    bool m_verifying = false;
    bool m_alreadyConfirmed = false;
};

} // namespace

// Builds the dialog inside `showDialog` with a maximum width of 420. A dismissal yields no value,
// which is reported as false.
QCoro::Task<bool> showPhoneVerifyDialog(QWidget* anchor, std::shared_ptr<AuthService> auth,
                                        std::optional<QString> phone) {
    std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
        [auth, phone](kit::ui::DialogHandle<bool> handle) -> QWidget* {
        return new PhoneVerifyDialog(std::move(handle), auth, phone);
    };
    kit::ui::DialogOptions options;
    options.maxWidth = 420;
    const std::optional<bool> verified =
        co_await kit::ui::showDialog<bool>(anchor, std::move(build), options);
    co_return verified.value_or(false);
}

} // namespace vorlin
