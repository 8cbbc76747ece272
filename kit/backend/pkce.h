#pragma once

#include <QString>

namespace kit::backend::pkce {

// A fresh code verifier: 64 characters of base64url text from a cryptographically secure source.
QString generateVerifier();

// The S256 challenge of a verifier: base64url (no padding) of its SHA-256 digest.
QString challengeS256(const QString& verifier);

} // namespace kit::backend::pkce
