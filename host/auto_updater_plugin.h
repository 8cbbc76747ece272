#pragma once

#include "appcast.h"

#include <platform/platform.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMessageBox;
namespace kit::net {
class Client;
}

namespace vorlin::host {

// Self-update from an appcast feed: it reads the feed, compares the newest item's version with the
// running one and tells the user, offering to open the item's download page in the browser. It never
// downloads or runs anything itself.
class AutoUpdaterPlugin final : public QObject,
                                public kit::platform::Updater,
                                public std::enable_shared_from_this<AutoUpdaterPlugin> {
    Q_OBJECT
public:
    explicit AutoUpdaterPlugin(QWidget* dialogParent = nullptr);

    QString name() const { return QStringLiteral("AutoUpdaterPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    // Only http and https feeds are accepted.
    QCoro::Task<void> setFeedUrl(QUrl url) override;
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
    // Reads the feed once and shows the outcome as `kind` asks.
    QCoro::Task<Outcome> check(CheckKind kind);

    QUrl feedUrl() const { return m_feedUrl; }
    const QTimer& scheduledCheckTimer() const { return m_timer; }

private:
    QCoro::Task<Outcome> fetchAndCompare();
    void show(const Outcome& outcome);

    QPointer<QWidget> m_dialogParent;
    kit::platform::Platform* m_platform = nullptr;
    kit::net::Client* m_network;
    QTimer m_timer;
    QUrl m_feedUrl;
    QPointer<QMessageBox> m_outcomeBox;
};

} // namespace vorlin::host
