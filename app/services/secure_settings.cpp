/*
 * Reads, writes and removes one keychain item through the platform's keychain store, which is
 * bound once at construction. A save is confirmed by reading the item back. Any other keychain
 * error comes out of the awaited store calls unchanged.
 */
#include "secure_settings.h"

#include <platform/platform.h>

namespace vorlin {

SecureStorageException::SecureStorageException()
    : std::runtime_error("The key could not be saved to the system keychain.") {}

SecureSettings::SecureSettings()
    : m_store(kit::platform::Platform::instance().keychain()) {}

QCoro::Task<std::optional<QString>> SecureSettings::getAnthropicApiKey() {
    co_return co_await m_store.read(anthropicApiKeyItem);
}

QCoro::Task<void> SecureSettings::setAnthropicApiKey(QString key) {
    co_await m_store.write(anthropicApiKeyItem, key);
    const std::optional<QString> stored = co_await m_store.read(anthropicApiKeyItem);
    // A read that yields none also counts as a mismatch, since an empty optional never equals the
    // key.
    if (stored != key)
        throw SecureStorageException();
}

QCoro::Task<void> SecureSettings::deleteAnthropicApiKey() {
    co_await m_store.remove(anthropicApiKeyItem);
}

} // namespace vorlin
