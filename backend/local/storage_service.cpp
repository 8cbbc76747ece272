/*
 * Serves object storage under /storage/v1/object/: uploads, folder listings, bulk removal, signed
 * URLs and downloads. handle() decodes the bucket and key from the path and picks the operation.
 * Each operation runs its queries in a Transaction under the caller's role and claims, so
 * row-level policies decide what it may see or change; bucket settings and the file sweep use the
 * service role instead. An object's bytes live in one file named by its row id under the data
 * folder's objects directory, while the key lives only in the table. removeUnreferencedFiles()
 * deletes files that no row names, and database errors are mapped to the service's JSON error
 * replies.
 */
#include "storage_service.h"

#include "errors.h"
#include "jwt.h"
#include "multipart.h"
#include "storage_key.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace local_backend {

namespace {

// download() answers a stored file larger than this as not found.
constexpr qint64 kMaxServedFile = 64LL * 1024 * 1024;
// The most entries one list page returns, whatever limit is asked for.
constexpr int kMaxListEntries = 1500;

HttpError notFound() {
    return storageError(404, QStringLiteral("NoSuchKey"), QStringLiteral("Object not found"),
                        QStringLiteral("not_found"));
}

HttpError accessDenied(const QString& message) {
    return storageError(403, QStringLiteral("AccessDenied"), message, QStringLiteral("Unauthorized"));
}

HttpError sqlFailure(const DbException& e) {
    const SqlError& error = e.error();
    // 23505 is a unique violation, such as a second upload to a taken key without x-upsert. 42501
    // is insufficient privilege, which policies raise. Class 22 covers data exceptions.
    if (error.sqlState == u"23505")
        return storageError(409, QStringLiteral("ResourceAlreadyExists"),
                            QStringLiteral("The resource already exists"), QStringLiteral("Duplicate"));
    if (error.sqlState == u"42501")
        return accessDenied(QStringLiteral("new row violates row-level security policy"));
    // a value the database cannot hold is the request's fault
    if (error.sqlState.startsWith(u"22"))
        return storageError(400, QStringLiteral("InvalidRequest"), error.message);
    qWarning().noquote() << "storage: database error" << error.sqlState << error.message;
    return storageError(500, QStringLiteral("InternalError"), QStringLiteral("Internal Server Error"));
}

// A header value that holds a control character (a NUL, a line break...) is refused whole.
QString headerText(const QByteArray& value, const char* what) {
    for (const char c : value) {
        // Tab is the one control byte allowed.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            throw storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Invalid %1").arg(what));
    }
    return QString::fromUtf8(value);
}

bool mimeAllowed(const QStringList& allowed, const QString& type) {
    if (allowed.isEmpty())
        return true;
    const QString bare = type.section(u';', 0, 0).trimmed().toLower();
    for (const QString& a : allowed) {
        const QString pattern = a.trimmed().toLower();
        if (pattern == bare ||
            (pattern.endsWith(QStringLiteral("/*")) && bare.startsWith(pattern.chopped(1))))
            return true;
    }
    return false;
}

// A stored header value, or `fallback` when it could break the reply's header.
QByteArray headerValue(const QVariant& stored, const QByteArray& fallback) {
    // Unlike headerText, this also rejects a tab, and an empty stored value takes the fallback
    // too.
    const QByteArray value = stored.toString().toUtf8();
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return fallback;
    }
    return value.isEmpty() ? fallback : value;
}

// `type/subtype` of a content type that is exactly one media type (parameters allowed), in lower
// case; empty when it is anything else, a list included.
QByteArray singleMediaType(QByteArrayView contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArrayView essence =
        contentType.first(semicolon < 0 ? contentType.size() : semicolon).trimmed();
    const qsizetype slash = essence.indexOf('/');
    // Type and subtype must each pass isToken.
    if (slash < 0 || !isToken(essence.first(slash)) || !isToken(essence.sliced(slash + 1)))
        return {};
    // Each parameter must be a token name, '=', then a quoted string or a token value, with
    // parameters separated by ';'. "text/plain; charset=utf-8" gives "text/plain"; an unterminated
    // quote or a stray character makes the result empty.
    QByteArrayView rest = semicolon < 0 ? QByteArrayView() : contentType.sliced(semicolon + 1);
    while (!rest.trimmed().isEmpty()) {
        rest = rest.trimmed();
        const qsizetype eq = rest.indexOf('=');
        if (eq <= 0 || !isToken(rest.first(eq)))
            return {};
        rest = rest.sliced(eq + 1);
        qsizetype end = 0;
        if (rest.startsWith('"')) {
            end = 1;
            // A backslash skips the character it escapes, so an escaped quote does not end the
            // string.
            while (end < rest.size() && rest[end] != '"')
                end += rest[end] == '\\' ? 2 : 1;
            if (end >= rest.size())
                return {};
            ++end;
        } else {
            while (end < rest.size() && rest[end] != ';')
                ++end;
            if (!isToken(rest.first(end).trimmed()))
                return {};
        }
        rest = rest.sliced(end).trimmed();
        if (rest.isEmpty())
            break;
        if (!rest.startsWith(';'))
            return {};
        rest = rest.sliced(1);
    }
    return essence.toByteArray().toLower();
}

// Types a browser may show in place; any other (HTML, SVG, scripts, lists of types, what cannot be
// read...) is served as a download, so that it never runs with this server's address.
bool servedInline(const QByteArray& contentType) {
    static const QByteArray inert[] = {"image/png",  "image/jpeg",      "image/gif",
                                       "image/webp", "application/pdf", "text/plain"};
    const QByteArray type = singleMediaType(contentType);
    // An empty result from singleMediaType matches none of these, so such content is served as a
    // download.
    return std::find(std::begin(inert), std::end(inert), type) != std::end(inert);
}

QByteArray attachmentDisposition(const QString& name) {
    // The filename* form carries the name as percent-encoded UTF-8, so names outside ASCII can go
    // in the header.
    return "attachment; filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

QStringList textArray(const QVariant& json) {
    QStringList items;
    // A NULL array arrives as empty text, which parses to no array and gives an empty list;
    // mimeAllowed reads that as any type allowed.
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toString().toUtf8()).array())
        items.append(v.toString());
    return items;
}

} // namespace

void StorageService::removeUnreferencedFiles() {
    const QDir objects(m_context.settings.dataDir + QStringLiteral("/objects"));
    const QStringList files = objects.entryList(QDir::Files);
    // With no files there is nothing to sweep, and the database is not asked.
    if (files.isEmpty())
        return;
    QSet<QString> kept;
    try {
        Transaction tx(*m_context.db);
        tx.asRole(DbRole::ServiceRole);
        for (const QVariantList& row : tx.query(QStringLiteral("SELECT id::text FROM storage.objects")))
            kept.insert(row.value(0).toString());
        tx.commit();
    } catch (const DbException& e) {
        qWarning().noquote() << "storage: cannot list the stored objects:" << e.error().message;
        // When the ids cannot be read nothing is removed, since every file would then look
        // unreferenced.
        return;
    }
    for (const QString& name : files) {
        // only files named by an object id; a file being written has a name of its own
        const auto path = objectFilePath(m_context.settings.dataDir, name);
        // Ids come from id::text in lower case, hence the lowered file name.
        if (path && !kept.contains(name.toLower()) && !QFile::remove(*path))
            qWarning() << "storage: could not remove a stored file";
    }
}

bool StorageService::isOpen(const QByteArray& method, const QByteArray& path) {
    // A signed GET or HEAD carries its own token in the query, so it needs no API key.
    return (method == "GET" || method == "HEAD") && path.startsWith("object/sign/");
}

Caller StorageService::caller(const HttpRequest& request) const {
    const Bearer b = readBearer(m_context, request);
    switch (b.status) {
    case BearerStatus::Missing:
        // Without a bearer token the caller comes from the API key alone; each bad token status is
        // answered 403 with its own message.
        return callerOfApiKey(m_context, request);
    case BearerStatus::Malformed:
        throw accessDenied(QStringLiteral("jwt malformed"));
    case BearerStatus::BadSignature:
        throw accessDenied(QStringLiteral("invalid signature"));
    case BearerStatus::Expired:
        throw accessDenied(QStringLiteral("jwt expired"));
    case BearerStatus::BadRole:
        throw accessDenied(QStringLiteral("invalid role"));
    case BearerStatus::Ok:
        break;
    }
    return b.caller;
}

// A token outlives its user; a user who no longer exists writes nothing.
Caller StorageService::writer(const HttpRequest& request) const {
    // Only authenticated callers are checked, as the other roles have no user row.
    const Caller who = caller(request);
    if (who.role != DbRole::Authenticated)
        return who;
    Transaction tx(*m_context.db);
    tx.asRole(DbRole::AuthAdmin);
    // An id that is no UUID fails before the query runs, so the cast to uuid is never reached.
    const bool exists =
        !QUuid::fromString(who.userId()).isNull() &&
        !tx.query(QStringLiteral("SELECT 1 FROM auth.users WHERE id = ?::uuid"), {who.userId()}).isEmpty();
    tx.commit();
    if (!exists)
        throw accessDenied(QStringLiteral("The user of this token no longer exists"));
    return who;
}

QString StorageService::filePath(const QString& objectId) const {
    const auto path = objectFilePath(m_context.settings.dataDir, objectId);
    // An id read from the table that objectFilePath refuses is a server fault, answered 500.
    if (!path)
        throw storageError(500, QStringLiteral("InternalError"), QStringLiteral("Internal Server Error"));
    return *path;
}

HttpReply StorageService::handle(const HttpRequest& request, const QByteArray& path) {
    if (!path.startsWith("object/"))
        throw storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
    // 7 is the length of "object/"; the 5 and 14 below are the lengths of "list/" or "sign/" and
    // of "authenticated/".
    QByteArray rest = path.mid(7);
    if (rest.startsWith("list/") && request.method == "POST") {
        const auto bucket = percentDecode(rest.mid(5));
        if (!bucket || !isValidBucketId(*bucket))
            throw storageError(400, QStringLiteral("InvalidBucketName"),
                               QStringLiteral("The bucket name is invalid"));
        try {
            return list(request, *bucket);
        } catch (const DbException& e) {
            throw sqlFailure(e);
        }
    }
    const bool reading = request.method == "GET" || request.method == "HEAD";
    bool signing = false;
    bool authenticated = false;
    // sign/ is taken for any method, but authenticated/ only for reads, so on any other method it
    // stays part of the bucket name.
    if (rest.startsWith("sign/")) {
        signing = true;
        rest = rest.mid(5);
    } else if (reading && rest.startsWith("authenticated/")) {
        authenticated = true;
        rest = rest.mid(14);
    }
    const qsizetype slash = rest.indexOf('/');
    const auto bucket = percentDecode(slash < 0 ? rest : rest.left(slash));
    if (!bucket || !isValidBucketId(*bucket))
        throw storageError(400, QStringLiteral("InvalidBucketName"),
                           QStringLiteral("The bucket name is invalid"));
    // A path that holds only the bucket is a bulk removal: DELETE with a JSON body.
    if (slash < 0) {
        if (!signing && !authenticated && request.method == "DELETE")
            return removeObjects(request, *bucket);
        throw storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
    }
    const auto key = percentDecode(rest.mid(slash + 1));
    // The key shown in the error is empty when it could not be decoded.
    const Target target{*bucket, key.value_or(QString())};
    if (!key || !isValidObjectKey(*key))
        throw storageError(400, QStringLiteral("InvalidKey"),
                           QStringLiteral("Invalid key: %1").arg(target.key));
    // sign/ with POST signs, sign/ with GET or HEAD downloads by token, authenticated/ downloads
    // as the caller, and a plain POST uploads. Any other combination, a plain GET included, falls
    // through to the 404 below.
    try {
        // `rest` is the bucket and key still encoded as sent, which sign() needs for the signed
        // path.
        if (signing && request.method == "POST")
            return sign(request, target, rest);
        if (signing && reading)
            return signedDownload(request, target);
        if (authenticated)
            return download(request, target, caller(request));
        if (!signing && request.method == "POST") {
            // Only uploads are held to the stricter name set; reads and removals accept any valid
            // key.
            if (!isAcceptedObjectName(target.key))
                throw storageError(400, QStringLiteral("InvalidKey"),
                                   QStringLiteral("Invalid key: %1").arg(target.key));
            return upload(request, target);
        }
    } catch (const DbException& e) {
        throw sqlFailure(e);
    }
    throw storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
}

namespace {

// What an upload stores: the raw body, or the file part of a form as the service's own clients send it.
struct Upload {
    QByteArray bytes;
    QString contentType;
    QString cacheControl;
};

Upload uploadOf(const HttpRequest& request) {
    // Without a form-data boundary the whole body is the file, and the request headers give its
    // type and cache control, defaulting to application/octet-stream and no-cache.
    const QByteArray type = request.header("content-type").trimmed();
    const auto boundary = formDataBoundary(type);
    if (!boundary) {
        const QByteArray cacheControl = request.header("cache-control");
        return {request.body,
                type.isEmpty() ? QStringLiteral("application/octet-stream")
                               : headerText(type, "Content-Type header"),
                cacheControl.isEmpty() ? QStringLiteral("no-cache")
                                       : headerText(cacheControl, "Cache-Control header")};
    }
    const auto parts = parseFormData(request.body, *boundary);
    if (!parts)
        throw storageError(400, QStringLiteral("InvalidRequest"),
                           QStringLiteral("The multipart body could not be read"));
    Upload upload{{}, QStringLiteral("application/octet-stream"), QStringLiteral("no-cache")};
    int files = 0;
    for (const MultipartPart& part : *parts) {
        // A cacheControl field holds seconds and becomes "max-age=" followed by them, so "3600"
        // gives max-age=3600. A metadata field without a filename is skipped. Every other part
        // counts as the file, and its own content type replaces the default.
        if (part.name == "cacheControl" && !part.filename) {
            upload.cacheControl =
                QStringLiteral("max-age=") + headerText(part.body.trimmed(), "cacheControl field");
        } else if (part.name != "metadata" || part.filename) {
            ++files;
            upload.bytes = part.body;
            if (!part.contentType.isEmpty())
                upload.contentType = headerText(part.contentType, "Content-Type of the file part");
        }
    }
    // No file part, or two, is refused, so the part taken above is the only one.
    if (files != 1)
        throw storageError(400, QStringLiteral("InvalidRequest"),
                           QStringLiteral("The multipart body must hold exactly one file"));
    return upload;
}

} // namespace

HttpReply StorageService::upload(const HttpRequest& request, const Target& target) {
    // The caller is checked before the body is parsed, so a token of a removed user gets 403
    // whatever it sends.
    const Caller who = writer(request);
    // Only the word true, in any case and with surrounding spaces, turns on upsert.
    const bool upsert = request.header("x-upsert").trimmed().toLower() == "true";
    const Upload upload = uploadOf(request);
    const QString& contentType = upload.contentType;

    Transaction tx(*m_context.db);
    // The bucket is read as the service role, so its limits apply whether or not the caller may
    // see the bucket row.
    tx.asRole(DbRole::ServiceRole);
    const Rows bucket = tx.query(
        QStringLiteral("SELECT file_size_limit, array_to_json(allowed_mime_types)::text FROM storage.buckets "
                       "WHERE id = ?"),
        {target.bucket});
    if (bucket.isEmpty())
        throw storageError(404, QStringLiteral("NoSuchBucket"), QStringLiteral("Bucket not found"),
                           QStringLiteral("Bucket not found"));
    // the project's limit, or the bucket's own when it is lower
    qint64 limit = m_context.settings.fileSizeLimit;
    // A NULL bucket limit keeps the project's. With a project limit of 50 MiB and a bucket limit
    // of 1 MiB, a 2 MiB body is refused with 413.
    if (!bucket.first().value(0).isNull())
        limit = std::min(limit, bucket.first().value(0).toLongLong());
    if (upload.bytes.size() > limit)
        throw HttpError(
            HttpReply::json(413, QJsonDocument(QJsonObject{
                                                   {"statusCode", QStringLiteral("413")},
                                                   {"code", QStringLiteral("EntityTooLarge")},
                                                   {"error", QStringLiteral("Payload too large")},
                                                   {"message", QStringLiteral("The object exceeded the "
                                                                              "maximum allowed size")},
                                               })
                                     .toJson(QJsonDocument::Compact)));
    // The size is checked before the type, so a body that is both too large and of a refused type
    // gets 413.
    if (!mimeAllowed(textArray(bucket.first().value(1)), contentType))
        throw storageError(415, QStringLiteral("InvalidMimeType"),
                           QStringLiteral("mime type %1 is not supported").arg(contentType),
                           QStringLiteral("invalid_mime_type"));

    // eTag is the quoted hex MD5 of the stored bytes; size and contentLength are both the body's
    // byte count.
    const QJsonObject metadata{
        {"eTag", QStringLiteral("\"%1\"").arg(QString::fromLatin1(
                     QCryptographicHash::hash(upload.bytes, QCryptographicHash::Md5).toHex()))},
        {"size", upload.bytes.size()},
        {"mimetype", contentType},
        {"cacheControl", upload.cacheControl},
        {"lastModified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"contentLength", upload.bytes.size()},
        {"httpStatusCode", 200},
    };
    // The insert runs as the caller so that insert policies apply; auth.uid() fills owner and
    // owner_id only for an authenticated caller.
    tx.asRole(who.role, who.claimsJson);
    const QString owner =
        who.role == DbRole::Authenticated ? QStringLiteral("auth.uid()") : QStringLiteral("NULL");
    QString sql = QStringLiteral("INSERT INTO storage.objects (bucket_id, name, owner, owner_id, metadata) "
                                 "VALUES (?, ?, %1, %1::text, ?::jsonb)")
                      .arg(owner);
    // With upsert, an existing row keeps its id and takes the new owner and metadata. Without
    // upsert, a taken key raises a unique violation, which handle() maps to 409.
    if (upsert)
        sql +=
            QStringLiteral(" ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner, "
                           "owner_id = EXCLUDED.owner_id, metadata = EXCLUDED.metadata, updated_at = now()");
    sql += QStringLiteral(" RETURNING id::text");
    const Rows inserted =
        tx.query(sql, {target.bucket, target.key,
                       QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact))});
    // RETURNING gives the new id or the kept one, so an upsert replaces the same file.
    const QString id = inserted.value(0).value(0).toString();

    // the bytes live under the row's id; the key lives only in the table
    const QString path = filePath(id);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw storageError(500, QStringLiteral("InternalError"), QStringLiteral("Internal Server Error"));
    // QSaveFile writes under a name of its own and replaces the target on commit, so a failed
    // write leaves any earlier bytes in place, and the sweep skips the partial file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(upload.bytes) != upload.bytes.size() || !file.commit())
        throw storageError(500, QStringLiteral("InternalError"), QStringLiteral("Internal Server Error"));
    // The row is committed only once its file is in place; any failure above throws before this
    // point.
    tx.commit();
    return HttpReply::json(200,
                           QJsonDocument(QJsonObject{{"Key", target.bucket + u'/' + target.key}, {"Id", id}})
                               .toJson(QJsonDocument::Compact));
}

HttpReply StorageService::removeObjects(const HttpRequest& request, const QString& bucket) {
    const Caller who = writer(request);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    const QJsonValue prefixes = doc.object().value("prefixes");
    // The body must be an object holding a non-empty array of prefixes.
    if (error.error != QJsonParseError::NoError || !prefixes.isArray() || prefixes.toArray().isEmpty())
        throw storageError(400, QStringLiteral("InvalidRequest"),
                           QStringLiteral("body must have required property 'prefixes'"));
    QJsonArray names;
    for (const QJsonValue& v : prefixes.toArray()) {
        if (!v.isString())
            throw storageError(400, QStringLiteral("InvalidRequest"),
                               QStringLiteral("body/prefixes must be strings"));
        // no object can have a key that is not valid
        if (isValidObjectKey(v.toString()))
            names.append(v);
    }
    Rows rows;
    try {
        Transaction tx(*m_context.db);
        tx.asRole(who.role, who.claimsJson);
        // The removal runs as the caller, so policies limit which rows go. The first column holds
        // the removed rows as JSON and the second their ids, each '[]' when nothing matched, which
        // also covers a list whose every name was dropped.
        rows =
            tx.query(QStringLiteral("WITH _d AS (DELETE FROM storage.objects WHERE bucket_id = ? AND name IN "
                                    "(SELECT jsonb_array_elements_text(?::jsonb)) RETURNING *) "
                                    "SELECT coalesce(json_agg(_d), '[]'::json)::text, "
                                    "coalesce(json_agg(_d.id), '[]'::json)::text FROM _d"),
                     {bucket, QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact))});
        tx.commit();
    } catch (const DbException& e) {
        throw sqlFailure(e);
    }
    // An id that is not a canonical UUID yields no path and is skipped.
    const QJsonArray removed = QJsonDocument::fromJson(rows.value(0).value(1).toString().toUtf8()).array();
    // Files are removed only after the commit, so a failed removal leaves every file; a file that
    // is already gone is not reported.
    for (const QJsonValue& id : removed) {
        const auto path = objectFilePath(m_context.settings.dataDir, id.toString());
        if (path && !QFile::remove(*path) && QFile::exists(*path))
            qWarning() << "storage: could not remove a stored file";
    }
    return HttpReply::json(200, rows.value(0).value(0).toString().toUtf8());
}

// What lies directly in a folder, as the service's search lists it: the folders below first, then the
// objects, each named relative to the folder; only the rows the caller may read count.
HttpReply StorageService::list(const HttpRequest& request, const QString& bucket) {
    const Caller who = caller(request);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    const QJsonObject body = doc.object();
    const auto invalid = [](const QString& message) {
        return storageError(400, QStringLiteral("InvalidRequest"), message);
    };
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !body.value("prefix").isString())
        throw invalid(QStringLiteral("body must have required property 'prefix'"));
    // Reads an optional whole number from `least` to 1e9. Absent or null gives `fallback`, while
    // 2.5, -1 or a string is refused.
    const auto whole = [&](const char* key, int fallback, int least) {
        const QJsonValue v = body.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < least ||
            v.toDouble() > 1e9)
            throw invalid(QStringLiteral("body/%1 must be an integer >= %2").arg(key).arg(least));
        return v.toInt();
    };
    // a larger limit is answered with a page of this size, more being read by the next offset
    const int limit = std::min(whole("limit", 100, 1), kMaxListEntries);
    const int offset = whole("offset", 0, 0);
    QString prefix = body.value("prefix").toString();
    // the prefix is always a folder
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    // `level` is the path_tokens index of an entry directly in the folder: "" gives 1, "docs/"
    // gives 2.
    const int level = int(prefix.count(u'/')) + 1;
    const QString search = body.value("search").toString();
    const QJsonObject sortBy = body.value("sortBy").toObject();
    static const QStringList columns{QStringLiteral("name"), QStringLiteral("updated_at"),
                                     QStringLiteral("created_at"), QStringLiteral("last_accessed_at")};
    // sortBy defaults to name ascending; the order may be given in any case.
    const QString column = sortBy.value("column").toString(QStringLiteral("name"));
    const QString order = sortBy.value("order").toString(QStringLiteral("asc")).toLower();
    if (!columns.contains(column) || (order != u"asc" && order != u"desc"))
        throw invalid(QStringLiteral("body/sortBy must name a column and asc or desc"));
    const QString direction = order == u"asc" ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // folders have no times: they sort by name
    const QString folderOrder = QStringLiteral("name ") + direction;
    // Files sort by the chosen column and then by name, so updated_at desc gives "updated_at DESC,
    // name DESC"; with the name column they sort by name alone.
    const QString fileOrder =
        (column == u"name" ? QString() : column + u' ' + direction + QStringLiteral(", ")) + folderOrder;
    // Times are written in UTC as ISO 8601 with milliseconds and a Z.
    const QString stamp =
        QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')");
    // visible keeps the bucket's rows under the prefix whose rest starts with `search`, ignoring
    // case, with \, % and _ escaped so that they match themselves. folders groups the rows deeper
    // than `level` by their token at `level`, and files keeps the rows exactly at `level`. Folders
    // (kind 0) come before files (kind 1), each numbered in its own order, and LIMIT and OFFSET
    // page over both together.
    const QString sql =
        QStringLiteral(
            "WITH visible AS (SELECT id, name, path_tokens, created_at, updated_at, last_accessed_at, "
            "metadata "
            "FROM storage.objects WHERE bucket_id = ? AND left(name, length(?)) = ? "
            "AND lower(substr(name, length(?) + 1)) LIKE replace(replace(replace(lower(?), '\\', '\\\\'), "
            "'%', '\\%'), '_', '\\_') || '%'), "
            "folders AS (SELECT path_tokens[?] AS name FROM visible WHERE array_length(path_tokens, 1) > ? "
            "GROUP BY 1), "
            "files AS (SELECT path_tokens[?] AS name, id, created_at, updated_at, last_accessed_at, metadata "
            "FROM visible WHERE array_length(path_tokens, 1) = ?), "
            "entries AS ((SELECT 0 AS kind, row_number() OVER (ORDER BY %1) AS n, json_build_object("
            "'name', name, 'id', NULL, 'updated_at', NULL, 'created_at', NULL, 'last_accessed_at', NULL, "
            "'metadata', NULL) AS entry FROM folders) UNION ALL (SELECT 1, row_number() OVER (ORDER BY %2), "
            "json_build_object('name', name, 'id', id, 'updated_at', %3, 'created_at', %4, "
            "'last_accessed_at', %5, 'metadata', metadata) FROM files)) "
            "SELECT coalesce(json_agg(entry ORDER BY kind, n), '[]'::json)::text FROM "
            "(SELECT kind, n, entry FROM entries ORDER BY kind, n LIMIT ? OFFSET ?) page")
            .arg(folderOrder, fileOrder, stamp.arg(QStringLiteral("updated_at")),
                 stamp.arg(QStringLiteral("created_at")), stamp.arg(QStringLiteral("last_accessed_at")));
    Transaction tx(*m_context.db);
    // Running as the caller lets policies decide which rows count as visible.
    tx.asRole(who.role, who.claimsJson);
    // Parameters in order: the bucket, the prefix three times (its length, its text, its length
    // again), search, level four times, then limit and offset.
    const Rows rows =
        tx.query(sql, {bucket, prefix, prefix, prefix, search, level, level, level, level, limit, offset});
    tx.commit();
    return HttpReply::json(200, rows.value(0).value(0).toString().toUtf8());
}

HttpReply StorageService::sign(const HttpRequest& request, const Target& target, const QByteArray& sentPath) {
    const Caller who = caller(request);
    const QJsonValue expiresIn = QJsonDocument::fromJson(request.body).object().value("expiresIn");
    // a finite number of seconds that keeps the expiry within what a token can hold
    constexpr double kLongestSignature = 10.0 * 366 * 24 * 3600;
    if (!expiresIn.isDouble() || !(expiresIn.toDouble() >= 1))
        throw storageError(400, QStringLiteral("InvalidRequest"),
                           QStringLiteral("body/expiresIn must be >= 1"));
    // kLongestSignature is 3660 days, or 316,224,000 seconds.
    if (!(expiresIn.toDouble() <= kLongestSignature))
        throw storageError(
            400, QStringLiteral("InvalidRequest"),
            QStringLiteral("body/expiresIn must be at most %1").arg(qint64(kLongestSignature)));
    Transaction tx(*m_context.db);
    // The object must be visible to the caller; a row that policies hide is answered as not found.
    tx.asRole(who.role, who.claimsJson);
    const Rows rows =
        tx.query(QStringLiteral("SELECT 1 FROM storage.objects WHERE bucket_id = ? AND name = ?"),
                 {target.bucket, target.key});
    tx.commit();
    if (rows.isEmpty())
        throw notFound();
    // the signature covers the path as sent, with only what decodeURI decodes decoded
    const auto signedPath = decodeUri(sentPath);
    if (!signedPath)
        throw storageError(400, QStringLiteral("InvalidKey"),
                           QStringLiteral("Invalid key: %1").arg(target.key));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The cast drops fractional seconds: an expiresIn of 90.7 expires 90 seconds after iat.
    const QByteArray token = jwt::sign(
        QJsonObject{{"url", *signedPath}, {"iat", now}, {"exp", now + qint64(expiresIn.toDouble())}},
        m_context.settings.jwtSecret);
    // The URL is relative to the storage service's root, /storage/v1.
    const QString url = QStringLiteral("/object/sign/") + *signedPath + QStringLiteral("?token=") +
                        QString::fromLatin1(token);
    return HttpReply::json(200,
                           QJsonDocument(QJsonObject{{"signedURL", url}}).toJson(QJsonDocument::Compact));
}

// The signature's path must be the object's whole decoded path: a key signed with escapes left in it
// (a comma, a plus, an ampersand...) does not open, as on the hosted service.
HttpReply StorageService::signedDownload(const HttpRequest& request, const Target& target) {
    const QByteArray token = request.queryValue(u"token").value_or(QString()).toUtf8();
    const jwt::Verified v =
        jwt::verify(token, m_context.settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    // An expired token is reported as expired; any other failure reads as a bad signature.
    if (v.status == jwt::Status::Expired)
        throw storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("jwt expired"));
    if (v.status != jwt::Status::Ok)
        throw storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("invalid signature"));
    if (v.claims.value("url").toString() != target.bucket + u'/' + target.key)
        throw storageError(400, QStringLiteral("InvalidSignature"),
                           QStringLiteral("The url do not match the signature"));
    // A valid signature stands for the permission, so the row is read as the service role.
    Caller service;
    service.role = DbRole::ServiceRole;
    return download(request, target, service);
}

// The object's bytes, when `reader` may see its row. A HEAD answers as a GET without the body, and a
// Range header changes neither.
HttpReply StorageService::download(const HttpRequest& request, const Target& target, const Caller& reader) {
    Transaction tx(*m_context.db);
    // The row is read as `reader`, so a row hidden by policies gives 404.
    tx.asRole(reader.role, reader.claimsJson);
    const Rows rows = tx.query(
        QStringLiteral("SELECT coalesce(metadata ->> 'mimetype', 'application/octet-stream'), "
                       "coalesce(metadata ->> 'cacheControl', 'no-cache'), id::text FROM storage.objects "
                       "WHERE bucket_id = ? AND name = ?"),
        {target.bucket, target.key});
    tx.commit();
    if (rows.isEmpty())
        throw notFound();
    // open from here on: a sweep or a removal meanwhile leaves the bytes being sent whole
    auto file = std::make_shared<QFile>(filePath(rows.first().value(2).toString()));
    // A file that cannot be opened or is larger than kMaxServedFile is answered 404 as well.
    if (!file->open(QIODevice::ReadOnly) || file->size() > kMaxServedFile)
        throw notFound();
    HttpReply reply;
    reply.status = 200;
    reply.contentType = headerValue(rows.first().value(0), "application/octet-stream");
    reply.headers.append({"Cache-Control", headerValue(rows.first().value(1), "no-cache")});
    // nosniff holds browsers to the stored content type.
    reply.headers.append({QByteArray("X-Content-Type-Options"), QByteArray("nosniff")});
    // `download` asks for a file to be saved, under the name it gives (else the key's last segment)
    const std::optional<QString> download = request.queryValue(u"download");
    // A download query, even an empty one, forces the attachment. An empty name falls back to the
    // key's last segment, so "a/b/c.pdf" downloads as "c.pdf".
    if (download || !servedInline(reply.contentType))
        reply.headers.append(
            {"Content-Disposition",
             attachmentDisposition(download && !download->isEmpty() ? *download
                                                                    : target.key.section(u'/', -1))});
    // The reply takes over the shared pointer to the open file.
    reply.file = std::move(file);
    return reply;
}

} // namespace local_backend
