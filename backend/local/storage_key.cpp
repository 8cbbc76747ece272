#include "storage_key.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace local_backend {

bool isValidObjectKey(const QString& key) {
    if (key.isEmpty() || key.startsWith(u'/') || key.toUtf8().size() > 1024)
        return false;
    for (const QChar c : key) {
        if (c == u'\\' || c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return false;
    }
    const QStringList segments = key.split(u'/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

bool isValidBucketId(const QString& id) {
    return isValidObjectKey(id) && !id.contains(u'/');
}

std::optional<QString> objectFilePath(const QString& root, const QString& bucket, const QString& key) {
    if (!isValidBucketId(bucket) || !isValidObjectKey(key))
        return std::nullopt;
    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(base + u'/' + bucket + u'/' + key);
    if (!path.startsWith(base + u'/'))
        return std::nullopt;
    // the deepest folder that exists must still resolve inside the root
    QString existing = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(existing) && existing.size() > base.size())
        existing = QFileInfo(existing).absolutePath();
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved != base && !resolved.startsWith(base + u'/'))
        return std::nullopt;
    const QFileInfo target(path);
    if (target.isSymLink())
        return std::nullopt;
    return path;
}

} // namespace local_backend
