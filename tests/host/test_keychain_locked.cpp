// A Secret Service whose keyring is locked and whose unlock prompt the user dismisses: every operation
// fails as a locked keychain, not as a missing one. The service is a stand-in on a bus of the test's
// own. Skipped where dbus-daemon is missing.
#include "await_task.h"
#include "keychain_plugin.h"

#include <platform/keychain_errors.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using vorlin::host::KeychainPlugin;

namespace {

const QString kPrompt = QStringLiteral("/org/freedesktop/secrets/prompt/p1");

// Holds one locked item and a locked default collection; its prompt is always dismissed.
class LockedService : public QDBusVirtualObject {
public:
    int prompts = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QDBusObjectPath locked(QStringLiteral("/org/freedesktop/secrets/collection/login/1"));
        if (member == QLatin1String("OpenSession")) {
            connection.send(message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                                 QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                     "/org/freedesktop/secrets/session/s1")))}));
        } else if (member == QLatin1String("SearchItems")) {
            connection.send(message.createReply({QVariant::fromValue(QList<QDBusObjectPath>{}),
                                                 QVariant::fromValue(QList<QDBusObjectPath>{locked})}));
        } else if (member == QLatin1String("CreateItem")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
                                                     QStringLiteral("locked")));
        } else if (member == QLatin1String("Unlock")) {
            connection.send(message.createReply({QVariant::fromValue(QList<QDBusObjectPath>{}),
                                                 QVariant::fromValue(QDBusObjectPath(kPrompt))}));
        } else if (member == QLatin1String("Prompt")) {
            ++prompts;
            connection.send(message.createReply());
            QDBusConnection bus = connection;
            QTimer::singleShot(10, [bus]() mutable {
                QDBusMessage completed = QDBusMessage::createSignal(
                    kPrompt, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
                completed << true << QVariant::fromValue(QDBusVariant(QString()));
                bus.send(completed);
            });
        } else {
            connection.send(message.createReply());
        }
        return true;
    }
};

} // namespace

class TestKeychainLocked : public QObject {
    Q_OBJECT
private:
    QProcess m_bus;
    bool m_ready = false;

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return;
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForReadyRead(5000));
        // Before anything in this process opens its session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        m_ready = true;
    }

    void cleanupTestCase() {
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void init() {
        if (!m_ready)
            QSKIP("dbus-daemon is not available");
    }

    void aDismissedUnlockPromptIsALockedKeychain() {
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        QDBusConnection service = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("locked-service"));
        LockedService locked;
        QVERIFY(service.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &locked,
                                              QDBusConnection::SubPath));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.secrets")));
        KeychainPlugin keychain;
        for (int operation = 0; operation < 3; ++operation) {
            const int promptsBefore = locked.prompts;
            try {
                if (operation == 0)
                    awaitTask(keychain.read(QStringLiteral("key")));
                else if (operation == 1)
                    awaitTask(keychain.write(QStringLiteral("key"), QStringLiteral("value")));
                else
                    awaitTask(keychain.remove(QStringLiteral("key")));
                QFAIL("no exception");
            } catch (const kit::platform::KeychainLockedException&) {
            } catch (const std::exception& e) {
                QFAIL(qPrintable(
                    QStringLiteral("operation %1 failed otherwise: %2").arg(operation).arg(e.what())));
            }
            QCOMPARE(locked.prompts, promptsBefore + 1);
        }
        service.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        QDBusConnection::disconnectFromBus(QStringLiteral("locked-service"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainLocked)
#include "test_keychain_locked.moc"
