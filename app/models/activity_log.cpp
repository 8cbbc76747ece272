/*
 * Converts an activity_log row between a JSON object and the ActivityLog value, and gives it text,
 * equality and hashing. fromJson reads each key through JsonRow, and toJson writes the same keys
 * back, with absent optionals passed through toJsonValue and the time through isoValue.
 */
#include "models/activity_log.h"

#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

// Required keys (id, user_id, type, occurred_at) are read with text or dateTime; every other key
// is optional.
ActivityLog ActivityLog::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "ActivityLog");
    return ActivityLog{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .companyId = row.optionalText("company_id"),
        .type = row.text("type"),
        .description = row.optionalText("description"),
        .occurredAt = row.dateTime("occurred_at"),
        .relatedRecordType = row.optionalText("related_record_type"),
        .relatedRecordId = row.optionalText("related_record_id"),
        .metadata = row.optionalObject("metadata"),
        .source = row.optionalText("source"),
        .annotation = row.optionalText("annotation"),
    };
}

QJsonObject ActivityLog::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("company_id"), toJsonValue(companyId)},
        {QStringLiteral("type"), type},
        {QStringLiteral("description"), toJsonValue(description)},
        {QStringLiteral("occurred_at"), isoValue(occurredAt)},
        {QStringLiteral("related_record_type"), toJsonValue(relatedRecordType)},
        {QStringLiteral("related_record_id"), toJsonValue(relatedRecordId)},
        {QStringLiteral("metadata"), toJsonValue(metadata)},
        {QStringLiteral("source"), toJsonValue(source)},
        {QStringLiteral("annotation"), toJsonValue(annotation)},
    };
}

QString ActivityLog::toString() const {
    // An absent companyId is shown through records::orNull.
    return QStringLiteral("ActivityLog(id: %1, type: %2, companyId: %3)")
        .arg(id, type, records::orNull(companyId));
}

// Times are compared with dates::identical rather than ==. metadata is left out, so entries that
// differ only there are equal.
bool ActivityLog::operator==(const ActivityLog& other) const {
    return id == other.id && userId == other.userId && companyId == other.companyId && type == other.type &&
           description == other.description && dates::identical(occurredAt, other.occurredAt) &&
           relatedRecordType == other.relatedRecordType && relatedRecordId == other.relatedRecordId &&
           source == other.source && annotation == other.annotation;
}

// Hashes exactly the fields that operator== compares, leaving out metadata, so equal entries
// always hash alike.
size_t qHash(const ActivityLog& a, size_t seed) {
    return records::HashBuilder(seed)
        .add(a.id)
        .add(a.userId)
        .add(a.companyId)
        .add(a.type)
        .add(a.description)
        .add(a.occurredAt)
        .add(a.relatedRecordType)
        .add(a.relatedRecordId)
        .add(a.source)
        .add(a.annotation)
        .result();
}

} // namespace vorlin
