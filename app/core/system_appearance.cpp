/*
 * Starts from the platform palette's verdict, then subscribes to the portal's SettingChanged
 * signal and sends one asynchronous Read of the colour-scheme key. The reply and later signals
 * pass through unwrap and applyScheme to setDark, which emits changed only on a real change.
 * settle emits settled once: after the Read finishes in any way, or at once when there is no bus.
 */
#include "core/system_appearance.h"

#include "core/app_theme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace vorlin {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; older portals one level less.
QVariant unwrap(QVariant value) {
    for (int depth = 0; depth < 4; ++depth) {
        // Each pass peels one level of wrapping; stopping after four keeps a malformed reply from
        // looping.
        if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
            value = qvariant_cast<QDBusVariant>(value).variant();
        } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto arg = qvariant_cast<QDBusArgument>(value);
            // A marshalled argument that is not a variant is returned as it is; toUInt then fails
            // on it and it is ignored.
            if (arg.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(arg).variant();
        } else {
            break;
        }
    }
    return value;
}

} // namespace

SystemAppearance::SystemAppearance(QObject* parent)
    : SystemAppearance(QDBusConnection::sessionBus(), defaultTimeoutMs, parent) {}

SystemAppearance::SystemAppearance(const QDBusConnection& bus, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_dark(paletteIsDark()) {
    start(timeoutMs);
}

bool SystemAppearance::paletteIsDark() {
    const QPalette palette = platformPalette();
    // Dark when the window background is less light than the window text.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void SystemAppearance::start(int timeoutMs) {
    if (!m_bus.isConnected()) {
        // Queued rather than emitted here, so settled arrives after the constructor returns and
        // callers have had the chance to connect to it.
        QTimer::singleShot(0, this, &SystemAppearance::settle);
        return;
    }
    // Subscribed before the Read is sent, so a change made while the read is pending still reaches
    // onSettingChanged.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) { onReadFinished(w); });
}

void SystemAppearance::onReadFinished(QDBusPendingCallWatcher* watcher) {
    // deleteLater because this runs inside the watcher's own finished signal.
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    // A timeout or error gives no ReplyMessage, so the palette's verdict stands; settle follows
    // either way.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        applyScheme(unwrap(reply.arguments().constFirst()));
    settle();
}

void SystemAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == appearanceGroup && key == colorSchemeKey)
        applyScheme(unwrap(value.variant()));
}

void SystemAppearance::applyScheme(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return;
    if (scheme == 1)
        setDark(true);
    else if (scheme == 2)
        setDark(false);
    else if (scheme == 0)
        setDark(paletteIsDark());
}

void SystemAppearance::settle() {
    if (m_settled)
        return;
    m_settled = true;
    emit settled();
}

void SystemAppearance::setDark(bool dark) {
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed(dark);
}

} // namespace vorlin
