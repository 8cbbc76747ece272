/*
 * Reads and creates rows in `applications`, each joined with its company's name. The reads use the
 * signed-in user's id and return an empty list when no one is signed in. Creating requires a user
 * and stamps `user_id` and `created_at` into the caller's values.
 */
#include "repositories/application_repository.h"

#include "repositories/repository_support.h"

#include <limits>

namespace vorlin {

using namespace repository;

QCoro::Task<QList<QJsonObject>> ApplicationRepository::fetchApplications(std::optional<QString> companyId) {
    const auto userId = currentUserId(*m_client);
    // Signed out gives an empty result, not an error.
    if (!userId)
        co_return QList<QJsonObject>{};
    auto query = m_client->from(QStringLiteral("applications"))
                     .select(QStringLiteral("*, companies(name)"))
                     .eq(QStringLiteral("user_id"), *userId);
    // Without `companyId` the query spans every company of the user.
    if (companyId)
        query.eq(QStringLiteral("company_id"), *companyId);
    query.order(QStringLiteral("applied_at"), {.ascending = false});
    // All rows are fetched, newest application first.
    co_return co_await query.executeAllRows();
}

QCoro::Task<QList<ListedApplication>> ApplicationRepository::fetchListedApplications() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<ListedApplication>{};
    co_return co_await sortedRecordsOfPages<ListedApplication>(
        m_client->from(QStringLiteral("applications"))
            .select(QStringLiteral("*, companies(name)"))
            .eq(QStringLiteral("user_id"), *userId),
        &rowRecords<ListedApplication>,
        // latest first, undated last
        [](const ListedApplication& a) {
            // Negating the time puts later dates first: 2000 becomes -2000 and sorts before 1000
            // (-1000). Undated rows get the largest `qint64` and come last.
            return a.appliedMs ? -*a.appliedMs : std::numeric_limits<qint64>::max();
        });
}

QCoro::Task<QJsonObject> ApplicationRepository::createApplication(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("applications"));
    // This throws before inserting when no user is signed in, unlike the reads above.
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    values.insert(QStringLiteral("created_at"), nowStamp());
    co_return co_await insertOnce(*m_client, QStringLiteral("applications"), values);
}

} // namespace vorlin
