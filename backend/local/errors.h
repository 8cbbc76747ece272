#pragma once

#include "http_types.h"

#include <QString>

namespace local_backend {

struct SqlError;

// Error replies in each service's own wire format.

// The gateway in front of every service ({"message": ...}).
HttpError gatewayError(int status, const QString& message, const QString& hint = {});

// PostgREST: {"code","details","hint","message"}; empty texts are sent as null.
HttpError restError(int status, const QString& code, const QString& message, const QString& details = {},
                    const QString& hint = {});
// A database error as PostgREST reports it; `anonymous` turns missing privileges into 401.
HttpError restSqlError(const SqlError& error, bool anonymous);

// GoTrue: {"code": status, "error_code", "msg"}.
HttpError authError(int status, const QString& errorCode, const QString& message);
// GoTrue's OAuth-style errors of the token endpoint: {"error", "error_description"}.
HttpError oauthError(const QString& error, const QString& description);

// Storage: HTTP 400 for client errors, with the particular status in the body as text, the error's
// `code`, and `error` (the older name of the same error; the code when there is none).
HttpError storageError(int statusCode, const QString& code, const QString& message,
                       const QString& error = {});

} // namespace local_backend
