#pragma once

#include "models/action_item.h"
#include "models/activity_log.h"
#include "models/company.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vorlin {

// Reads and writes `companies`, `action_items` and `activity_log`; lists are read whole, page by page. Writes
// that stamp change the caller's map before the first request goes out; a create without a signed-in user
// throws NotSignedInError before sending anything. A create keeps the `id` in `values` (or adds one), so
// repeating it stores one row. Backend failures pass unchanged.
class CompanyRepository {
public:
    explicit CompanyRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write to companies or action items goes out (false) and as it ends, stored or
    // failed (true).
    using WriteObserver = std::function<void(bool ended)>;
    void setWriteObserver(WriteObserver observer) { m_observeWrite = std::move(observer); }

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

    // Newest first.
    QCoro::Task<QList<ActionItem>> fetchActionItems(QString companyId);
    // Sets `user_id` and `created_at` in `values`.
    QCoro::Task<ActionItem> createActionItem(QJsonObject& values);
    // Sends `values` as given.
    QCoro::Task<ActionItem> updateActionItem(QString id, QJsonObject values);
    QCoro::Task<void> deleteActionItem(QString id);

    // The user's action items of every company, each with its company's name; due first, undated last.
    QCoro::Task<QList<ActionWithCompany>> fetchAllActionItems(QString userId);
    // The companies that have an action item not completed.
    QCoro::Task<QSet<QString>> fetchCompaniesWithPendingActions(QString userId);
    // The action items not completed and due before `before` (local time text), counted by the server.
    QCoro::Task<qint64> countOverdueActions(QString userId, QString before);
    // The first `limit` of them by due date, each with `companies` holding the company's name.
    QCoro::Task<QList<QJsonObject>> fetchOverdueActions(QString userId, QString before, int limit);
    // The `status` of each of the user's companies, oldest first.
    QCoro::Task<QJsonArray> fetchStatuses(QString userId);

    // Latest first.
    QCoro::Task<QList<ActivityLog>> fetchActivityLogs(QString companyId);
    // The user's latest `limit` entries.
    QCoro::Task<QList<ActivityLog>> fetchRecentActivity(QString userId, int limit);
    // A not-found BackendException when the row is gone.
    QCoro::Task<void> updateActivityAnnotation(QString id, QString annotation);

private:
    kit::backend::BackendClient* m_client;
    WriteObserver m_observeWrite;
};

} // namespace vorlin
