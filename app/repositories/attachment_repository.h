#pragma once

#include "models/attachment.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlin {

// A picked file to attach to a record.
struct NewAttachment {
    QString id; // of the row, made once per user action
    QString recordId;
    QString fileName;
    QByteArray bytes;
    qint64 fileSize = 0; // as the file picker reports it
    QString recordType = QStringLiteral("company");
};

// The files attached to companies: the bytes in the storage bucket "documents", one `attachments` row
// per file whose `file_url` holds the object path. Backend failures pass unchanged.
class AttachmentRepository {
public:
    // Rows per read, entries per listing and objects per removal: what a hosted backend allows by
    // default.
    static constexpr int pageSize = 1000;

    explicit AttachmentRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // "attachments/company/<record id>/<new UUID>_<safe name>" (see safeObjectName). Path segments are
    // encoded on the wire, so the stored object's key is exactly this text.
    static QString objectPathFor(const QString& recordId, const QString& fileName,
                                 const QString& recordType = QStringLiteral("company"));

    // `fileName` in the characters that every hosted storage both takes in a key and signs (ASCII
    // letters, digits and _ - . ! * ' ( ) space): accents dropped, every run of other characters one
    // "_", the extension kept, at most maxObjectNameLength characters, never empty.
    static QString safeObjectName(const QString& fileName);
    static constexpr int maxObjectNameLength = 100;

    // The folder "attachments/<record type>/<record id>" that holds the record's files.
    static QString folderOf(const QString& recordId, const QString& recordType = QStringLiteral("company"));

    // The company's attachments, newest first.
    QCoro::Task<QList<Attachment>> fetchAttachments(QString recordId);
    // Sets `user_id` in `values`; NotSignedInError before any request when signed out.
    QCoro::Task<Attachment> createAttachment(QJsonObject& values);
    // Uploads the file under a new object path of its record, then writes its row (content type from
    // the name). When the row cannot be written the uploaded object is removed again and the row's
    // error passes on.
    QCoro::Task<Attachment> addAttachment(NewAttachment file);
    // Removes the stored object named by `fileUrl` (an address of another site names none), then the
    // row. An object already gone is no error; when the removal fails the row stays.
    QCoro::Task<void> deleteAttachment(QString id, QString fileUrl);
    // Removes every file of the record, whether a row names it or not (all in its folder, and those its
    // rows name elsewhere), then its rows. When a removal fails, the rows stay and the error passes on.
    QCoro::Task<void> deleteAllOf(QString recordId, QString recordType = QStringLiteral("company"));
    // Every object in `folder` ("" for the whole bucket) and in the folders below it that the user may
    // see, listed page by page until an empty page.
    QCoro::Task<QStringList> objectsIn(QString folder);
    // Every object of the user: those the user's attachment rows name and every one the bucket lists to
    // the user in any folder (its record deleted or not), each once.
    QCoro::Task<QStringList> storedObjectsOf(QString userId);
    // Removes the objects, a page per request.
    QCoro::Task<void> removeObjects(QStringList paths);
    // Never replaces an object already at `path`; returns `path`.
    QCoro::Task<QString> uploadFile(QByteArray bytes, std::optional<QString> contentType, QString path);

    // The object path in `fileUrl`: the percent-decoded rest after "/object/public/<bucket>/" when the
    // text holds that marker, else the text itself. Throws std::invalid_argument on a malformed escape
    // after the marker.
    static QString storagePathFor(const QString& fileUrl,
                                  const QString& bucket = QStringLiteral("documents"));
    // The object that a row's `file_url` names in the bucket; empty when it names none (an address of
    // another site). Throws as storagePathFor does.
    static QString objectNamedBy(const QString& fileUrl);
    // The bytes of the stored object that `fileUrl` names, fetched with the user's own token whatever
    // the characters of its key; `progress` is told as they arrive. std::invalid_argument when the row
    // names no stored object (an address of another site).
    QCoro::Task<QByteArray> downloadFile(QString fileUrl,
                                         std::function<void(qint64 received, qint64 total)> progress = {});

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
