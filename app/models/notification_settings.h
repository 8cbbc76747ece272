#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// What `copyWith` changes; a value left unset keeps the current one.
struct NotificationSettingsChanges {
    std::optional<bool> systemNotificationsEnabled{};
    std::optional<bool> smsEnabled{};
    std::optional<QString> phoneNumber{};
    std::optional<bool> phoneVerified{};
    std::optional<QString> quietHoursStart{};
    std::optional<QString> quietHoursEnd{};
    std::optional<QList<int>> interviewReminderLeadTimes{};
    std::optional<int> actionDueReminderDays{};
    std::optional<int> followUpNudgeDays{};
    std::optional<int> offerDeadlineReminderDays{};
    // Drops the phone number (an unset `phoneNumber` keeps it).
    bool clearPhoneNumber = false;
};

// One user's reminder preferences, the row of `notification_settings` for that `user_id`. The
// defaults below are what `fromJson` takes for an absent or null key and what a user without a row
// gets. A value, never changed after it is built. No value equality.
struct NotificationSettings {
    QString userId;
    bool systemNotificationsEnabled = true;
    bool smsEnabled = false;
    std::optional<QString> phoneNumber;
    bool phoneVerified = false;
    // "HH:mm" on the 24-hour clock; not checked here.
    QString quietHoursStart = QStringLiteral("21:00");
    QString quietHoursEnd = QStringLiteral("08:00");
    // Minutes before an interview.
    QList<int> interviewReminderLeadTimes = {60, 1440};
    int actionDueReminderDays = 1;
    int followUpNudgeDays = 7;
    int offerDeadlineReminderDays = 2;
    std::optional<QJsonObject> perTypeSettings;

    using Changes = NotificationSettingsChanges;

    // The defaults for a user who has no row.
    static NotificationSettings defaults(const QString& userId);
    // Throws TypeError when `user_id` is absent or a present value has another type. Lead times: a
    // list of numbers, each cut to a whole number; any value that is not a list gives the default.
    static NotificationSettings fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    // Keeps `userId` and `perTypeSettings`; the phone number goes only with `clearPhoneNumber`.
    NotificationSettings copyWith(const Changes& changes) const;
};

} // namespace vorlin
