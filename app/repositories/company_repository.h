#pragma once

#include "models/activity_log.h"
#include "models/company.h"
#include "models/status_counts.h"
#include "repositories/attachment_repository.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vorlin {

// Reads and writes `companies` and `activity_log`; lists are read whole, page by page. Writes
// that stamp change the caller's map before the first request goes out; a create without a signed-in user
// throws NotSignedInError before sending anything. A create keeps the `id` in `values` (or adds one), so
// repeating it stores one row. Backend failures pass unchanged.
class CompanyRepository {
public:
    // A company's files and their rows go through `attachments`.
    CompanyRepository(kit::backend::BackendClient* client, std::shared_ptr<AttachmentRepository> attachments)
        : m_client(client)
        , m_attachments(std::move(attachments)) {}

    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // The signed-in user's companies, most recently updated first; empty (no request) when signed out.
    QCoro::Task<QList<Company>> fetchCompanies();
    QCoro::Task<std::optional<Company>> fetchCompany(QString id);
    // Sets `user_id`, `created_at` and `updated_at` in `values`.
    QCoro::Task<Company> createCompany(QJsonObject& values);
    // Sets `updated_at` in `values`.
    QCoro::Task<Company> updateCompany(QString id, QJsonObject& values);
    // Removes the company's stored files and attachment rows (AttachmentRepository::deleteAllOf), then
    // its row; when the files cannot be removed, the company stays and the error passes on.
    QCoro::Task<void> deleteCompany(QString id);

    // The user's companies under each of `words` (pipeline statuses) and, with `withTotal`, in all,
    // counted by the server with the requests sent together. Counts above the total (a write between
    // them) are counted once more, then fail as an answer that could not be read.
    QCoro::Task<StatusCounts> countStatuses(QString userId, QStringList words, bool withTotal);

    // Latest first.
    QCoro::Task<QList<ActivityLog>> fetchActivityLogs(QString companyId);
    // The user's latest `limit` entries.
    QCoro::Task<QList<ActivityLog>> fetchRecentActivity(QString userId, int limit);
    // A not-found BackendException when the row is gone.
    QCoro::Task<void> updateActivityAnnotation(QString id, QString annotation);

private:
    kit::backend::BackendClient* m_client;
    std::shared_ptr<AttachmentRepository> m_attachments;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
