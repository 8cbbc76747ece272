/*
 * Implements CompanyRepository's reads and writes on the `companies` and `activity_log` tables
 * through the client's query builder. Each write holds a WriteNotice for its table for the whole
 * coroutine, so the observer hears both when the request goes out and when the call ends. Company
 * lists go through the shared paging and sorting helper. Deletion goes through the attachment
 * repository first, so a company row is only removed once its files and attachment rows are gone.
 * countStatuses starts every count before it awaits any of them.
 */
#include "repositories/company_repository.h"

#include "repositories/attachment_repository.h"
#include "repositories/repository_support.h"

#include <backend/answer_reader.h>

#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace vorlin {

using namespace repository;
using kit::backend::OrderOptions;

namespace {

// Shared by both activity reads: newest `occurred_at` first.
constexpr OrderOptions kDescending{.ascending = false};

} // namespace

QCoro::Task<QList<Company>> CompanyRepository::fetchCompanies() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<Company>{};
    // most recently updated first, undated last
    co_return co_await sortedRecordsOfPages<Company>(
        m_client->from(QStringLiteral("companies")).select().eq(QStringLiteral("user_id"), *userId),
        &Company::listFromJson, [](const Company& c) {
            // The sort key negates the update time, so later updates sort first: rows updated 2000
            // ms and 1000 ms after the epoch get keys -2000 and -1000. A row with no valid time
            // gets the largest qint64, which places it after every dated row.
            return c.updatedAt.isValid() ? -c.updatedAt.toMSecsSinceEpoch()
                                         : std::numeric_limits<qint64>::max();
        });
}

QCoro::Task<std::optional<Company>> CompanyRepository::fetchCompany(QString id) {
    const auto row = co_await m_client->from(QStringLiteral("companies"))
                         .select()
                         .eq(QStringLiteral("id"), id)
                         .maybeSingle();
    // When no row matches, the answer is an empty optional rather than an error.
    if (!row)
        co_return std::nullopt;
    co_return Company::fromJson(*row);
}

QCoro::Task<Company> CompanyRepository::createCompany(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("companies"));
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    // Both stamps go into the caller's map before the insert is sent, so they stay there even when
    // the insert fails.
    values.insert(QStringLiteral("created_at"), nowStamp());
    values.insert(QStringLiteral("updated_at"), nowStamp());
    const QJsonObject row = co_await insertOnce(*m_client, QStringLiteral("companies"), values);
    co_return Company::fromJson(row);
}

QCoro::Task<Company> CompanyRepository::updateCompany(QString id, QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("companies"));
    values.insert(QStringLiteral("updated_at"), nowStamp());
    // The update selects the changed row back, so the result carries the row as the server stored
    // it.
    const QJsonObject row = co_await m_client->from(QStringLiteral("companies"))
                                .update(values)
                                .eq(QStringLiteral("id"), id)
                                .select()
                                .single();
    co_return Company::fromJson(row);
}

QCoro::Task<void> CompanyRepository::deleteCompany(QString id) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("companies"));
    // Its files and their rows first: no key takes them with the company, and once the company is gone
    // nothing lists its folder.
    co_await m_attachments->deleteAllOf(id);
    // This is reached only when deleteAllOf returns without throwing.
    co_await m_client->from(QStringLiteral("companies")).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<StatusCounts> CompanyRepository::countStatuses(QString userId, QStringList words,
                                                           bool withTotal) {
    // The repository may be gone after the first wait; the client outlives the read.
    kit::backend::BackendClient* const client = m_client;
    const auto companies = [&] {
        // Each call builds a fresh query, because every count needs its own builder with the same
        // user filter.
        return client->from(QStringLiteral("companies")).eq(QStringLiteral("user_id"), userId);
    };
    // A count no int holds is no count of companies.
    const auto checked = [](qint64 count) {
        // Negative counts and counts above INT_MAX are both reported as an unreadable answer.
        if (count < 0 || count > std::numeric_limits<int>::max())
            kit::backend::throwUnreadableAnswer();
        return static_cast<int>(count);
    };
    // There are at most two passes: a mismatch on attempt 0 sends the counts again, and a mismatch
    // on attempt 1 throws.
    for (int attempt = 0;; ++attempt) {
        std::vector<QCoro::Task<qint64>> reads;
        // The extra slot is for the total, which when present is always pushed last.
        reads.reserve(static_cast<size_t>(words.size()) + 1);
        for (const QString& word : words)
            reads.push_back(companies().eq(QStringLiteral("status"), word).count());
        if (withTotal)
            reads.push_back(companies().count());
        StatusCounts counts = StatusCounts::uncounted();
        qint64 sum = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            // Reads are awaited in word order, so reads[i] belongs to words[i].
            const int count = checked(co_await reads[static_cast<size_t>(i)]);
            counts.set(words[i], count);
            sum += count;
        }
        if (!withTotal)
            co_return counts;
        const int total = checked(co_await reads.back());
        // Take words a and b with counts 3 and 4, so the sum is 7. A total of 6 means a write
        // landed between the reads, and the counts are taken again. A total of 7 or more is
        // accepted, since other statuses may add to it.
        if (total >= sum) {
            counts.setTotal(total);
            co_return counts;
        }
        if (attempt > 0)
            kit::backend::throwUnreadableAnswer();
    }
}

QCoro::Task<QList<ActivityLog>> CompanyRepository::fetchRecentActivity(QString userId, int limit) {
    // The answer is a single limited request, not read page by page.
    co_return records<ActivityLog>(co_await m_client->from(QStringLiteral("activity_log"))
                                       .select()
                                       .eq(QStringLiteral("user_id"), userId)
                                       .order(QStringLiteral("occurred_at"), kDescending)
                                       .limit(limit)
                                       .execute());
}

QCoro::Task<QList<ActivityLog>> CompanyRepository::fetchActivityLogs(QString companyId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("activity_log"))
                                .select()
                                .eq(QStringLiteral("company_id"), companyId)
                                .order(QStringLiteral("occurred_at"), kDescending)
                                .executeAll();
    co_return records<ActivityLog>(rows);
}

QCoro::Task<void> CompanyRepository::updateActivityAnnotation(QString id, QString annotation) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("activity_log"));
    const QJsonObject values{{QStringLiteral("annotation"), annotation}};
    // Selecting only `id` keeps the answer small but still shows whether a row matched; requireRow
    // turns an empty answer into the not-found error.
    requireRow(co_await m_client->from(QStringLiteral("activity_log"))
                   .update(values)
                   .eq(QStringLiteral("id"), id)
                   .select(QStringLiteral("id"))
                   .execute());
}

} // namespace vorlin
