#include "storage_key.h"

#include <QStringList>
#include <QUuid>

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

bool isAcceptedObjectName(const QString& key) {
    static const QString punctuation = QStringLiteral("_/!.*'() &$=@;:+,?-");
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!alnum && !punctuation.contains(c))
            return false;
    }
    return isValidObjectKey(key);
}

bool isValidBucketId(const QString& id) {
    return isValidObjectKey(id) && !id.contains(u'/');
}

std::optional<QString> objectFilePath(const QString& root, const QString& objectId) {
    const QUuid id = QUuid::fromString(objectId);
    if (id.isNull() || objectId.size() != 36 || id.toString(QUuid::WithoutBraces) != objectId.toLower())
        return std::nullopt;
    return root + QStringLiteral("/objects/") + id.toString(QUuid::WithoutBraces);
}

} // namespace local_backend
