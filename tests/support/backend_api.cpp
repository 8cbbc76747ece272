/*
 * Talks to the local backend over plain HTTP for tests: send and sendJson build each request from
 * the environment's URL and keys, and the row, user and admin helpers sit on top of them. Those
 * helpers check the status themselves and throw std::runtime_error through failed, so callers get
 * either the parsed body or an exception. Mails and text messages are read as files from the
 * environment's mail folder, and sign-up uses them when the server asks for a confirmation. The
 * settings helpers use the service key and name one address or number, so only that user's
 * behaviour changes.
 */
#include "backend_api.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <stdexcept>

namespace test_support {

namespace {

// Unpadded base64url, as JWT segments are written.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The message reads "<what> failed: <status> <body> <network error>", so the test log shows the
// server's answer as well as the step that failed.
[[noreturn]] void failed(const QString& what, const HttpResponse& r) {
    throw std::runtime_error(QStringLiteral("%1 failed: %2 %3 %4")
                                 .arg(what)
                                 .arg(r.status)
                                 .arg(QString::fromUtf8(r.body), r.networkError)
                                 .toStdString());
}

} // namespace

// The process id keeps parallel test processes apart, and the counter keeps apart calls made in
// the same millisecond. The whole address is lower-cased, so a tag "Alice" gives
// "alice-…@example.com".
QString uniqueEmail(const QString& tag) {
    static QAtomicInt counter;
    return QStringLiteral("%1-%2-%3-%4@example.com")
        .arg(tag)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(counter.fetchAndAddRelaxed(1))
        .toLower();
}

// The signature is HMAC-SHA256 with `secret` over "header.payload" in its encoded form, which
// gives the usual three dot-separated segments.
QByteArray makeJwt(const QJsonObject& claims, const QByteArray& secret) {
    const QByteArray input = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' +
           base64Url(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

QUrl BackendApi::url(const QString& pathAndQuery) const {
    // StrictMode makes a badly encoded path give an invalid URL, which is the reason callers must
    // encode query values themselves.
    return QUrl::fromEncoded((m_env.url + pathAndQuery).toUtf8(), QUrl::StrictMode);
}

HttpResponse BackendApi::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& token,
                              const QByteArray& body, const Headers& extraHeaders) const {
    // The defaults come first, so that the loop below can let a caller's header of the same name
    // replace them.
    Headers headers{{"apikey", m_env.anonKey.toUtf8()},
                    {"Authorization", "Bearer " + (token.isEmpty() ? m_env.anonKey.toUtf8() : token)}};
    // Names are compared without regard to case, and every match is overwritten. Headers appended
    // earlier in this loop also count, so if one name is passed twice, the later value wins.
    for (const auto& h : extraHeaders) {
        bool replaced = false;
        for (auto& existing : headers) {
            if (existing.first.compare(h.first, Qt::CaseInsensitive) == 0) {
                existing.second = h.second;
                replaced = true;
            }
        }
        if (!replaced)
            headers.append(h);
    }
    return sendRequestSync(method, url(pathAndQuery), headers, body);
}

HttpResponse BackendApi::sendJson(const QByteArray& method, const QString& pathAndQuery,
                                  const QByteArray& token, const QJsonValue& body,
                                  const Headers& extraHeaders) const {
    // Anything that is not an array is sent as its object form, so a non-object value goes out as
    // "{}".
    const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    Headers headers = extraHeaders;
    // Content-Type is appended after the caller's headers, so in send it replaces any Content-Type
    // the caller gave: the body is always labelled JSON.
    headers.emplaceBack("Content-Type", "application/json");
    return send(method, pathAndQuery, token, bytes, headers);
}

QJsonObject BackendApi::insertRow(const QString& table, const QByteArray& token,
                                  const QJsonObject& row) const {
    // return=representation makes the server send the stored row back, and the object Accept type
    // makes it a single object rather than a one-element array. A successful insert answers 201.
    const HttpResponse r =
        sendJson("POST", QStringLiteral("/rest/v1/") + table, token, row,
                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    if (r.status != 201)
        failed(QStringLiteral("insert into ") + table, r);
    return r.object();
}

QJsonArray BackendApi::selectRows(const QString& table, const QString& query, const QByteArray& token) const {
    const HttpResponse r = send(
        "GET", QStringLiteral("/rest/v1/") + table + (query.isEmpty() ? QString() : u'?' + query), token);
    if (r.status != 200)
        failed(QStringLiteral("select from ") + table, r);
    return r.array();
}

HttpResponse BackendApi::signIn(const QString& email, const QString& password) const {
    return sendJson("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                    QJsonObject{{"email", email}, {"password", password}});
}

TestUser BackendApi::signUpAndSignIn(const QString& email, const QString& password) const {
    const HttpResponse signUp = sendJson("POST", QStringLiteral("/auth/v1/signup"), {},
                                         QJsonObject{{"email", email}, {"password", password}});
    if (signUp.status != 200)
        failed(QStringLiteral("sign-up"), signUp);
    // A sign-up that returns no access_token is waiting for its mailed confirmation. Following the
    // link is taken as success only when the answer is 303.
    if (!signUp.object().contains("access_token")) {
        const QUrl link = latestMailLink(email);
        if (link.isEmpty())
            throw std::runtime_error("no confirmation mail for " + email.toStdString());
        const HttpResponse confirm = sendRequestSync("GET", link);
        if (confirm.status != 303)
            failed(QStringLiteral("confirmation"), confirm);
    }
    // The password sign-in happens in both cases, so the returned tokens always come from a fresh
    // session.
    const HttpResponse session = signIn(email, password);
    if (session.status != 200)
        failed(QStringLiteral("sign-in"), session);
    const QJsonObject s = session.object();
    return {s.value("user").toObject().value("id").toString(), email, password,
            s.value("access_token").toString().toUtf8(), s.value("refresh_token").toString()};
}

namespace {

// The first match of `pattern` in the body of the latest file of `folder` matching `glob` that is
// addressed to `to`; empty when none.
QRegularExpressionMatch latestMessage(const QString& folder, const QString& glob, const QString& to,
                                      const QRegularExpression& pattern) {
    QDir dir(folder);
    // Files are sorted by name and walked from the end, so "latest" means the greatest file name.
    const QStringList files = dir.entryList({glob}, QDir::Files, QDir::Name);
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        QFile file(dir.filePath(*it));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The first line must be exactly "To: " plus the address. A file that cannot be opened is
        // skipped, not treated as an error.
        if (!text.startsWith(QStringLiteral("To: ") + to + u'\n'))
            continue;
        // Only the text after the first line is searched, so the address itself can never match
        // the pattern.
        QRegularExpressionMatch match = pattern.match(text.section(u'\n', 1));
        if (match.hasMatch())
            return match;
    }
    return {};
}

} // namespace

QUrl BackendApi::latestMailLink(const QString& email) const {
    // The link runs from the scheme up to the next whitespace character.
    static const QRegularExpression link(QStringLiteral(R"((https?://\S+))"));
    const QRegularExpressionMatch match = latestMessage(m_env.mailDir, QStringLiteral("*.eml"), email, link);
    return match.hasMatch() ? QUrl::fromEncoded(match.captured(1).toUtf8(), QUrl::StrictMode) : QUrl();
}

QString BackendApi::latestSmsCode(const QString& phone) const {
    // Exactly six digits standing alone, so longer digit runs such as phone numbers do not match.
    static const QRegularExpression code(QStringLiteral(R"(\b([0-9]{6})\b)"));
    const QRegularExpressionMatch match = latestMessage(m_env.mailDir, QStringLiteral("*.sms"), phone, code);
    return match.hasMatch() ? match.captured(1) : QString();
}

void BackendApi::setSmsCodeLifetime(const QString& phone, int seconds) const {
    // Admin calls carry the service key in place of a user's token.
    const HttpResponse r =
        sendJson("PUT", QStringLiteral("/auth/v1/admin/settings"), m_env.serviceKey.toUtf8(),
                 QJsonObject{{"phone", phone}, {"sms_otp_exp", seconds}});
    if (r.status != 200)
        failed(QStringLiteral("changing the SMS code lifetime"), r);
}

void BackendApi::setMailerAutoconfirm(const QString& email, bool autoconfirm) const {
    const HttpResponse r =
        sendJson("PUT", QStringLiteral("/auth/v1/admin/settings"), m_env.serviceKey.toUtf8(),
                 QJsonObject{{"email", email}, {"mailer_autoconfirm", autoconfirm}});
    if (r.status != 200)
        failed(QStringLiteral("changing the confirmation setting"), r);
}

void BackendApi::setConfirmationResendInterval(const QString& email, int seconds) const {
    const HttpResponse r =
        sendJson("PUT", QStringLiteral("/auth/v1/admin/settings"), m_env.serviceKey.toUtf8(),
                 QJsonObject{{"email", email}, {"confirmation_resend_interval", seconds}});
    if (r.status != 200)
        failed(QStringLiteral("changing the confirmation resend interval"), r);
}

void BackendApi::ageAuthRecords(const QString& email, int seconds) const {
    // Unlike the settings calls, this is a POST to its own admin endpoint.
    const HttpResponse r = sendJson("POST", QStringLiteral("/auth/v1/admin/age"), m_env.serviceKey.toUtf8(),
                                    QJsonObject{{"email", email}, {"seconds", seconds}});
    if (r.status != 200)
        failed(QStringLiteral("ageing the auth records"), r);
}

void BackendApi::setRefreshReuseInterval(const QString& email, int seconds) const {
    const HttpResponse r =
        sendJson("PUT", QStringLiteral("/auth/v1/admin/settings"), m_env.serviceKey.toUtf8(),
                 QJsonObject{{"email", email}, {"refresh_token_reuse_interval", seconds}});
    if (r.status != 200)
        failed(QStringLiteral("changing the refresh token reuse interval"), r);
}

} // namespace test_support
