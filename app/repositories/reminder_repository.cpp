/*
 * Reads and writes the one `notification_settings` row per user, converting it through
 * NotificationSettings.
 */
#include "repositories/reminder_repository.h"

namespace vorlin {

using repository::WriteNotice;

QCoro::Task<NotificationSettings> ReminderRepository::fetchNotificationSettings(QString userId) {
    const auto row = co_await m_client->from(QStringLiteral("notification_settings"))
                         .select()
                         .eq(QStringLiteral("user_id"), userId)
                         .maybeSingle();
    // A missing row yields defaults built for this user's id rather than an empty result.
    if (!row)
        co_return NotificationSettings::defaults(userId);
    co_return NotificationSettings::fromJson(*row);
}

QCoro::Task<NotificationSettings>
ReminderRepository::upsertNotificationSettings(NotificationSettings settings) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("notification_settings"));
    // The upsert and the read-back are one request, and fromJson turns the stored row, with any
    // columns the backend set, into the result.
    co_return NotificationSettings::fromJson(co_await m_client->from(QStringLiteral("notification_settings"))
                                                 .upsert(settings.toJson())
                                                 .select()
                                                 .single());
}

} // namespace vorlin
