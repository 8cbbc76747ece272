/*
 * Reads, writes, prints and hashes education rows, which count as the same entry when their `id`s
 * match.
 */
#include "models/education.h"

#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

// Only `id` is read strictly. A missing `user_id` or `institution` falls back to the empty text,
// and `gpa` takes whatever value is stored, in text form.
Education Education::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Education");
    return Education{
        .id = row.text("id"),
        .userId = row.textOr("user_id", QString()),
        .institution = row.textOr("institution", QString()),
        .degree = row.optionalText("degree"),
        .fieldOfStudy = row.optionalText("field_of_study"),
        .startYear = row.optionalInteger("start_year"),
        .endYear = row.optionalInteger("end_year"),
        .gpa = row.anyAsText("gpa"),
    };
}

QJsonObject Education::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("institution"), institution},
        {QStringLiteral("degree"), toJsonValue(degree)},
        {QStringLiteral("field_of_study"), toJsonValue(fieldOfStudy)},
        {QStringLiteral("start_year"), toJsonValue(startYear)},
        {QStringLiteral("end_year"), toJsonValue(endYear)},
        {QStringLiteral("gpa"), toJsonValue(gpa)},
    };
}

QString Education::toString() const {
    return QStringLiteral("Education(id: %1, institution: %2, degree: %3)")
        .arg(id, institution, records::orNull(degree));
}

// Hashes `id` only, in step with `==`, which compares only ids. Changing one without the other
// breaks QHash and QSet lookups.
size_t qHash(const Education& education, size_t seed) {
    return qHash(education.id, seed);
}

} // namespace vorlin
