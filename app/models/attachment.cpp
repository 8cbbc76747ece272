/*
 * Converts an attachments row between a JSON object and an Attachment, with text output and a
 * hash. The hash uses only the id, matching the header's id-only equality.
 */
#include "models/attachment.h"

#include "core/json_row.h"

#include <QHashFunctions>

namespace vorlin {

Attachment Attachment::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Attachment");
    return Attachment{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .recordType = row.text("record_type"),
        .recordId = row.text("record_id"),
        .fileName = row.text("file_name"),
        .fileUrl = row.text("file_url"),
        .fileSize = row.optionalInteger64("file_size"),
        .mimeType = row.optionalText("mime_type"),
        .createdAt = row.dateTime("created_at"),
    };
}

QJsonObject Attachment::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("record_type"), recordType},
        {QStringLiteral("record_id"), recordId},
        {QStringLiteral("file_name"), fileName},
        {QStringLiteral("file_url"), fileUrl},
        {QStringLiteral("file_size"), toJsonValue(fileSize)},
        {QStringLiteral("mime_type"), toJsonValue(mimeType)},
        {QStringLiteral("created_at"), isoValue(createdAt)},
    };
}

QString Attachment::toString() const {
    return QStringLiteral("Attachment(id: %1, fileName: %2)").arg(id, fileName);
}

// Only the id is hashed, so attachments that compare equal under the id-only operator== always
// land on the same hash, whatever their other fields hold.
size_t qHash(const Attachment& attachment, size_t seed) {
    return qHash(attachment.id, seed);
}

} // namespace vorlin
