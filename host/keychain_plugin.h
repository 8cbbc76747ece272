#pragma once

#include <platform/platform.h>

namespace vorlin::host {

// The keychain store: the Secret Service on the session bus, spoken to directly, or QtKeychain's other
// backends (KWallet) where the bus has none. Items are filed under the service name "Vorlin"; nothing is
// ever written in plain text when no keychain service is available.
class KeychainPlugin final : public kit::platform::KeychainStore,
                             public std::enable_shared_from_this<KeychainPlugin> {
public:
    static inline const QString serviceName = QStringLiteral("Vorlin");

    QString name() const { return QStringLiteral("KeychainPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
};

} // namespace vorlin::host
