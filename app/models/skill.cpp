/*
 * Converts a `skills` row to and from the `Skill` value, with a debug text and a hash over every
 * field. `id`, `user_id` and `name` are required; level and category may be absent.
 */
#include "models/skill.h"

#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

Skill Skill::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Skill");
    return Skill{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .name = row.text("name"),
        .level = row.optionalText("level"),
        .category = row.optionalText("category"),
    };
}

QJsonObject Skill::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("name"), name},
        {QStringLiteral("level"), toJsonValue(level)},
        {QStringLiteral("category"), toJsonValue(category)},
    };
}

QString Skill::toString() const {
    // An absent level prints as "null".
    return QStringLiteral("Skill(id: %1, name: %2, level: %3)").arg(id, name, records::orNull(level));
}

// Hashes all five fields; absent level or category add only a presence flag through `HashBuilder`.
size_t qHash(const Skill& s, size_t seed) {
    return records::HashBuilder(seed)
        .add(s.id)
        .add(s.userId)
        .add(s.name)
        .add(s.level)
        .add(s.category)
        .result();
}

} // namespace vorlin
