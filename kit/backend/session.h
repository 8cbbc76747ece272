#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kit::backend {

// The signed-in account as the authentication service describes it.
struct User {
    QString id;
    QString email; // empty when the account has none
    QString role;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
    QJsonObject raw; // every field as the service sent it

    // Empty when `json` has no text `id`.
    static std::optional<User> fromJson(const QJsonObject& json);
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0; // seconds the access token was valid for when issued
    QDateTime expiresAt;  // UTC
    User user;

    // Reads the service's token answer or a stored session: `access_token`, `refresh_token`, `user` and
    // `expires_at` (seconds since the epoch) or, failing that, `expires_in` counted from `now`. Empty
    // when a part is missing or mistyped, or a time is not finite or out of range (an expiry after year
    // 9999, a lifetime of more than ten years).
    static std::optional<Session> fromJson(const QJsonObject& json,
                                           const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The service's token answer to a request sent at `sentAt` by this computer's clock: the expiry
    // counts `expires_in` from then (never later than the service's own count), whatever the service's
    // clock put in `expires_at`.
    static std::optional<Session> fromAnswer(const QJsonObject& json, const QDateTime& sentAt);
    QJsonObject toJson() const;

    // True when the access token has expired or will within `marginSeconds` of `now`.
    bool expiresWithin(qint64 marginSeconds, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};

} // namespace kit::backend
