/*
 * Asks the user for a new password after a sign-in through a reset link and reports whether one
 * was saved. askForNewPassword opens a dialog that builds a NewPasswordForm. The form checks the
 * new password and its confirmation together, then awaits updatePassword. On success it closes the
 * dialog with true; a refusal stays in the dialog as text above the buttons. A dialog that ends
 * without a value gives false.
 */
#include "screens/auth/new_password_dialog.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/auth_service.h"
#include "screens/auth/auth_rules.h"
#include "screens/auth/auth_widgets.h"
#include "widgets/dialog_error_text.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <backend/backend_exception.h>
#include <ui/dialog.h>
#include <ui/error_text.h>
#include <ui/progress_ring.h>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The service's own words for a refusal; a failure to reach it in the sign-in screens' words.
QString refusalText(const std::exception_ptr& failure) {
    // A BackendException that is not a network error and has a message returns that message.
    // Network errors, empty messages and all other exceptions get the sign-in screens' wording.
    try {
        std::rethrow_exception(failure);
    } catch (const kit::backend::BackendException& e) {
        if (!e.isNetworkError() && !e.message().isEmpty())
            return e.message();
    } catch (...) {
    }
    return kit::ui::errorText(failure, auth_rules::signInWording);
}

class NewPasswordForm : public QWidget {
public:
    NewPasswordForm(kit::ui::DialogHandle<bool> handle, std::shared_ptr<AuthService> auth)
        : m_handle(std::move(handle))
        , m_auth(std::move(auth)) {
        setObjectName(QStringLiteral("newPasswordDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(new StyledText(QStringLiteral("Set a New Password"), TextRole::TitleLarge, this));
        auto* intro = new StyledText(QStringLiteral("You signed in through a password reset link. Choose a "
                                                    "new password for your account."),
                                     TextRole::BodyMedium, this);
        intro->setWrap(true);
        column->addWidget(intro);
        m_password = new AuthField(QStringLiteral("newPasswordField"), QStringLiteral("New Password"),
                                   QStringLiteral("At least 8 characters"), QStringLiteral("lock"), this);
        m_password->setRule(auth_rules::validateNewPassword);
        m_password->makeSecret();
        column->addWidget(m_password);
        auto* note = new StyledText(QStringLiteral("Use 8+ characters with uppercase letters and numbers."),
                                    TextRole::BodySmall, this);
        note->setWrap(true);
        column->addWidget(note);
        m_confirmation =
            new AuthField(QStringLiteral("newPasswordConfirmField"), QStringLiteral("Confirm Password"),
                          QString(), QStringLiteral("lock"), this);
        // The password is read when the rule runs, so the confirmation is always compared with the
        // current text.
        m_confirmation->setRule([this](const QString& text) {
            return auth_rules::validateConfirmation(text, m_password->text());
        });
        m_confirmation->makeSecret();
        column->addWidget(m_confirmation);
        m_refusal = new DialogErrorText(
            {.name = QStringLiteral("newPasswordRefusal"), .role = TextRole::BodyMedium}, {}, this);
        column->addWidget(m_refusal);
        DialogButtonRow buttons =
            dialogButtonRow(QStringLiteral("Save Password"), QStringLiteral("newPassword"), this);
        m_cancel = buttons.cancel;
        m_save = buttons.main;
        column->addLayout(buttons.layout);

        connect(m_cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        connect(m_save, &QPushButton::clicked, this,
                [this] { kit::async::runDetached(save(), QStringLiteral("Setting a new password")); });
        connect(m_password->edit(), &QLineEdit::returnPressed, this,
                [this] { m_confirmation->edit()->setFocus(); });
        // Return in the confirmation field goes through the same save path as a click.
        connect(m_confirmation->edit(), &QLineEdit::returnPressed, m_save, &QPushButton::click);
        // Once a confirmation is typed, each change to the password re-checks both fields, so the
        // mismatch message appears and clears as the user edits.
        connect(m_password->edit(), &QLineEdit::textChanged, this, [this] {
            if (!m_confirmation->text().isEmpty())
                validateAll({m_password, m_confirmation});
        });
        setFocusProxy(m_password);
    }

private:
    QCoro::Task<void> save() {
        // m_saving stops a second request while one is pending.
        if (m_saving || !validateAll({m_password, m_confirmation}))
            co_return;
        setSaving(true);
        // A refusal from an earlier attempt is hidden while the new request runs.
        m_refusal->hide();
        kit::async::Mounted<QWidget> mounted(this);
        // The handle is copied so it can be used after the await without reading a member.
        const kit::ui::DialogHandle<bool> handle = m_handle;
        std::exception_ptr failure;
        try {
            const QString password = m_password->text();
            co_await m_auth->updatePassword(password);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!mounted)
            co_return;
        // On failure the form leaves its busy state, shows the refusal and puts the cursor back in
        // the password field for another try.
        if (failure) {
            setSaving(false);
            m_refusal->setError(refusalText(failure));
            m_password->edit()->setFocus();
            co_return;
        }
        handle.close(true);
    }

    void setSaving(bool saving) {
        m_saving = saving;
        m_cancel->setEnabled(!saving);
        kit::ui::setButtonBusy(m_save, saving, QColor(Qt::white));
    }

    kit::ui::DialogHandle<bool> m_handle;
    std::shared_ptr<AuthService> m_auth;
    AuthField* m_password;
    AuthField* m_confirmation;
    DialogErrorText* m_refusal;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_saving = false;
};

} // namespace

QCoro::Task<bool> askForNewPassword(QWidget* anchor, std::shared_ptr<AuthService> auth) {
    // Named first: a temporary in a co_await expression is not safe with this compiler.
    std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
        [auth](kit::ui::DialogHandle<bool> handle) -> QWidget* {
        return new NewPasswordForm(std::move(handle), auth);
    };
    const std::optional<bool> changed = co_await kit::ui::showDialog<bool>(anchor, std::move(build));
    // An empty result becomes false, the same as an explicit "not saved".
    co_return changed.value_or(false);
}

} // namespace vorlin
