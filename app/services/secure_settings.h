#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kit::platform {
class KeychainStore;
}

namespace vorlin {

// The key was written but did not read back as written.
class SecureStorageException : public std::runtime_error {
public:
    SecureStorageException();
    QString message() const { return QString::fromUtf8(what()); }
};

// The AI service key in the system keychain, and nowhere else; keeps no copy of it. Keychain failures
// pass to the caller unchanged.
class SecureSettings {
public:
    static inline const QString anthropicApiKeyItem = QStringLiteral("anthropic_api_key");

    SecureSettings();

    // None when no key is stored.
    QCoro::Task<std::optional<QString>> getAnthropicApiKey();
    // Writes the key and reads it back; throws SecureStorageException when it does not read back
    // exactly.
    QCoro::Task<void> setAnthropicApiKey(QString key);
    QCoro::Task<void> deleteAnthropicApiKey();

private:
    kit::platform::KeychainStore& m_store;
};

} // namespace vorlin
