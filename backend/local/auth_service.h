#pragma once

#include "context.h"
#include "http_types.h"
#include "mailer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>

#include <deque>

namespace local_backend {

// The authentication service under /auth/v1 (GoTrue's wire format).
class AuthService {
public:
    AuthService(Context& context, Mailer& mailer)
        : m_context(context)
        , m_mailer(mailer) {
        m_clock.start();
    }

    // Routes a browser reaches without an API key.
    static bool isOpen(const QByteArray& method, const QByteArray& path);

    // `path` is the percent-encoded rest after "/auth/v1/".
    HttpReply handle(const HttpRequest& request, const QByteArray& path);

private:
    struct Pkce {
        QString challenge;
        QString method;
        bool present() const { return !challenge.isEmpty(); }
    };
    struct SessionUser {
        QString userId;
        QString sessionId;
    };

    HttpReply signUp(const HttpRequest& request);
    HttpReply token(const HttpRequest& request);
    HttpReply passwordGrant(const QJsonObject& body);
    HttpReply refreshGrant(const QJsonObject& body);
    HttpReply pkceGrant(const QJsonObject& body);
    HttpReply recover(const HttpRequest& request);
    HttpReply verify(const HttpRequest& request);
    HttpReply authorize(const HttpRequest& request);
    HttpReply callback(const HttpRequest& request);
    HttpReply logout(const HttpRequest& request);
    HttpReply user(const HttpRequest& request);
    HttpReply updateUser(const HttpRequest& request);
    HttpReply verifyCode(const HttpRequest& request);
    HttpReply settings(const HttpRequest& request);

    SessionUser requireUser(const HttpRequest& request, Transaction& tx) const;
    QJsonObject loadUser(Transaction& tx, const QString& userId) const;
    QJsonObject newSession(Transaction& tx, const QString& userId, const QString& method) const;
    // Stores `refresh` (a random one when empty) as the session's current refresh token.
    QJsonObject sessionFor(Transaction& tx, const QString& userId, const QString& sessionId,
                           const QString& method, QByteArray refresh = {}) const;
    QJsonObject sessionJson(Transaction& tx, const QString& userId, const QString& sessionId,
                            const QString& method, const QByteArray& refresh) const;
    QString flowState(Transaction& tx, const QString& userId, const QString& provider, const Pkce& pkce,
                      const QString& redirectTo) const;
    QString redirectTarget(const QString& requested) const;
    void requirePkceForApps(const Pkce& pkce, const QString& redirectTo) const;
    QString verifyLink(const QString& token, const QString& type, const QString& redirectTo) const;
    static Pkce readPkce(const QString& challenge, const QString& method);
    // Refuses a password sign-in of `email` while its failures fill the window.
    void checkPasswordFailures(const QString& email);
    void countPasswordFailure(const QString& email);

    Context& m_context;
    Mailer& m_mailer;
    QElapsedTimer m_clock;
    // per address, when its failed password sign-ins in the window happened (ms of m_clock)
    QHash<QString, std::deque<qint64>> m_passwordFailures;
};

} // namespace local_backend
