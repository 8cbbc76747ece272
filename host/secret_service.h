#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vorlin::host {

// A Secret Service call that failed; what() is the service's own message, for the log only.
class SecretServiceError : public std::runtime_error {
public:
    enum class Kind { Unavailable, Denied, Failed };
    SecretServiceError(Kind kind, const QString& detail)
        : std::runtime_error(detail.toStdString())
        , m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Text items of one service in the freedesktop Secret Service, reached over D-Bus. Items carry the
// attributes QtKeychain gives them ("server", "user", "type", "xdg:schema"), so that items either one
// wrote are found by the other. Secrets cross the bus in the service's "plain" form: the bus is the
// user's own session bus.
class SecretService {
public:
    SecretService(QDBusConnection bus, QString service);

    // Whether a Secret Service holds its name on the bus, or the bus can start one.
    QCoro::Task<bool> isAvailable() const;

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;
    QCoro::Task<void> remove(QString key) const;

private:
    QDBusConnection m_bus;
    QString m_service;
};

} // namespace vorlin::host
