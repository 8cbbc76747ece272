/*
 * Creates PKCE code verifiers from the system's secure random source and derives their S256
 * challenges as unpadded base64url text.
 */
#include "pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace kit::backend::pkce {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString generateVerifier() {
    QByteArray bytes(48, Qt::Uninitialized);
    // Fills 12 32-bit words, the 48 bytes, which base64url encodes as exactly 64 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

QString challengeS256(const QString& verifier) {
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(kBase64Url));
}

} // namespace kit::backend::pkce
