#include "auth_service.h"

#include <backend/backend_client.h>

#include <stdexcept>

namespace vorlin {

QString AuthService::callbackUrl() {
    return QStringLiteral(VORLIN_URL_SCHEME "://login-callback");
}

kit::backend::BackendClient& AuthService::client() const {
    if (!m_client)
        throw std::logic_error("The backend client is not initialised");
    return *m_client;
}

QCoro::Task<void> AuthService::signIn(QString email, QString password) {
    co_await client().auth().signInWithPassword(email, password);
}

QCoro::Task<void> AuthService::signUp(QString email, QString password) {
    co_await client().auth().signUp(email, password, callbackUrl());
}

QCoro::Task<void> AuthService::signInWithGoogle() {
    co_await client().auth().signInWithOAuth(QStringLiteral("google"), callbackUrl());
}

QCoro::Task<void> AuthService::signInWithApple() {
    co_await client().auth().signInWithOAuth(QStringLiteral("apple"), callbackUrl());
}

QCoro::Task<void> AuthService::resetPassword(QString email) {
    co_await client().auth().resetPasswordForEmail(email, callbackUrl());
}

QCoro::Task<void> AuthService::signOut() {
    co_await client().auth().signOut();
}

} // namespace vorlin
