/*
 * Serves the local backend's auth routes: handle maps each method and path to one handler, which
 * reads the body or query, opens a Transaction under the auth admin role and works on auth.users,
 * sessions, refresh_tokens, one_time_tokens and flow_state, answering JSON, a redirect or a thrown
 * HttpError. A session is made in three steps: newSession adds the session row, sessionFor stores
 * the refresh token's digest, and sessionJson signs the access token. Mailed links and provider
 * sign-ins given a PKCE challenge keep a flow_state row and end in a code that pkceGrant
 * exchanges. Mail counts and password holds live in memory, timed by m_clock.
 */
#include "auth_service.h"

#include "errors.h"
#include "jwt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QtDebug>

namespace local_backend {

namespace {

// The minimum is counted in QString characters, the maximum in UTF-8 bytes, as checkPassword
// measures them.
constexpr int kMinPassword = 6;
constexpr int kMaxPassword = 72;
// a PKCE challenge's length (RFC 7636)
constexpr int kMinChallenge = 43;
constexpr int kMaxChallenge = 128;
// the query a redirect may add to an allowed address
constexpr int kMaxRedirectQuery = 1024;
// browser sign-ins begun and not continued that are kept; the oldest go first
constexpr int kMaxUnclaimedFlows = 1000;

// Timestamps as GoTrue writes them (RFC 3339, UTC).
QString ts(const char* column) {
    // Produces an SQL expression, not a value: loadUser splices it into its query with arg, and a
    // NULL column gives NULL, which loadUser then drops from the object.
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')")
        .arg(QLatin1String(column));
}

// Hex SHA-256 digest used for refresh tokens, link tokens and auth codes; rows are found by
// hashing the presented value again, so every store and lookup must go through this same function.
QString hashOf(const QByteArray& secret) {
    return QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
}

// A refresh token's successor is derived from it, so a lost answer can be given again while the
// parent is in its reuse interval; only digests are stored.
QByteArray childToken(const QByteArray& parent, const QByteArray& secret) {
    // The child is an HMAC of the parent under the JWT secret, so refreshGrant can compute it
    // again from a replayed parent and check whether it is still the session's current token,
    // without storing the plain child.
    return jwt::base64Url(
        QMessageAuthenticationCode::hash("refresh:" + parent, secret, QCryptographicHash::Sha256));
}

// wrong guesses a code sent by SMS takes before it is spent
constexpr int kMaxCodeGuesses = 5;
// a repeated sign-up of an unconfirmed address mails the confirmation again at most this often

QByteArray randomToken() {
    // 32 bytes filled by the system generator as eight 32-bit words, then base64url encoded.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return jwt::base64Url(bytes);
}

// Tokens of links that continue a PKCE flow carry this prefix, so that even a spent one is answered in
// that flow's way.
const QString kPkcePrefix = QStringLiteral("pkce_");

// The token of a mailed link.
QByteArray linkToken(bool pkce) {
    // The prefix is part of the token that gets hashed and mailed, so verify can tell a PKCE link
    // from the token text alone, even when no row matches.
    return pkce ? kPkcePrefix.toLatin1() + randomToken() : randomToken();
}

bool validEmail(const QString& email) {
    if (email.isEmpty() || email.size() > 255)
        return false;
    const qsizetype at = email.indexOf(u'@');
    if (at <= 0 || at != email.lastIndexOf(u'@') || at == email.size() - 1)
        return false;
    // Any blank, any control character below 0x20 and DEL make the address invalid.
    for (const QChar c : email) {
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QString domain = email.mid(at + 1);
    return domain.contains(u'.') && !domain.startsWith(u'.') && !domain.endsWith(u'.');
}

bool validUuid(const QString& text) {
    // QUuid::fromString also reads the braced form; the length check keeps only the bare
    // 36-character form that the queries cast with ::uuid.
    return !QUuid::fromString(text).isNull() && text.size() == 36;
}

QJsonObject bodyObject(const HttpRequest& request) {
    // An empty or blank body counts as an empty object, so handlers read absent fields as empty
    // values instead of failing.
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // A body that parses but is an array or a scalar is refused like unparseable JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw authError(400, QStringLiteral("bad_json"),
                        QStringLiteral("Could not parse request body as JSON: %1").arg(error.errorString()));
    return doc.object();
}

HttpReply jsonReply(const QJsonObject& object) {
    return HttpReply::json(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The rules of a new password; a sign-up without one is refused before them.
void checkPassword(const QString& password, bool signingUp = true) {
    // With signingUp false an empty password passes this first test and is then refused by the
    // length check below as weak_password.
    if ((signingUp && password.isEmpty()) || password.contains(QChar(0)))
        throw authError(400, QStringLiteral("validation_failed"),
                        signingUp ? QStringLiteral("Signup requires a valid password")
                                  : QStringLiteral("Password cannot contain a NUL character"));
    if (password.size() < kMinPassword) {
        // The weak-password answer needs an extra weak_password.reasons list, so the standard
        // error body is parsed back, extended and serialized again before throwing.
        HttpReply reply =
            authError(422, QStringLiteral("weak_password"),
                      QStringLiteral("Password should be at least %1 characters.").arg(kMinPassword))
                .reply();
        QJsonObject body = QJsonDocument::fromJson(reply.body).object();
        body.insert("weak_password", QJsonObject{{"reasons", QJsonArray{"length"}}});
        reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        throw HttpError(reply);
    }
    // Counted in UTF-8 bytes: 30 characters of three bytes each make 90 bytes and are refused,
    // though 30 characters pass the minimum.
    if (password.toUtf8().size() > kMaxPassword)
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Password cannot be longer than %1 characters").arg(kMaxPassword));
}

// Adds the item to whatever query the target already has and returns the fully encoded address;
// verify and callback use it to hand back code.
QString withQuery(const QString& target, const QString& key, const QString& value) {
    QUrl url(target);
    QUrlQuery query(url);
    query.addQueryItem(key, value);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Values are percent-encoded here and set in strict mode, so the fragment keeps them encoded; any
// fragment already on the target is replaced.
QString withFragment(const QString& target, const QList<std::pair<QString, QString>>& items) {
    QUrl url(target);
    QStringList parts;
    for (const auto& [key, value] : items)
        parts.append(key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setFragment(parts.join(u'&'), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// A link that cannot be used, answered as the hosted auth server does: the error in the fragment, and
// for a link of a PKCE flow in the query too.
QString linkError(const QString& target, bool pkce) {
    const QList<std::pair<QString, QString>> items{
        {QStringLiteral("error"), QStringLiteral("access_denied")},
        {QStringLiteral("error_code"), QStringLiteral("otp_expired")},
        {QStringLiteral("error_description"), QStringLiteral("Email link is invalid or has expired")}};
    QString url = target;
    // For a PKCE flow the same three items also go into the query, replacing items with the same
    // keys, so a client reading only the query sees the error too.
    if (pkce) {
        QUrl withError(target);
        QUrlQuery query(withError);
        for (const auto& [key, value] : items) {
            query.removeAllQueryItems(key);
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        withError.setQuery(query);
        url = withError.toString(QUrl::FullyEncoded);
    }
    // The fragment always carries the error, whatever the flow.
    return withFragment(url, items);
}

QList<std::pair<QString, QString>> sessionFragment(const QJsonObject& session, const QString& type) {
    // Fragment items of a session redirect in a fixed order; expires_at and expires_in are whole
    // seconds as sessionJson writes them, and a missing number becomes 0.
    return {{QStringLiteral("access_token"), session.value("access_token").toString()},
            {QStringLiteral("expires_at"), QString::number(session.value("expires_at").toInteger())},
            {QStringLiteral("expires_in"), QString::number(session.value("expires_in").toInteger())},
            {QStringLiteral("refresh_token"), session.value("refresh_token").toString()},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("type"), type}};
}

QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

// A phone number read the hosted auth server's way: one leading "+" and the blanks dropped, then
// E.164 digits. Kept without the "+".
std::optional<QString> e164(const QString& phone) {
    // Only one leading plus is removed: "+44 20 1234" becomes 44201234 and passes, while "++44" or
    // a first digit of 0 fails, as do more than 15 digits.
    QString digits = phone.startsWith(u'+') ? phone.mid(1) : phone;
    digits.remove(u' ');
    static const QRegularExpression valid(QStringLiteral("^[1-9][0-9]{1,14}$"));
    if (!valid.match(digits).hasMatch())
        return std::nullopt;
    return digits;
}

QString readPhone(const QJsonValue& value) {
    // A value that is not a string, such as a number, is refused with the same error as a badly
    // formed string.
    const std::optional<QString> phone = value.isString() ? e164(value.toString()) : std::nullopt;
    if (!phone)
        throw authError(422, QStringLiteral("validation_failed"),
                        QStringLiteral("Invalid phone number format (E.164 required)"));
    return *phone;
}

void ensurePhoneFree(Transaction& tx, const QString& phone, const QString& userId) {
    // The caller's own row is excluded, so entering the number one already holds does not count as
    // taken.
    if (!tx.query(QStringLiteral("SELECT 1 FROM auth.users WHERE phone = ? AND id <> ?::uuid"),
                  {phone, userId})
             .isEmpty())
        throw authError(422, QStringLiteral("phone_exists"),
                        QStringLiteral("A user with this phone number has already been registered"));
}

// A request that comes sooner than its interval allows; `left` seconds remain.
HttpError tooSoon(const QString& code, qint64 left) {
    // At least one second is reported, so a remainder of 0 from rounding still reads as a wait.
    return authError(429, code,
                     QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                         .arg(std::max<qint64>(1, left)));
}

QString sixDigitCode() {
    // bounded(1000000) gives 0 to 999999, and the six-wide zero fill turns 42 into 000042.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

// Codes are kept as digests of the number and the code.
QString codeHash(const QString& phone, const QString& code) {
    // The number is part of the digest, so a code only matches for the number it was sent to.
    return hashOf((phone + code).toUtf8());
}

} // namespace

AuthService::AuthService(Context& context, Mailer& mailer)
    : m_context(context)
    , m_mailer(mailer) {
    // Every in-memory time of this service, mail times and password failures alike, is
    // milliseconds on this clock since construction.
    m_clock.start();
    // Without a database nothing is cleaned; a failed clean-up is logged and the service is still
    // built.
    if (!m_context.db)
        return;
    try {
        Transaction tx(*m_context.db);
        tx.asRole(DbRole::AuthAdmin);
        removeStaleFlows(tx);
        tx.commit();
    } catch (const DbException& e) {
        qWarning().noquote() << "auth: stale flow states were not removed:" << e.error().message;
    }
}

bool AuthService::isOpen(const QByteArray& method, const QByteArray& path) {
    // True only for the three routes a browser reaches directly: following a mailed link, opening
    // the sign-in page and posting its form.
    return (method == "GET" && (path == "verify" || path == "authorize")) ||
           (method == "POST" && path == "callback");
}

HttpReply AuthService::handle(const HttpRequest& request, const QByteArray& path) {
    // A method and path with no handler falls through to the 404 below; an HttpError thrown by a
    // handler passes through untouched, as only DbException is caught here.
    const QByteArray& m = request.method;
    try {
        if (path == "signup" && m == "POST")
            return signUp(request);
        if (path == "token" && m == "POST")
            return token(request);
        if (path == "recover" && m == "POST")
            return recover(request);
        if (path == "verify" && m == "GET")
            return verify(request);
        if (path == "verify" && m == "POST")
            return verifyCode(request);
        if (path == "authorize" && m == "GET")
            return authorize(request);
        if (path == "callback" && m == "POST")
            return callback(request);
        if (path == "logout" && m == "POST")
            return logout(request);
        if (path == "user" && m == "GET")
            return user(request);
        if (path == "user" && m == "PUT")
            return updateUser(request);
        if (path == "admin/settings" && (m == "PUT" || m == "GET"))
            return settings(request);
        if (path == "admin/age" && m == "POST")
            return age(request);
    } catch (const DbException& e) {
        // a value the database cannot hold is the request's fault
        if (e.error().sqlState.startsWith(QLatin1String("22")))
            throw authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("The request holds a value that cannot be stored"));
        // Any other database failure is logged with its SQLSTATE and answered with a generic 500,
        // so the database's message does not reach the client.
        qWarning().noquote() << "auth: database error" << e.error().sqlState << e.error().message;
        throw authError(500, QStringLiteral("unexpected_failure"), QStringLiteral("Database error"));
    }
    throw authError(404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
}

AuthService::Pkce AuthService::readPkce(const QString& challenge, const QString& method) {
    // No challenge and no method means no PKCE: the default Pkce is returned and callers check
    // present() on it.
    if (challenge.isEmpty() && method.isEmpty())
        return {};
    if (challenge.isEmpty() || method.isEmpty())
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"));
    // The method is stored lowercased, so S256 becomes s256; pkceGrant hashes the verifier for any
    // method but plain.
    const QString m = method.toLower();
    if (m != u"s256" && m != u"plain")
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Code challenge method not supported: %1").arg(method.left(20)));
    // 43 to 128 characters of the unreserved alphabet; a base64url SHA-256 digest without padding,
    // 43 characters long, passes both checks.
    if (challenge.size() < kMinChallenge || challenge.size() > kMaxChallenge)
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("code challenge has to be between %1 and %2 characters")
                            .arg(kMinChallenge)
                            .arg(kMaxChallenge));
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    if (!alphabet.match(challenge).hasMatch())
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("code challenge can only hold letters, digits and \"-._~\""));
    return {challenge, m};
}

QString AuthService::redirectTarget(const QString& requested) const {
    // Problems with the requested address fall back to the site address instead of failing; only
    // an overlong query is an error.
    const QString site = m_context.settings.siteUrl;
    if (requested.isEmpty())
        return site;
    // Parsed strictly and stripped of its fragment, since the fragment is where verify and
    // callback later write tokens or errors.
    const QUrl url = QUrl(requested, QUrl::StrictMode).adjusted(QUrl::RemoveFragment);
    if (!url.isValid() || url.scheme().isEmpty())
        return site;
    // scheme, host, port and path as allowed; only a query may be added
    const auto samePlace = [](const QUrl& a, const QUrl& b) {
        // An empty path and / count as the same place, so a bare host matches an allowed entry
        // whose path is /.
        const auto path = [](const QUrl& u) { return u.path().isEmpty() ? QStringLiteral("/") : u.path(); };
        return a.scheme() == b.scheme() && a.userInfo() == b.userInfo() && a.host() == b.host() &&
               a.port() == b.port() && path(a) == path(b);
    };
    // The site address is always allowed; entries are tried in order and the first that matches
    // returns the requested address.
    QStringList allowed = m_context.settings.allowedRedirects;
    allowed.append(site);
    for (const QString& entry : allowed) {
        if (!samePlace(url, QUrl(entry)))
            continue;
        // The query is the part a caller may choose freely, so it is bounded: more than 1024
        // encoded characters is an error rather than a fallback.
        if (url.query(QUrl::FullyEncoded).size() > kMaxRedirectQuery)
            throw authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("The query of redirect_to is longer than %1 characters")
                                .arg(kMaxRedirectQuery));
        // The requested address is returned, re-encoded and without fragment, not the entry it
        // matched, so its added query survives.
        return url.toString(QUrl::FullyEncoded);
    }
    return site;
}

// Tokens in a link to an app would travel through the desktop's link opener and the app's command
// line; such a link carries a code that only the requester's verifier can exchange.
void AuthService::requirePkceForApps(const Pkce& pkce, const QString& redirectTo) const {
    if (pkce.present())
        return;
    // Only http and https count as web pages; any other scheme, such as an app's own, needs a code
    // challenge.
    const QString scheme = QUrl(redirectTo).scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("A redirect to an app requires a PKCE code_challenge"));
}

QString AuthService::verifyLink(const QString& token, const QString& type, const QString& redirectTo) const {
    // Only redirect_to is percent-encoded; the token and the type are appended as they are.
    return m_context.baseUrl + QStringLiteral("/auth/v1/verify?token=") + token + QStringLiteral("&type=") +
           type + QStringLiteral("&redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
}

QJsonObject AuthService::loadUser(Transaction& tx, const QString& userId) const {
    // The user object is built in SQL as one JSON text; confirmed_at repeats email_confirmed_at,
    // and a user without email gets an empty identities list, otherwise one identity whose
    // provider is read from raw_app_meta_data with email as the default and whose id is an md5 of
    // user id and provider, the same on each load.
    const QString sql =
        QStringLiteral(
            "SELECT json_build_object('id', u.id, 'aud', 'authenticated', 'role', 'authenticated', "
            "'email', coalesce(u.email, ''), 'email_confirmed_at', %1, 'phone', coalesce(u.phone, ''), "
            "'phone_confirmed_at', %7, 'new_phone', nullif(u.phone_change, ''), 'phone_change_sent_at', %8, "
            "'confirmation_sent_at', %2, 'recovery_sent_at', %3, 'confirmed_at', %1, "
            "'last_sign_in_at', %4, 'app_metadata', coalesce(u.raw_app_meta_data, '{}'::jsonb), "
            "'user_metadata', coalesce(u.raw_user_meta_data, '{}'::jsonb), 'identities', "
            "CASE WHEN u.email IS NULL THEN '[]'::json ELSE json_build_array(json_build_object("
            "'identity_id', md5(u.id::text || p.provider)::uuid, 'id', u.id, 'user_id', u.id, "
            "'identity_data', json_build_object('email', u.email, 'email_verified', "
            "u.email_confirmed_at IS NOT NULL, 'phone_verified', false, 'sub', u.id), "
            "'provider', p.provider, 'last_sign_in_at', %4, 'created_at', %5, 'updated_at', %6, "
            "'email', u.email)) END, "
            "'created_at', %5, 'updated_at', %6, 'is_anonymous', false)::text "
            "FROM auth.users u, coalesce(u.raw_app_meta_data ->> 'provider', 'email') AS p(provider) "
            "WHERE u.id = ?::uuid")
            .arg(ts("u.email_confirmed_at"), ts("u.confirmation_sent_at"), ts("u.recovery_sent_at"),
                 ts("u.last_sign_in_at"), ts("u.created_at"), ts("u.updated_at"), ts("u.phone_confirmed_at"),
                 ts("u.phone_change_sent_at"));
    const Rows rows = tx.query(sql, {userId});
    // A missing user gives no rows; the empty text then parses to an empty object rather than
    // throwing.
    QJsonObject user = QJsonDocument::fromJson(rows.value(0).value(0).toString().toUtf8()).object();
    // Null fields, such as timestamps never set, are removed so the reply omits them instead of
    // sending null.
    for (const QString& key : user.keys()) {
        if (user.value(key).isNull())
            user.remove(key);
    }
    return user;
}

QJsonObject AuthService::newSession(Transaction& tx, const QString& userId, const QString& method) const {
    // Inserts the session, stamps last_sign_in_at, and only then builds the token pair, so the
    // user in the reply already shows this sign-in.
    const Rows rows = tx.query(
        QStringLiteral("INSERT INTO auth.sessions (user_id) VALUES (?::uuid) RETURNING id::text"), {userId});
    tx.query(QStringLiteral("UPDATE auth.users SET last_sign_in_at = now() WHERE id = ?::uuid"), {userId});
    return sessionFor(tx, userId, rows.value(0).value(0).toString(), method);
}

QJsonObject AuthService::sessionFor(Transaction& tx, const QString& userId, const QString& sessionId,
                                    const QString& method, QByteArray refresh) const {
    // An empty refresh means a fresh random token; refreshGrant passes the derived child instead.
    // Only the digest is stored, and the plain token leaves once, in the reply.
    if (refresh.isEmpty())
        refresh = randomToken();
    tx.query(QStringLiteral("INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id) "
                            "VALUES (?, ?::uuid, ?::uuid)"),
             {hashOf(refresh), userId, sessionId});
    return sessionJson(tx, userId, sessionId, method, refresh);
}

QJsonObject AuthService::sessionJson(Transaction& tx, const QString& userId, const QString& sessionId,
                                     const QString& method, const QByteArray& refresh) const {
    const QJsonObject user = loadUser(tx, userId);
    // Whole seconds from now: with jwtExpiry 3600 a token signed at 1000 has exp 4600, and the
    // reply's expires_in and expires_at carry 3600 and 4600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 expiry = m_context.settings.jwtExpiry;
    // Email, phone and both metadata objects are copied from the freshly loaded user; amr records
    // the single sign-in method with this time.
    const QJsonObject claims{
        {"aud", "authenticated"},
        {"exp", now + expiry},
        {"iat", now},
        {"iss", m_context.baseUrl + QStringLiteral("/auth/v1")},
        {"sub", userId},
        {"email", user.value("email")},
        {"phone", user.value("phone")},
        {"app_metadata", user.value("app_metadata")},
        {"user_metadata", user.value("user_metadata")},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", QJsonArray{QJsonObject{{"method", method}, {"timestamp", now}}}},
        {"session_id", sessionId},
        {"is_anonymous", false},
    };
    // The reply holds the signed access token, the plain refresh token and the user that the
    // claims were built from.
    return QJsonObject{
        {"access_token", QString::fromLatin1(jwt::sign(claims, m_context.settings.jwtSecret))},
        {"token_type", "bearer"},
        {"expires_in", expiry},
        {"expires_at", now + expiry},
        {"refresh_token", QString::fromLatin1(refresh)},
        {"user", user},
    };
}

void AuthService::removeStaleFlows(Transaction& tx) const {
    // Numbers are passed as text and cast to double precision in SQL, as in the other interval
    // queries here.
    const QString expiry = QString::number(m_context.settings.flowStateExpirySeconds);
    const QString lifetime = QString::number(m_context.settings.mailLinkLifetimeSeconds);
    // expired, and of no more use: never continued, its code given a while ago, or its link dead
    tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE created_at < now() - make_interval(secs => "
                            "?::double precision) AND (user_id IS NULL OR auth_code_issued_at < now() - "
                            "make_interval(secs => ?::double precision) OR created_at < now() - "
                            "make_interval(secs => ?::double precision))"),
             {expiry, expiry, lifetime});
    // Link tokens go once older than a link's lifetime, the same age at which verify already
    // refuses them.
    tx.query(QStringLiteral("DELETE FROM auth.one_time_tokens WHERE created_at < now() - "
                            "make_interval(secs => ?::double precision)"),
             {lifetime});
}

// The rows removed as new ones come leave space the table reuses only once vacuumed; vacuumed as
// often as this, a flood of keyless calls keeps it at a small, fixed size.
void AuthService::reclaimFlowSpace() {
    // With kMaxUnclaimedFlows at 1000, a vacuum runs on every 500th call.
    if (++m_unclaimedSinceVacuum < kMaxUnclaimedFlows / 2)
        return;
    m_unclaimedSinceVacuum = 0;
    // Runs on the plain connection rather than in a Transaction, since PostgreSQL refuses VACUUM
    // inside a transaction block; the role is switched by hand and reset afterwards even when a
    // step failed.
    QSqlQuery q(m_context.db->connection());
    if (!q.exec(QStringLiteral("SET ROLE supabase_auth_admin")) ||
        !q.exec(QStringLiteral("VACUUM auth.flow_state")))
        qWarning().noquote() << "auth: the flow states were not vacuumed:" << q.lastError().text();
    q.exec(QStringLiteral("RESET ROLE"));
}

QString AuthService::flowState(Transaction& tx, const QString& userId, const QString& provider,
                               const Pkce& pkce, const QString& redirectTo) const {
    // Each new flow first clears stale ones, so the table is trimmed on the path that grows it.
    removeStaleFlows(tx);
    // Flows without a user, as authorize makes them, are capped: all but the newest 999 are
    // deleted before the new one is added, so at most 1000 remain.
    if (userId.isEmpty())
        tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE id IN (SELECT id FROM auth.flow_state "
                                "WHERE user_id IS NULL ORDER BY created_at DESC, id OFFSET ?)"),
                 {kMaxUnclaimedFlows - 1});
    // The user column is either a literal NULL or a placeholder, and the value list is built to
    // match, so placeholders and values stay aligned.
    const QString user = userId.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("?::uuid");
    QVariantList values;
    if (!userId.isEmpty())
        values.append(userId);
    // Without PKCE the challenge goes in empty and nullif stores NULL; callback reads
    // code_challenge IS NOT NULL to choose between a code and a direct session.
    values << provider << (pkce.present() ? pkce.challenge : QString()) << pkce.method << redirectTo;
    const Rows rows =
        tx.query(QStringLiteral("INSERT INTO auth.flow_state (user_id, provider_type, code_challenge, "
                                "code_challenge_method, redirect_to) VALUES (") +
                     user + QStringLiteral(", ?, nullif(?, ''), nullif(?, ''), ?) RETURNING id::text"),
                 values);
    return rows.value(0).value(0).toString();
}

AuthService::SessionUser AuthService::requireUser(const HttpRequest& request, Transaction& tx) const {
    // BadRole falls through like Ok: any role in a validly signed, unexpired token reaches the
    // user checks below.
    const Bearer b = readBearer(m_context, request);
    const auto badJwt = [](const QString& why) {
        return authError(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature, ") + why);
    };
    switch (b.status) {
    case BearerStatus::Missing:
        throw authError(401, QStringLiteral("no_authorization"),
                        QStringLiteral("This endpoint requires a Bearer token"));
    case BearerStatus::Malformed:
        throw badJwt(QStringLiteral("token is malformed"));
    case BearerStatus::BadSignature:
        throw badJwt(QStringLiteral("token signature is invalid: signature is invalid"));
    case BearerStatus::Expired:
        throw badJwt(QStringLiteral("token has invalid claims: token is expired"));
    case BearerStatus::BadRole:
    case BearerStatus::Ok:
        break;
    }
    // The sub and session_id claims must both name existing rows and the session must belong to
    // that user, so after logout a still-unexpired access token is refused.
    SessionUser su{b.caller.userId(), b.caller.claims.value("session_id").toString()};
    if (su.userId.isEmpty())
        throw authError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));
    // validUuid comes first, so a malformed id is refused as not found before it could reach a
    // ::uuid cast in the query.
    if (!validUuid(su.userId) ||
        tx.query(QStringLiteral("SELECT 1 FROM auth.users WHERE id = ?::uuid"), {su.userId}).isEmpty())
        throw authError(403, QStringLiteral("user_not_found"),
                        QStringLiteral("User from sub claim in JWT does not exist"));
    if (!validUuid(su.sessionId) ||
        tx.query(QStringLiteral("SELECT 1 FROM auth.sessions WHERE id = ?::uuid AND user_id = ?::uuid"),
                 {su.sessionId, su.userId})
            .isEmpty())
        throw authError(403, QStringLiteral("session_not_found"),
                        QStringLiteral("Session from session_id claim in JWT does not exist"));
    return su;
}

HttpReply AuthService::signUp(const HttpRequest& request) {
    const QJsonObject body = bodyObject(request);
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    if (email.isEmpty())
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("To signup, please provide your email"));
    if (!validEmail(email))
        throw authError(400, QStringLiteral("email_address_invalid"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    checkPassword(password);
    const Pkce pkce =
        readPkce(body.value("code_challenge").toString(), body.value("code_challenge_method").toString());
    // A redirect_to in the query wins over one in the body.
    const QString redirectTo =
        redirectTarget(request.queryValue(u"redirect_to").value_or(body.value("redirect_to").toString()));
    requirePkceForApps(pkce, redirectTo);
    const QJsonObject data = body.value("data").toObject();
    const QString metadata = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    // jsonb holds no NUL character
    if (metadata.contains(QLatin1String("\\u0000")))
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("User metadata cannot contain a NUL character"));

    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // FOR UPDATE holds an existing user's row until commit while its confirmation state is
    // decided.
    const Rows existing = tx.query(
        QStringLiteral(
            "SELECT id::text, email_confirmed_at IS NOT NULL FROM auth.users WHERE email = ? FOR UPDATE"),
        {email});
    QString userId;
    // mails is false when the address autoconfirms; a new user is then confirmed and signed in at
    // once instead of being mailed a link.
    const bool mails = !m_context.autoconfirms(email);
    if (!existing.isEmpty()) {
        // A confirmed address: with autoconfirm the clash is reported, otherwise a made-up user is
        // answered.
        if (existing.first().value(1).toBool()) {
            if (!mails)
                throw authError(422, QStringLiteral("user_already_exists"),
                                QStringLiteral("User already registered"));
            // as the hosted service answers: nothing is sent, and the answer does not tell the owner's
            // address from a new one but by its empty identities
            return jsonReply(unregisteredUser(email, data));
        }
        // Whoever signs up again cannot be told from the owner: the registration stays as it is, and
        // the confirmation is mailed again.
        userId = existing.first().value(0).toString();
        // The resend interval runs from confirmation_sent_at, so a second sign-up within it is
        // answered 429 with the seconds left.
        checkMailInterval(tx, userId, email, "confirmation_sent_at");
    }
    // The hourly cap covers every path below that sends mail; only a new autoconfirmed user sends
    // none and skips it.
    if (mails || !existing.isEmpty())
        checkMailCap();
    if (existing.isEmpty()) {
        // The password is hashed in SQL with bcrypt at cost 8, and the app metadata marks the
        // account as an email one.
        userId =
            tx.query(QStringLiteral(
                         "INSERT INTO auth.users (email, encrypted_password, raw_app_meta_data, "
                         "raw_user_meta_data) VALUES (?, extensions.crypt(?, extensions.gen_salt('bf', 8)), "
                         "'{\"provider\": \"email\", \"providers\": [\"email\"]}'::jsonb, ?::jsonb) "
                         "RETURNING id::text"),
                     {email, password, metadata})
                .value(0)
                .value(0)
                .toString();
    }
    // Only a brand-new autoconfirmed user skips mail: the address is confirmed and a password
    // session returned with no link or flow.
    if (existing.isEmpty() && !mails) {
        tx.query(QStringLiteral("UPDATE auth.users SET email_confirmed_at = now() WHERE id = ?::uuid"),
                 {userId});
        const QJsonObject session = newSession(tx, userId, QStringLiteral("password"));
        tx.commit();
        return jsonReply(session);
    }
    // A flow row is made only with PKCE; its id ties the link token to the flow, so verify answers
    // that link with a code instead of tokens.
    const QString flow =
        pkce.present() ? flowState(tx, userId, QStringLiteral("email"), pkce, redirectTo) : QString();
    const QByteArray token = linkToken(pkce.present());
    // The statement ends in NULL or a placeholder, and the value list holds two or three items to
    // match.
    tx.query(
        QStringLiteral("INSERT INTO auth.one_time_tokens (user_id, token_type, token_hash, flow_state_id) "
                       "VALUES (?::uuid, 'signup', ?, ") +
            (flow.isEmpty() ? QStringLiteral("NULL)") : QStringLiteral("?::uuid)")),
        flow.isEmpty() ? QVariantList{userId, hashOf(token)} : QVariantList{userId, hashOf(token), flow});
    tx.query(QStringLiteral("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = ?::uuid"),
             {userId});
    // Loaded before commit, inside the transaction, so the reply shows the confirmation_sent_at
    // just set.
    const QJsonObject user = loadUser(tx, userId);
    tx.commit();
    const QString link = verifyLink(QString::fromLatin1(token), QStringLiteral("signup"), redirectTo);
    // The mail is counted before it is sent, whether or not sending succeeds; a failed send is
    // only logged and the sign-up still succeeds.
    countMail();
    if (!m_mailer.send(email, QStringLiteral("Confirm Your Signup"),
                       QStringLiteral("Follow this link to confirm your user:\n") + link))
        qWarning() << "auth: could not write the confirmation mail";
    return jsonReply(user);
}

QJsonObject AuthService::unregisteredUser(const QString& email, const QJsonObject& data) {
    // Shaped like a new user but never stored: the id is a fresh random UUID, the role empty and
    // the identities list empty.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return QJsonObject{
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"aud", "authenticated"},
        {"role", ""},
        {"email", email},
        {"phone", ""},
        {"confirmation_sent_at", now},
        {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
        {"user_metadata", data},
        {"identities", QJsonArray()},
        {"created_at", now},
        {"updated_at", now},
        {"is_anonymous", false}};
}

void AuthService::checkMailInterval(Transaction& tx, const QString& userId, const QString& email,
                                    const char* sentColumn) const {
    const QString column = QLatin1String(sentColumn);
    // Gives a row only while the column lies within the interval, holding the seconds left rounded
    // up: for an interval of 60 and a mail sent 45.2 s ago it yields 15. No row, including for a
    // NULL column, means no wait.
    const Rows rows = tx.query(
        QStringLiteral("SELECT ceil(extract(epoch FROM %1 + make_interval(secs => ?::double precision) - "
                       "now()))::bigint FROM auth.users WHERE id = ?::uuid AND %1 > now() - "
                       "make_interval(secs => ?::double precision)")
            .arg(column),
        {QString::number(m_context.confirmationResendSecondsOf(email)), userId,
         QString::number(m_context.confirmationResendSecondsOf(email))});
    if (rows.isEmpty())
        return;
    throw tooSoon(QStringLiteral("over_email_send_rate_limit"), rows.first().value(0).toLongLong());
}

// One code per account and interval, as the hosted auth server sends them.
void AuthService::checkSmsInterval(Transaction& tx, const QString& userId) const {
    // Same shape as checkMailInterval, on phone_change_sent_at with one interval for every number.
    const QString interval = QString::number(m_context.smsIntervalSeconds);
    const Rows rows = tx.query(
        QStringLiteral("SELECT ceil(extract(epoch FROM phone_change_sent_at + make_interval(secs => "
                       "?::double precision) - now()))::bigint FROM auth.users WHERE id = ?::uuid AND "
                       "phone_change_sent_at > now() - make_interval(secs => ?::double precision)"),
        {interval, userId, interval});
    if (rows.isEmpty())
        return;
    throw tooSoon(QStringLiteral("over_sms_send_rate_limit"), rows.first().value(0).toLongLong());
}

void AuthService::checkMailCap() {
    // A cap of zero or less turns the hourly limit off, and countMail then records nothing.
    const int cap = m_context.settings.mailsPerHour;
    if (cap <= 0)
        return;
    // A sliding hour: times at or before now minus 3,600,000 ms leave from the front, where the
    // oldest sit since countMail appends in order. With a cap of 3 and mails at minutes 10, 20 and
    // 30, a fourth at minute 50 is refused and one at minute 71 passes.
    const qint64 hourAgo = m_clock.elapsed() - 3600 * 1000;
    while (!m_mailTimes.empty() && m_mailTimes.front() <= hourAgo)
        m_mailTimes.pop_front();
    if (qsizetype(m_mailTimes.size()) >= cap)
        throw authError(429, QStringLiteral("over_email_send_rate_limit"),
                        QStringLiteral("Email rate limit exceeded"));
}

void AuthService::countMail() {
    if (m_context.settings.mailsPerHour > 0)
        m_mailTimes.push_back(m_clock.elapsed());
}

HttpReply AuthService::token(const HttpRequest& request) {
    // grant_type comes from the query and the credentials from the body; a missing or unknown
    // grant gets an OAuth-style error.
    const QString grant = request.queryValue(u"grant_type").value_or(QString());
    const QJsonObject body = bodyObject(request);
    if (grant == u"password")
        return passwordGrant(body);
    if (grant == u"refresh_token")
        return refreshGrant(body);
    if (grant == u"pkce")
        return pkceGrant(body);
    throw oauthError(QStringLiteral("unsupported_grant_type"), QString());
}

HttpReply AuthService::passwordGrant(const QJsonObject& body) {
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    // A missing email is a validation error; anything else wrong with email or password gets the
    // same invalid_credentials as a wrong password.
    if (email.isEmpty())
        throw authError(400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone"));
    if (!validEmail(email) || password.isEmpty() || password.contains(QChar(0)))
        throw authError(400, QStringLiteral("invalid_credentials"),
                        QStringLiteral("Invalid login credentials"));
    // The hold is decided before the database is touched and attached as holdMs to every reply,
    // success or HttpError.
    const qint64 hold = admitPasswordTry(email);
    try {
        Transaction tx(*m_context.db);
        tx.asRole(DbRole::AuthAdmin);
        // Only bcrypt hashes, starting with $2, are compared with crypt; a user with no such
        // password, such as one made by callback, never matches.
        const Rows rows = tx.query(
            QStringLiteral(
                "SELECT id::text, email_confirmed_at IS NOT NULL FROM auth.users WHERE email = ? AND "
                "CASE WHEN encrypted_password LIKE '$2%' "
                "THEN encrypted_password = extensions.crypt(?, encrypted_password) ELSE false END"),
            {email, password});
        // Only a wrong address or password counts as a failure.
        if (rows.isEmpty()) {
            countPasswordFailure(email);
            throw authError(400, QStringLiteral("invalid_credentials"),
                            QStringLiteral("Invalid login credentials"));
        }
        // An unconfirmed address with the right password is told so and is not counted as a
        // failure.
        if (!rows.first().value(1).toBool())
            throw authError(400, QStringLiteral("email_not_confirmed"),
                            QStringLiteral("Email not confirmed"));
        const QJsonObject session =
            newSession(tx, rows.first().value(0).toString(), QStringLiteral("password"));
        tx.commit();
        HttpReply reply = jsonReply(session);
        reply.holdMs = int(hold);
        return reply;
    } catch (const HttpError& e) {
        HttpReply reply = e.reply();
        reply.holdMs = int(hold);
        throw HttpError(reply);
    }
}

qint64 AuthService::admitPasswordTry(const QString& email) {
    const auto found = m_passwordFailures.find(email);
    // An address with no recorded failure is admitted at once.
    if (found == m_passwordFailures.end())
        return 0;
    const Settings& s = m_context.settings;
    const qint64 now = m_clock.elapsed();
    std::deque<qint64>& failures = found->failures;
    // Failures older than the window leave first; an entry with none left and no hold still
    // running is forgotten.
    while (!failures.empty() && failures.front() <= now - s.passwordFailureWindowMs)
        failures.pop_front();
    if (failures.empty() && found->nextTry <= now) {
        m_passwordFailures.erase(found);
        return 0;
    }
    // With a limit of 5, a base delay of 1000 ms and a maximum of 30000 ms: fewer than 5 failures
    // mean no delay, 5 give 1000, 7 give 4000, and 10 give 32000, cut to 30000. From 40 over, the
    // maximum is used directly, keeping the shift far from overflow.
    const qsizetype over = qsizetype(failures.size()) - s.passwordFailureLimit;
    if (over < 0)
        return 0;
    const qint64 delay = over >= 40 ? s.passwordFailureMaxDelayMs
                                    : std::min(s.passwordFailureMaxDelayMs, s.passwordFailureDelayMs << over);
    // one try after the other: this one's delay runs from the end of the one before
    const qint64 ready = std::max(now, found->nextTry) + delay;
    // Holds queue: if the previous try waits until now plus 20000 and this delay is 20000, ready
    // lies 40000 ahead, past a 30000 maximum, so this try is refused with 429 and nextTry is left
    // as it was.
    if (ready - now > s.passwordFailureMaxDelayMs)
        throw authError(429, QStringLiteral("over_request_rate_limit"),
                        QStringLiteral("Request rate limit reached"));
    // nextTry moves only for an admitted try, so the next one waits behind it.
    found->nextTry = ready;
    return ready - now;
}

void AuthService::countPasswordFailure(const QString& email) {
    const qint64 now = m_clock.elapsed();
    // addresses whose failures all left the window are forgotten now and then, so guesses over many
    // addresses hold no more than a window's worth
    if (m_passwordFailures.size() > 10000) {
        const qint64 windowStart = now - m_context.settings.passwordFailureWindowMs;
        // Pruning runs only past 10000 addresses; an entry goes when its newest failure is out of
        // the window and its hold has passed.
        m_passwordFailures.removeIf([windowStart, now](const auto& entry) {
            return entry.value().failures.back() <= windowStart && entry.value().nextTry <= now;
        });
    }
    // Appended in time order, so the front holds the oldest failure, which admitPasswordTry trims
    // first.
    m_passwordFailures[email].failures.push_back(now);
}

HttpReply AuthService::refreshGrant(const QJsonObject& body) {
    const QString refresh = body.value("refresh_token").toString();
    if (refresh.isEmpty())
        throw oauthError(QStringLiteral("invalid_request"), QStringLiteral("refresh_token required"));
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // FOR UPDATE OF t locks the token row, so two refreshes with one token run one after the
    // other; the fifth column is the seconds since revocation, NULL for a live token.
    const Rows rows = tx.query(
        QStringLiteral("SELECT t.id, t.user_id::text, t.session_id::text, t.revoked, "
                       "extract(epoch FROM now() - t.revoked_at)::double precision, coalesce(u.email, '') "
                       "FROM auth.refresh_tokens t JOIN auth.users u ON u.id = t.user_id "
                       "WHERE t.token_hash = ? FOR UPDATE OF t"),
        {hashOf(refresh.toUtf8())});
    if (rows.isEmpty())
        throw authError(400, QStringLiteral("refresh_token_not_found"),
                        QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const QVariantList row = rows.first();
    const QString userId = row.value(1).toString();
    const QString sessionId = row.value(2).toString();
    const QByteArray child = childToken(refresh.toUtf8(), m_context.settings.jwtSecret);
    // The interval is looked up by the user's email: with 10 seconds, a token revoked 3.5 s ago is
    // inside it, one revoked 12 s ago is not.
    const bool inReuseInterval =
        !row.value(4).isNull() &&
        row.value(4).toDouble() < double(m_context.refreshReuseSecondsOf(row.value(5).toString()));
    if (row.value(3).toBool()) {
        // The answer to its use may have been lost: within the interval, its child, if that is still
        // the session's current token, is given again.
        const bool current =
            inReuseInterval &&
            !tx.query(QStringLiteral("SELECT 1 FROM auth.refresh_tokens WHERE token_hash = ? AND "
                                     "session_id = ?::uuid AND NOT revoked"),
                      {hashOf(child), sessionId})
                 .isEmpty();
        if (!current) {
            // reused past the interval: someone else may hold the session, so it ends for everyone
            if (!inReuseInterval) {
                // Deleted and committed before the error, so the deletion survives the throw;
                // inside the interval, a replay whose child is no longer current changes nothing.
                tx.query(QStringLiteral("DELETE FROM auth.sessions WHERE id = ?::uuid"), {sessionId});
                tx.commit();
            }
            throw authError(400, QStringLiteral("refresh_token_already_used"),
                            QStringLiteral("Invalid Refresh Token: Already Used"));
        }
        // The child is given again without a new row or revocation: sessionJson signs a fresh
        // access token around the same refresh token.
        const QJsonObject session =
            sessionJson(tx, userId, sessionId, QStringLiteral("token_refresh"), child);
        tx.commit();
        return jsonReply(session);
    }
    // A live token is revoked with a timestamp, which starts its reuse interval, and the derived
    // child is stored as the session's new token.
    tx.query(QStringLiteral("UPDATE auth.refresh_tokens SET revoked = true, revoked_at = now() "
                            "WHERE id = ?::bigint"),
             {row.value(0).toString()});
    const QJsonObject session = sessionFor(tx, userId, sessionId, QStringLiteral("token_refresh"), child);
    tx.commit();
    return jsonReply(session);
}

HttpReply AuthService::pkceGrant(const QJsonObject& body) {
    const QString code = body.value("auth_code").toString();
    const QString verifier = body.value("code_verifier").toString();
    if (code.isEmpty() || verifier.isEmpty())
        throw authError(
            400, QStringLiteral("validation_failed"),
            QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // Only flows with a user, after verify or callback, and a matching code digest are found;
    // freshness is computed in SQL from created_at.
    const Rows rows =
        tx.query(QStringLiteral(
                     "SELECT id::text, user_id::text, code_challenge, code_challenge_method, provider_type, "
                     "created_at > now() - make_interval(secs => ?::double precision) FROM auth.flow_state "
                     "WHERE auth_code_hash = ? AND user_id IS NOT NULL FOR UPDATE"),
                 {QString::number(m_context.settings.flowStateExpirySeconds), hashOf(code.toUtf8())});
    if (rows.isEmpty())
        throw authError(404, QStringLiteral("flow_state_not_found"),
                        QStringLiteral("invalid flow state, no valid flow state found"));
    const QVariantList row = rows.first();
    // An expired flow is deleted and committed before the 422, so its code cannot be tried again.
    if (!row.value(5).toBool()) {
        tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE id = ?::uuid"), {row.value(0).toString()});
        tx.commit();
        throw authError(422, QStringLiteral("flow_state_expired"),
                        QStringLiteral("invalid flow state, flow state has expired"));
    }
    const QByteArray challenge = row.value(2).toString().toUtf8();
    // s256 compares the base64url SHA-256 of the verifier with the stored challenge; plain
    // compares the verifier itself.
    const QByteArray computed =
        row.value(3).toString() == u"plain"
            ? verifier.toUtf8()
            : jwt::base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    // A flow without a stored challenge never matches, so a code is only exchanged in a PKCE flow.
    if (challenge.isEmpty() || !jwt::equalBytes(computed, challenge))
        throw authError(400, QStringLiteral("bad_code_verifier"),
                        QStringLiteral("code challenge does not match previously saved code verifier"));
    // The flow is deleted before the session is made, so one code yields one session.
    tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE id = ?::uuid"), {row.value(0).toString()});
    const QString provider = row.value(4).toString();
    // The amr method follows the flow's provider: email links give otp, recovery gives recovery,
    // google and apple give oauth.
    const QString method = provider == u"email"      ? QStringLiteral("otp")
                           : provider == u"recovery" ? QStringLiteral("recovery")
                                                     : QStringLiteral("oauth");
    const QJsonObject session = newSession(tx, row.value(1).toString(), method);
    tx.commit();
    return jsonReply(session);
}

HttpReply AuthService::recover(const HttpRequest& request) {
    const QJsonObject body = bodyObject(request);
    const QString email = body.value("email").toString().trimmed().toLower();
    if (email.isEmpty())
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Password recovery requires an email"));
    if (!validEmail(email))
        throw authError(400, QStringLiteral("email_address_invalid"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    const Pkce pkce =
        readPkce(body.value("code_challenge").toString(), body.value("code_challenge_method").toString());
    const QString redirectTo =
        redirectTarget(request.queryValue(u"redirect_to").value_or(body.value("redirect_to").toString()));
    // Checked before the database, so an app redirect without PKCE is refused even for an unknown
    // address.
    requirePkceForApps(pkce, redirectTo);

    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    const Rows rows = tx.query(QStringLiteral("SELECT id::text FROM auth.users WHERE email = ?"), {email});
    // An unknown address gets the same empty 200 a known one gets, before any interval or cap
    // check.
    if (rows.isEmpty())
        return HttpReply::json(200, "{}");
    const QString userId = rows.first().value(0).toString();
    checkMailInterval(tx, userId, email, "recovery_sent_at");
    checkMailCap();
    // one recovery link at a time: the earlier ones, and codes they gave, are void
    tx.query(QStringLiteral("DELETE FROM auth.one_time_tokens WHERE user_id = ?::uuid AND "
                            "token_type = 'recovery'"),
             {userId});
    tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE user_id = ?::uuid AND "
                            "provider_type = 'recovery'"),
             {userId});
    const QString flow =
        pkce.present() ? flowState(tx, userId, QStringLiteral("recovery"), pkce, redirectTo) : QString();
    const QByteArray token = linkToken(pkce.present());
    tx.query(
        QStringLiteral("INSERT INTO auth.one_time_tokens (user_id, token_type, token_hash, flow_state_id) "
                       "VALUES (?::uuid, 'recovery', ?, ") +
            (flow.isEmpty() ? QStringLiteral("NULL)") : QStringLiteral("?::uuid)")),
        flow.isEmpty() ? QVariantList{userId, hashOf(token)} : QVariantList{userId, hashOf(token), flow});
    // recovery_sent_at starts the interval that the next recovery's checkMailInterval reads.
    tx.query(QStringLiteral("UPDATE auth.users SET recovery_sent_at = now() WHERE id = ?::uuid"), {userId});
    tx.commit();
    // The link is built and the mail counted only after commit, so a failed transaction sends
    // nothing.
    const QString link = verifyLink(QString::fromLatin1(token), QStringLiteral("recovery"), redirectTo);
    countMail();
    if (!m_mailer.send(email, QStringLiteral("Reset Your Password"),
                       QStringLiteral("Follow this link to reset the password for your user:\n") + link))
        qWarning() << "auth: could not write the recovery mail";
    return HttpReply::json(200, "{}");
}

HttpReply AuthService::verify(const HttpRequest& request) {
    // Every refusal on this route is a redirect with the error in the fragment, never an HTTP
    // error, since a browser following a mailed link lands here.
    const QString redirectTo = redirectTarget(request.queryValue(u"redirect_to").value_or(QString()));
    const QString token = request.queryValue(u"token").value_or(QString());
    const QString type = request.queryValue(u"type").value_or(QString());
    // Read from the token text before any lookup, so even an unknown or spent pkce_ token gets the
    // query form of the error.
    const bool pkce = token.startsWith(kPkcePrefix);
    const auto refused = [&] { return HttpReply::redirect(linkError(redirectTo, pkce).toUtf8()); };
    // Only signup and recovery links exist; any other type is refused like a dead link.
    if (token.isEmpty() || (type != u"signup" && type != u"recovery"))
        return refused();

    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // The type must match the token's own, so a recovery token cannot serve as a signup link.
    const Rows rows = tx.query(
        QStringLiteral("SELECT id::text, user_id::text, flow_state_id::text, "
                       "created_at > now() - make_interval(secs => ?::double precision) "
                       "FROM auth.one_time_tokens WHERE token_hash = ? AND token_type = ? FOR UPDATE"),
        {QString::number(m_context.settings.mailLinkLifetimeSeconds), hashOf(token.toUtf8()), type});
    if (rows.isEmpty())
        return refused();
    const QVariantList row = rows.first();
    // The token is deleted as soon as it is found, fresh or not; an expired one is deleted and
    // committed before the refusal, so each link works at most once.
    tx.query(QStringLiteral("DELETE FROM auth.one_time_tokens WHERE id = ?::uuid"),
             {row.value(0).toString()});
    if (!row.value(3).toBool()) {
        tx.commit();
        return refused();
    }
    const QString userId = row.value(1).toString();
    // coalesce keeps the first confirmation time; a recovery link also confirms an unconfirmed
    // address.
    tx.query(QStringLiteral("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
                            "updated_at = now() WHERE id = ?::uuid"),
             {userId});
    const QString flow = row.value(2).toString();
    if (!flow.isEmpty()) {
        // With a flow the browser gets only a one-time code in the query; the session comes later
        // from pkceGrant with the verifier.
        const QByteArray code = randomToken();
        tx.query(QStringLiteral("UPDATE auth.flow_state SET auth_code_hash = ?, auth_code_issued_at = now() "
                                "WHERE id = ?::uuid"),
                 {hashOf(code), flow});
        tx.commit();
        return HttpReply::redirect(
            withQuery(redirectTo, QStringLiteral("code"), QString::fromLatin1(code)).toUtf8());
    }
    // tokens of a link made without PKCE go only to a web page, wherever the link was re-aimed
    const QString scheme = QUrl(redirectTo).scheme().toLower();
    const QString page = scheme == u"http" || scheme == u"https" ? redirectTo : m_context.settings.siteUrl;
    // A link without a flow yields a session at once, with amr method otp.
    const QJsonObject session = newSession(tx, userId, QStringLiteral("otp"));
    tx.commit();
    return HttpReply::redirect(withFragment(page, sessionFragment(session, type)).toUtf8());
}

HttpReply AuthService::authorize(const HttpRequest& request) {
    const QString provider = request.queryValue(u"provider").value_or(QString());
    // Only google and apple are offered; the echoed name is cut to 40 characters.
    if (provider != u"google" && provider != u"apple")
        throw authError(
            400, QStringLiteral("validation_failed"),
            QStringLiteral("Unsupported provider: provider %1 could not be found").arg(provider.left(40)));
    const QString redirectTo = redirectTarget(request.queryValue(u"redirect_to").value_or(QString()));
    const Pkce pkce = readPkce(request.queryValue(u"code_challenge").value_or(QString()),
                               request.queryValue(u"code_challenge_method").value_or(QString()));
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // The flow has no user yet and counts toward the cap on unclaimed flows; callback fills the
    // user in.
    const QString state = flowState(tx, QString(), provider, pkce, redirectTo);
    tx.commit();
    // Called after commit, as the vacuum runs outside the transaction.
    reclaimFlowSpace();
    const QString name = provider == u"google" ? QStringLiteral("Google") : QStringLiteral("Apple");
    // The page posts the flow id back as state to the callback route; the address and state are
    // HTML-escaped before insertion.
    const QString page =
        QStringLiteral(
            "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Sign in with %1</title></head>\n"
            "<body><h1>Sign in with %1</h1>\n"
            "<p>Development identity provider of the local backend: continue as the test user %2.</p>\n"
            "<form method=\"post\" action=\"/auth/v1/callback\">"
            "<input type=\"hidden\" name=\"state\" value=\"%3\">"
            "<button type=\"submit\">Continue</button></form>\n</body></html>\n")
            .arg(name, htmlEscape(provider + QStringLiteral(".tester@example.com")), htmlEscape(state));
    HttpReply reply;
    reply.status = 200;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = page.toUtf8();
    return reply;
}

HttpReply AuthService::callback(const HttpRequest& request) {
    QString state;
    // The body is form-encoded; if several state items are posted, the last one wins.
    for (const auto& [key, value] : parseQueryString(request.body)) {
        if (key == u"state")
            state = value;
    }
    const auto notFound = []() {
        return authError(404, QStringLiteral("flow_state_not_found"),
                         QStringLiteral("invalid flow state, no valid flow state found"));
    };
    // A state that is not a bare UUID gets the same answer as an unknown one, before any query.
    if (!validUuid(state))
        throw notFound();
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // Only unclaimed google or apple flows are found, so a state already used by callback, or one
    // of an email flow, is not found.
    const Rows rows = tx.query(
        QStringLiteral("SELECT provider_type, code_challenge IS NOT NULL, redirect_to, "
                       "created_at > now() - make_interval(secs => ?::double precision) FROM auth.flow_state "
                       "WHERE id = ?::uuid AND user_id IS NULL AND provider_type IN ('google', 'apple') "
                       "FOR UPDATE"),
        {QString::number(m_context.settings.flowStateExpirySeconds), state});
    if (rows.isEmpty())
        throw notFound();
    const QVariantList row = rows.first();
    if (!row.value(3).toBool()) {
        tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE id = ?::uuid"), {state});
        tx.commit();
        throw authError(422, QStringLiteral("flow_state_expired"),
                        QStringLiteral("invalid flow state, flow state has expired"));
    }
    const QString provider = row.value(0).toString();
    // The stored redirect is checked again against the allowed addresses as they are now.
    const QString redirectTo = redirectTarget(row.value(2).toString());
    // One fixed address per provider: every google callback signs in the same user, created on
    // first use with a confirmed email.
    const QString email = provider + QStringLiteral(".tester@example.com");
    const QString appMetadata = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"provider", provider}, {"providers", QJsonArray{provider}}})
            .toJson(QJsonDocument::Compact));
    Rows user = tx.query(QStringLiteral("SELECT id::text FROM auth.users WHERE email = ?"), {email});
    if (user.isEmpty())
        user = tx.query(
            QStringLiteral("INSERT INTO auth.users (email, email_confirmed_at, raw_app_meta_data, "
                           "raw_user_meta_data) VALUES (?, now(), ?::jsonb, '{}'::jsonb) RETURNING id::text"),
            {email, appMetadata});
    const QString userId = user.first().value(0).toString();
    // With a challenge the flow is claimed by the user and given a code digest; pkceGrant later
    // finds it by that digest and deletes it.
    if (row.value(1).toBool()) {
        const QByteArray code = randomToken();
        tx.query(QStringLiteral("UPDATE auth.flow_state SET user_id = ?::uuid, auth_code_hash = ?, "
                                "auth_code_issued_at = now() WHERE id = ?::uuid"),
                 {userId, hashOf(code), state});
        tx.commit();
        return HttpReply::redirect(
            withQuery(redirectTo, QStringLiteral("code"), QString::fromLatin1(code)).toUtf8());
    }
    // Without a challenge the flow is deleted and the session goes to the redirect target in the
    // fragment, typed signup.
    tx.query(QStringLiteral("DELETE FROM auth.flow_state WHERE id = ?::uuid"), {state});
    const QJsonObject session = newSession(tx, userId, QStringLiteral("oauth"));
    tx.commit();
    return HttpReply::redirect(
        withFragment(redirectTo, sessionFragment(session, QStringLiteral("signup"))).toUtf8());
}

HttpReply AuthService::logout(const HttpRequest& request) {
    // Without a scope all of the user's sessions end.
    const QString scope = request.queryValue(u"scope").value_or(QStringLiteral("global"));
    if (scope != u"global" && scope != u"local" && scope != u"others")
        throw authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // requireUser checks that the bearer's session still exists, so a second logout with the same
    // token gets session_not_found.
    const SessionUser su = requireUser(request, tx);
    if (scope == u"local")
        tx.query(QStringLiteral("DELETE FROM auth.sessions WHERE id = ?::uuid"), {su.sessionId});
    else if (scope == u"global")
        tx.query(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = ?::uuid"), {su.userId});
    else
        tx.query(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = ?::uuid AND id <> ?::uuid"),
                 {su.userId, su.sessionId});
    tx.commit();
    return HttpReply::empty(204);
}

HttpReply AuthService::user(const HttpRequest& request) {
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    const SessionUser su = requireUser(request, tx);
    const QJsonObject user = loadUser(tx, su.userId);
    tx.commit();
    return jsonReply(user);
}

void AuthService::requireServiceRole(const HttpRequest& request) const {
    const Bearer b = readBearer(m_context, request);
    if (b.status == BearerStatus::Missing)
        throw authError(401, QStringLiteral("no_authorization"),
                        QStringLiteral("This endpoint requires a Bearer token"));
    // Only a validly signed, unexpired token with the service role passes; every other status is
    // answered not_admin.
    if (b.status != BearerStatus::Ok || b.caller.role != DbRole::ServiceRole)
        throw authError(403, QStringLiteral("not_admin"), QStringLiteral("User not allowed"));
}

// For tests: the records of one address are moved into the past, as if `seconds` had gone by for it.
HttpReply AuthService::age(const HttpRequest& request) {
    requireServiceRole(request);
    const QJsonObject body = bodyObject(request);
    const QString email = body.value("email").toString().trimmed().toLower();
    const QJsonValue seconds = body.value("seconds");
    // seconds must be a JSON number from 0 to ten years.
    if (!validEmail(email) || !seconds.isDouble() || seconds.toDouble() < 0 ||
        seconds.toDouble() > 10.0 * 365 * 86400)
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("age needs an email and a number of seconds"));
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    const Rows rows = tx.query(QStringLiteral("SELECT id::text FROM auth.users WHERE email = ?"), {email});
    if (rows.isEmpty())
        throw authError(404, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
    const QString userId = rows.first().value(0).toString();
    // Three decimals: 90.12345 is passed as "90.123".
    const QString by = QString::number(seconds.toDouble(), 'f', 3);
    const QString back = QStringLiteral(" - make_interval(secs => ?::double precision)");
    // The same value is listed once per placeholder, with the user id last.
    tx.query(QStringLiteral("UPDATE auth.flow_state SET created_at = created_at") + back +
                 QStringLiteral(", auth_code_issued_at = auth_code_issued_at") + back +
                 QStringLiteral(" WHERE user_id = ?::uuid"),
             {by, by, userId});
    tx.query(QStringLiteral("UPDATE auth.one_time_tokens SET created_at = created_at") + back +
                 QStringLiteral(" WHERE user_id = ?::uuid"),
             {by, userId});
    // NULL timestamps stay NULL, so only intervals already running are shortened.
    tx.query(QStringLiteral("UPDATE auth.users SET confirmation_sent_at = confirmation_sent_at") + back +
                 QStringLiteral(", recovery_sent_at = recovery_sent_at") + back +
                 QStringLiteral(", phone_change_sent_at = phone_change_sent_at") + back +
                 QStringLiteral(" WHERE id = ?::uuid"),
             {by, by, by, userId});
    tx.commit();
    const qint64 ms = qint64(seconds.toDouble() * 1000);
    // The in-memory failure times and hold move back by the same amount, so the window and delay
    // run out as if the time had passed.
    if (const auto found = m_passwordFailures.find(email); found != m_passwordFailures.end()) {
        for (qint64& at : found->failures)
            at -= ms;
        found->nextTry -= ms;
    }
    return jsonReply(QJsonObject{{"email", email}, {"seconds", seconds}});
}

HttpReply AuthService::settings(const HttpRequest& request) {
    requireServiceRole(request);
    const QJsonObject body = bodyObject(request);
    // How long SMS codes hold, for one number when a `phone` is given.
    if (request.method == "PUT" && body.contains("sms_otp_exp")) {
        const QJsonValue seconds = body.value("sms_otp_exp");
        if (!seconds.isDouble() || seconds.toDouble() < 0)
            throw authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("sms_otp_exp must be a number of seconds"));
        // A given phone is normalized with readPhone, so the key has the form that verifyCode
        // looks up with.
        if (body.contains("phone"))
            m_context.smsOtpExpiryFor.insert(readPhone(body.value("phone")), seconds.toInteger());
        else
            m_context.smsOtpExpiry = seconds.toInteger();
        return jsonReply(QJsonObject{{"sms_otp_exp", seconds.toInteger()}});
    }
    // With an `email`, the setting holds for that address only.
    const QString email = body.value("email").toString().trimmed().toLower();
    // A per-address resend interval needs a valid email; without one the request falls through to
    // the branches below.
    if (request.method == "PUT" && body.contains("confirmation_resend_interval") && validEmail(email)) {
        const QJsonValue seconds = body.value("confirmation_resend_interval");
        if (!seconds.isDouble() || seconds.toDouble() < 0)
            throw authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("confirmation_resend_interval must be a number of seconds"));
        m_context.confirmationResendSecondsFor.insert(email, seconds.toInteger());
        return jsonReply(QJsonObject{{"confirmation_resend_interval", seconds.toInteger()}});
    }
    if (request.method == "PUT" && body.contains("refresh_token_reuse_interval")) {
        const QJsonValue seconds = body.value("refresh_token_reuse_interval");
        if (!seconds.isDouble() || seconds.toDouble() < 0 || (body.contains("email") && !validEmail(email)))
            throw authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("refresh_token_reuse_interval must be a number of seconds, "
                                           "email an address"));
        // Without an email the general value is set; with one, only that address's.
        if (email.isEmpty())
            m_context.refreshReuseSeconds = seconds.toInteger();
        else
            m_context.refreshReuseSecondsFor.insert(email, seconds.toInteger());
        return jsonReply(QJsonObject{{"refresh_token_reuse_interval", seconds.toInteger()}});
    }
    // Any other PUT must carry mailer_autoconfirm; a GET changes nothing and reports the value.
    if (request.method == "PUT") {
        const QJsonValue value = body.value("mailer_autoconfirm");
        if (!value.isBool() || (body.contains("email") && !validEmail(email)))
            throw authError(400, QStringLiteral("validation_failed"),
                            QStringLiteral("mailer_autoconfirm must be true or false, email an address"));
        if (email.isEmpty())
            m_context.mailerAutoconfirm = value.toBool();
        else
            m_context.mailerAutoconfirmFor.insert(email, value.toBool());
    }
    // With an email the answer is what autoconfirms gives for that address, otherwise the general
    // flag.
    return jsonReply(QJsonObject{{"mailer_autoconfirm", email.isEmpty() ? m_context.mailerAutoconfirm
                                                                        : m_context.autoconfirms(email)}});
}

// The password and the phone number can be changed here. A new password holds at once and ends the
// user's other sessions and pending links; a new number waits, with a code sent by SMS, until the code
// is verified.
HttpReply AuthService::updateUser(const HttpRequest& request) {
    const QJsonObject body = bodyObject(request);
    // Any key other than phone and password is refused before anything changes.
    for (const QString& key : body.keys()) {
        if (key != u"phone" && key != u"password")
            throw authError(
                422, QStringLiteral("validation_failed"),
                QStringLiteral("The local backend changes only the password and the phone number"));
    }
    std::optional<QString> password;
    if (body.contains("password")) {
        if (!body.value("password").isString())
            throw authError(
                400, QStringLiteral("bad_json"),
                QStringLiteral("Could not parse request body as JSON: password must be a string"));
        password = body.value("password").toString();
        // Checked before the transaction, so a weak password costs no database work.
        checkPassword(*password, false);
    }
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    const SessionUser su = requireUser(request, tx);
    if (password) {
        // Compared against the stored bcrypt hash, with the row locked for the update that
        // follows.
        const Rows same = tx.query(
            QStringLiteral(
                "SELECT encrypted_password LIKE '$2%' AND encrypted_password = "
                "extensions.crypt(?, encrypted_password) FROM auth.users WHERE id = ?::uuid FOR UPDATE"),
            {*password, su.userId});
        // A missing row reads as false, so same_password is raised only on a real match.
        if (same.value(0).value(0).toBool())
            throw authError(422, QStringLiteral("same_password"),
                            QStringLiteral("New password should be different from the old password."));
        tx.query(QStringLiteral("UPDATE auth.users SET encrypted_password = extensions.crypt(?, "
                                "extensions.gen_salt('bf', 8)), updated_at = now() WHERE id = ?::uuid"),
                 {*password, su.userId});
        // All of the user's pending link tokens are voided and every other session ends; the
        // calling session stays.
        tx.query(QStringLiteral("DELETE FROM auth.one_time_tokens WHERE user_id = ?::uuid"), {su.userId});
        tx.query(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = ?::uuid AND id <> ?::uuid"),
                 {su.userId, su.sessionId});
    }
    if (body.contains("phone")) {
        const QString phone = readPhone(body.value("phone"));
        const Rows current =
            tx.query(QStringLiteral("SELECT coalesce(phone, ''), phone_confirmed_at IS NOT NULL "
                                    "FROM auth.users WHERE id = ?::uuid FOR UPDATE"),
                     {su.userId});
        // Sending the number already confirmed changes nothing: no code, no SMS and no interval
        // check.
        const bool confirmed =
            current.value(0).value(0).toString() == phone && current.value(0).value(1).toBool();
        if (!confirmed) {
            ensurePhoneFree(tx, phone, su.userId);
            checkSmsInterval(tx, su.userId);
            // Only the digest of number and code is stored and the guess counter reset to 0; a
            // failed SMS throws before commit.
            const QString code = sixDigitCode();
            tx.query(QStringLiteral("UPDATE auth.users SET phone_change = ?, phone_change_token = ?, "
                                    "phone_change_sent_at = now(), phone_change_attempts = 0, "
                                    "updated_at = now() WHERE id = ?::uuid"),
                     {phone, codeHash(phone, code), su.userId});
            // The SMS goes to the number with the plus put back, since e164 keeps it without one.
            if (!m_mailer.sendSms(u'+' + phone, QStringLiteral("Your code is ") + code))
                throw authError(500, QStringLiteral("sms_send_failed"),
                                QStringLiteral("Error sending phone change OTP"));
        }
    }
    const QJsonObject user = loadUser(tx, su.userId);
    tx.commit();
    return jsonReply(user);
}

// A code sent by SMS for a phone change; each is used once and holds for the configured time.
HttpReply AuthService::verifyCode(const HttpRequest& request) {
    const QJsonObject body = bodyObject(request);
    if (body.value("type").toString() != u"phone_change")
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unsupported verification type"));
    const QString token = body.value("token").toString();
    if (token.isEmpty())
        throw authError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Verify requires either a token or a token hash"));
    const QString phone = readPhone(body.value("phone"));
    const auto refused = [] {
        return authError(403, QStringLiteral("otp_expired"),
                         QStringLiteral("Token has expired or is invalid"));
    };
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // Several users may have the same pending number; all their rows are read and locked.
    const Rows rows =
        tx.query(QStringLiteral("SELECT id::text, phone_change_token, "
                                "phone_change_sent_at > now() - make_interval(secs => ?::double precision), "
                                "phone_change_attempts FROM auth.users WHERE phone_change = ? FOR UPDATE"),
                 {QString::number(m_context.smsOtpExpiryOf(phone)), phone});
    const QByteArray wanted = codeHash(phone, token).toLatin1();
    QString userId;
    bool fresh = false;
    bool spent = false;
    // A row with 5 or more wrong guesses is spent and never matched, even by its right code; a
    // match records freshness on its own, so a right but expired code is told apart.
    for (const QVariantList& row : rows) {
        const QByteArray stored = row.value(1).toString().toLatin1();
        if (row.value(3).toInt() >= kMaxCodeGuesses)
            spent = true;
        else if (!stored.isEmpty() && jwt::equalBytes(stored, wanted)) {
            userId = row.value(0).toString();
            fresh = row.value(2).toBool();
        }
    }
    if (userId.isEmpty()) {
        // each wrong guess counts against every code pending for the number
        const Rows counted = tx.query(
            QStringLiteral("UPDATE auth.users SET phone_change_attempts = phone_change_attempts + 1, "
                           "phone_change_token = CASE WHEN phone_change_attempts + 1 >= ? THEN '' "
                           "ELSE phone_change_token END WHERE phone_change = ? AND phone_change_token <> '' "
                           "RETURNING phone_change_attempts"),
            {kMaxCodeGuesses, phone});
        // The counts are committed before the error, so they hold across requests; the guess that
        // reaches 5 clears the stored code in the same update, and the answer says so.
        for (const QVariantList& row : counted)
            spent = spent || row.value(0).toInt() >= kMaxCodeGuesses;
        tx.commit();
        if (spent)
            throw authError(403, QStringLiteral("otp_expired"),
                            QStringLiteral("Too many wrong codes: this code can no longer be used. "
                                           "Request a new code."));
        throw refused();
    }
    // A right but expired code is refused without counting as a wrong guess.
    if (!fresh)
        throw refused();
    // Checked again, since another user may have confirmed the number after the code was sent.
    ensurePhoneFree(tx, phone, userId);
    // The pending number becomes the confirmed one and every pending field is cleared, so the code
    // cannot be used again.
    tx.query(QStringLiteral("UPDATE auth.users SET phone = phone_change, phone_confirmed_at = now(), "
                            "phone_change = '', phone_change_token = '', phone_change_sent_at = NULL, "
                            "updated_at = now() WHERE id = ?::uuid"),
             {userId});
    const QJsonObject session = newSession(tx, userId, QStringLiteral("otp"));
    tx.commit();
    return jsonReply(session);
}

} // namespace local_backend
