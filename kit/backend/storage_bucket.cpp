/*
 * Wraps one bucket's object endpoints under /storage/v1. Each method builds an HttpRequest, with
 * the bucket and object path percent-encoded into the address, and sends it through the client's
 * sendStorage. It then turns the answer's body into a key, a JSON array, raw bytes or an absolute
 * address. The client pointer is dereferenced on every call, so it must stay valid while the
 * bucket is used. The methods keep no state between calls. list and createSignedUrl throw a
 * "bad_answer" BackendException when the body lacks what they need; upload and remove fall back to
 * a built key or an empty array.
 */
#include "storage_bucket.h"

#include "backend_client.h"
#include "backend_exception.h"
#include "encoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kit::backend {

StorageBucket::StorageBucket(BackendClient* client, QString bucket)
    : m_client(client)
    , m_bucket(std::move(bucket)) {}

QCoro::Task<QString> StorageBucket::upload(QString path, QByteArray bytes, QString contentType,
                                           UploadOptions options) const {
    // Copied before the await, so the fallback key built after resuming reads no member through
    // `this`.
    const QString bucket = m_bucket;
    HttpRequest request;
    request.method = "POST";
    request.url = m_client->transport().endpoint("/storage/v1/object/" + percentEncode(bucket) + '/' +
                                                 encodeObjectPath(path));
    // An empty content type is sent as application/octet-stream.
    request.setHeader("Content-Type",
                      contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType.toUtf8());
    // cacheControl is in seconds; the default "3600" gives "max-age=3600".
    request.setHeader("Cache-Control", "max-age=" + options.cacheControl.toUtf8());
    request.setHeader("x-upsert", options.upsert ? "true" : "false");
    request.body = std::move(bytes);
    const QByteArray answer = co_await m_client->sendStorage(std::move(request));
    // When the body has no "Key" string, the key is built from the unencoded names, e.g. bucket
    // "a" and path "u1/me.png" give "a/u1/me.png".
    const QString key = QJsonDocument::fromJson(answer).object().value(QLatin1String("Key")).toString();
    co_return key.isEmpty() ? bucket + QLatin1Char('/') + path : key;
}

QCoro::Task<QJsonArray> StorageBucket::remove(QStringList paths) const {
    HttpRequest request;
    request.method = "DELETE";
    // The paths go in the JSON body as given, unencoded, and only the bucket is in the address.
    request.url = m_client->transport().endpoint("/storage/v1/object/" + percentEncode(m_bucket));
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}})
                       .toJson(QJsonDocument::Compact);
    const QByteArray answer = co_await m_client->sendStorage(std::move(request));
    // An answer that is not a JSON array yields an empty array, not an error.
    co_return QJsonDocument::fromJson(answer).array();
}

QCoro::Task<QJsonArray> StorageBucket::list(QString prefix, int limit, int offset) const {
    HttpRequest request;
    request.method = "POST";
    request.url = m_client->transport().endpoint("/storage/v1/object/list/" + percentEncode(m_bucket));
    request.setHeader("Content-Type", "application/json");
    // The order is fixed to name ascending; limit and offset select the page, e.g. limit 100 and
    // offset 200 give entries 201 to 300.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("prefix"), prefix},
                                             {QStringLiteral("limit"), limit},
                                             {QStringLiteral("offset"), offset},
                                             {QStringLiteral("sortBy"),
                                              QJsonObject{{QStringLiteral("column"), QStringLiteral("name")},
                                                          {QStringLiteral("order"), QStringLiteral("asc")}}}})
                       .toJson(QJsonDocument::Compact);
    const QByteArray answer = co_await m_client->sendStorage(std::move(request));
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    // Unlike remove, a body that is not an array throws.
    if (!doc.isArray())
        throw BackendException(QStringLiteral("The server's answer held no list of objects."), 200,
                               QStringLiteral("bad_answer"));
    co_return doc.array();
}

QCoro::Task<QByteArray> StorageBucket::download(QString path,
                                                std::function<void(qint64, qint64)> progress) const {
    HttpRequest request;
    request.url = m_client->transport().endpoint("/storage/v1/object/authenticated/" +
                                                 percentEncode(m_bucket) + '/' + encodeObjectPath(path));
    // The transport calls it with the bytes so far and the declared length, or -1.
    request.progress = std::move(progress);
    co_return co_await m_client->sendStorage(std::move(request));
}

QCoro::Task<QString> StorageBucket::createSignedUrl(QString path, int expiresInSeconds,
                                                    QString downloadName) const {
    // The answer's signedURL may be relative to /storage/v1, so the base is kept to make it
    // absolute.
    const QByteArray storageBase = m_client->transport().baseUrl() + "/storage/v1";
    HttpRequest request;
    request.method = "POST";
    request.url = m_client->transport().endpoint("/storage/v1/object/sign/" + percentEncode(m_bucket) + '/' +
                                                 encodeObjectPath(path));
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("expiresIn"), expiresInSeconds}})
                       .toJson(QJsonDocument::Compact);
    const QByteArray answer = co_await m_client->sendStorage(std::move(request));
    const QString signedPath =
        QJsonDocument::fromJson(answer).object().value(QLatin1String("signedURL")).toString();
    if (signedPath.isEmpty())
        throw BackendException(QStringLiteral("The server's answer held no signed address."), 200,
                               QStringLiteral("bad_answer"));
    QString address = signedPath;
    // A relative path such as "/object/sign/b/x?token=t" becomes
    // "<base>/storage/v1/object/sign/b/x?token=t". One without a leading slash gets one inserted.
    if (QUrl(signedPath, QUrl::TolerantMode).isRelative())
        address = QString::fromUtf8(storageBase) + (signedPath.startsWith(QLatin1Char('/')) ? "" : "/") +
                  signedPath;
    // FullyEncoded percent-encodes any raw characters the server left in the address.
    QString encoded = QUrl(address, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    // The name is fully percent-encoded (a space becomes %20). It is joined with "&" when a query
    // is already present, else with "?".
    if (!downloadName.isEmpty())
        encoded += (encoded.contains(QLatin1Char('?')) ? QStringLiteral("&download=")
                                                       : QStringLiteral("?download=")) +
                   QString::fromLatin1(QUrl::toPercentEncoding(downloadName));
    co_return encoded;
}

} // namespace kit::backend
