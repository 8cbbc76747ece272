/*
 * Builds the error replies of each service in its own JSON shape, each through jsonError as
 * compact JSON with the given HTTP status. restSqlError turns a database error into PostgREST's
 * shape, with the status chosen by restStatusFor from the SQLSTATE.
 */
#include "errors.h"

#include "database.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace local_backend {

namespace {

// An empty text, null or not, goes out as JSON null.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

HttpError jsonError(int status, const QJsonObject& body) {
    return HttpError(HttpReply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// Checked in order, so exact codes win over class prefixes: "P0001" gives 400 before the "P0"
// class gives 500, and "42501" gives 401 for an anonymous caller, 403 otherwise. E.g. "23505"
// gives 409, "P0002" 500, an empty state 503, and "22P02", matching nothing, 400.
int restStatusFor(const QString& state, bool anonymous) {
    const auto starts = [&](const char* prefix) { return state.startsWith(QLatin1String(prefix)); };
    if (state == u"42501")
        return anonymous ? 401 : 403;
    if (state == u"23503" || state == u"23505")
        return 409;
    if (state == u"42883" || state == u"42P01")
        return 404;
    if (state == u"25006")
        return 405;
    if (state == u"P0001")
        return 400;
    if (starts("08") || starts("53"))
        return 503;
    if (starts("0L") || starts("0P") || starts("28"))
        return 403;
    for (const char* p :
         {"09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX"}) {
        if (starts(p))
            return 500;
    }
    if (state == u"42P17")
        return 500;
    if (state.isEmpty())
        return 503;
    return 400;
}

} // namespace

HttpError gatewayError(int status, const QString& message, const QString& hint) {
    QJsonObject body{{"message", message}};
    if (!hint.isEmpty())
        body.insert("hint", hint);
    return jsonError(status, body);
}

HttpError restError(int status, const QString& code, const QString& message, const QString& details,
                    const QString& hint) {
    return jsonError(status, QJsonObject{{"code", code},
                                         {"details", textOrNull(details)},
                                         {"hint", textOrNull(hint)},
                                         {"message", message}});
}

// A lost connection with no SQLSTATE or class 08 gets the fixed PGRST001 reply; one lost with
// another state, such as 57P01, keeps that state's mapping, here 500.
HttpError restSqlError(const SqlError& error, bool anonymous) {
    if (error.connectionLost && (error.sqlState.isEmpty() || error.sqlState.startsWith(u"08")))
        return restError(503, QStringLiteral("PGRST001"),
                         QStringLiteral("Database client error. Retrying the connection."));
    return restError(restStatusFor(error.sqlState, anonymous), error.sqlState, error.message, error.details,
                     error.hint);
}

// "code" carries the HTTP status as a number.
HttpError authError(int status, const QString& errorCode, const QString& message) {
    return jsonError(status, QJsonObject{{"code", status}, {"error_code", errorCode}, {"msg", message}});
}

HttpError oauthError(const QString& error, const QString& description) {
    QJsonObject body{{"error", error}};
    if (!description.isEmpty())
        body.insert("error_description", description);
    return jsonError(400, body);
}

// The HTTP status collapses to 500 for 500 and above, 400 otherwise, while the body keeps the
// particular one as text: 404 gives HTTP 400 with "statusCode":"404".
HttpError storageError(int statusCode, const QString& code, const QString& message, const QString& error) {
    const int httpStatus = statusCode >= 500 ? 500 : 400;
    return jsonError(httpStatus, QJsonObject{{"statusCode", QString::number(statusCode)},
                                             {"code", code},
                                             {"error", error.isEmpty() ? code : error},
                                             {"message", message}});
}

} // namespace local_backend
