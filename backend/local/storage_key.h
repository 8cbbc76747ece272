#pragma once

#include <QString>

#include <optional>

namespace local_backend {

// An object key is usable when it is non-empty, at most 1024 bytes, starts with no '/', holds no
// backslash, no control character, no empty segment and no "." or ".." segment.
bool isValidObjectKey(const QString& key);

// A bucket id is one segment of an object key.
bool isValidBucketId(const QString& id);

// The file of `bucket`/`key` under `root` (an existing folder), or nullopt when the result would lie
// outside it (after resolving links of the folders that already exist).
std::optional<QString> objectFilePath(const QString& root, const QString& bucket, const QString& key);

} // namespace local_backend
