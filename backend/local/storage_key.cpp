/*
 * Checks storage object keys and bucket ids, decodes percent-encoded paths, and maps object ids to
 * their files on disk. A key is checked character by character and then segment by segment between
 * '/' marks. The object-name check adds a fixed character set on top of the key check, and a
 * bucket id is a key without '/'.
 */
#include "storage_key.h"

#include <QStringList>
#include <QUuid>

namespace local_backend {

bool isValidObjectKey(const QString& key) {
    // The 1024 limit counts UTF-8 bytes, not characters.
    if (key.isEmpty() || key.startsWith(u'/') || key.toUtf8().size() > 1024)
        return false;
    for (const QChar c : key) {
        // Refuses the backslash, the C0 controls, DEL and the C1 controls 0x80 to 0x9f.
        if (c == u'\\' || c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return false;
    }
    // Splitting on '/' makes "a//b" and "a/" fail through their empty segments.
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

std::optional<QString> decodeUri(QByteArrayView encoded) {
    static constexpr QByteArrayView kept = ";/?:@&=+$,#";
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out += encoded[i];
            continue;
        }
        // An escape needs two hex digits after its '%', so "a%2" and "%zz" fail.
        if (i + 2 >= encoded.size() || hex(encoded[i + 1]) < 0 || hex(encoded[i + 2]) < 0)
            return std::nullopt;
        const char byte = char(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2]));
        // The escape of a kept character is copied as sent, its hex case included, so "%2C" stays
        // "%2C" while "%41" becomes "A".
        if (kept.contains(byte))
            out += encoded.sliced(i, 3);
        else
            out += byte;
        i += 2;
    }
    const QString text = QString::fromUtf8(out);
    // Bytes that are not UTF-8 do not survive the round trip through QString, so any mismatch
    // refuses the path.
    if (text.toUtf8() != out)
        return std::nullopt;
    return text;
}

bool isValidBucketId(const QString& id) {
    return isValidObjectKey(id) && !id.contains(u'/');
}

std::optional<QString> objectFilePath(const QString& root, const QString& objectId) {
    const QUuid id = QUuid::fromString(objectId);
    // fromString also accepts braced forms. The size of 36 and the comparison with the lower-cased
    // canonical text admit only the bare hyphenated form, in either case. The file name is always
    // written in lower case.
    if (id.isNull() || objectId.size() != 36 || id.toString(QUuid::WithoutBraces) != objectId.toLower())
        return std::nullopt;
    return root + QStringLiteral("/objects/") + id.toString(QUuid::WithoutBraces);
}

} // namespace local_backend
