#include "models/company.h"

#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

Company Company::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Company");
    return Company{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .name = row.text("name"),
        .industry = row.optionalText("industry"),
        .size = row.optionalText("size"),
        .location = row.optionalText("location"),
        .website = row.optionalText("website"),
        .glassdoorUrl = row.optionalText("glassdoor_url"),
        .notes = row.optionalText("notes"),
        .status = row.optionalText("status"),
        .interestLevel = row.optionalInteger("interest_level"),
        .currentRound = row.optionalText("current_round"),
        .contactOrigin = row.optionalText("contact_origin"),
        .createdAt = row.dateTime("created_at"),
        .updatedAt = row.dateTime("updated_at"),
    };
}

QJsonObject Company::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("name"), name},
        {QStringLiteral("industry"), toJsonValue(industry)},
        {QStringLiteral("size"), toJsonValue(size)},
        {QStringLiteral("location"), toJsonValue(location)},
        {QStringLiteral("website"), toJsonValue(website)},
        {QStringLiteral("glassdoor_url"), toJsonValue(glassdoorUrl)},
        {QStringLiteral("notes"), toJsonValue(notes)},
        {QStringLiteral("status"), toJsonValue(status)},
        {QStringLiteral("interest_level"), toJsonValue(interestLevel)},
        {QStringLiteral("current_round"), toJsonValue(currentRound)},
        {QStringLiteral("contact_origin"), toJsonValue(contactOrigin)},
        {QStringLiteral("created_at"), isoValue(createdAt)},
        {QStringLiteral("updated_at"), isoValue(updatedAt)},
    };
}

Company Company::copyWith(const Changes& changes) const {
    Company copy = *this;
    if (changes.interestLevel)
        copy.interestLevel = changes.interestLevel;
    if (changes.notes)
        copy.notes = changes.notes;
    if (changes.status)
        copy.status = changes.status;
    return copy;
}

QString Company::toString() const {
    return QStringLiteral("Company(id: %1, name: %2, status: %3)").arg(id, name, records::orNull(status));
}

bool Company::operator==(const Company& other) const {
    return id == other.id && userId == other.userId && name == other.name && industry == other.industry &&
           size == other.size && location == other.location && website == other.website &&
           glassdoorUrl == other.glassdoorUrl && notes == other.notes && status == other.status &&
           interestLevel == other.interestLevel && currentRound == other.currentRound &&
           contactOrigin == other.contactOrigin && dates::identical(createdAt, other.createdAt) &&
           dates::identical(updatedAt, other.updatedAt);
}

size_t qHash(const Company& c, size_t seed) {
    return records::HashBuilder(seed)
        .add(c.id)
        .add(c.userId)
        .add(c.name)
        .add(c.industry)
        .add(c.size)
        .add(c.location)
        .add(c.website)
        .add(c.glassdoorUrl)
        .add(c.notes)
        .add(c.status)
        .add(c.interestLevel)
        .add(c.currentRound)
        .add(c.contactOrigin)
        .add(c.createdAt)
        .add(c.updatedAt)
        .result();
}

} // namespace vorlin
