/*
 * Reads and writes the `resumes` table through the backend client's query builder, turning rows
 * into Resume with Resume::fromJson. Each write method holds a WriteNotice for its whole body. The
 * observer therefore hears `sent` on entry, then `stored` or `failed` when the coroutine ends.
 * create goes through insertOnce, so a retry with the same id updates the stored row instead of
 * adding another.
 */
#include "repositories/resume_repository.h"

#include "core/json_row.h"
#include "repositories/repository_support.h"

namespace vorlin {

using namespace repository;

namespace {
const QString kResumes = QStringLiteral("resumes");
} // namespace

QCoro::Task<QList<Resume>> ResumeRepository::fetchAll(QString userId) {
    const QJsonArray rows = co_await m_client->from(kResumes)
                                .select()
                                .eq(QStringLiteral("user_id"), userId)
                                .order(QStringLiteral("created_at"), {.ascending = false})
                                .executeAll();
    co_return records<Resume>(rows);
}

// A missing row yields nullopt rather than an error.
QCoro::Task<std::optional<Resume>> ResumeRepository::fetchOne(QString id) {
    const auto row = co_await m_client->from(kResumes).select().eq(QStringLiteral("id"), id).maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Resume::fromJson(*row);
}

QCoro::Task<Resume> ResumeRepository::create(NewResume resume, std::optional<QString> id) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("resumes"));
    // requireUserId runs while the row is built, before any request. A signed-out call therefore
    // throws here, and the notice, which already reported `sent`, reports `failed`. value_or
    // evaluates newRowId even when an id is given, but the given id wins.
    QJsonObject row{{QStringLiteral("id"), id.value_or(newRowId())},
                    {QStringLiteral("user_id"), requireUserId(*m_client)},
                    {QStringLiteral("title"), toJsonValue(resume.title)},
                    {QStringLiteral("target_company"), toJsonValue(resume.targetCompany)},
                    {QStringLiteral("target_role"), toJsonValue(resume.targetRole)},
                    {QStringLiteral("job_description"), toJsonValue(resume.jobDescription)},
                    {QStringLiteral("company_context"), toJsonValue(resume.companyContext)},
                    {QStringLiteral("content"), toJsonValue(resume.content)}};
    co_return Resume::fromJson(co_await insertOnce(*m_client, kResumes, row));
}

QCoro::Task<Resume> ResumeRepository::update(QString id, ResumeEdit edit) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("resumes"));
    const QJsonObject values{{QStringLiteral("title"), edit.title},
                             {QStringLiteral("content"), edit.content}};
    // single() fails when the id matches no row, and the notice reports that as failed.
    co_return Resume::fromJson(
        co_await m_client->from(kResumes).update(values).eq(QStringLiteral("id"), id).select().single());
}

QCoro::Task<void> ResumeRepository::deleteResume(QString id) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("resumes"));
    co_await m_client->from(kResumes).del().eq(QStringLiteral("id"), id).execute();
}

} // namespace vorlin
