#pragma once

#include "models/action_item.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace vorlin {

// Reads and writes `action_items`. A create without a signed-in user throws NotSignedInError before
// sending anything; it keeps the `id` in `values` (or adds one), so repeating it stores one row. Backend
// failures pass unchanged.
class ActionRepository {
public:
    explicit ActionRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // Newest first.
    QCoro::Task<QList<ActionItem>> fetchActionItems(QString companyId);
    // Sets `user_id` and `created_at` in `values`.
    QCoro::Task<ActionItem> createActionItem(QJsonObject& values);
    // Ticks the item done (`completed_at` is `now` in local time) or undone (`completed_at` null).
    QCoro::Task<ActionItem> setCompleted(QString id, bool done, QDateTime now);
    QCoro::Task<void> deleteActionItem(QString id);

    // The user's action items of every company, each with its company's name; due first, undated last.
    QCoro::Task<QList<ActionWithCompany>> fetchAllActionItems(QString userId);
    // The companies that have an action item not completed.
    QCoro::Task<QSet<QString>> fetchCompaniesWithPendingActions(QString userId);
    // The action items not completed and due before `before` (local time text), counted by the server.
    QCoro::Task<qint64> countOverdueActions(QString userId, QString before);
    // The first `limit` of them by due date, each with `companies` holding the company's name.
    QCoro::Task<QList<QJsonObject>> fetchOverdueActions(QString userId, QString before, int limit);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
