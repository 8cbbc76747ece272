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
    // Removes what can no longer be used of earlier runs.
    AuthService(Context& context, Mailer& mailer);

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
    HttpReply age(const HttpRequest& request);
    void requireServiceRole(const HttpRequest& request) const;

    SessionUser requireUser(const HttpRequest& request, Transaction& tx) const;
    QJsonObject loadUser(Transaction& tx, const QString& userId) const;
    QJsonObject newSession(Transaction& tx, const QString& userId, const QString& method) const;
    // Stores `refresh` (a random one when empty) as the session's current refresh token.
    QJsonObject sessionFor(Transaction& tx, const QString& userId, const QString& sessionId,
                           const QString& method, QByteArray refresh = {}) const;
    QJsonObject sessionJson(Transaction& tx, const QString& userId, const QString& sessionId,
                            const QString& method, const QByteArray& refresh) const;
    // Removes the flow states and mailed links that can no longer be used.
    void removeStaleFlows(Transaction& tx) const;
    void reclaimFlowSpace();
    QString flowState(Transaction& tx, const QString& userId, const QString& provider, const Pkce& pkce,
                      const QString& redirectTo) const;
    QString redirectTarget(const QString& requested) const;
    void requirePkceForApps(const Pkce& pkce, const QString& redirectTo) const;
    QString verifyLink(const QString& token, const QString& type, const QString& redirectTo) const;
    static Pkce readPkce(const QString& challenge, const QString& method);
    // The answer to a sign-up of an address that is registered and confirmed already.
    static QJsonObject unregisteredUser(const QString& email, const QJsonObject& data);
    // Refuses a mail to `userId` sooner than the interval after the last of its kind (`sentColumn`).
    void checkMailInterval(Transaction& tx, const QString& userId, const QString& email,
                           const char* sentColumn) const;
    // Refuses a code by SMS to `userId` sooner than the interval after the last.
    void checkSmsInterval(Transaction& tx, const QString& userId) const;
    // Refuses a mail past the project's hourly cap; countMail() counts one sent.
    void checkMailCap();
    void countMail();
    // How long the answer to a password sign-in of `email` waits: nothing until its failures in the
    // window reach the limit, then a delay doubled with each failure more, counted from the end of
    // the try before. Refuses a try that would wait longer than the longest delay.
    qint64 admitPasswordTry(const QString& email);
    void countPasswordFailure(const QString& email);

    Context& m_context;
    Mailer& m_mailer;
    QElapsedTimer m_clock;
    struct Guesses {
        // when the failed password sign-ins in the window happened (ms of m_clock)
        std::deque<qint64> failures;
        // when the answer to the latest try that waits goes out
        qint64 nextTry = 0;
    };
    QHash<QString, Guesses> m_passwordFailures;
    // when the mails of the last hour went (ms of m_clock), while the hourly cap is on
    std::deque<qint64> m_mailTimes;
    int m_unclaimedSinceVacuum = 0;
};

} // namespace local_backend
