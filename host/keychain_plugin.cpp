#include "keychain_plugin.h"

#include "secret_service.h"

#include <platform/keychain_errors.h>

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDebug>
#include <qt6keychain/keychain.h>

namespace vorlin::host {

using namespace std::chrono_literals;
using kit::platform::PlatformException;

namespace {

struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename J> using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J> JobPtr<J> makeJob(const QString& key) {
    JobPtr<J> job(new J(KeychainPlugin::serviceName));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Every keychain service of a Linux desktop is reached over the session bus: without one, the
// keychain library is not even loaded.
void requireSessionBus(const char* operation) {
    if (QDBusConnection::sessionBus().isConnected())
        return;
    qWarning().noquote() << "Keychain" << operation << "failed: there is no session bus.";
    throw kit::platform::KeychainUnavailableException("The system keychain is not available.");
}

// Starts the job and waits for it to finish; the error code is then in job->error().
QCoro::Task<void> run(QKeychain::Job* job) {
    auto finished = qCoro(job, &QKeychain::Job::finished, -1ms); // connected before the job starts
    job->start();
    co_await std::move(finished);
}

// The backend's own error text goes to the log only; the exception carries a fixed, plain message.
[[noreturn]] void fail(const QKeychain::Job& job, const char* operation) {
    qWarning().noquote() << "Keychain" << operation << "failed:" << job.errorString();
    switch (job.error()) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        throw kit::platform::KeychainLockedException("Access to the system keychain was denied.");
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        throw kit::platform::KeychainUnavailableException("No system keychain service is available.");
    case QKeychain::CouldNotDeleteEntry:
        throw PlatformException("The system keychain could not delete the item.");
    default:
        // Among them: no Secret Service on the bus ("org.freedesktop.secrets was not provided").
        throw kit::platform::KeychainUnavailableException("The system keychain is not available.");
    }
}

// The Secret Service's failure as the exception the platform gives; its own text goes to the log only.
[[noreturn]] void fail(const SecretServiceError& error, const char* operation) {
    qWarning().noquote() << "Keychain" << operation << "failed:" << error.what();
    if (error.kind() == SecretServiceError::Kind::Denied)
        throw kit::platform::KeychainLockedException("Access to the system keychain was denied.");
    if (error.kind() == SecretServiceError::Kind::Failed && qstrcmp(operation, "delete") == 0)
        throw PlatformException("The system keychain could not delete the item.");
    throw kit::platform::KeychainUnavailableException("The system keychain is not available.");
}

// `work` on the Secret Service, its failure given as the platform's exception.
template <typename T> QCoro::Task<T> orFail(QCoro::Task<T> work, const char* operation) {
    std::optional<SecretServiceError> failed;
    try {
        co_return co_await std::move(work);
    } catch (const SecretServiceError& error) {
        failed = error;
    }
    fail(*failed, operation);
}

// The Secret Service where the bus has one, spoken to directly; QtKeychain for the others (KWallet).
QCoro::Task<std::optional<SecretService>> secretService() {
    SecretService service(QDBusConnection::sessionBus(), KeychainPlugin::serviceName);
    if (co_await service.isAvailable())
        co_return service;
    co_return std::nullopt;
}

} // namespace

void KeychainPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setKeychain(shared_from_this());
    platform.recordRegistration(name());
}

QCoro::Task<std::optional<QString>> KeychainPlugin::read(QString key) {
    requireSessionBus("read");
    if (const std::optional<SecretService> service = co_await secretService())
        co_return co_await orFail(service->read(key), "read");
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job, "read");
    co_return job->textData();
}

QCoro::Task<void> KeychainPlugin::write(QString key, QString value) {
    requireSessionBus("write");
    if (const std::optional<SecretService> service = co_await secretService()) {
        co_await orFail(service->write(key, value), "write");
        co_return;
    }
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail(*job, "write");
}

QCoro::Task<void> KeychainPlugin::remove(QString key) {
    requireSessionBus("delete");
    if (const std::optional<SecretService> service = co_await secretService()) {
        co_await orFail(service->remove(key), "delete");
        co_return;
    }
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job, "delete");
}

} // namespace vorlin::host
