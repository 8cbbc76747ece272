/*
 * Converts a user's reminder preferences between a `notification_settings` row and the value type,
 * and derives changed copies. `fromJson` reads each column through a `JsonRow` that falls back to
 * the struct's member defaults, `toJson` writes every column back, and `copyWith` overlays only
 * the fields a `Changes` sets.
 */
#include "models/notification_settings.h"

#include "core/json_row.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace vorlin {

namespace {

// Reads the lead-time list on its own because, unlike the other columns, each element needs
// checking and cutting to a whole number.
QList<int> leadTimes(const JsonRow& row) {
    const char* key = "interview_reminder_lead_times";
    const QJsonValue value = row.value(key);
    // Absent, null or any non-list value gives the default list; an empty list stays empty.
    if (!value.isArray())
        return NotificationSettings().interviewReminderLeadTimes;
    QList<int> minutes;
    for (const QJsonValue& element : value.toArray()) {
        const double number = element.toDouble();
        // Cuts toward zero: 90.7 becomes 90 and -1.5 becomes -1. A value beyond the int range
        // fails rather than wrapping.
        const double whole = std::trunc(number);
        if (!element.isDouble() || whole < std::numeric_limits<int>::min() ||
            whole > std::numeric_limits<int>::max())
            row.fail(key, "a list of numbers");
        minutes.append(int(whole));
    }
    return minutes;
}

} // namespace

// Everything but `userId` comes from the member initializers in the header.
NotificationSettings NotificationSettings::defaults(const QString& userId) {
    NotificationSettings settings;
    settings.userId = userId;
    return settings;
}

NotificationSettings NotificationSettings::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "NotificationSettings");
    // A default-built value supplies each fallback, so the header's initializers stay the one
    // place the defaults are set for both `defaults` and `fromJson`.
    const NotificationSettings d;
    // Only `user_id` is required; `per_type_settings` is kept as the whole map when present, with
    // no look inside.
    return NotificationSettings{
        .userId = row.text("user_id"),
        .systemNotificationsEnabled =
            row.boolOr("system_notifications_enabled", d.systemNotificationsEnabled),
        .smsEnabled = row.boolOr("sms_enabled", d.smsEnabled),
        .phoneNumber = row.optionalText("phone_number"),
        .phoneVerified = row.boolOr("phone_verified", d.phoneVerified),
        .quietHoursStart = row.textOr("quiet_hours_start", d.quietHoursStart),
        .quietHoursEnd = row.textOr("quiet_hours_end", d.quietHoursEnd),
        .interviewReminderLeadTimes = leadTimes(row),
        .actionDueReminderDays = row.integerOr("action_due_reminder_days", d.actionDueReminderDays),
        .followUpNudgeDays = row.integerOr("follow_up_nudge_days", d.followUpNudgeDays),
        .offerDeadlineReminderDays =
            row.integerOr("offer_deadline_reminder_days", d.offerDeadlineReminderDays),
        .perTypeSettings = row.optionalObject("per_type_settings"),
    };
}

// Writes every column, including the defaults, so a saved row always holds a full set of
// preferences.
QJsonObject NotificationSettings::toJson() const {
    QJsonArray minutes;
    for (const int m : interviewReminderLeadTimes)
        minutes.append(m);
    return QJsonObject{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("system_notifications_enabled"), systemNotificationsEnabled},
        {QStringLiteral("sms_enabled"), smsEnabled},
        {QStringLiteral("phone_number"), toJsonValue(phoneNumber)},
        {QStringLiteral("phone_verified"), phoneVerified},
        {QStringLiteral("quiet_hours_start"), quietHoursStart},
        {QStringLiteral("quiet_hours_end"), quietHoursEnd},
        {QStringLiteral("interview_reminder_lead_times"), minutes},
        {QStringLiteral("action_due_reminder_days"), actionDueReminderDays},
        {QStringLiteral("follow_up_nudge_days"), followUpNudgeDays},
        {QStringLiteral("offer_deadline_reminder_days"), offerDeadlineReminderDays},
        {QStringLiteral("per_type_settings"), toJsonValue(perTypeSettings)},
    };
}

NotificationSettings NotificationSettings::copyWith(const Changes& c) const {
    NotificationSettings copy = *this;
    copy.systemNotificationsEnabled = c.systemNotificationsEnabled.value_or(systemNotificationsEnabled);
    copy.smsEnabled = c.smsEnabled.value_or(smsEnabled);
    // `clearPhoneNumber` wins over a `phoneNumber` set in the same `Changes`; with neither, the
    // current number stays.
    if (c.clearPhoneNumber)
        copy.phoneNumber.reset();
    else if (c.phoneNumber)
        copy.phoneNumber = c.phoneNumber;
    copy.phoneVerified = c.phoneVerified.value_or(phoneVerified);
    copy.quietHoursStart = c.quietHoursStart.value_or(quietHoursStart);
    copy.quietHoursEnd = c.quietHoursEnd.value_or(quietHoursEnd);
    copy.interviewReminderLeadTimes = c.interviewReminderLeadTimes.value_or(interviewReminderLeadTimes);
    copy.actionDueReminderDays = c.actionDueReminderDays.value_or(actionDueReminderDays);
    copy.followUpNudgeDays = c.followUpNudgeDays.value_or(followUpNudgeDays);
    copy.offerDeadlineReminderDays = c.offerDeadlineReminderDays.value_or(offerDeadlineReminderDays);
    // `userId` and `perTypeSettings` come through unchanged from the copy made at the start.
    return copy;
}

} // namespace vorlin
