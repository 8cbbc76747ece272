#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace vorlin {

// Points the self-update plug-in at the feed and schedules its daily check.
class UpdateService {
public:
    static UpdateService& instance();

    static QUrl feedUrl();
    static constexpr int checkIntervalSeconds = 86400;

    // Never fails: a failure is logged and a later call tries again.
    QCoro::Task<void> initialize();
    // A check started by the user; the updater shows the outcome itself.
    QCoro::Task<void> checkForUpdates();

private:
    UpdateService() = default;
    bool m_initialized = false;
};

} // namespace vorlin
