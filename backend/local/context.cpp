/*
 * Turns request credentials into a Caller. readBearer() checks the Authorization header as a token
 * signed with the project's JWT secret, isProjectKey() compares a key with the configured project
 * keys, and callerOfApiKey() derives the role granted by the apikey header. All three match keys
 * through jwt::equalBytes, and callerOf() maps a role claim to one of three database roles.
 */
#include "context.h"

#include "jwt.h"

#include <QDateTime>
#include <QJsonDocument>

namespace local_backend {

namespace {

// knownRole is false for any role claim other than anon, authenticated or service_role; the claims
// and their compact JSON are kept either way.
Caller callerOf(const QJsonObject& claims, bool* knownRole) {
    Caller c;
    c.claims = claims;
    c.claimsJson = QJsonDocument(claims).toJson(QJsonDocument::Compact);
    const QString role = claims.value("role").toString();
    *knownRole = true;
    if (role == u"anon")
        c.role = DbRole::Anon;
    else if (role == u"authenticated")
        c.role = DbRole::Authenticated;
    else if (role == u"service_role")
        c.role = DbRole::ServiceRole;
    else
        *knownRole = false;
    return c;
}

} // namespace

Bearer readBearer(const Context& context, const HttpRequest& request) {
    Bearer b;
    const QByteArray header = request.header("authorization");
    if (header.isEmpty())
        return b;
    // Only these two spellings of the scheme are accepted, each followed by one space, which
    // mid(7) skips.
    if (!header.startsWith("Bearer ") && !header.startsWith("bearer ")) {
        b.status = BearerStatus::Malformed;
        return b;
    }
    const QByteArray token = header.mid(7).trimmed();
    // The publishable key used as a bearer returns the default Bearer, with no caller built from
    // claims.
    if (!context.publishableKey.isEmpty() && jwt::equalBytes(token, context.publishableKey))
        return b;
    const jwt::Verified v =
        jwt::verify(token, context.settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    switch (v.status) {
    case jwt::Status::Malformed:
        b.status = BearerStatus::Malformed;
        return b;
    case jwt::Status::BadSignature:
        b.status = BearerStatus::BadSignature;
        return b;
    case jwt::Status::Expired:
        b.status = BearerStatus::Expired;
        return b;
    case jwt::Status::Ok:
        break;
    }
    // A verified token with an unrecognised role still carries its caller but is marked BadRole.
    bool known = false;
    b.caller = callerOf(v.claims, &known);
    b.status = known ? BearerStatus::Ok : BearerStatus::BadRole;
    return b;
}

bool isProjectKey(const Context& context, const QByteArray& key) {
    // An empty key never matches, and the publishable key counts only when one is configured.
    return !key.isEmpty() &&
           (jwt::equalBytes(key, context.anonKey) || jwt::equalBytes(key, context.serviceKey) ||
            (!context.publishableKey.isEmpty() && jwt::equalBytes(key, context.publishableKey)));
}

Caller callerOfApiKey(const Context& context, const HttpRequest& request) {
    const QByteArray key = request.header("apikey");
    if (!context.publishableKey.isEmpty() && jwt::equalBytes(key, context.publishableKey)) {
        bool known = false;
        return callerOf(QJsonObject{{"role", "anon"}}, &known);
    }
    const jwt::Verified v = jwt::verify(key, context.settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    bool known = false;
    Caller c = callerOf(v.claims, &known);
    // An apikey never grants authenticated: only a service_role claim survives, and every other
    // role becomes Anon.
    if (!known || c.role == DbRole::Authenticated)
        c.role = DbRole::Anon;
    return c;
}

} // namespace local_backend
