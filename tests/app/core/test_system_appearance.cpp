/*
 * Runs SystemAppearance against a private D-Bus session bus and a fake desktop portal, and checks
 * its dark flag, its settled state and its changed signal. initTestCase starts one dbus-daemon for
 * the whole run from a generated config file and reads the bus address it prints. Before each
 * test, init sets a light application palette and opens two fresh named connections: a portal side
 * and a client side. servePortal exports FakePortal on the portal side, so it must run after init.
 * cleanup drops the service name and both connections before the next round.
 */
#include "core/system_appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using vorlin::SystemAppearance;

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

// Builds a palette whose window and text colours differ only by the dark flag, so
// SystemAppearance's palette fallback can be steered per test.
QPalette paletteOf(bool dark) {
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(20, 20, 24) : QColor(246, 246, 246));
    p.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : QColor(20, 20, 20));
    return p;
}

} // namespace

// The settings interface of the desktop portal, as far as the appearance goes.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The value Read answers with; servePortal sets it before the object is exported.
    uint scheme = 0;
    // When set, Read never answers, so the caller's call stays pending until its own timeout
    // expires.
    bool silent = false;

    // Emits SettingChanged on the bus with the value wrapped in a variant; any group and key can
    // be sent, so tests can check that unrelated settings are ignored.
    void announce(const QString& group, const QString& key, uint value) {
        emit SettingChanged(group, key, QDBusVariant(QVariant::fromValue(value)));
    }

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (silent) {
            // A delayed reply that is never sent leaves the D-Bus call unanswered; the empty
            // return value is discarded.
            setDelayedReply(true);
            return {};
        }
        // Only the appearance color-scheme key is known; every other key gets a NotFound error
        // reply.
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("not found"));
            return {};
        }
        // The value is nested in two variants, so the client under test has to unwrap twice to
        // reach the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

class TestSystemAppearance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon not installed");
        QVERIFY(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The policy lets any connection own any name and send anywhere, so the portal side can
        // claim the portal service name.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   m_dir.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // --print-address=1 makes the daemon write its address to standard output, which the loop
        // below reads.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        // Polls for up to 5 seconds until the daemon has printed a full line; if nothing comes,
        // the address stays empty and the check below fails.
        while (!m_daemon.canReadLine() && clock.elapsed() < 5000)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase() {
        // The daemon is not running when initTestCase skipped or failed to start it, and then
        // there is nothing to stop.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    void init() {
        QGuiApplication::setPalette(paletteOf(false));
        m_portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("portal-%1").arg(++m_round)));
        m_clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("client-%1").arg(m_round)));
        QVERIFY(m_portalBus->isConnected());
        QVERIFY(m_clientBus->isConnected());
        m_portal = std::make_unique<FakePortal>();
    }

    void cleanup() {
        // Releasing the service name first means that, in the next round, no stale owner answers
        // for the portal.
        m_portalBus->unregisterService(service);
        QDBusConnection::disconnectFromBus(m_portalBus->name());
        QDBusConnection::disconnectFromBus(m_clientBus->name());
        m_portalBus.reset();
        m_clientBus.reset();
        m_portal.reset();
    }

    void readsColorScheme_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark preferred") << 1u << false << true;
        QTest::newRow("light preferred") << 2u << true << false;
        QTest::newRow("no preference, light palette") << 0u << false << false;
        QTest::newRow("no preference, dark palette") << 0u << true << true;
        // Any scheme value other than the ones in the rows above leaves the palette's answer in
        // place; here the palette is dark, so the result stays dark.
        QTest::newRow("unknown value keeps the palette's") << 7u << true << true;
    }
    void readsColorScheme() {
        QFETCH(uint, scheme);
        QFETCH(bool, platformDark);
        QFETCH(bool, dark);
        QGuiApplication::setPalette(paletteOf(platformDark));
        servePortal(scheme);
        SystemAppearance appearance(*m_clientBus, 2000);
        // Before the portal answers, the value comes from the application palette set just above.
        QCOMPARE(appearance.isDark(), platformDark); // until the portal answers
        QSignalSpy changed(&appearance, &SystemAppearance::changed);
        QSignalSpy settled(&appearance, &SystemAppearance::settled);
        QVERIFY(settled.wait(3000));
        QCOMPARE(appearance.isDark(), dark);
        QVERIFY(appearance.isSettled());
        // changed fires only when the portal's answer differs from the palette's first guess. For
        // example, scheme 1 with a light palette gives one emission.
        QCOMPARE(changed.size(), dark == platformDark ? 0 : 1);
    }

    void followsSettingChanged() {
        servePortal(2);
        SystemAppearance appearance(*m_clientBus, 2000);
        QSignalSpy settled(&appearance, &SystemAppearance::settled);
        QVERIFY(settled.wait(3000));
        QVERIFY(!appearance.isDark());
        QSignalSpy changed(&appearance, &SystemAppearance::changed);

        // The first two announcements have the wrong key or the wrong group, so only the third may
        // cause a change; the count of 1 below proves the others were ignored.
        m_portal->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
        m_portal->announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
        m_portal->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
        QVERIFY(changed.wait(3000));
        QCOMPARE(changed.size(), 1);
        // The signal's argument carries the new dark value.
        QCOMPARE(changed.first().first().toBool(), true);
        QVERIFY(appearance.isDark());

        m_portal->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(!appearance.isDark());
    }

    // No service is registered here, so the Read call fails and SystemAppearance settles on the
    // palette's dark value.
    void withoutPortalUsesPalette() {
        QGuiApplication::setPalette(paletteOf(true));
        SystemAppearance appearance(*m_clientBus, 2000);
        QSignalSpy settled(&appearance, &SystemAppearance::settled);
        QVERIFY(settled.wait(3000));
        QVERIFY(appearance.isDark());
    }

    void silentPortalTimesOut() {
        m_portal->silent = true;
        servePortal(1);
        QElapsedTimer clock;
        clock.start();
        // The 300 ms timeout must bound the wait: settling in under 2 seconds shows the silent
        // call was abandoned, and the light palette from init decides the result.
        SystemAppearance appearance(*m_clientBus, 300);
        QSignalSpy settled(&appearance, &SystemAppearance::settled);
        QVERIFY(settled.wait(3000));
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!appearance.isDark());
    }

    void withoutBusSettlesAtOnce() {
        // Connecting to a socket that does not exist yields a disconnected connection under the
        // name "none", which is removed at the end of the test.
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=%1").arg(m_dir.filePath(QStringLiteral("missing"))),
            QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        QGuiApplication::setPalette(paletteOf(true));
        SystemAppearance appearance(none, 2000);
        // The constructor does not settle synchronously, so the spy created after it still catches
        // the settled signal from the event loop.
        QVERIFY(!appearance.isSettled());
        QSignalSpy settled(&appearance, &SystemAppearance::settled);
        QVERIFY(settled.wait(1000));
        QVERIFY(appearance.isDark());
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

private:
    void servePortal(uint scheme) {
        m_portal->scheme = scheme;
        QVERIFY(m_portalBus->registerObject(
            path, m_portal.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(m_portalBus->registerService(service));
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    int m_round = 0;
    std::unique_ptr<QDBusConnection> m_portalBus;
    std::unique_ptr<QDBusConnection> m_clientBus;
    std::unique_ptr<FakePortal> m_portal;
};

QTEST_MAIN(TestSystemAppearance)

#include "test_system_appearance.moc"
