#pragma once

#include "models/listed_offer.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// Reads and adds rows of `offers`, as maps of column values. Backend failures pass unchanged.
class OfferRepository {
public:
    explicit OfferRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // The signed-in user's offers (of one company when given), newest first, undated
    // ones last, each with `companies` holding the company's name; empty (no request) when signed out.
    QCoro::Task<QList<QJsonObject>> fetchOffers(std::optional<QString> companyId = std::nullopt);
    // The same of every company, each made into its record as its page arrives.
    QCoro::Task<QList<ListedOffer>> fetchListedOffers();
    // The user's offers with status "pending", counted by the server.
    QCoro::Task<qint64> countPendingOffers(QString userId);
    // Sets `user_id` and `created_at` in `values`; NotSignedInError before any request when signed
    // out. The stored row, without the company.
    QCoro::Task<QJsonObject> createOffer(QJsonObject& values);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
