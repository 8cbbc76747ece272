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
    QCoro::Task<void> signUp(QString email, QString password);
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> resetPassword(QString email);
    QCoro::Task<void> signOut();

    // `<scheme>://login-callback`: the target of browser sign-in, the confirmation and the reset mail.
    static QString callbackUrl();

private:
    kit::backend::BackendClient& client() const;
    kit::backend::BackendClient* m_client;
};

} // namespace vorlin
