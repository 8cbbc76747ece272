#pragma once

#include "catalog.h"
#include "database.h"
#include "http_types.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace local_backend {

struct Settings {
    quint16 port = 0;
    DbOptions db;
    QByteArray jwtSecret;
    qint64 jwtExpiry = 3600;
    QString dataDir;
    QString mailDir;
    QString envFile;
    bool mailerAutoconfirm = true;
    QStringList allowedRedirects;
    QString siteUrl;
    // Failed password sign-ins of one address within the window, past which each further sign-in of
    // it waits: the first delay, doubled with each failure more, at most the longest.
    int passwordFailureLimit = 30;
    qint64 passwordFailureWindowMs = 5 * 60 * 1000;
    qint64 passwordFailureDelayMs = 1000;
    qint64 passwordFailureMaxDelayMs = 30 * 1000;
    // A PKCE flow lasts this long from when it began; a mailed link this long from when it was sent.
    qint64 flowStateExpirySeconds = 300;
    qint64 mailLinkLifetimeSeconds = 3600;
    // Mails of the whole project per hour; 0: no cap.
    int mailsPerHour = 0;
    // The largest object an upload may store, in bytes.
    qint64 fileSizeLimit = 50LL * 1024 * 1024;
    // How long one REST statement may run, in milliseconds, for signed-in and anonymous callers.
    int statementTimeoutMs = 8000;
    int anonStatementTimeoutMs = 3000;
    // The most rows one read answers, as a hosted project's "Max rows".
    qint64 maxRows = 1000;
};

// Who is calling: the role and claims of the bearer token (or of the API key when there is none).
struct Caller {
    DbRole role = DbRole::Anon;
    QJsonObject claims;
    QByteArray claimsJson;

    QString userId() const { return claims.value("sub").toString(); }
};

// What every service shares within the one server process.
struct Context {
    Settings settings;
    QString baseUrl; // http://127.0.0.1:<port>
    QByteArray anonKey;
    QByteArray serviceKey;
    // An opaque key (no JWT) that stands for the anonymous role, as a hosted project's publishable key.
    QByteArray publishableKey;
    Database* db = nullptr;
    Catalog catalog;
    bool mailerAutoconfirm = true;
    // Per address, set by tests so that they need not switch the setting for everyone.
    QHash<QString, bool> mailerAutoconfirmFor;

    bool autoconfirms(const QString& email) const {
        return mailerAutoconfirmFor.value(email, mailerAutoconfirm);
    }

    // How long a code sent by SMS holds, in seconds; tests shorten it per number (digits without "+").
    qint64 smsOtpExpiry = 60;
    QHash<QString, qint64> smsOtpExpiryFor;

    qint64 smsOtpExpiryOf(const QString& phone) const { return smsOtpExpiryFor.value(phone, smsOtpExpiry); }

    // How soon another code by SMS may go to the same account.
    qint64 smsIntervalSeconds = 60;

    // How long a used refresh token may be used again (its answer may have been lost); tests shorten it
    // per address. Past it, a use ends the token's session.
    qint64 refreshReuseSeconds = 10;
    QHash<QString, qint64> refreshReuseSecondsFor;

    qint64 refreshReuseSecondsOf(const QString& email) const {
        return refreshReuseSecondsFor.value(email, refreshReuseSeconds);
    }

    // How soon another mail of the same kind (a confirmation, a reset) may go to an address; tests
    // shorten it per address.
    qint64 confirmationResendSeconds = 60;
    QHash<QString, qint64> confirmationResendSecondsFor;

    qint64 confirmationResendSecondsOf(const QString& email) const {
        return confirmationResendSecondsFor.value(email, confirmationResendSeconds);
    }
};

// The bearer token of `request` checked against the secret.
enum class BearerStatus { Missing, Malformed, BadSignature, Expired, BadRole, Ok };

struct Bearer {
    BearerStatus status = BearerStatus::Missing;
    Caller caller;
};

// A bearer that is the publishable key counts as none: the API key decides.
Bearer readBearer(const Context& context, const HttpRequest& request);

// One of the project's API keys (anonymous, service role or publishable).
bool isProjectKey(const Context& context, const QByteArray& key);

// The caller as the API key alone makes it (anon or service_role).
Caller callerOfApiKey(const Context& context, const HttpRequest& request);

} // namespace local_backend
