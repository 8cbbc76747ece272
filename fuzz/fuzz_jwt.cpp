// The local backend's token reader: any text is refused or read; a token it signed reads back.
#include "fuzz_support.h"

#include <jwt.h>

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace local_backend::jwt;
    const QByteArray secret = "a-secret-of-at-least-thirty-two-bytes";
    const QByteArray input = bytesOf(data, size);
    // The bytes are verified against the secret with 2000000000 as the third argument. Any result
    // other than Ok or Expired must come back with no claims.
    const Verified read = verify(input, secret, 2000000000);
    if (read.status != Status::Ok)
        FUZZ_CHECK(read.status == Status::Expired || read.claims.isEmpty());

    // Only input that parses as a JSON object is signed and read back.
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    if (doc.isObject()) {
        const QJsonObject claims = doc.object();
        // A token signed and verified with the same secret must give back exactly the claims that
        // were signed. Expired is allowed alongside Ok.
        const Verified signedBack = verify(sign(claims, secret), secret, 2000000000);
        FUZZ_CHECK(signedBack.status == Status::Ok || signedBack.status == Status::Expired);
        FUZZ_CHECK(signedBack.claims == claims);
        // The same claims checked against a different secret, with 0 as the third argument, must
        // always come out BadSignature.
        FUZZ_CHECK(verify(sign(claims, secret), "another-secret-of-thirty-two-bytes!", 0).status ==
                   Status::BadSignature);
    }
    return 0;
}
