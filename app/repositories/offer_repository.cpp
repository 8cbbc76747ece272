/*
 * Queries and inserts rows of `offers` through the backend builder. Listing reads the user from
 * the session and returns nothing when signed out. Counting takes the user id from the caller.
 * Creating fills in owner and stamp and holds a WriteNotice for `offers` during its request.
 */
#include "repositories/offer_repository.h"

#include "repositories/repository_support.h"

#include <limits>

namespace vorlin {

using namespace repository;

QCoro::Task<QList<QJsonObject>> OfferRepository::fetchOffers(std::optional<QString> companyId) {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<QJsonObject>{};
    // The builder is mutated in place, so the company filter and the newest-first order join this
    // query before it runs.
    auto query = m_client->from(QStringLiteral("offers"))
                     .select(QStringLiteral("*, companies(name)"))
                     .eq(QStringLiteral("user_id"), *userId);
    if (companyId)
        query.eq(QStringLiteral("company_id"), *companyId);
    query.order(QStringLiteral("created_at"), {.ascending = false});
    co_return co_await query.executeAllRows();
}

QCoro::Task<QList<ListedOffer>> OfferRepository::fetchListedOffers() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<ListedOffer>{};
    co_return co_await sortedRecordsOfPages<ListedOffer>(m_client->from(QStringLiteral("offers"))
                                                             .select(QStringLiteral("*, companies(name)"))
                                                             .eq(QStringLiteral("user_id"), *userId),
                                                         &rowRecords<ListedOffer>,
                                                         // latest first
                                                         [](const ListedOffer& o) {
                                                             // Low keys come first: createdMs 5000 gives −5000,
                                                             // ahead of −3000 for 3000. An offer with no stamp
                                                             // gets the largest qint64 and falls after every
                                                             // dated one.
                                                             return o.createdMs
                                                                        ? -*o.createdMs
                                                                        : std::numeric_limits<qint64>::max();
                                                         });
}

QCoro::Task<qint64> OfferRepository::countPendingOffers(QString userId) {
    // An exact match on the text `pending`; any other status, or none, is not counted.
    co_return co_await m_client->from(QStringLiteral("offers"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("status"), QStringLiteral("pending"))
        .count();
}

QCoro::Task<QJsonObject> OfferRepository::createOffer(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("offers"));
    // The owner check throws before either key is added, so a signed-out call leaves the caller's
    // `values` as they were.
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    values.insert(QStringLiteral("created_at"), nowStamp());
    co_return co_await insertOnce(*m_client, QStringLiteral("offers"), values);
}

} // namespace vorlin
