#pragma once

#include "context.h"
#include "http_types.h"

namespace local_backend {

// The object storage under /storage/v1 (the storage API's wire format). Object rows live in
// storage.objects and are written under the caller's role, so the bucket policies decide; the bytes
// live in files under the data folder.
class StorageService {
public:
    explicit StorageService(Context& context)
        : m_context(context) {}

    static bool isOpen(const QByteArray& method, const QByteArray& path);

    // `path` is the percent-encoded rest after "/storage/v1/".
    HttpReply handle(const HttpRequest& request, const QByteArray& path);

    // Removes the stored files whose object rows are gone (deleted in SQL, or a write that stopped
    // before its row was committed). Failures are logged.
    void removeUnreferencedFiles();

private:
    struct Target {
        QString bucket;
        QString key;
    };

    Caller caller(const HttpRequest& request) const;
    // The caller of a write, refused when its token names a user who no longer exists.
    Caller writer(const HttpRequest& request) const;
    HttpReply upload(const HttpRequest& request, const Target& target);
    HttpReply removeObjects(const HttpRequest& request, const QString& bucket);
    HttpReply list(const HttpRequest& request, const QString& bucket);
    // `sentPath` is "<bucket>/<key>" as the request sent it.
    HttpReply sign(const HttpRequest& request, const Target& target, const QByteArray& sentPath);
    HttpReply signedDownload(const HttpRequest& request, const Target& target);
    HttpReply download(const HttpRequest& request, const Target& target, const Caller& reader);
    QString filePath(const QString& objectId) const;

    Context& m_context;
};

} // namespace local_backend
