#pragma once

#include "appcast.h"

#include <platform/platform.h>

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QMessageBox;
class QSettings;
namespace kit::net {
class Client;
}

namespace vorlin::host {

// Self-update from an appcast feed: it reads the feed, compares the newest item's version with the
// running one and tells the user, offering to open the item's download page in the browser. It never
// downloads or runs anything itself. The time of the last check is kept in a settings file of its own,
// so that the scheduled check comes when its interval has passed since then, across restarts.
class AutoUpdaterPlugin final : public QObject,
                                public kit::platform::Updater,
                                public std::enable_shared_from_this<AutoUpdaterPlugin> {
    Q_OBJECT
public:
    // `settingsFile` is where the time of the last check is kept; empty for the user's own file.
    explicit AutoUpdaterPlugin(QWidget* dialogParent = nullptr, const QString& settingsFile = {});
    ~AutoUpdaterPlugin() override;

    QString name() const { return QStringLiteral("AutoUpdaterPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    // Only http and https feeds are accepted.
    QCoro::Task<void> setFeedUrl(QUrl url) override;
    // Checks at once when the interval has passed since the last check (or the clock went back before
    // it), else when it passes. The first start only notes its time, so the first check comes an
    // interval later.
    QCoro::Task<void> setScheduledCheckInterval(int seconds) override;
    // Starts a check whose outcome is shown whatever it is, and returns once it has started.
    QCoro::Task<void> checkForUpdates() override;

    enum class CheckKind {
        User,     // the outcome is always shown
        Scheduled // only a newer version is shown; the rest is logged
    };
    struct Outcome {
        enum Kind { UpToDate, UpdateAvailable, Failed } kind = Failed;
        std::optional<AppcastItem> update;
        QString problem; // for Failed, a plain sentence
    };
    // Reads the feed once, shows the outcome as `kind` asks and notes the time of the check.
    QCoro::Task<Outcome> check(CheckKind kind);

    QUrl feedUrl() const { return m_feedUrl; }
    const QTimer& scheduledCheckTimer() const { return m_timer; }
    std::optional<QDateTime> lastCheckTime() const;

private:
    QCoro::Task<Outcome> fetchAndCompare();
    void show(const Outcome& outcome);
    void startScheduledCheck();

    QPointer<QWidget> m_dialogParent;
    kit::platform::Platform* m_platform = nullptr;
    kit::net::Client* m_network;
    QTimer m_timer;
    std::unique_ptr<QSettings> m_settings;
    int m_intervalSeconds = 0;
    QUrl m_feedUrl;
    QPointer<QMessageBox> m_outcomeBox;
};

} // namespace vorlin::host
