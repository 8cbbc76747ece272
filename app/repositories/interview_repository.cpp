/*
 * Builds backend queries on `interviews` and `interview_contacts` and awaits them. Reads either
 * take the user from the session, returning an empty list with no request when there is none, or
 * take the user id from the caller. Writes hold a WriteNotice for their table while their request
 * runs. Rows come back as raw maps, except in fetchListedInterviews, which turns each page into
 * records and sorts them on the client by a key it computes.
 */
#include "repositories/interview_repository.h"

#include "repositories/repository_support.h"

#include <limits>

namespace vorlin {

using namespace repository;

QCoro::Task<QList<QJsonObject>> InterviewRepository::fetchInterviews(std::optional<QString> companyId) {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<QJsonObject>{};
    // The builder is changed in place, so the optional company filter and the order below join
    // this same query before it runs.
    auto query = m_client->from(QStringLiteral("interviews"))
                     .select(QStringLiteral("*, companies(name)"))
                     .eq(QStringLiteral("user_id"), *userId);
    if (companyId)
        query.eq(QStringLiteral("company_id"), *companyId);
    query.order(QStringLiteral("scheduled_at"), {.ascending = false});
    co_return co_await query.executeAllRows();
}

QCoro::Task<QList<ListedInterview>> InterviewRepository::fetchListedInterviews() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<ListedInterview>{};
    co_return co_await sortedRecordsOfPages<ListedInterview>(
        m_client->from(QStringLiteral("interviews"))
            .select(QStringLiteral("*, companies(name)"))
            .eq(QStringLiteral("user_id"), *userId),
        &rowRecords<ListedInterview>,
        // latest first, unscheduled last
        [](const ListedInterview& i) {
            // The key sorts low to high: a moment of 2000 ms gives −2000, ahead of −1000 for 1000
            // ms. An interview with no moment gets the largest qint64 and falls after every dated
            // one.
            return i.moment ? -i.moment->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        });
}

QCoro::Task<qint64> InterviewRepository::countInterviewsBetween(QString userId, QString from, QString until) {
    // `gte` on `from` and `lt` on `until` make a half-open window, so two windows that meet at one
    // boundary count an interview there only once. No columns are selected; the server returns
    // only the number.
    co_return co_await m_client->from(QStringLiteral("interviews"))
        .eq(QStringLiteral("user_id"), userId)
        .gte(QStringLiteral("scheduled_at"), from)
        .lt(QStringLiteral("scheduled_at"), until)
        .count();
}

QCoro::Task<QList<QJsonObject>> InterviewRepository::fetchUpcomingInterviews(QString userId, QString from,
                                                                             int limit) {
    // A single `execute`, not the paged read, so `limit` caps the rows. `maps` turns the returned
    // rows into the list.
    co_return maps(co_await m_client->from(QStringLiteral("interviews"))
                       .select(QStringLiteral("*, companies(name)"))
                       .eq(QStringLiteral("user_id"), userId)
                       .gte(QStringLiteral("scheduled_at"), from)
                       .order(QStringLiteral("scheduled_at"), {.ascending = true})
                       .limit(limit)
                       .execute());
}

QCoro::Task<QJsonArray> InterviewRepository::fetchOutcomes(QString userId) {
    // Only `outcome` is selected, and the rows come back as the raw array, ordered by `created_at`
    // rather than by schedule.
    co_return co_await m_client->from(QStringLiteral("interviews"))
        .select(QStringLiteral("outcome"))
        .eq(QStringLiteral("user_id"), userId)
        .order(QStringLiteral("created_at"), {.ascending = true})
        .executeAll();
}

QCoro::Task<QJsonObject> InterviewRepository::createInterview(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("interviews"));
    // requireUserId runs before anything is inserted, so a signed-out call leaves `values`
    // untouched. Otherwise the caller's object keeps both added keys.
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    values.insert(QStringLiteral("created_at"), nowStamp());
    co_return co_await insertOnce(*m_client, QStringLiteral("interviews"), values);
}

QCoro::Task<QJsonObject> InterviewRepository::updateInterview(QString id, QJsonObject values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("interviews"));
    // Filtered only by `id`; `select().single()` reads the changed row back in the same request.
    co_return co_await m_client->from(QStringLiteral("interviews"))
        .update(values)
        .eq(QStringLiteral("id"), id)
        .select()
        .single();
}

QCoro::Task<void> InterviewRepository::deleteInterview(QString id) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("interviews"));
    co_await m_client->from(QStringLiteral("interviews")).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<QList<QJsonObject>> InterviewRepository::fetchInterviewContacts(QString interviewId) {
    // `contact_id` is handed to executeAll. mapsByEmbeddedName then orders the rows by the name
    // inside each `contacts` embed.
    const QJsonArray rows = co_await m_client->from(QStringLiteral("interview_contacts"))
                                .select(QStringLiteral("*, contacts(*)"))
                                .eq(QStringLiteral("interview_id"), interviewId)
                                .executeAll(QStringLiteral("contact_id"));
    co_return mapsByEmbeddedName(rows, QStringLiteral("contacts"));
}

QCoro::Task<void> InterviewRepository::linkContactToInterview(QString interviewId, QString contactId) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("interview_contacts"));
    // The row holds only the two ids.
    const QJsonObject link{{QStringLiteral("interview_id"), interviewId},
                           {QStringLiteral("contact_id"), contactId}};
    co_await m_client->from(QStringLiteral("interview_contacts")).upsert(link).execute();
}

QCoro::Task<void> InterviewRepository::unlinkContactFromInterview(QString interviewId, QString contactId) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("interview_contacts"));
    // Both filters are needed: with `interview_id` alone, the delete would remove every contact
    // link of the interview.
    co_await m_client->from(QStringLiteral("interview_contacts"))
        .del()
        .eq(QStringLiteral("interview_id"), interviewId)
        .eq(QStringLiteral("contact_id"), contactId)
        .execute();
}

} // namespace vorlin
