#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vorlin {

// Prepares local notifications at start and asks for permission to show them. The application itself
// shows no notification.
class NotificationService {
public:
    static NotificationService& instance();

    // Only the first successful call does the work; a failure reaches the caller and a later call
    // starts again.
    QCoro::Task<void> initialize();

    static void onNotificationResponse(const std::optional<QString>& payload);

private:
    NotificationService() = default;
    bool m_initialized = false;
};

} // namespace vorlin
