/*
 * Converts a volunteer_work row between its JSON form and the VolunteerWork value, and gives the
 * value a short text form and a hash.
 */
#include "models/volunteer_work.h"

#include "core/json_row.h"

namespace vorlin {

VolunteerWork VolunteerWork::fromJson(const QJsonObject& object) {
    // Only `id` is read as required; every other key falls back to empty text, no date, false or
    // no description when it is absent.
    const JsonRow row(object, "VolunteerWork");
    return VolunteerWork{
        .id = row.text("id"),
        .userId = row.textOr("user_id", QString()),
        .organization = row.textOr("organization", QString()),
        .role = row.textOr("role", QString()),
        .startDate = row.lenientDay("start_date"),
        .endDate = row.lenientDay("end_date"),
        .isCurrent = row.boolOr("current", false),
        .description = row.optionalText("description"),
    };
}

QJsonObject VolunteerWork::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("organization"), organization},
        {QStringLiteral("role"), role},
        {QStringLiteral("start_date"), dayValue(startDate)},
        {QStringLiteral("end_date"), dayValue(endDate)},
        {QStringLiteral("current"), isCurrent},
        {QStringLiteral("description"), toJsonValue(description)},
    };
}

QString VolunteerWork::toString() const {
    return QStringLiteral("VolunteerWork(id: %1, organization: %2, role: %3)").arg(id, organization, role);
}

// Hashing the id alone matches operator==, which compares only ids, so equal entries always hash
// alike.
size_t qHash(const VolunteerWork& work, size_t seed) {
    return qHash(work.id, seed);
}

} // namespace vorlin
