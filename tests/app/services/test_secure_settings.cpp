#include <await_task.h>

#include <platform/fakes.h>
#include <services/secure_settings.h>

#include <QTest>

using kit::platform::PlatformException;
using vorlin::SecureSettings;
using vorlin::SecureStorageException;

Q_DECLARE_METATYPE(std::optional<QString>)

class TestSecureSettings : public QObject {
    Q_OBJECT

    kit::platform::Fakes m_fakes;

private Q_SLOTS:
    void init() { m_fakes = kit::platform::installFakes(); }

    void nothingStored() {
        SecureSettings settings;
        const std::optional<QString> key = awaitTask(settings.getAnthropicApiKey());
        QVERIFY(!key.has_value());
    }

    void saveReplaceDelete() {
        SecureSettings settings;
        awaitTask(settings.setAnthropicApiKey(QStringLiteral(" sk-ant-first ")));
        QCOMPARE(awaitTask(settings.getAnthropicApiKey()),
                 std::optional<QString>(QStringLiteral(" sk-ant-first ")));
        QCOMPARE(m_fakes.keychain->items.value(SecureSettings::anthropicApiKeyItem),
                 QStringLiteral(" sk-ant-first "));

        awaitTask(SecureSettings().setAnthropicApiKey(QStringLiteral("sk-ant-second")));
        QCOMPARE(awaitTask(settings.getAnthropicApiKey()),
                 std::optional<QString>(QStringLiteral("sk-ant-second")));
        QCOMPARE(m_fakes.keychain->items.size(), 1);

        awaitTask(settings.deleteAnthropicApiKey());
        QVERIFY(!awaitTask(settings.getAnthropicApiKey()).has_value());
        QVERIFY(m_fakes.keychain->items.isEmpty());
    }

    void differingReadBack_data() {
        QTest::addColumn<std::optional<QString>>("readBack");
        QTest::newRow("another text") << std::optional<QString>(QStringLiteral("sk-ant-firs"));
        QTest::newRow("nothing") << std::optional<QString>();
        QTest::newRow("the empty text") << std::optional<QString>(QString());
    }

    void differingReadBack() {
        QFETCH(std::optional<QString>, readBack);
        m_fakes.keychain->alterRead = [readBack](std::optional<QString>) { return readBack; };
        SecureSettings settings;
        try {
            awaitTask(settings.setAnthropicApiKey(QStringLiteral("sk-ant-first")));
            QFAIL("a key that did not read back was taken as saved");
        } catch (const SecureStorageException& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("The key could not be saved to the system keychain."));
            QVERIFY(!QString::fromUtf8(e.what()).contains(QLatin1String("sk-ant")));
        }
        QCOMPARE(m_fakes.keychain->writes, 1);
        QCOMPARE(m_fakes.keychain->reads, 1);
    }

    void keychainFailurePassesUnchanged_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("read") << 0;
        QTest::newRow("write") << 1;
        QTest::newRow("delete") << 2;
    }

    void keychainFailurePassesUnchanged() {
        QFETCH(int, operation);
        m_fakes.keychain->failing = true;
        SecureSettings settings;
        try {
            if (operation == 0)
                awaitTask(settings.getAnthropicApiKey());
            else if (operation == 1)
                awaitTask(settings.setAnthropicApiKey(QStringLiteral("sk-ant-first")));
            else
                awaitTask(settings.deleteAnthropicApiKey());
            QFAIL("the keychain's failure was swallowed");
        } catch (const PlatformException& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("The keychain is not available."));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecureSettings)
#include "test_secure_settings.moc"
