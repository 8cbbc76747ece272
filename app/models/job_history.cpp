/*
 * Reads, writes, prints and hashes job history entries, which count as the same entry when their
 * `id`s match. Days are written as "YYYY-MM-DD" texts.
 */
#include "models/job_history.h"

#include "core/json_row.h"

#include <QJsonArray>

namespace vorlin {

// Only `id` is required, and the flag comes from the `current` column. Dates and `achievements`
// are read leniently, so a bad value reads as none or empty instead of throwing.
JobHistory JobHistory::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "JobHistory");
    return JobHistory{
        .id = row.text("id"),
        .userId = row.textOr("user_id", QString()),
        .company = row.textOr("company", QString()),
        .title = row.textOr("title", QString()),
        .startDate = row.lenientDay("start_date"),
        .endDate = row.lenientDay("end_date"),
        .isCurrent = row.boolOr("current", false),
        .description = row.optionalText("description"),
        .achievements = row.lenientTextList("achievements"),
        .orderIndex = row.integerOr("order_index", 0),
    };
}

QJsonObject JobHistory::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("company"), company},
        {QStringLiteral("title"), title},
        {QStringLiteral("start_date"), dayValue(startDate)},
        {QStringLiteral("end_date"), dayValue(endDate)},
        {QStringLiteral("current"), isCurrent},
        {QStringLiteral("description"), toJsonValue(description)},
        {QStringLiteral("achievements"), QJsonArray::fromStringList(achievements)},
        {QStringLiteral("order_index"), orderIndex},
    };
}

QString JobHistory::toString() const {
    return QStringLiteral("JobHistory(id: %1, company: %2, title: %3)").arg(id, company, title);
}

// Hashes `id` only, matching `==`; the two must change together for hashed containers to keep
// working.
size_t qHash(const JobHistory& job, size_t seed) {
    return qHash(job.id, seed);
}

} // namespace vorlin
