/*
 * Converts a `resumes` row to and from the `Resume` value. `fromJson` requires the ids and both
 * date-times and reads the optional target company, target role and company context as none when
 * absent. The text columns title, job description and content read as empty text when absent, and
 * `toJson` writes all ten columns back.
 */
#include "models/resume.h"

#include "core/json_row.h"

namespace vorlin {

Resume Resume::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Resume");
    return Resume{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .title = row.textOr("title", QString()),
        .targetCompany = row.optionalText("target_company"),
        .targetRole = row.optionalText("target_role"),
        .jobDescription = row.textOr("job_description", QString()),
        .companyContext = row.optionalText("company_context"),
        .content = row.textOr("content", QString()),
        .createdAt = row.dateTime("created_at"),
        .updatedAt = row.dateTime("updated_at"),
    };
}

QJsonObject Resume::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("title"), title},
        {QStringLiteral("target_company"), toJsonValue(targetCompany)},
        {QStringLiteral("target_role"), toJsonValue(targetRole)},
        {QStringLiteral("job_description"), jobDescription},
        {QStringLiteral("company_context"), toJsonValue(companyContext)},
        {QStringLiteral("content"), content},
        {QStringLiteral("created_at"), isoValue(createdAt)},
        {QStringLiteral("updated_at"), isoValue(updatedAt)},
    };
}

} // namespace vorlin
