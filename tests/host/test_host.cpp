#include "await_task.h"
#include "window_test_support.h"

#include <app_links_plugin.h>
#include <async/async.h>
#include <host.h>
#include <main_window.h>
#include <platform/opened_files.h>

#include <QAction>
#include <QCoro/QCoroLocalSocket>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using kit::platform::Platform;
using vorlin::host::AppLinksPlugin;
using vorlin::host::Host;
using vorlin::host::MainWindow;
using Role = AppLinksPlugin::Role;
using namespace std::chrono_literals;

namespace {

const QStringList pluginsInOrder{
    "AppLinksPlugin",   "AutoUpdaterPlugin", "FilePickerPlugin",        "FreedesktopNotificationsPlugin",
    "KeychainPlugin",   "PrintingPlugin",    "SharedPreferencesPlugin", "SignInWithApplePlugin",
    "UrlLauncherPlugin"};

QString uniqueServerName() {
    return QStringLiteral("vorlin-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Reads the process's output until `needle` appears; all that was read stays in `seen`.
bool readUntil(QProcess& process, const QByteArray& needle, QByteArray& seen) {
    while (!seen.contains(needle)) {
        if (!process.waitForReadyRead(10000))
            return false;
        seen += process.readAllStandardOutput();
    }
    return true;
}

// Sends `message` the way a later launch does; true once the listener has hung up.
QCoro::Task<bool> sendRaw(QString serverName, QByteArray message) {
    QLocalSocket socket;
    if (!co_await qCoro(socket).connectToServer(AppLinksPlugin::socketPathFor(serverName),
                                                QIODevice::ReadWrite, 5s))
        co_return false;
    socket.write(message);
    co_return co_await qCoro(socket).waitForDisconnected(5s);
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programLoadsNoNetworkLibraryAtStart() {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(VORLIN_PROGRAM)});
        QVERIFY(ldd.waitForFinished(10000));
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt6Widgets"), libraries);
        for (const char* network : {"libQt6Network", "libQCoro6Network", "libgssapi_krb5"})
            QVERIFY2(!libraries.contains(network), libraries);
    }

    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        vorlin::host::configureApplication();
    }

    void cleanup() { Platform::instance().reset(); }

    void windowKeepsDescribedGeometry_data() {
        QTest::addColumn<QSize>("contentHint");
        QTest::newRow("smaller content") << QSize(200, 100);
        QTest::newRow("larger content") << QSize(1700, 1100);
    }
    void windowKeepsDescribedGeometry() {
        QFETCH(QSize, contentHint);
        MainWindow window;
        auto* content = new Sized(contentHint);
        window.installContent(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.centralWidget(), content);
        QCOMPARE(window.size(), QSize(1280, 820));
        QCOMPARE(window.windowTitle(), QStringLiteral("Vorlin"));
    }

    void hostRegistersPluginsOnceBeforeTheApplicationRuns() {
        // what an earlier run downloaded to open is gone before the application runs
        const QString opened = kit::platform::OpenedFiles::save(QStringLiteral("cv.pdf"), "cv");
        bool openedGone = false;
        QStringList seenByApp;
        QMainWindow* appWindow = nullptr;
        Host host(
            {"Vorlin"},
            [&](QMainWindow* window) -> QCoro::Task<void> {
                seenByApp = Platform::instance().registrationOrder();
                openedGone = !QFileInfo::exists(opened);
                appWindow = window;
                window->setCentralWidget(new Sized({1700, 1100}));
                co_return;
            },
            uniqueServerName());
        kit::async::runDetached(host.start(), QStringLiteral("start"));
        QTRY_VERIFY(appWindow);
        QCOMPARE(appWindow, host.window());
        QCOMPARE(seenByApp, pluginsInOrder);
        QVERIFY(openedGone);
        QCOMPARE(Platform::instance().registrationOrder(), pluginsInOrder);
        // shown on the turn after the application's start
        QTRY_VERIFY(appWindow->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(appWindow));
        QCOMPARE(appWindow->size(), QSize(1280, 820));
        QCOMPARE(appWindow->windowTitle(), QStringLiteral("Vorlin"));
    }

    void pluginsRegisterInAlphabeticalOrderAndInstallEveryService() {
        Platform platform;
        vorlin::host::registerPlugins(
            platform, std::make_shared<AppLinksPlugin>("vorlin", uniqueServerName(), std::nullopt), nullptr);
        QCOMPARE(platform.registrationOrder(), pluginsInOrder);
        QStringList sorted = pluginsInOrder;
        sorted.sort();
        QCOMPARE(pluginsInOrder, sorted);
        platform.keychain();
        platform.preferences();
        platform.linkOpener();
        platform.filePicker();
        platform.notifications();
        platform.updater();
        platform.incomingLinks();
        platform.clipboard();
    }

    void closingTheLastWindowEndsTheEventLoop_data() {
        QTest::addColumn<bool>("viaQuitAction");
        QTest::newRow("window closed") << false;
        QTest::newRow("File > Quit") << true;
    }
    void closingTheLastWindowEndsTheEventLoop() {
        QFETCH(bool, viaQuitAction);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTimer::singleShot(0, &window, [&] {
            if (viaQuitAction)
                window.findChild<QAction*>("actionQuit")->trigger();
            else
                window.close();
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        QCOMPARE(QApplication::exec(), 0);
    }

    void launchLinkComesFromTheArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        QTest::newRow("callback") << QStringList{"Vorlin", "vorlin://login-callback?code=abc"}
                                  << "vorlin://login-callback?code=abc";
        QTest::newRow("after an option")
            << QStringList{"Vorlin", "--verbose", "vorlin://login-callback"} << "vorlin://login-callback";
        QTest::newRow("upper-case scheme")
            << QStringList{"Vorlin", "VORLIN://login-callback"} << "vorlin://login-callback";
        QTest::newRow("other scheme") << QStringList{"Vorlin", "https://example.com/"} << "";
        QTest::newRow("file path") << QStringList{"Vorlin", "/tmp/vorlin"} << "";
        QTest::newRow("program name only") << QStringList{"vorlin://login-callback"} << "";
        QTest::newRow("no arguments") << QStringList{"Vorlin"} << "";
    }
    void launchLinkComesFromTheArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        const auto found = AppLinksPlugin::linkFromArguments(arguments, "vorlin");
        QCOMPARE(found.has_value(), !link.isEmpty());
        if (found)
            QCOMPARE(found->toString(), link);
    }

    void laterLaunchHandsItsLinkToTheRunningInstance_data() {
        QTest::addColumn<QString>("launchLink");
        QTest::newRow("with a link") << "vorlin://login-callback?code=abc#state";
        QTest::newRow("without a link") << "";
    }
    void laterLaunchHandsItsLinkToTheRunningInstance() {
        QFETCH(QString, launchLink);
        const QString server = uniqueServerName();
        AppLinksPlugin running("vorlin", server, std::nullopt);
        QCOMPARE(awaitTask(running.claimInstance()), Role::Primary);
        QSignalSpy links(&running, &AppLinksPlugin::linkReceived);
        QSignalSpy activations(&running, &AppLinksPlugin::activationRequested);

        std::optional<QUrl> link;
        if (!launchLink.isEmpty())
            link = QUrl(launchLink);
        AppLinksPlugin later("vorlin", server, link);
        QCOMPARE(awaitTask(later.claimInstance()), Role::HandedOver);
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(links.count(), launchLink.isEmpty() ? 0 : 1);
        if (!launchLink.isEmpty())
            QCOMPARE(links.first().first().toUrl(), QUrl(launchLink));
    }

    void onlyLinksOfOwnSchemeAreTakenFromTheSocket_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("other scheme") << QByteArray("https://example.com/login-callback?code=abc\n");
        QTest::newRow("file") << QByteArray("file:///etc/passwd\n");
        QTest::newRow("not a link") << QByteArray("\x01\x02 vorlin\n");
        QTest::newRow("oversized, no line end") << QByteArray(64 * 1024, 'a');
    }
    void onlyLinksOfOwnSchemeAreTakenFromTheSocket() {
        QFETCH(QByteArray, message);
        const QString server = uniqueServerName();
        AppLinksPlugin running("vorlin", server, std::nullopt);
        QCOMPARE(awaitTask(running.claimInstance()), Role::Primary);
        QSignalSpy links(&running, &AppLinksPlugin::linkReceived);
        QVERIFY(awaitTask(sendRaw(server, message)));
        // A well-formed own link afterwards still arrives: the listener is intact.
        QVERIFY(awaitTask(sendRaw(server, "vorlin://login-callback?code=ok\n")));
        QTRY_COMPARE(links.count(), 1);
        QCOMPARE(links.first().first().toUrl(), QUrl("vorlin://login-callback?code=ok"));
    }

    void socketLeftByAnEndedInstanceIsTakenOver() {
        QTemporaryDir dir;
        const QString path = dir.filePath("instance.socket");
        {
            // A bound socket that nobody listens on any more, as a crash leaves it.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            QVERIFY(QFile::exists(path));
        }
        AppLinksPlugin running("vorlin", path, std::nullopt);
        QCOMPARE(awaitTask(running.claimInstance()), Role::Primary);
        QSignalSpy links(&running, &AppLinksPlugin::linkReceived);
        AppLinksPlugin later("vorlin", path, QUrl("vorlin://login-callback?code=1"));
        QCOMPARE(awaitTask(later.claimInstance()), Role::HandedOver);
        QTRY_COMPARE(links.count(), 1);
    }

    void aBareNameLivesInAPrivateFolderOfTheTemporaryFolder() {
        const QString server = uniqueServerName();
        AppLinksPlugin running("vorlin", server, std::nullopt);
        QCOMPARE(awaitTask(running.claimInstance()), Role::Primary);
        const QFileInfo socket(AppLinksPlugin::socketPathFor(server));
        QVERIFY(socket.exists());
        QVERIFY(socket.path() != QDir::cleanPath(QDir::tempPath()));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(socket.path()).constData(), &info), 0);
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    // Another user's folder cannot be made here; a folder others may enter stands for it.
    void aSocketFolderOthersMayEnterIsRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0755") << 0755;
        QTest::newRow("0770") << 0770;
        QTest::newRow("1777") << 01777;
    }
    void aSocketFolderOthersMayEnterIsRefused() {
        QFETCH(int, mode);
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(mode)), 0);
        const QString path = dir.filePath("instance.socket");
        AppLinksPlugin first("vorlin", path, std::nullopt);
        QCOMPARE(awaitTask(first.claimInstance()), Role::Primary);
        QVERIFY2(!QFile::exists(path), "a socket was made in a shared folder");
        // A later launch hands nothing over either: it runs on its own.
        AppLinksPlugin later("vorlin", path, QUrl("vorlin://login-callback?code=1"));
        QCOMPARE(awaitTask(later.claimInstance()), Role::Primary);
        QVERIFY(!QFile::exists(path));
    }

    void secondLaunchForwardsItsLinkAndExitsWithoutAWindow() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORLIN_INSTANCE_SERVER", uniqueServerName());
        env.insert("QT_QPA_PLATFORM", "offscreen");

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(INSTANCE_PROBE, {"vorlin://login-callback?code=first"});
        QByteArray firstOutput;
        QVERIFY2(readUntil(first, "started vorlin://login-callback?code=first\n", firstOutput), firstOutput);
        QFile firstCommandLine(QStringLiteral("/proc/%1/cmdline").arg(first.processId()));
        QVERIFY(firstCommandLine.open(QIODevice::ReadOnly));
        QVERIFY(!firstCommandLine.readAll().contains("code=first"));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(INSTANCE_PROBE, {"vorlin://login-callback?code=second"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!second.readAllStandardOutput().contains("started"),
                 "the second launch ran the application");

        QVERIFY2(readUntil(first, "link vorlin://login-callback?code=second\n", firstOutput), firstOutput);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
    }

    // A link given at start never stays in the command line, which every user of the machine can read.
    void aLinkNeverStaysInTheCommandLine_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("link");
        const QString tokens = "vorlin://login-callback#access_token=eyJhbGciOiJIUzI1NiJ9.c2VjcmV0&"
                               "refresh_token=r3fr3shT0ken&type=recovery";
        QTest::newRow("the program, tokens") << VORLIN_PROGRAM << tokens;
        QTest::newRow("the program, a code") << VORLIN_PROGRAM << "vorlin://login-callback?code=c0d3c0d3";
        QTest::newRow("the start-up alone, tokens") << INSTANCE_PROBE << tokens;
    }
    void aLinkNeverStaysInTheCommandLine() {
        QFETCH(QString, program);
        QFETCH(QString, link);
        QTemporaryDir home;
        const QDir root(home.path());
        for (const char* folder : {"config", "data", "runtime"})
            QVERIFY(root.mkpath(QString::fromLatin1(folder)));
        QVERIFY(QFile::setPermissions(root.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString socket = root.filePath("runtime") + QLatin1Char('/') + uniqueServerName();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VORLIN_INSTANCE_SERVER", socket);
        env.insert("VORLIN_NO_SCHEME_REGISTRATION", "1");
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess started;
        started.setProcessEnvironment(env);
        started.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        started.start(program, {"--an-option", link, "last"});
        QVERIFY(started.waitForStarted(10000));
        // Listening for later launches: past the start of main.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), 30000);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(started.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray seen = cmdline.readAll();
        QVERIFY2(seen.startsWith(QFile::encodeName(program) + '\0'), seen.constData());
        QVERIFY2(seen.contains(QByteArray("--an-option\0", 12)) && seen.contains("last"), seen.constData());
        QVERIFY2(!seen.contains("vorlin:"), seen.constData());
        const QString afterScheme = link.mid(link.indexOf("login-callback"));
        for (const QString& part : afterScheme.split(QRegularExpression("[/?#&=]+"), Qt::SkipEmptyParts))
            QVERIFY2(!seen.contains(part.toUtf8()), qPrintable(part));
        started.kill();
        QVERIFY(started.waitForFinished(10000));
    }

    void runsLeaveNothingInTheTemporaryFolderAndShareTheIconCache() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QDir root(home.path());
        for (const char* folder : {"tmp", "cache", "config", "data", "runtime"})
            QVERIFY(root.mkpath(QString::fromLatin1(folder)));
        // Qt takes a runtime folder only when it is the user's alone.
        QVERIFY(QFile::setPermissions(root.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VORLIN_INSTANCE_SERVER",
                   root.filePath("runtime") + QLatin1Char('/') + uniqueServerName());
        env.insert("VORLIN_EXIT_AT_FIRST_FRAME", "/login");
        env.insert("TMPDIR", root.filePath("tmp"));
        env.insert("XDG_CACHE_HOME", root.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));

        const QDir icons(root.filePath("cache/vorlin/icons"));
        auto iconFiles = [&] {
            QMap<QString, QDateTime> files;
            for (const QFileInfo& file : icons.entryInfoList(QDir::Files))
                files.insert(file.fileName(), file.lastModified());
            return files;
        };
        QMap<QString, QDateTime> afterFirst;
        for (int run = 0; run < 2; ++run) {
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(VORLIN_PROGRAM), {});
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            const QStringList left =
                QDir(root.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
            // Besides fontconfig's own cache of the fonts it read.
            QStringList caches = QDir(root.filePath("cache")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            caches.removeAll(QStringLiteral("fontconfig"));
            QCOMPARE(caches, QStringList{"vorlin"});
            if (run == 0) {
                afterFirst = iconFiles();
                QVERIFY(!afterFirst.isEmpty());
            } else {
                // The second run found every file it needed and wrote none again.
                QCOMPARE(iconFiles(), afterFirst);
            }
        }
    }
};

// A screen larger than the window as described, so that it keeps its size.
VORLIN_TEST_MAIN_ON_SCREENS(TestHost, QRect(0, 0, 1920, 1080))
#include "test_host.moc"
