#pragma once

// Where an HTTP/1.1 answer read off a raw socket ends.

#include <QByteArray>

#include <optional>

namespace test_support {

// The size of the first answer in `bytes` (its head and the body its Content-Length gives), once it has
// arrived whole.
inline std::optional<qsizetype> wholeAnswerSize(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const qsizetype at = bytes.indexOf("Content-Length: ");
    const qsizetype length =
        at < 0 || at > end ? 0 : bytes.mid(at + 16, bytes.indexOf("\r\n", at) - at - 16).toLongLong();
    if (bytes.size() < end + 4 + length)
        return std::nullopt;
    return end + 4 + length;
}

} // namespace test_support
