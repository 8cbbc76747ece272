/*
 * Converts a certifications row between a JSON object and a Certification. user_id and name
 * default to the empty text when missing, dates are read leniently and written through dayValue,
 * and the hash uses only the id, matching id-only equality.
 */
#include "models/certification.h"

#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

Certification Certification::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Certification");
    return Certification{
        .id = row.text("id"),
        .userId = row.textOr("user_id", QString()),
        .name = row.textOr("name", QString()),
        .issuer = row.optionalText("issuer"),
        .dateEarned = row.lenientDay("date_earned"),
        .expiryDate = row.lenientDay("expiry_date"),
        .url = row.optionalText("url"),
    };
}

QJsonObject Certification::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("name"), name},
        {QStringLiteral("issuer"), toJsonValue(issuer)},
        {QStringLiteral("date_earned"), dayValue(dateEarned)},
        {QStringLiteral("expiry_date"), dayValue(expiryDate)},
        {QStringLiteral("url"), toJsonValue(url)},
    };
}

QString Certification::toString() const {
    return QStringLiteral("Certification(id: %1, name: %2, issuer: %3)")
        .arg(id, name, records::orNull(issuer));
}

size_t qHash(const Certification& certification, size_t seed) {
    return qHash(certification.id, seed);
}

} // namespace vorlin
