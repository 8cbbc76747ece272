/*
 * Wraps the backend client's authentication calls for the account screens, awaiting each one and
 * passing its result or exception through. Browser sign-in, sign-up confirmation and password
 * reset all point back at callbackUrl. Phone numbers go through authPhone both when a change is
 * requested and when it is verified, so the two calls send the same text.
 */
#include "auth_service.h"

#include <backend/backend_client.h>

#include <QJsonObject>
#include <QRegularExpression>

#include <stdexcept>

namespace vorlin {

QString AuthService::callbackUrl() {
    // VORLIN_URL_SCHEME must be a string literal, since it is joined to the path at compile time.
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

QCoro::Task<bool> AuthService::signUp(QString email, QString password, QString fullName) {
    QJsonObject data;
    // An empty name sends no metadata key at all rather than an empty `full_name`.
    if (!fullName.isEmpty())
        data.insert(QStringLiteral("full_name"), fullName);
    const kit::backend::AuthResponse answer =
        co_await client().auth().signUp(email, password, callbackUrl(), data);
    co_return answer.session.has_value();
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

QCoro::Task<void> AuthService::updatePassword(QString password) {
    const QJsonObject change{{QStringLiteral("password"), password}};
    co_await client().auth().updateUser(change);
}

QString AuthService::authPhone(const QString& typed) {
    // Accepts optional leading blanks, at most one leading "+", and at least one digit among
    // digits, blanks, brackets, dots and hyphens. For " +44 (20) 7946-0000" this gives
    // "+442079460000"; "0044 20" gives "+004420", since a "+" is added whether it was typed or
    // not.
    static const QRegularExpression written(QStringLiteral(R"(^\s*\+?[0-9 ().\-]*[0-9][0-9 ().\-]*$)"));
    if (!written.match(typed).hasMatch())
        return typed;
    QString digits;
    for (const QChar c : typed)
        if (c.isDigit())
            digits.append(c);
    return u'+' + digits;
}

QCoro::Task<bool> AuthService::requestPhoneChange(QString phone) {
    const QString number = authPhone(phone);
    const QJsonObject change{{QStringLiteral("phone"), number}};
    const kit::backend::User user = co_await client().auth().updateUser(change);
    // The service keeps numbers without the "+"; a pending change is under "new_phone".
    const QString confirmed = user.raw.value(QLatin1String("phone")).toString();
    const bool isConfirmed = !user.raw.value(QLatin1String("phone_confirmed_at")).toString().isEmpty();
    const bool pending = !user.raw.value(QLatin1String("new_phone")).toString().isEmpty();
    // Example: typed "+44 20 7946 0000" becomes "+442079460000", and the service's "442079460000"
    // with a confirmation time and no `new_phone` matches it, so true is returned.
    co_return isConfirmed && !pending && !confirmed.isEmpty() && u'+' + confirmed == number;
}

QCoro::Task<void> AuthService::verifyPhoneChange(QString phone, QString code) {
    const QJsonObject params{{QStringLiteral("type"), QStringLiteral("phone_change")},
                             {QStringLiteral("phone"), authPhone(phone)},
                             {QStringLiteral("token"), code}};
    co_await client().auth().verifyOtp(params);
}

} // namespace vorlin
