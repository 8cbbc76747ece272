#pragma once

#include "services/secure_settings.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>

class QPushButton;
class QStackedWidget;

namespace vorlin {

class AuthField;

// "/settings/anthropic": the user's own key of the AI service, stored in the keychain on this device,
// tested against the service and removed again. The key is never logged.
class AnthropicSettingsScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit AnthropicSettingsScreen(QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isKeyStored() const { return m_keyStored; }
    // No system keychain answers, so no key can be kept.
    bool lacksKeychain() const { return m_noKeychain; }
    // The keychain answered and stayed locked (its unlock prompt dismissed).
    bool keychainLocked() const { return m_locked; }
    bool isSaving() const { return m_saving; }
    bool isTesting() const { return m_testing; }

protected:
    void rebuild() override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<bool> store();
    bool holdsTypedKey() const;
    QCoro::Task<void> test();
    QCoro::Task<void> remove();
    void snack(const QString& text);
    void showState();

    SecureSettings m_settings;
    bool m_loadStarted = false;
    bool m_loading = true;
    bool m_keyStored = false;
    bool m_noKeychain = false;
    bool m_locked = false;
    bool m_saving = false;
    // The key as the keychain holds it.
    QString m_storedKey;
    bool m_testing = false;

    QStackedWidget* m_body = nullptr;
    AuthField* m_key = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_noKeychainNotice = nullptr;
    QWidget* m_lockedNotice = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace vorlin
