/*
 * Issues and checks compact HS256 tokens made of three unpadded base64url parts: header, claims,
 * and an HMAC-SHA256 over the first two joined by a dot. verify decodes each part strictly,
 * requires JSON objects and an "HS256" header, and compares the MAC in constant time. Only after
 * that does it read `exp`, so claims come back only from a token whose signature matched.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <optional>

namespace local_backend::jwt {

namespace {

constexpr auto kBase64UrlOptions = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray mac(const QByteArray& data, const QByteArray& secret) {
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256);
}

std::optional<QByteArray> decodePart(const QByteArray& part) {
    auto decoded =
        QByteArray::fromBase64Encoding(part, kBase64UrlOptions | QByteArray::AbortOnBase64DecodingErrors);
    // Any byte outside the base64url alphabet makes the part, and so the whole token, Malformed.
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(kBase64UrlOptions);
}

QByteArray sign(const QJsonObject& claims, const QByteArray& secret) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + base64Url(mac(signingInput, secret));
}

bool equalBytes(const QByteArray& a, const QByteArray& b) {
    // Only a length mismatch returns early; for equal lengths every byte's XOR is ORed into `diff`
    // with no early exit, so timing does not reveal where they first differ.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

Verified verify(const QByteArray& token, const QByteArray& secret, qint64 now) {
    Verified result;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return result;
    const auto header = decodePart(parts[0]);
    const auto payload = decodePart(parts[1]);
    const auto signature = decodePart(parts[2]);
    if (!header || !payload || !signature)
        return result;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(*header);
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(*payload);
    if (!headerDoc.isObject() || !payloadDoc.isObject())
        return result;
    // The algorithm must be exactly "HS256"; any other value, or a missing one, leaves the status
    // Malformed.
    if (headerDoc.object().value("alg").toString() != "HS256")
        return result;
    // The MAC covers the first two parts as received, not re-encoded, so it matches the exact
    // bytes that were signed.
    if (!equalBytes(mac(parts[0] + '.' + parts[1], secret), *signature)) {
        result.status = Status::BadSignature;
        return result;
    }
    result.claims = payloadDoc.object();
    const QJsonValue exp = result.claims.value("exp");
    // A missing `exp` never expires, and a non-numeric one counts as expired; with exp 1000, a
    // `now` of 1000 already fails.
    if (!exp.isUndefined() && (!exp.isDouble() || exp.toDouble() <= double(now))) {
        result.status = Status::Expired;
        return result;
    }
    result.status = Status::Ok;
    return result;
}

} // namespace local_backend::jwt
