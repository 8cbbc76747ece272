/*
 * Prepares local notifications once: checks that the time-zone database answers, registers the tap
 * handler with the platform layer and asks for permission. The flag is set only after both awaits
 * succeed, so a throw leaves it false and a later call retries.
 */
#include "notification_service.h"

#include <platform/platform.h>

#include <QDebug>
#include <QTimeZone>

namespace vorlin {

NotificationService& NotificationService::instance() {
    static NotificationService service;
    return service;
}

QCoro::Task<void> NotificationService::initialize() {
    if (m_initialized)
        co_return;
    // One named zone stands for the whole database: listing every zone costs far more.
    if (!QTimeZone::systemTimeZone().isValid() || !QTimeZone(QByteArrayLiteral("America/New_York")).isValid())
        throw kit::platform::PlatformException("The time-zone database is not available.");
    auto& notifications = kit::platform::Platform::instance().notifications();
    co_await notifications.initialize(&NotificationService::onNotificationResponse);
    co_await notifications.requestPermission();
    m_initialized = true;
}

void NotificationService::onNotificationResponse(const std::optional<QString>& payload) {
    // An absent payload is logged as "null".
    qDebug().noquote() << QStringLiteral("Notification tapped: ") + payload.value_or(QStringLiteral("null"));
}

} // namespace vorlin
