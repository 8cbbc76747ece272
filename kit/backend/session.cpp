/*
 * Turns the authentication service's token answers and stored sessions into Session and User
 * values, rejecting any with empty or mistyped tokens, a user without a text id, or a time out of
 * range. fromJson checks each part and sets the expiry from `expires_at`, or else from
 * `expires_in` counted from `now`. fromAnswer then recounts the expiry from the send time, and
 * toJson writes back exactly the fields fromJson reads, so a stored session reads back the same.
 */
#include "session.h"

#include <cmath>

namespace kit::backend {

namespace {
// Seconds since the epoch up to the end of year 9999, and lifetimes up to ten years: a number past these
// (or not finite) is no time a session can have.
constexpr double kLatestSecond = 253402300799.0;
// Years of 366 days, so leap days never push a real ten-year lifetime over the bound.
constexpr double kLongestLifetime = 10.0 * 366 * 24 * 3600;

// Only a JSON number inside [min, max] passes, so a string such as "3600" gives nullopt; fractions
// are cut toward zero, e.g. 3599.9 gives 3599.
std::optional<qint64> wholeSeconds(const QJsonValue& value, double min, double max) {
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || seconds < min || seconds > max)
        return std::nullopt;
    return static_cast<qint64>(seconds);
}
} // namespace

std::optional<User> User::fromJson(const QJsonObject& json) {
    const QJsonValue id = json.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    User user;
    user.id = id.toString();
    user.email = json.value(QLatin1String("email")).toString();
    user.role = json.value(QLatin1String("role")).toString();
    user.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.raw = json;
    return user;
}

std::optional<Session> Session::fromJson(const QJsonObject& json, const QDateTime& now) {
    const QJsonValue access = json.value(QLatin1String("access_token"));
    const QJsonValue refresh = json.value(QLatin1String("refresh_token"));
    if (!access.isString() || access.toString().isEmpty() || !refresh.isString() ||
        refresh.toString().isEmpty())
        return std::nullopt;
    auto user = User::fromJson(json.value(QLatin1String("user")).toObject());
    if (!user)
        return std::nullopt;
    Session s;
    s.accessToken = access.toString();
    s.refreshToken = refresh.toString();
    s.tokenType = json.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    const QJsonValue expiresIn = json.value(QLatin1String("expires_in"));
    // An absent or null `expires_in` leaves expiresIn at 0, but one that is present and bad
    // rejects the whole session.
    if (!expiresIn.isUndefined() && !expiresIn.isNull()) {
        const auto lifetime = wholeSeconds(expiresIn, 0, kLongestLifetime);
        if (!lifetime)
            return std::nullopt;
        s.expiresIn = *lifetime;
    }
    const QJsonValue expiresAt = json.value(QLatin1String("expires_at"));
    if (!expiresAt.isUndefined() && !expiresAt.isNull()) {
        const auto at = wholeSeconds(expiresAt, 0, kLatestSecond);
        if (!at)
            return std::nullopt;
        s.expiresAt = QDateTime::fromSecsSinceEpoch(*at, Qt::UTC);
    } else if (s.expiresIn > 0) {
        // whole seconds, as stored: a stored session reads back the same
        s.expiresAt = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() + s.expiresIn, Qt::UTC);
    }
    // With neither `expires_at` nor a positive `expires_in`, the expiry stays invalid and the
    // session is rejected, so `expires_in` of 0 alone fails.
    if (!s.expiresAt.isValid())
        return std::nullopt;
    s.user = std::move(*user);
    return s;
}

std::optional<Session> Session::fromAnswer(const QJsonObject& json, const QDateTime& sentAt) {
    auto session = fromJson(json, sentAt);
    // Only a numeric `expires_in` overrides; e.g. sentAt 1000 and `expires_in` 3600 give expiresAt
    // 4600 even if `expires_at` said 4700.
    if (session && json.value(QLatin1String("expires_in")).isDouble())
        session->expiresAt =
            QDateTime::fromSecsSinceEpoch(sentAt.toSecsSinceEpoch() + session->expiresIn, Qt::UTC);
    return session;
}

QJsonObject Session::toJson() const {
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("token_type"), tokenType},
                       {QStringLiteral("expires_in"), expiresIn},
                       {QStringLiteral("expires_at"), expiresAt.toSecsSinceEpoch()},
                       {QStringLiteral("user"), user.raw}};
}

bool Session::expiresWithin(qint64 marginSeconds, const QDateTime& now) const {
    // An expiry exactly `marginSeconds` away already counts, e.g. a margin of 60 with 60 s left
    // returns true.
    return now.toUTC().addSecs(marginSeconds) >= expiresAt;
}

} // namespace kit::backend
