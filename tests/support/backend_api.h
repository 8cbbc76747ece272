#pragma once

#include "http_client.h"
#include "local_backend_env.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace test_support {

// A fresh address on every call (tests share one backend, so each makes its own users).
QString uniqueEmail(const QString& tag = QStringLiteral("user"));

// An HS256 token over `claims`, for forged or expired token tests.
QByteArray makeJwt(const QJsonObject& claims, const QByteArray& secret);

struct TestUser {
    QString id;
    QString email;
    QString password;
    QByteArray accessToken;
    QString refreshToken;
};

// Raw access to the local backend for tests. Every request carries the anonymous key as `apikey`;
// `token` goes into the Authorization header (the anonymous key when empty). Paths start with "/" and
// are sent exactly as given (encode query values with encodeComponent).
class BackendApi {
public:
    BackendApi()
        : BackendApi(LocalBackendEnv::load()) {}
    explicit BackendApi(LocalBackendEnv env)
        : m_env(std::move(env)) {}

    const LocalBackendEnv& env() const { return m_env; }
    QUrl url(const QString& pathAndQuery) const;

    HttpResponse send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& token = {},
                      const QByteArray& body = {}, const Headers& extraHeaders = {}) const;
    // JSON body with Content-Type set.
    HttpResponse sendJson(const QByteArray& method, const QString& pathAndQuery, const QByteArray& token,
                          const QJsonValue& body, const Headers& extraHeaders = {}) const;

    // Inserts one row into a table and returns it as stored; throws std::runtime_error on failure.
    QJsonObject insertRow(const QString& table, const QByteArray& token, const QJsonObject& row) const;
    // The rows of a table that `query` (an encoded query string, may be empty) selects.
    QJsonArray selectRows(const QString& table, const QString& query, const QByteArray& token) const;

    // Registers and signs in a new user, whether e-mail confirmation is on or off (when on, it follows
    // the mailed link). Throws std::runtime_error on failure.
    TestUser signUpAndSignIn(const QString& email,
                             const QString& password = QStringLiteral("secret-pass-1")) const;
    HttpResponse signIn(const QString& email, const QString& password) const;

    // The link of the latest mail to `email`; empty when none.
    QUrl latestMailLink(const QString& email) const;
    // The code of the latest text message to `phone` ("+" and digits); empty when none.
    QString latestSmsCode(const QString& phone) const;
    // How long codes sent by SMS to `phone` hold; other numbers keep the server's setting.
    void setSmsCodeLifetime(const QString& phone, int seconds) const;

    // Whether sign-ups of `email` need the mailed confirmation (false) or none (true); other addresses
    // keep the server's setting, so tests running at the same time are not disturbed.
    void setMailerAutoconfirm(const QString& email, bool autoconfirm) const;
    // How long a used refresh token of `email` may be used again before its use ends the session.
    void setRefreshReuseInterval(const QString& email, int seconds) const;
    // How soon another confirmation or reset mail may go to `email` (else 429).
    void setConfirmationResendInterval(const QString& email, int seconds) const;
    // Moves the auth server's records of `email` `seconds` into the past, as if that time had gone by
    // for it alone: its PKCE flows (sign-up, recovery), its mailed links, when its mails went (for the
    // mail interval) and its failed password sign-ins.
    void ageAuthRecords(const QString& email, int seconds) const;

private:
    LocalBackendEnv m_env;
};

} // namespace test_support
