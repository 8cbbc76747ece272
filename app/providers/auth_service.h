#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kit::backend {
class BackendClient;
}

namespace vorlin {

// The account operations of the sign-in, sign-up and settings screens. Failures of the backend client
// reach the caller unchanged.
class AuthService {
public:
    explicit AuthService(kit::backend::BackendClient* client)
        : m_client(client) {}

    QCoro::Task<void> signIn(QString email, QString password);
    // True when the account is signed in at once; false when the service mailed a confirmation link,
    // which signs the user in when followed. The name goes with it as the account's `full_name`.
    QCoro::Task<bool> signUp(QString email, QString password, QString fullName = {});
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> resetPassword(QString email);
    QCoro::Task<void> signOut();
    // Sets a new password for the signed-in account; throws the service's refusal.
    QCoro::Task<void> updatePassword(QString password);

    // Asks the auth service to move the account to `phone` (as typed; written the auth service's way
    // first), which has it send a code by SMS. True when the account's confirmed number already is
    // this one, so no code comes.
    QCoro::Task<bool> requestPhoneChange(QString phone);
    // Confirms the number with the code sent; throws the service's refusal (wrong, used or expired).
    QCoro::Task<void> verifyPhoneChange(QString phone, QString code);

    // "+" and the digits when `typed` holds only digits and the usual separators (blanks, "(", ")",
    // "-", "."), with at most a leading "+"; otherwise `typed` unchanged, for the service to judge.
    static QString authPhone(const QString& typed);

    // `<scheme>://login-callback`: the target of browser sign-in, the confirmation and the reset mail.
    static QString callbackUrl();

private:
    kit::backend::BackendClient& client() const;
    kit::backend::BackendClient* m_client;
};

} // namespace vorlin
