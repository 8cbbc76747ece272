// Percent-encoding: what the client encodes, the local backend decodes back; any query string parses.
#include "fuzz_support.h"

#include <backend/encoding.h>
#include <http_types.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    // Each parsed key and value must be no longer than the raw query bytes.
    const auto pairs = local_backend::parseQueryString(bytes);
    for (const auto& [key, value] : pairs)
        FUZZ_CHECK(key.size() <= bytes.size() && value.size() <= bytes.size());
    // Decoding arbitrary bytes must only return; its result is not checked.
    local_backend::percentDecode(bytes);

    const QString text = QString::fromUtf8(bytes);
    // The round trip runs only on bytes that are valid UTF-8, meaning they come back unchanged
    // from QString.
    if (text.toUtf8() == bytes) {
        const QByteArray encoded = kit::backend::percentEncode(text);
        FUZZ_CHECK(local_backend::percentDecode(encoded) == text);
        // The encoded text behind "k=" must parse as exactly one pair whose value is the original
        // text.
        const auto query = local_backend::parseQueryString("k=" + encoded);
        FUZZ_CHECK(query.size() == 1 && query.first().second == text);
        FUZZ_CHECK(local_backend::percentDecode(local_backend::encodePath(text)) == text);
    }
    return 0;
}
