#pragma once

#include <platform/platform.h>

#include <QDBusConnection>
#include <QHash>

namespace vorlin::host {

// Local notifications over the desktop's notification server (org.freedesktop.Notifications on the
// session bus). "Permission" means that a server answers; without one nothing fails.
class FreedesktopNotificationsPlugin final
    : public QObject,
      public kit::platform::LocalNotifications,
      public std::enable_shared_from_this<FreedesktopNotificationsPlugin> {
    Q_OBJECT
public:
    explicit FreedesktopNotificationsPlugin(QDBusConnection bus = QDBusConnection::sessionBus(),
                                            int callTimeoutMs = 1500);

    QString name() const { return QStringLiteral("FreedesktopNotificationsPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    QCoro::Task<void> initialize(std::function<void(std::optional<QString>)> onTap) override;
    // True when a notification server answers GetServerInformation within the call time-out.
    QCoro::Task<bool> requestPermission() override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);

private:
    QDBusConnection m_bus;
    int m_callTimeoutMs;
    bool m_listening = false;
    std::function<void(std::optional<QString>)> m_onTap;
    // Payloads of the notifications this process has put up, by the server's id. The application puts
    // up none of its own, so a tap on another program's notification is never taken for ours.
    QHash<uint, std::optional<QString>> m_payloads;
};

} // namespace vorlin::host
