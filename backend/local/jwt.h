#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace local_backend::jwt {

QByteArray base64Url(const QByteArray& bytes);

// An HS256 token over `claims`.
QByteArray sign(const QJsonObject& claims, const QByteArray& secret);

enum class Status { Ok, Malformed, BadSignature, Expired };

struct Verified {
    Status status = Status::Malformed;
    QJsonObject claims;
};

// Checks form, algorithm (HS256 only), signature (constant time) and, when present, `exp` against `now`
// (seconds since the epoch).
Verified verify(const QByteArray& token, const QByteArray& secret, qint64 now);

// Constant-time equality of two byte strings.
bool equalBytes(const QByteArray& a, const QByteArray& b);

} // namespace local_backend::jwt
