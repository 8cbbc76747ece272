/*
 * Stores attachment files in the storage bucket and their rows in `attachments`. New files go to
 * "attachments/<type>/<record id>/<uuid>_<safe name>". `addAttachment` uploads first and writes
 * the row second, and removes the upload if the row fails. A `file_url` may be a bare object path
 * or a public bucket URL. `objectNamedBy` turns either form into an object name, and gives an
 * empty name for any other http link. Listing walks folders with offset paging, and removal goes
 * in batches of `pageSize`.
 */
#include "repositories/attachment_repository.h"

#include "core/file_types.h"
#include "repositories/repository_support.h"

#include <async/async.h>

#include <QJsonArray>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace vorlin {

using namespace repository;

namespace {

// Every storage call in this file uses this one bucket.
const QString kBucket = QStringLiteral("documents");

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a byte that is not a hex digit, which `percentDecodeStrict` treats as a malformed
    // escape.
    return -1;
}

// Percent-decodes `text` as UTF-8; a "%" without two hex digits after it, or bytes that are no
// UTF-8, throw.
QString percentDecodeStrict(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != '%') {
            out += in.at(i);
            continue;
        }
        // Both digits must exist: "a%2" ends too early and throws, while "a%20b" decodes to "a b".
        const int high = i + 2 < in.size() ? hexDigit(in.at(i + 1)) : -1;
        const int low = i + 2 < in.size() ? hexDigit(in.at(i + 2)) : -1;
        if (high < 0 || low < 0)
            throw std::invalid_argument("Malformed percent escape in a file address");
        // For example, '2' and '0' give 2*16+0 = 32, a space.
        out += char(high * 16 + low);
        i += 2;
    }
    const QString decoded = QString::fromUtf8(out);
    // Bytes that are not valid UTF-8 turn into replacement characters on decoding, so re-encoding
    // no longer matches. A lone "%FF" therefore throws.
    if (decoded.toUtf8() != out)
        throw std::invalid_argument("A file address that is not UTF-8");
    return decoded;
}

// `name` within `folder` ("" for the bucket's top).
QString inFolder(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

} // namespace

QString AttachmentRepository::folderOf(const QString& recordId, const QString& recordType) {
    // For example, ("42", "company") gives "attachments/company/42".
    return QStringLiteral("attachments/") + recordType + QLatin1Char('/') + recordId;
}

QString AttachmentRepository::safeObjectName(const QString& fileName) {
    static const QString signs = QStringLiteral("_!.*'() -");
    const auto ascii = [](const QString& text) {
        QString out;
        bool replaced = false;
        // Compatibility decomposition splits an accented letter into its base letter and a
        // combining mark. The mark is dropped, so "é" becomes "e".
        for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
            if (c.category() == QChar::Mark_NonSpacing)
                continue;
            const char16_t u = c.unicode();
            const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                              (u >= u'0' && u <= u'9') || signs.contains(c);
            if (kept)
                out += c;
            else if (!replaced)
                out += QLatin1Char('_');
            replaced = !kept;
        }
        return out;
    };
    const auto trimmed = [](QString text) {
        static const QString ends = QStringLiteral(" ._");
        // Trims '.', ' ' and '_' from both ends.
        while (!text.isEmpty() && ends.contains(text.back()))
            text.chop(1);
        while (!text.isEmpty() && ends.contains(text.front()))
            text.remove(0, 1);
        return text;
    };
    QString base = fileName;
    QString extension;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // `dot > 0` leaves a name that starts with its only dot, such as ".env", whole as the base
    // with no extension.
    if (dot > 0) {
        const QString candidate = ascii(fileName.mid(dot + 1));
        // The extension is kept only if it is 1 to 16 ASCII letters or digits after conversion.
        // "Résumé.PDF" gives ".PDF". "x.tar gz" keeps no extension because of the space.
        const bool plain = !candidate.isEmpty() && candidate.size() <= 16 &&
                           std::all_of(candidate.cbegin(), candidate.cend(),
                                       [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
        if (plain) {
            extension = QLatin1Char('.') + candidate;
            base = fileName.left(dot);
        }
    }
    // The base is trimmed, cut to leave room for the extension and its dot, then trimmed again.
    // The second trim is needed because the cut can leave a trailing '.', ' ' or '_'.
    base = trimmed(trimmed(ascii(base)).left(maxObjectNameLength - extension.size()));
    if (base.isEmpty())
        base = QStringLiteral("file");
    return base + extension;
}

QString AttachmentRepository::objectPathFor(const QString& recordId, const QString& fileName,
                                            const QString& recordType) {
    // The random UUID keeps two uploads of the same name under one record from landing on the same
    // path.
    return folderOf(recordId, recordType) + QLatin1Char('/') +
           QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('_') + safeObjectName(fileName);
}

QCoro::Task<QList<Attachment>> AttachmentRepository::fetchAttachments(QString recordId) {
    // Only rows of record type "company" are listed, whatever record the id belongs to.
    const QJsonArray rows = co_await m_client->from(QStringLiteral("attachments"))
                                .select()
                                .eq(QStringLiteral("record_type"), QStringLiteral("company"))
                                .eq(QStringLiteral("record_id"), recordId)
                                .order(QStringLiteral("created_at"), {.ascending = false})
                                .executeAll();
    co_return records<Attachment>(rows);
}

QCoro::Task<Attachment> AttachmentRepository::createAttachment(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("attachments"));
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    const QJsonObject row = co_await insertOnce(*m_client, QStringLiteral("attachments"), values);
    co_return Attachment::fromJson(row);
}

QCoro::Task<Attachment> AttachmentRepository::addAttachment(NewAttachment file) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("attachments"));
    // An unrecognised name gives no type; the upload then sends an empty content type and the row
    // stores null.
    const std::optional<QString> mimeType = guessMimeType(file.fileName);
    const QString path = objectPathFor(file.recordId, file.fileName, file.recordType);
    // The object path itself, not a URL, is what goes into `file_url`.
    const QString stored = co_await uploadFile(std::move(file.bytes), mimeType, path);
    QJsonObject values{
        {QStringLiteral("id"), file.id},
        {QStringLiteral("record_type"), file.recordType},
        {QStringLiteral("record_id"), file.recordId},
        {QStringLiteral("file_name"), file.fileName},
        {QStringLiteral("file_url"), stored},
        {QStringLiteral("file_size"), QJsonValue(file.fileSize)},
        {QStringLiteral("mime_type"), mimeType ? QJsonValue(*mimeType) : QJsonValue(QJsonValue::Null)},
    };
    // `co_await` is not allowed inside a catch handler. So the failure is kept here, and the
    // cleanup runs after the handler ends.
    std::exception_ptr failure;
    try {
        co_return co_await createAttachment(values);
    } catch (...) {
        failure = std::current_exception();
    }
    const QStringList uploaded(stored);
    try {
        co_await m_client->storage(kBucket).remove(uploaded);
    } catch (...) {
        // A failed removal is only logged, so the caller still receives the row's error rather
        // than the storage one.
        kit::async::logCurrentException(QStringLiteral("Removing an upload whose row was not written"));
    }
    // Rethrows the original error from writing the row.
    std::rethrow_exception(failure);
}

QCoro::Task<void> AttachmentRepository::deleteAttachment(QString id, QString fileUrl) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("attachments"));
    // An external link gives an empty path, so only the row is deleted. If removing the object
    // throws, the row remains.
    const QString path = objectNamedBy(fileUrl);
    if (!path.isEmpty()) {
        const QStringList paths(path);
        co_await m_client->storage(kBucket).remove(paths);
    }
    co_await m_client->from(QStringLiteral("attachments")).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<void> AttachmentRepository::deleteAllOf(QString recordId, QString recordType) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("attachments"));
    // Gathers the files under the record's folder plus any the rows name elsewhere. `seen` keeps
    // each path once.
    QStringList paths = co_await objectsIn(folderOf(recordId, recordType));
    QSet<QString> seen(paths.cbegin(), paths.cend());
    const QJsonArray rows = co_await m_client->from(QStringLiteral("attachments"))
                                .select(QStringLiteral("id,file_url"))
                                .eq(QStringLiteral("record_type"), recordType)
                                .eq(QStringLiteral("record_id"), recordId)
                                .executeAll();
    for (const QJsonValue& row : rows) {
        const QString path = objectNamedBy(row.toObject().value(QStringLiteral("file_url")).toString());
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            paths << path;
        }
    }
    // Files are removed before rows, so if removal fails the rows still name the files for a later
    // attempt.
    co_await removeObjects(paths);
    co_await m_client->from(QStringLiteral("attachments"))
        .del()
        .eq(QStringLiteral("record_type"), recordType)
        .eq(QStringLiteral("record_id"), recordId)
        .execute();
}

QCoro::Task<QStringList> AttachmentRepository::objectsIn(QString folder) {
    QStringList paths;
    QStringList folders{folder};
    const kit::backend::StorageBucket bucket = m_client->storage(kBucket);
    // Folders are queued and visited breadth-first; subfolders found on a page are appended to the
    // queue.
    while (!folders.isEmpty()) {
        const QString current = folders.takeFirst();
        // a server may answer fewer entries than asked for with more to come: only an empty page ends
        for (int offset = 0;;) {
            // The offset advances by the number of entries actually returned.
            const QJsonArray entries = co_await bucket.list(current, pageSize, offset);
            if (entries.isEmpty())
                break;
            offset += int(entries.size());
            for (const QJsonValue& entry : entries) {
                const QString name = entry.toObject().value(QStringLiteral("name")).toString();
                if (name.isEmpty())
                    continue;
                // a folder below has no id
                if (entry.toObject().value(QStringLiteral("id")).isNull())
                    folders << inFolder(current, name);
                else
                    paths << inFolder(current, name);
            }
        }
    }
    co_return paths;
}

QCoro::Task<QStringList> AttachmentRepository::storedObjectsOf(QString userId) {
    QStringList paths;
    QSet<QString> seen;
    const auto add = [&](const QString& path) {
        if (path.isEmpty() || seen.contains(path))
            return;
        seen.insert(path);
        paths << path;
    };
    // the files the rows name, wherever they lie
    const QJsonArray attachments = co_await m_client->from(QStringLiteral("attachments"))
                                       .select(QStringLiteral("id,file_url"))
                                       .eq(QStringLiteral("user_id"), userId)
                                       .executeAll();
    for (const QJsonValue& row : attachments) {
        const QJsonValue fileUrl = row.toObject().value(QStringLiteral("file_url"));
        // Rows whose `file_url` is not a string are skipped.
        if (fileUrl.isString())
            add(objectNamedBy(fileUrl.toString()));
    }
    // every object the bucket shows the user, in any folder, whether its record or a row still exists
    const QStringList visible = co_await objectsIn(QString());
    for (const QString& path : visible)
        add(path);
    co_return paths;
}

QCoro::Task<void> AttachmentRepository::removeObjects(QStringList paths) {
    const kit::backend::StorageBucket bucket = m_client->storage(kBucket);
    // `mid` clips the last batch. For example, five paths with a `pageSize` of two go out as
    // batches of 2, 2 and 1.
    for (qsizetype at = 0; at < paths.size(); at += pageSize)
        co_await bucket.remove(paths.mid(at, pageSize));
}

QCoro::Task<QString> AttachmentRepository::uploadFile(QByteArray bytes, std::optional<QString> contentType,
                                                      QString path) {
    // The client encodes each path segment itself; the path goes out as it is.
    co_await m_client->storage(kBucket).upload(path, std::move(bytes), contentType.value_or(QString()),
                                               {.cacheControl = QStringLiteral("3600"), .upsert = false});
    co_return path;
}

QString AttachmentRepository::storagePathFor(const QString& fileUrl, const QString& bucket) {
    // For example, a URL ending in ".../object/public/documents/a%20b.pdf" yields "a b.pdf" for
    // the default bucket.
    const QString marker = QStringLiteral("/object/public/") + bucket + QLatin1Char('/');
    const qsizetype at = fileUrl.indexOf(marker);
    // Without the marker the text is returned unchanged, as with the bare paths that `uploadFile`
    // stores.
    if (at < 0)
        return fileUrl;
    // This throws on a malformed escape or on bytes that are not UTF-8.
    return percentDecodeStrict(fileUrl.mid(at + marker.size()));
}

QString AttachmentRepository::objectNamedBy(const QString& fileUrl) {
    const QString path = storagePathFor(fileUrl);
    // A link left unchanged by `storagePathFor` and starting with "http" names no object in the
    // bucket, so an empty name is returned.
    if (path.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return {};
    return path;
}

QCoro::Task<QByteArray> AttachmentRepository::downloadFile(QString fileUrl,
                                                           std::function<void(qint64, qint64)> progress) {
    const QString path = objectNamedBy(fileUrl);
    // An external link or an empty `file_url` throws instead of issuing a download.
    if (path.isEmpty())
        throw std::invalid_argument("The attachment names no stored file");
    // `progress` is handed straight to the storage download.
    co_return co_await m_client->storage(kBucket).download(path, std::move(progress));
}

} // namespace vorlin
