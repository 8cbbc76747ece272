/*
 * Talks to the desktop notification server over D-Bus: initialize stores the tap callback and
 * subscribes to the server's ActionInvoked signal, requestPermission probes the server with
 * GetServerInformation, and onActionInvoked maps a signalled id back to a stored payload for the
 * callback. m_payloads links the ids the server signals to the payloads; an id missing from it is
 * ignored.
 */
#include "freedesktop_notifications_plugin.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDebug>

namespace vorlin::host {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FreedesktopNotificationsPlugin::FreedesktopNotificationsPlugin(QDBusConnection bus, int callTimeoutMs)
    : m_bus(std::move(bus))
    , m_callTimeoutMs(callTimeoutMs) {}

void FreedesktopNotificationsPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setNotifications(shared_from_this());
    platform.recordRegistration(name());
}

QCoro::Task<void>
FreedesktopNotificationsPlugin::initialize(std::function<void(std::optional<QString>)> onTap) {
    m_onTap = std::move(onTap);
    // m_listening keeps a repeated initialize from connecting the signal twice; while there is no
    // bus it stays false, so a later call tries again.
    if (!m_listening && m_bus.isConnected())
        m_listening = m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                    SLOT(onActionInvoked(uint, QString)));
    co_return;
}

QCoro::Task<bool> FreedesktopNotificationsPlugin::requestPermission() {
    if (!m_bus.isConnected()) {
        qInfo().noquote() << "Notifications are off: there is no session bus.";
        co_return false;
    }
    const auto call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetServerInformation"));
    // A missing server or a time-out after m_callTimeoutMs comes back as a reply whose type is not
    // ReplyMessage, handled below.
    const QDBusMessage reply = co_await m_bus.asyncCall(call, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qInfo().noquote() << "Notifications are off: no notification server answered (" + reply.errorName() +
                                 ").";
        co_return false;
    }
    co_return true;
}

void FreedesktopNotificationsPlugin::onActionInvoked(uint id, const QString& actionKey) {
    Q_UNUSED(actionKey);
    const auto it = m_payloads.constFind(id);
    // Taps before initialize and ids this process never recorded are dropped.
    if (it == m_payloads.constEnd() || !m_onTap)
        return;
    m_onTap(*it);
}

} // namespace vorlin::host
