#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kit::backend {

// A failure of a backend request. `message()` is fit to show to the user and never holds a secret;
// `status()` is the HTTP status, 0 when no answer arrived; `code()` is the service's error code, or
// "network_error" / "timeout" when the server could not be reached.
class BackendException : public std::runtime_error {
public:
    BackendException(const QString& message, int status = 0, const QString& code = {});

    QString message() const { return m_message; }
    int status() const { return m_status; }
    QString code() const { return m_code; }
    // No HTTP answer arrived (connection failed, timed out).
    bool isNetworkError() const;
    // The whole failure in one line: the class, the message, then the status and the code, as in
    // "AuthException: Invalid login credentials (status 400, code invalid_credentials)"; without an answer
    // "(network failure, code network_error)". `what()` stays the message alone.
    QString describe() const;

    // The error that a service's answer with a failing status stands for, read from its JSON body.
    static BackendException fromResponse(int status, const QByteArray& body);
    // The failure of a request that got no answer.
    static BackendException networkFailure(const QString& message, bool timedOut);

private:
    QString m_message;
    int m_status;
    QString m_code;
};

// A failure of the authentication service (wrong credentials, a refused refresh, a failed callback
// link, or an unreachable server while signing in or refreshing).
class AuthException : public BackendException {
public:
    using BackendException::BackendException;
    explicit AuthException(const BackendException& e)
        : BackendException(e) {}
};

} // namespace kit::backend
