/*
 * Converts a `profiles` row to and from the `Profile` value and gives it a changed copy, a debug
 * text, equality and a hash. `fromJson` requires `id`, `email` and both date-times and lets the
 * other columns be absent; `toJson` writes all ten columns. `operator==` and `qHash` cover the
 * same fields, so equal profiles hash the same.
 */
#include "models/profile.h"

#include "core/json_row.h"
#include "models/record_support.h"

#include <QJsonArray>

namespace vorlin {

Profile Profile::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Profile");
    return Profile{
        .id = row.text("id"),
        .fullName = row.textOr("full_name", QString()),
        .email = row.text("email"),
        .phone = row.optionalText("phone"),
        .location = row.optionalText("location"),
        .linkedinUrl = row.optionalText("linkedin_url"),
        .summary = row.optionalText("summary"),
        .targetRoles = row.lenientTextList("target_roles"),
        .createdAt = row.dateTime("created_at"),
        .updatedAt = row.dateTime("updated_at"),
    };
}

QJsonObject Profile::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("full_name"), fullName},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), toJsonValue(phone)},
        {QStringLiteral("location"), toJsonValue(location)},
        {QStringLiteral("linkedin_url"), toJsonValue(linkedinUrl)},
        {QStringLiteral("summary"), toJsonValue(summary)},
        {QStringLiteral("target_roles"), QJsonArray::fromStringList(targetRoles)},
        {QStringLiteral("created_at"), isoValue(createdAt)},
        {QStringLiteral("updated_at"), isoValue(updatedAt)},
    };
}

// The roles are always replaced, and each other field only when its change is set, so no field can
// be cleared. `updatedAt` is not refreshed unless the caller passes it.
Profile Profile::copyWith(const QStringList& roles, const Changes& changes) const {
    Profile copy = *this;
    copy.targetRoles = roles;
    if (changes.fullName)
        copy.fullName = *changes.fullName;
    if (changes.linkedinUrl)
        copy.linkedinUrl = changes.linkedinUrl;
    if (changes.location)
        copy.location = changes.location;
    if (changes.phone)
        copy.phone = changes.phone;
    if (changes.summary)
        copy.summary = changes.summary;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}

// Shows only the id, name and email.
QString Profile::toString() const {
    return QStringLiteral("Profile(id: %1, fullName: %2, email: %3)").arg(id, fullName, email);
}

// Date-times go through `dates::identical` instead of QDateTime's own equality; `qHash` hashes
// them with the matching `dates::hash`, so change the two together.
bool Profile::operator==(const Profile& other) const {
    return id == other.id && fullName == other.fullName && email == other.email && phone == other.phone &&
           location == other.location && linkedinUrl == other.linkedinUrl && summary == other.summary &&
           targetRoles == other.targetRoles && dates::identical(createdAt, other.createdAt) &&
           dates::identical(updatedAt, other.updatedAt);
}

// Adds the fields that `operator==` compares, in the same order; a field added to one must be
// added to the other, or equal profiles could hash apart.
size_t qHash(const Profile& p, size_t seed) {
    return records::HashBuilder(seed)
        .add(p.id)
        .add(p.fullName)
        .add(p.email)
        .add(p.phone)
        .add(p.location)
        .add(p.linkedinUrl)
        .add(p.summary)
        .add(p.targetRoles)
        .add(p.createdAt)
        .add(p.updatedAt)
        .result();
}

} // namespace vorlin
