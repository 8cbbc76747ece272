#pragma once

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace vorlin {

class AuthService;

// After a password-reset link signed the user in: asks for a new password twice (the sign-up screen's
// rules) in a dialog over the window of `anchor` and sets it. A refused password shows the service's
// reason and the dialog stays; Cancel leaves the account as it is, signed in. True once the password is
// changed.
QCoro::Task<bool> askForNewPassword(QWidget* anchor, std::shared_ptr<AuthService> auth);

} // namespace vorlin
