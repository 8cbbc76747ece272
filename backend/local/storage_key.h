#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace local_backend {

// An object key is usable when it is non-empty, at most 1024 bytes, starts with no '/', holds no
// backslash, no control character, no empty segment and no "." or ".." segment.
bool isValidObjectKey(const QString& key);

// A name the hosted service stores: made only of ASCII letters, digits and _ / ! . * ' ( ) space & $ = @
// ; : + , ? -. Only new objects are held to it; an object stored under an older key still opens.
bool isAcceptedObjectName(const QString& key);

// `encoded` (a percent-encoded path) decoded as JavaScript's decodeURI decodes it: the escapes of
// ; / ? : @ & = + $ , # stay as they are. Nullopt for a malformed escape or bytes that are no UTF-8.
std::optional<QString> decodeUri(QByteArrayView encoded);

// A bucket id is one segment of an object key.
bool isValidBucketId(const QString& id);

// The file that holds the bytes of the object row `objectId` (a UUID) under `root`: named by the id
// alone, so that no key can name another object's file or folder. Nullopt for any other id.
std::optional<QString> objectFilePath(const QString& root, const QString& objectId);

} // namespace local_backend
