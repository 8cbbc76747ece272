#pragma once

#include "models/attachment.h"

#include <backend/backend_client.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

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
    explicit AttachmentRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // "attachments/company/<record id>/<new UUID>_<file name>", the name unchanged. Path segments are
    // encoded on the wire, so the stored object's key is exactly this text.
    static QString objectPathFor(const QString& recordId, const QString& fileName,
                                 const QString& recordType = QStringLiteral("company"));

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
    // Never replaces an object already at `path`; returns `path`.
    QCoro::Task<QString> uploadFile(QByteArray bytes, std::optional<QString> contentType, QString path);

    // The object path in `fileUrl`: the percent-decoded rest after "/object/public/<bucket>/" when the
    // text holds that marker, else the text itself. Throws std::invalid_argument on a malformed escape
    // after the marker.
    static QString storagePathFor(const QString& fileUrl,
                                  const QString& bucket = QStringLiteral("documents"));
    // A full address that serves the file for an hour.
    QCoro::Task<QString> signedUrlFor(QString fileUrl);

private:
    kit::backend::BackendClient* m_client;
};

} // namespace vorlin
