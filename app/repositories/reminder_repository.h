#pragma once

#include "models/notification_settings.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QString>

namespace vorlin {

// The user's reminder preferences, one `notification_settings` row per user. Backend failures pass
// unchanged.
class ReminderRepository {
public:
    explicit ReminderRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // The stored row, or the defaults when the user has none (nothing is written).
    QCoro::Task<NotificationSettings> fetchNotificationSettings(QString userId);
    // Inserts or replaces the user's row with all twelve columns; returns the row as stored (the backend
    // sets `phone_verified`).
    QCoro::Task<NotificationSettings> upsertNotificationSettings(NotificationSettings settings);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
