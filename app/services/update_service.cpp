/*
 * Holds one process-wide updater setup. The first initialize that succeeds gives the platform
 * updater the feed address and the check interval, and later calls do nothing. checkForUpdates
 * goes straight to the platform updater whether or not initialization has succeeded.
 */
#include "update_service.h"

#include <platform/platform.h>

#include <QDebug>

#include <exception>

namespace vorlin {

UpdateService& UpdateService::instance() {
    static UpdateService service;
    return service;
}

QUrl UpdateService::feedUrl() {
    // The address comes from the VORLIN_APPCAST_URL macro.
    return QUrl(QStringLiteral(VORLIN_APPCAST_URL));
}

QCoro::Task<void> UpdateService::initialize() {
    if (m_initialized)
        co_return;
    QString failure;
    try {
        auto& updater = kit::platform::Platform::instance().updater();
        co_await updater.setFeedUrl(feedUrl());
        co_await updater.setScheduledCheckInterval(checkIntervalSeconds);
        // Set only after both settings are applied, so a failure in either one leaves the next
        // call to retry both.
        m_initialized = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!m_initialized)
        qDebug().noquote() << QStringLiteral("UpdateService: initialization failed \u2014 ") + failure;
}

QCoro::Task<void> UpdateService::checkForUpdates() {
    co_await kit::platform::Platform::instance().updater().checkForUpdates();
}

} // namespace vorlin
