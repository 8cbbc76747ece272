// The keychain on a desktop whose GNOME Keyring has no login keyring yet (a new home folder): the first
// item stored makes the default keyring through the keyring's own prompt, then is stored and read; a
// dismissed prompt stores nothing and says so.
#include "await_task.h"
#include "keychain_plugin.h"
#include "keyring_session.h"

#include <QTest>

using kit::platform::KeychainUnavailableException;
using kit::platform::PlatformException;
using vorlin::host::KeychainPlugin;

class TestKeychainNewKeyring : public QObject {
    Q_OBJECT
private:
    KeyringSession m_session;
    SecretPrompter m_prompter{"a new keyring"};
    bool m_ready = false;

private Q_SLOTS:
    // Before anything in this process opens its session bus.
    void initTestCase() {
        if (!KeyringSession::available())
            return;
        QVERIFY(m_session.start(QByteArray()));
        QVERIFY(m_prompter.registerOn(QDBusConnection::sessionBus()));
        m_ready = true;
    }

    void init() {
        if (!m_ready)
            QSKIP("dbus-daemon or gnome-keyring-daemon is not available");
        m_prompter.promptTypes.clear();
    }

    // First: the prompt is dismissed, so no keyring is made.
    void aDismissedPromptStoresNothing() {
        m_prompter.dismissing = true;
        KeychainPlugin keychain;
        try {
            awaitTask(keychain.write(QStringLiteral("anthropic_api_key"), QStringLiteral("sk-ant-1")));
            QFAIL("stored without a keyring");
        } catch (const KeychainUnavailableException& e) {
            QFAIL(e.what());
        } catch (const PlatformException& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Access to the system keychain was denied."));
        }
        QVERIFY(!m_prompter.promptTypes.isEmpty());
        m_prompter.dismissing = false;
    }

    void theFirstItemMakesTheDefaultKeyring() {
        KeychainPlugin keychain;
        const QString key = QStringLiteral("anthropic_api_key");
        const QString value = QStringLiteral("sk-ant-api03-first-key");
        awaitTask(keychain.write(key, value));
        QVERIFY2(m_prompter.promptTypes.contains(QStringLiteral("password")),
                 qPrintable(m_prompter.promptTypes.join(u',')));
        QCOMPARE(awaitTask(keychain.read(key)), std::optional<QString>(value));
        // Made once: the next items go into it without a prompt.
        m_prompter.promptTypes.clear();
        awaitTask(keychain.write(QStringLiteral("vorlin.backend.session"), QStringLiteral("{}")));
        QCOMPARE(m_prompter.promptTypes, QStringList());
        QCOMPARE(awaitTask(keychain.read(key)), std::optional<QString>(value));
        awaitTask(keychain.remove(key));
        QCOMPARE(awaitTask(keychain.read(key)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestKeychainNewKeyring)
#include "test_keychain_new_keyring.moc"
