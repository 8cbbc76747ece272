// The keychain store against a real Secret Service (gnome-keyring on a bus of the test's own): items
// stored, read, replaced and removed, and the same items as QtKeychain stores and reads them, so that
// what either one wrote is found by the other. Skipped where dbus-daemon or gnome-keyring is missing.
#include "await_task.h"
#include "keychain_plugin.h"
#include "keyring_session.h"
#include "log_capture.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <qt6keychain/keychain.h>

#include <chrono>

using namespace std::chrono_literals;
using vorlin::host::KeychainPlugin;

namespace {

// Runs a QtKeychain job for a text item of the program's service; its error is in job.error().
QCoro::Task<void> runQtKeychain(QKeychain::Job& job, QString key) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    auto finished = qCoro(&job, &QKeychain::Job::finished, -1ms);
    job.start();
    co_await std::move(finished);
}

QCoro::Task<void> writeWithQtKeychain(QString key, QString value) {
    QKeychain::WritePasswordJob job(KeychainPlugin::serviceName);
    job.setTextData(value);
    co_await runQtKeychain(job, key);
    if (job.error() != QKeychain::NoError)
        throw std::runtime_error(job.errorString().toStdString());
}

QCoro::Task<std::optional<QString>> readWithQtKeychain(QString key) {
    QKeychain::ReadPasswordJob job(KeychainPlugin::serviceName);
    co_await runQtKeychain(job, key);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw std::runtime_error(job.errorString().toStdString());
    co_return job.textData();
}

// A Secret Service that answers every call with an error.
class BrokenService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        connection.send(
            message.createErrorReply(QStringLiteral("org.example.Broken"), QStringLiteral("broken")));
        return true;
    }
};

} // namespace

class TestKeychain : public QObject {
    Q_OBJECT
private:
    KeyringSession m_session;
    bool m_ready = false;

private Q_SLOTS:
    // Before anything in this process opens its session bus.
    void initTestCase() {
        if (!KeyringSession::available())
            return;
        QVERIFY(m_session.start("test-keyring"));
        m_ready = true;
    }

    void init() {
        if (!m_ready)
            QSKIP("dbus-daemon or gnome-keyring-daemon is not available");
    }

    void values_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("sk-ant-api-key-123");
        QTest::newRow("unicode") << QStringLiteral("pässwörd \u2014 \U0001F511");
        QTest::newRow("a long session")
            << QString(QStringLiteral("{\"access_token\":\"%1\"}")).arg(QString(12000, u'x'));
    }

    // Stored, read, replaced and removed; a key never stored reads as nothing and removes quietly.
    void storesReplacesAndRemoves_data() { values_data(); }
    void storesReplacesAndRemoves() {
        QFETCH(QString, value);
        const QString key = QStringLiteral("key-") + QTest::currentDataTag();
        KeychainPlugin keychain;
        QCOMPARE(awaitTask(keychain.read(key)), std::nullopt);
        awaitTask(keychain.write(key, QStringLiteral("first")));
        awaitTask(keychain.write(key, value));
        QCOMPARE(awaitTask(keychain.read(key)), std::optional<QString>(value));
        awaitTask(keychain.remove(key));
        QCOMPARE(awaitTask(keychain.read(key)), std::nullopt);
        QCOMPARE(awaitTask(readWithQtKeychain(key)), std::nullopt);
        awaitTask(keychain.remove(key));
    }

    // What QtKeychain stored is read and replaced in place; what is stored is read by QtKeychain.
    void sharesItemsWithQtKeychain_data() { values_data(); }
    void sharesItemsWithQtKeychain() {
        QFETCH(QString, value);
        const QString key = QStringLiteral("shared-") + QTest::currentDataTag();
        KeychainPlugin keychain;
        awaitTask(writeWithQtKeychain(key, QStringLiteral("stored before")));
        QCOMPARE(awaitTask(keychain.read(key)), std::optional<QString>(QStringLiteral("stored before")));
        awaitTask(keychain.write(key, value));
        QCOMPARE(awaitTask(readWithQtKeychain(key)), std::optional<QString>(value));
        // One item: once it is removed, none is left to read.
        awaitTask(keychain.remove(key));
        QCOMPARE(awaitTask(readWithQtKeychain(key)), std::nullopt);
        QCOMPARE(awaitTask(keychain.read(key)), std::nullopt);
    }

    // Items of other keys are left alone.
    void keysAreApart() {
        KeychainPlugin keychain;
        awaitTask(keychain.write(QStringLiteral("one"), QStringLiteral("1")));
        awaitTask(keychain.write(QStringLiteral("two"), QStringLiteral("2")));
        awaitTask(keychain.remove(QStringLiteral("one")));
        QCOMPARE(awaitTask(keychain.read(QStringLiteral("two"))),
                 std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(awaitTask(keychain.read(QStringLiteral("one"))), std::nullopt);
        awaitTask(keychain.remove(QStringLiteral("two")));
    }

    // Last: the keyring is stopped. A service that fails every call fails each operation with the
    // platform's plain message, and neither the message nor the log carries the secret.
    void aFailingServiceFailsPlainly() {
        m_session.stopKeyring();
        QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY(!names->isServiceRegistered("org.freedesktop.secrets"));
        QDBusConnection other = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("broken-service"));
        BrokenService broken;
        QVERIFY(other.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &broken,
                                            QDBusConnection::SubPath));
        QVERIFY(other.registerService(QStringLiteral("org.freedesktop.secrets")));
        const QString secret = QStringLiteral("sk-ant-secret-value-123");
        KeychainPlugin keychain;
        for (int operation = 0; operation < 3; ++operation) {
            LogCapture log;
            QString message;
            try {
                if (operation == 0)
                    awaitTask(keychain.read(QStringLiteral("key")));
                else if (operation == 1)
                    awaitTask(keychain.write(QStringLiteral("key"), secret));
                else
                    awaitTask(keychain.remove(QStringLiteral("key")));
                QFAIL("no exception");
            } catch (const kit::platform::PlatformException& e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(message.contains(QLatin1String("keychain")), qPrintable(message));
            QVERIFY(!message.contains(secret));
            QVERIFY(!LogCapture::all().contains(secret));
        }
        other.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        QDBusConnection::disconnectFromBus(QStringLiteral("broken-service"));
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
