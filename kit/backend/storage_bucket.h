#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kit::backend {

class BackendClient;

struct UploadOptions {
    QString cacheControl = QStringLiteral("3600"); // seconds
    bool upsert = false;                           // replace an object already at the path
};

// The objects of one storage bucket under /storage/v1. Paths are "folder/…/name"; each segment is
// percent-encoded on its own.
class StorageBucket {
public:
    StorageBucket(BackendClient* client, QString bucket);

    // Stores `bytes` at `path`; returns the object's key as the service names it.
    QCoro::Task<QString> upload(QString path, QByteArray bytes, QString contentType = {},
                                UploadOptions options = {}) const;
    // Removes the objects; returns those the service removed.
    QCoro::Task<QJsonArray> remove(QStringList paths) const;
    // One page of what lies directly in the folder `prefix` ("" for the bucket's top), sorted by name:
    // an object as {name, id, metadata, ...}, a folder below as {name} with a null id. Names are
    // relative to the folder; the service shows only what the caller may read.
    QCoro::Task<QJsonArray> list(QString prefix, int limit = 100, int offset = 0) const;
    // The object's bytes, fetched with the user's own token (no address that others could use);
    // `progress` is told as they arrive (see HttpRequest::progress).
    QCoro::Task<QByteArray> download(QString path,
                                     std::function<void(qint64 received, qint64 total)> progress = {}) const;
    // An absolute address through which the object can be fetched for `expiresInSeconds`; with
    // `downloadName`, the service serves it as a download to be saved under that name.
    QCoro::Task<QString> createSignedUrl(QString path, int expiresInSeconds, QString downloadName = {}) const;

private:
    BackendClient* m_client;
    QString m_bucket;
};

} // namespace kit::backend
