#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace vorlin {

// Whether the desktop prefers a dark appearance, read from the desktop portal's settings and followed
// while the application runs. Without a portal, or while it has not answered, the platform palette's
// lightness decides. Reading never blocks.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    explicit SystemAppearance(QObject* parent = nullptr);
    // Reads from the portal on `bus`; `timeoutMs` bounds the wait for its answer.
    SystemAppearance(const QDBusConnection& bus, int timeoutMs, QObject* parent = nullptr);

    bool isDark() const { return m_dark; }
    // True once the portal answered, failed or timed out.
    bool isSettled() const { return m_settled; }

    static constexpr int defaultTimeoutMs = 1000;

    // Whether the platform's own palette is a dark one (what isDark() gives until the portal answers).
    static bool paletteIsDark();

signals:
    void changed(bool dark);
    // Emitted once, when the first answer (or its absence) is known.
    void settled();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void start(int timeoutMs);
    void onReadFinished(QDBusPendingCallWatcher* watcher);
    void settle();
    void setDark(bool dark);
    // Applies a portal "color-scheme" value: 1 dark, 2 light, 0 no preference; others are ignored.
    void applyScheme(const QVariant& value);

    QDBusConnection m_bus;
    bool m_dark = false;
    bool m_settled = false;
};

} // namespace vorlin
