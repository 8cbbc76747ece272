#include "await_task.h"

#include <log_capture.h>

#include <file_picker_plugin.h>
#include <freedesktop_notifications_plugin.h>
#include <keychain_plugin.h>
#include <shared_preferences_plugin.h>
#include <url_launcher_plugin.h>

#include <platform/opened_files.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <limits>

using kit::platform::PickedFile;
using kit::platform::PickOptions;
using kit::platform::PlatformException;
using vorlin::host::FilePickerPlugin;
using vorlin::host::FreedesktopNotificationsPlugin;
using vorlin::host::KeychainPlugin;
using vorlin::host::SharedPreferencesPlugin;
using vorlin::host::UrlLauncherPlugin;

namespace {

// A stand-in for the desktop's notification server.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    bool silent = false; // takes calls but never answers

public Q_SLOTS:
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        if (silent) {
            setDelayedReply(true);
            return {};
        }
        vendor = "Vorlin tests";
        version = "1";
        specVersion = "1.2";
        return "test-server";
    }
};

// Counts the ActionInvoked signals that reach this process.
class ActionWatcher : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void onActionInvoked(uint, const QString&) { ++count; }
};

} // namespace

class TestHostServices : public QObject {
    Q_OBJECT
private:
    QProcess m_busDaemon;
    QString m_busAddress;

    QDBusConnection connectBus(const QString& address) {
        return QDBusConnection::connectToBus(address, QUuid::createUuid().toString());
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return;
        m_busDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (m_busDaemon.waitForReadyRead(5000))
            m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    }

    void cleanupTestCase() {
        QFile::remove(SharedPreferencesPlugin().fileName());
        m_busDaemon.kill();
        m_busDaemon.waitForFinished();
    }

    // Preferences

    void preferencesKeepValueAndType_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("int") << QVariant(3);
        QTest::newRow("negative int") << QVariant(-42);
        QTest::newRow("long long") << QVariant(qint64(1) << 40);
        QTest::newRow("double") << QVariant(2.5);
        QTest::newRow("whole double") << QVariant(2.0);
        QTest::newRow("small double") << QVariant(0.1);
        QTest::newRow("large double") << QVariant(1e300);
        QTest::newRow("text") << QVariant(QStringLiteral("dark"));
        QTest::newRow("digits as text") << QVariant(QStringLiteral("3"));
        QTest::newRow("true as text") << QVariant(QStringLiteral("true"));
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("quotes, lines, unicode") << QVariant(QStringLiteral("a \"b\"\n=c; ü ✓ @Variant("));
        QTest::newRow("list of texts") << QVariant(QStringList{"a", "b, c", ""});
    }
    void preferencesKeepValueAndType() {
        QFETCH(QVariant, value);
        const QString key = QStringLiteral("round_trip/%1").arg(QTest::currentDataTag());
        awaitTask(SharedPreferencesPlugin().setValue(key, value));
        const auto read = awaitTask(SharedPreferencesPlugin().value(key));
        QVERIFY(read);
        QCOMPARE(read->typeId(), value.typeId());
        QCOMPARE(*read, value);
    }

    void preferencesLiveInTheUserConfigFolder() {
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/Vorlin/Vorlin.conf");
        QCOMPARE(SharedPreferencesPlugin().fileName(), expected);
        awaitTask(SharedPreferencesPlugin().setValue("theme_mode", QStringLiteral("dark")));
        QVERIFY(QFile::exists(expected));
    }

    void preferencesRemoveAndMissingKeys() {
        SharedPreferencesPlugin preferences;
        QVERIFY(!awaitTask(preferences.value("never_written")));
        awaitTask(preferences.setValue("skills_grouped", true));
        awaitTask(preferences.remove("skills_grouped"));
        QVERIFY(!awaitTask(SharedPreferencesPlugin().value("skills_grouped")));
        awaitTask(preferences.remove("never_written"));
    }

    void preferencesReadHandWrittenTextAsText() {
        SharedPreferencesPlugin preferences;
        {
            QSettings raw(preferences.fileName(), QSettings::IniFormat);
            raw.setValue("hand_written", "dark mode");
        }
        const auto read = awaitTask(SharedPreferencesPlugin().value("hand_written"));
        QVERIFY(read);
        QCOMPARE(*read, QVariant(QStringLiteral("dark mode")));
    }

    void preferencesRefuseOtherTypes() {
        SharedPreferencesPlugin preferences;
        QVERIFY_THROWS_EXCEPTION(PlatformException,
                                 awaitTask(preferences.setValue("when", QDateTime::currentDateTime())));
        QVERIFY_THROWS_EXCEPTION(PlatformException, awaitTask(preferences.setValue(
                                                        "when", std::numeric_limits<double>::infinity())));
        QVERIFY(!awaitTask(preferences.value("when")));
    }

    // Keychain (this process has no session bus, so no Secret Service)

    void keychainWithoutServiceFailsPlainly_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("read") << 0;
        QTest::newRow("write") << 1;
        QTest::newRow("remove") << 2;
    }
    void keychainWithoutServiceFailsPlainly() {
        QFETCH(int, operation);
        const QString secret = QStringLiteral("sk-ant-secret-value-123");
        KeychainPlugin keychain;
        QString message;
        QElapsedTimer clock;
        clock.start();
        {
            LogCapture log;
            try {
                if (operation == 0)
                    awaitTask(keychain.read("anthropic_api_key"));
                else if (operation == 1)
                    awaitTask(keychain.write("anthropic_api_key", secret));
                else
                    awaitTask(keychain.remove("anthropic_api_key"));
                QFAIL("no exception");
            } catch (const PlatformException& e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(!LogCapture::all().contains(secret), qPrintable(LogCapture::all()));
        }
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(message.contains("keychain"));
        QVERIFY(!message.contains(secret));
    }

    // Notifications

    void notificationPermissionWithoutSessionBusIsRefused() {
        FreedesktopNotificationsPlugin notifications; // the session bus of this process does not exist
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^Notifications are off: there is no session bus"));
        awaitTask(notifications.initialize([](std::optional<QString>) {}));
        QCOMPARE(awaitTask(notifications.requestPermission()), false);
    }

    void notificationPermissionWithoutServerIsRefusedQuickly_data() {
        QTest::addColumn<bool>("silentServer");
        QTest::newRow("nobody owns the name") << false;
        QTest::newRow("server never answers") << true;
    }
    void notificationPermissionWithoutServerIsRefusedQuickly() {
        QFETCH(bool, silentServer);
        if (m_busAddress.isEmpty())
            QSKIP("dbus-daemon is not available");
        NotificationServer server;
        server.silent = true;
        QDBusConnection serverBus = connectBus(m_busAddress);
        if (silentServer) {
            QVERIFY(serverBus.registerObject("/org/freedesktop/Notifications", &server,
                                             QDBusConnection::ExportAllSlots));
            QVERIFY(serverBus.registerService("org.freedesktop.Notifications"));
        }
        FreedesktopNotificationsPlugin notifications(connectBus(m_busAddress), 300);
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^Notifications are off: no notification server answered"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(awaitTask(notifications.requestPermission()), false);
        QVERIFY(clock.elapsed() < 3000);
        serverBus.unregisterService("org.freedesktop.Notifications");
        serverBus.unregisterObject("/org/freedesktop/Notifications");
    }

    void notificationPermissionWhenAServerAnswers() {
        if (m_busAddress.isEmpty())
            QSKIP("dbus-daemon is not available");
        NotificationServer server;
        QDBusConnection serverBus = connectBus(m_busAddress);
        QVERIFY(serverBus.registerObject("/org/freedesktop/Notifications", &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService("org.freedesktop.Notifications"));

        QDBusConnection clientBus = connectBus(m_busAddress);
        FreedesktopNotificationsPlugin notifications(clientBus, 2000);
        int taps = 0;
        awaitTask(notifications.initialize([&](std::optional<QString>) { ++taps; }));
        QCOMPARE(awaitTask(notifications.requestPermission()), true);

        // A tap on a notification that another program put up is not ours.
        ActionWatcher watcher;
        QVERIFY(clientBus.connect("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked", &watcher,
                                  SLOT(onActionInvoked(uint, QString))));
        serverBus.send(QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "ActionInvoked")
                       << uint(7) << QStringLiteral("default"));
        QTRY_COMPARE(watcher.count, 1);
        QCOMPARE(taps, 0);
        serverBus.unregisterService("org.freedesktop.Notifications");
        serverBus.unregisterObject("/org/freedesktop/Notifications");
    }

    // Link opener

    void linkOpenerRefusesLocalAndUnknownSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://vorlin.app/contact" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("mailto") << "mailto:jane@example.com" << true;
        QTest::newRow("tel") << "tel:+15551234567" << true;
        QTest::newRow("file") << "file:///usr/bin/xterm" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("own scheme") << "vorlin://login-callback" << false;
        QTest::newRow("https without host") << "https:///path" << false;
        QTest::newRow("empty mailto") << "mailto:" << false;
        QTest::newRow("empty") << "" << false;
    }
    void linkOpenerRefusesLocalAndUnknownSchemes() {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(UrlLauncherPlugin::isOpenable(QUrl(url)), openable);
        if (!openable) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused to open a link"));
            QCOMPARE(awaitTask(UrlLauncherPlugin().openUrl(QUrl(url))), false);
        }
    }

    void linkOpenerOpensOnlyFilesTheProgramDownloaded() {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("cv.pdf");
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        for (const QString& path : {outside, QString("/etc/passwd"), QString()}) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused to open a file"));
            QCOMPARE(awaitTask(UrlLauncherPlugin().openFile(path)), false);
        }
    }

    // Links, files and the sign-in address go to xdg-open: one that fails within the wait has not opened
    // them (no browser, no viewer); one still running then (a browser in the foreground) has.
    void theOpenerIsWaitedFor_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("openerEnd");
        QTest::addColumn<bool>("opened");
        for (const char* kind : {"sign-in", "link", "file"}) {
            const QString name = QString::fromLatin1(kind);
            QTest::addRow("%s: the opener succeeds", kind) << name << QByteArray("exit 0") << true;
            QTest::addRow("%s: nothing to open it with", kind) << name << QByteArray("exit 3") << false;
            QTest::addRow("%s: the browser runs in the foreground", kind)
                << name << QByteArray("exec /bin/sleep 60") << true;
        }
    }
    void theOpenerIsWaitedFor() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, openerEnd);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        const QString seen = bin.filePath("address.txt");
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(seen) + "'\n" + openerEnd +
                     "\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QUrl address("https://project.example/auth/v1/authorize?provider=google&code_challenge=a%2Bb");
        const QString file =
            kind == u"file" ? kit::platform::OpenedFiles::save("CV, final.pdf", "cv") : QString();
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        if (!opened)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not open"));
        UrlLauncherPlugin launcher(std::chrono::milliseconds(1500));
        const bool answer = kind == u"file"   ? awaitTask(launcher.openFile(file))
                            : kind == u"link" ? awaitTask(launcher.openUrl(address))
                                              : awaitTask(launcher.openSignInUrl(address));
        qputenv("PATH", path);
        if (!file.isEmpty())
            kit::platform::OpenedFiles::removeAll();
        QCOMPARE(answer, opened);
        QFile written(seen);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), file.isEmpty() ? address.toEncoded() : QFile::encodeName(file));
    }

    // File picker: what comes back for the chosen files

    void pickedFilesCarryBytesWithinTheCap_data() {
        QTest::addColumn<bool>("withData");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<bool>>("hasBytes");
        QTest::newRow("within the cap")
            << true << qint64(100) << QList<qint64>{10, 100} << QList<bool>{true, true};
        QTest::newRow("above the cap")
            << true << qint64(100) << QList<qint64>{101, 5} << QList<bool>{false, true};
        QTest::newRow("empty file") << true << qint64(100) << QList<qint64>{0} << QList<bool>{true};
        QTest::newRow("without data") << false << qint64(100) << QList<qint64>{10} << QList<bool>{false};
    }
    void pickedFilesCarryBytesWithinTheCap() {
        QFETCH(bool, withData);
        QFETCH(qint64, cap);
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<bool>, hasBytes);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < sizes.size(); ++i) {
            QFile file(dir.filePath(QStringLiteral("file %1.pdf").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(sizes[i], char('a' + i)));
            paths << file.fileName();
        }
        PickOptions options;
        options.withData = withData;
        options.maxDataBytes = cap;
        const std::vector<PickedFile> files = FilePickerPlugin::describe(paths, options);
        QCOMPARE(files.size(), size_t(sizes.size()));
        for (int i = 0; i < sizes.size(); ++i) {
            QCOMPARE(files[i].name, QStringLiteral("file %1.pdf").arg(i));
            QCOMPARE(files[i].path, paths[i]);
            QCOMPARE(files[i].size, sizes[i]);
            QCOMPARE(files[i].bytes.has_value(), hasBytes[i]);
            if (hasBytes[i])
                QCOMPARE(*files[i].bytes, QByteArray(sizes[i], char('a' + i)));
        }
    }

    void pickedFileThatVanishedIsAnError() {
        QTemporaryDir dir;
        PickOptions options;
        QVERIFY_THROWS_EXCEPTION(PlatformException,
                                 FilePickerPlugin::describe({dir.filePath("gone.pdf")}, options));
    }
};

int main(int argc, char** argv) {
    // No session bus and no display: neither a Secret Service nor a notification server can be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorlin-test-bus");
    qunsetenv("DISPLAY");
    QApplication app(argc, argv);
    TestHostServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_services.moc"
