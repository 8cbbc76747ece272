#pragma once

#include "models/notification_settings.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

class QPushButton;
class QSlider;
class QStackedWidget;

namespace vorlin {

class AuthField;
class LoadFailure;
class StyledText;
class TimeTile;
class ToggleSwitch;
class VorlinChip;

// "/settings/notifications": the user's reminder preferences, edited on a working copy taken once from
// the first record loaded and stored whole on request.
class NotificationSettingsScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit NotificationSettingsScreen(QWidget* parent = nullptr);

    const std::optional<NotificationSettings>& workingCopy() const { return m_copy; }
    bool isSaving() const { return m_saving; }

protected:
    void rebuild() override;

private:
    struct Slider {
        QSlider* slider = nullptr;
        StyledText* value = nullptr;
        QString unit;
    };

    QWidget* buildContent(QWidget* parent);
    Slider addSlider(QWidget* parent, const QString& name, const QString& label, const QString& unit, int min,
                     int max, std::function<void(int)> store);
    void edit(const NotificationSettings::Changes& changes);
    void showCopy();
    QCoro::Task<void> save();
    QCoro::Task<bool> store();
    bool holdsEdits() const;
    QCoro::Task<void> askNotificationServer();
    QCoro::Task<void> pickTime(bool start);
    QCoro::Task<void> showVerifyDialog(NotificationSettings copy);
    void toggleLeadTime(int minutes);

    std::optional<NotificationSettings> m_copy;
    // The record as the backend holds it.
    std::optional<NotificationSettings> m_stored;
    bool m_saving = false;
    bool m_serverAnswered = false;

    QPushButton* m_barSave = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_content = nullptr;
    LoadFailure* m_error = nullptr;
    ToggleSwitch* m_system = nullptr;
    ToggleSwitch* m_sms = nullptr;
    QWidget* m_phoneBlock = nullptr;
    AuthField* m_phone = nullptr;
    QPushButton* m_verify = nullptr;
    QWidget* m_verified = nullptr;
    TimeTile* m_quietStart = nullptr;
    TimeTile* m_quietEnd = nullptr;
    std::array<VorlinChip*, 6> m_chips{};
    Slider m_actionDue;
    Slider m_followUp;
    Slider m_offerDeadline;
    QPushButton* m_save = nullptr;
};

// The hour and minute a quiet-hour text opens the picker at: the hour before ":" (21 when it is not a
// whole number from 0 to 23), the minute after it (0 when there is none or it is not one from 0 to 59).
QTime quietHourStartingTime(const QString& text);
// "HH:MM" with leading zeros.
QString quietHourText(const QTime& time);

} // namespace vorlin
