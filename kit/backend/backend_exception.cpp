/*
 * Turns failed backend calls into exceptions with a user-facing message, an HTTP status and an
 * error code. fromResponse reads these from a service's JSON error body, networkFailure marks
 * requests that got no answer with status 0, and describe renders the whole failure on one line.
 */
#include "backend_exception.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace kit::backend {

namespace {
const QString kNetworkError = QStringLiteral("network_error");
const QString kTimeout = QStringLiteral("timeout");

QString stringAt(const QJsonObject& o, const char* key) {
    const auto v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}
} // namespace

BackendException::BackendException(const QString& message, int status, const QString& code)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_status(status)
    , m_code(code) {}

bool BackendException::isNetworkError() const {
    // Both parts are needed: an exception built with status 0 and any other code is not a network
    // error.
    return m_status == 0 && (m_code == kNetworkError || m_code == kTimeout);
}

QString BackendException::describe() const {
    // The class name is taken from the dynamic type, so an AuthException caught as
    // BackendException still reports itself as one.
    const QString name = dynamic_cast<const AuthException*>(this) ? QStringLiteral("AuthException")
                                                                  : QStringLiteral("BackendException");
    QStringList details;
    if (isNetworkError())
        details << QStringLiteral("network failure");
    else if (m_status != 0)
        details << QStringLiteral("status %1").arg(m_status);
    if (!m_code.isEmpty())
        details << QStringLiteral("code ") + m_code;
    QString text = name + QStringLiteral(": ") + m_message;
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

BackendException BackendException::fromResponse(int status, const QByteArray& body) {
    // A body that is not a JSON object gives an empty object, so the message falls back to the
    // status text below.
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    QString message;
    // The first non-empty key wins; for {"error":"invalid_grant","error_description":"Bad"} the
    // message is "Bad".
    for (const char* key : {"msg", "message", "error_description", "error"}) {
        message = stringAt(o, key);
        if (!message.isEmpty())
            break;
    }
    QString code = stringAt(o, "error_code");
    if (code.isEmpty())
        code = stringAt(o, "code");
    // "error" becomes the code only when it was not already used as the message: that example gets
    // code "invalid_grant", while {"error":"x"} gets message "x" and no code.
    if (code.isEmpty() && !stringAt(o, "error").isEmpty() && stringAt(o, "error") != message)
        code = stringAt(o, "error");
    if (message.isEmpty())
        message = QStringLiteral("The server answered with status %1.").arg(status);
    return BackendException(message, status, code);
}

BackendException BackendException::networkFailure(const QString& message, bool timedOut) {
    return BackendException(message, 0, timedOut ? kTimeout : kNetworkError);
}

} // namespace kit::backend
