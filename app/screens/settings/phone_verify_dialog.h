#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace vorlin {

class AuthService;

// "Verify Phone": on opening asks the auth service to move the account to `phone`, which sends a code
// by SMS; "Verify" has the service check the typed code and closes only once it is accepted. A refusal
// shows in the dialog, which stays open with the code. Completes true when the number was confirmed,
// false on "Cancel" or a dismissal.
QCoro::Task<bool> showPhoneVerifyDialog(QWidget* anchor, std::shared_ptr<AuthService> auth,
                                        std::optional<QString> phone);

} // namespace vorlin
