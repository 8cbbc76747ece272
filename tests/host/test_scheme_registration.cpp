// The program makes itself the handler of its link scheme once its first frame is painted, in temporary
// XDG folders; the desktop's own openers (xdg-open with no desktop set, gio open) bring a link through
// the written entry to the program it names.

#include <app_links_plugin.h>
#include <async/async.h>
#include <host.h>
#include <scheme_registration.h>

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using kit::platform::Platform;
using vorlin::host::SchemeRegistration;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The handler as xdg-mime finds it in the same folders.
QString handlerAsXdgMimeFindsIt() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {"query", "default", "x-scheme-handler/vorlin"});
    if (!query.waitForFinished(20000))
        return QStringLiteral("(xdg-mime did not answer)");
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// A program that writes its arguments, one a line, to `output`.
void writeStandIn(const QString& path, const QString& output) {
    writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(output) + "'\n");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QByteArray entry(const QString& program) {
    return "[Desktop Entry]\nType=Application\nName=Some\nExec=" + program.toUtf8() +
           " %u\nMimeType=x-scheme-handler/vorlin;\n";
}

} // namespace

class TestSchemeRegistration : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_dataHome, m_configHome, m_dataDir;

    QString ownEntry() const { return m_dataHome + "/applications/" + SchemeRegistration::ownEntryId; }
    QString mimeapps() const { return m_configHome + "/mimeapps.list"; }
    QString currentHandler() const {
        return SchemeRegistration("vorlin", QString(), SchemeRegistration::Folders::fromEnvironment())
            .currentHandlerFromFiles();
    }
    QString handler(bool asXdgMime) const { return asXdgMime ? handlerAsXdgMimeFindsIt() : currentHandler(); }
    void runFor(const QString& executable) {
        SchemeRegistration("vorlin", executable, SchemeRegistration::Folders::fromEnvironment()).run();
    }
    // The handler read back from the files by the registration itself, and by the desktop's xdg-mime.
    void addReaderColumn() {
        QTest::addColumn<bool>("asXdgMime");
        QTest::newRow("read from the files") << false;
        QTest::newRow("as xdg-mime finds it") << true;
    }

private Q_SLOTS:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        m_dataHome = m_root->filePath("data");
        m_configHome = m_root->filePath("config");
        m_dataDir = m_root->filePath("system");
        QDir().mkpath(m_dataDir + "/applications");
        qputenv("XDG_DATA_HOME", m_dataHome.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_configHome.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_dataDir.toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_root->filePath("etc").toLocal8Bit());
        // No desktop: the openers take their generic path.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"})
            qunsetenv(name);
    }
    void cleanup() {
        qputenv("VORLIN_NO_SCHEME_REGISTRATION", "1");
        Platform::instance().reset();
    }

    void startUpMakesThisProgramTheHandler_data() { addReaderColumn(); }
    void startUpMakesThisProgramTheHandler() {
        QFETCH(bool, asXdgMime);
        qunsetenv("VORLIN_NO_SCHEME_REGISTRATION");
        // Nothing is written before the window's first frame.
        struct FirstPaint : QObject {
            QString entry;
            bool painted = false;
            bool entryBeforeFrame = false;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (!painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
                    painted = true;
                    entryBeforeFrame = QFile::exists(entry);
                }
                return false;
            }
        } firstPaint;
        firstPaint.entry = ownEntry();
        qApp->installEventFilter(&firstPaint);
        bool started = false;
        vorlin::host::Host host(
            {"Vorlin"},
            [&](QMainWindow*) -> QCoro::Task<void> {
                started = true;
                co_return;
            },
            m_root->filePath("instance.socket"));
        kit::async::runDetached(host.start(), QStringLiteral("start"));
        QTRY_VERIFY(started);
        QTRY_COMPARE(handler(asXdgMime), SchemeRegistration::ownEntryId);
        qApp->removeEventFilter(&firstPaint);
        QVERIFY(firstPaint.painted);
        QVERIFY(!firstPaint.entryBeforeFrame);

        const QByteArray text = readAll(ownEntry());
        QVERIFY2(text.contains("\nNoDisplay=true\n"), text);
        QVERIFY2(text.contains("\nMimeType=x-scheme-handler/vorlin;\n"), text);
        const QString exec = QString::fromUtf8(text).section("\nExec=", 1).section('\n', 0, 0);
        QVERIFY2(exec.endsWith(" %u"), qPrintable(exec));
        QCOMPARE(SchemeRegistration::execProgram(exec), QCoreApplication::applicationFilePath());

        // A second start changes nothing.
        const QByteArray list = readAll(mimeapps());
        const QDateTime entryTime = QFileInfo(ownEntry()).lastModified();
        const QDateTime listTime = QFileInfo(mimeapps()).lastModified();
        QTest::qWait(20);
        runFor(QCoreApplication::applicationFilePath());
        QCOMPARE(readAll(mimeapps()), list);
        QCOMPARE(QFileInfo(ownEntry()).lastModified(), entryTime);
        QCOMPARE(QFileInfo(mimeapps()).lastModified(), listTime);
        QCOMPARE(readAll(ownEntry()), text);
    }

    void theSwitchTurnsItOff() {
        qputenv("VORLIN_NO_SCHEME_REGISTRATION", "1");
        vorlin::host::registerSchemeHandler(QStringLiteral("vorlin"));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(ownEntry()));
        QVERIFY(!QFile::exists(mimeapps()));
    }

    void anotherProgramsHandlerStays_data() { addReaderColumn(); }
    void anotherProgramsHandlerStays() {
        QFETCH(bool, asXdgMime);
        writeFile(m_dataDir + "/applications/other.desktop", entry("/bin/true"));
        const QByteArray list = "[Default Applications]\nx-scheme-handler/vorlin=other.desktop\n";
        writeFile(mimeapps(), list);
        runFor(QCoreApplication::applicationFilePath());
        QCOMPARE(readAll(mimeapps()), list);
        QCOMPARE(handler(asXdgMime), QStringLiteral("other.desktop"));
    }

    void aVorlinEntryWhoseProgramIsGoneIsReplaced_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("program gone") << "/nonexistent/build/host/Vorlin"
                                      << "" << true;
        QTest::newRow("program there") << "/bin/true"
                                       << "" << false;
        // The desktop's own list is read first: the default is changed there.
        QTest::newRow("program gone, in the desktop's list") << "/nonexistent/build/host/Vorlin"
                                                             << "LXQt" << true;
    }
    void aVorlinEntryWhoseProgramIsGoneIsReplaced() {
        QFETCH(QString, program);
        QFETCH(QString, desktop);
        QFETCH(bool, replaced);
        if (!desktop.isEmpty())
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        const QString list =
            desktop.isEmpty() ? mimeapps() : m_configHome + "/" + desktop.toLower() + "-mimeapps.list";
        writeFile(m_dataHome + "/applications/" + SchemeRegistration::installedEntryId, entry(program));
        writeFile(list, "[Added Associations]\ntext/html=browser.desktop;\n\n[Default Applications]\n"
                        "text/html=browser.desktop\nx-scheme-handler/vorlin=" +
                            SchemeRegistration::installedEntryId.toUtf8() + "\n");
        runFor(QCoreApplication::applicationFilePath());
        QCOMPARE(currentHandler(),
                 replaced ? SchemeRegistration::ownEntryId : SchemeRegistration::installedEntryId);
        // The other types' handlers are kept.
        const QByteArray text = readAll(list);
        QVERIFY2(text.contains("[Default Applications]\ntext/html=browser.desktop\n"), text);
        QVERIFY2(text.contains("text/html=browser.desktop;\n"), text);
    }

    void nothingIsWrittenWhenTheInstalledEntryNamesThisProgram() {
        writeFile(m_dataDir + "/applications/" + SchemeRegistration::installedEntryId,
                  entry(QCoreApplication::applicationFilePath()));
        runFor(QCoreApplication::applicationFilePath());
        QVERIFY(!QFile::exists(ownEntry()));
        QVERIFY(!QFile::exists(mimeapps()));
    }

    // Quoted only where a reserved character needs it: an opener that does not undo quoting (xdg-open
    // on a desktop it does not know) runs a plain path as it is.
    void theExecLineNamesAnyPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/vorlin/bin/Vorlin"
                               << "/opt/vorlin/bin/Vorlin %u";
        QTest::newRow("dots, dashes, plus") << "/opt/v-1.2+b_c/Vorlin"
                                            << "/opt/v-1.2+b_c/Vorlin %u";
        QTest::newRow("a space") << "/home/jane doe/My Builds/Vorlin"
                                 << "\"/home/jane doe/My Builds/Vorlin\" %u";
        QTest::newRow("a quote") << "/tmp/a\"b/Vorlin"
                                 << "\"/tmp/a\\\\\"b/Vorlin\" %u";
        QTest::newRow("a single quote") << "/tmp/it's/Vorlin"
                                        << "\"/tmp/it's/Vorlin\" %u";
        QTest::newRow("dollar and backquote") << "/tmp/a$c`d/Vorlin"
                                              << "\"/tmp/a\\\\$c\\\\`d/Vorlin\" %u";
        QTest::newRow("backslash and percent") << "/tmp/a\\b%u/Vorlin"
                                               << "\"/tmp/a\\\\\\\\b%%u/Vorlin\" %u";
        QTest::newRow("percent alone") << "/tmp/100%/Vorlin"
                                       << "/tmp/100%%/Vorlin %u";
    }
    void theExecLineNamesAnyPath() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        const QString text = SchemeRegistration::entryText("vorlin", path);
        QCOMPARE(text.section("\nExec=", 1).section('\n', 0, 0), exec);
        QCOMPARE(SchemeRegistration::execProgram(exec), path);
    }

    // A program name with an equals sign cannot be named by an entry: nothing is written.
    void aProgramWithAnEqualsSignIsNotRegistered() {
        runFor(m_root->filePath("a=b/Vorlin"));
        QVERIFY(!QFile::exists(ownEntry()));
        QVERIFY(!QFile::exists(mimeapps()));
    }

    // The desktop's openers find the written entry and start the program it names with the link.
    void aLinkReachesTheProgramThroughTheOpener_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("folder");
        QTest::newRow("xdg-open, no desktop set") << "xdg-open"
                                                  << "bin";
        QTest::newRow("gio open") << "gio"
                                  << "bin";
        QTest::newRow("gio open, a space in the path") << "gio"
                                                       << "My Builds";
        QTest::newRow("gio open, a quote in the path") << "gio"
                                                       << "a\"b";
    }
    void aLinkReachesTheProgramThroughTheOpener() {
        QFETCH(QString, opener);
        QFETCH(QString, folder);
        const QString output = m_root->filePath("arguments.txt");
        const QString program = m_root->filePath(folder + "/vorlin-stand-in");
        writeStandIn(program, output);
        runFor(program);
        QCOMPARE(currentHandler(), SchemeRegistration::ownEntryId);

        const QString link = QStringLiteral("vorlin://login-callback?code=a1b2c3&type=signup");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // xdg-open looks for a handler only where a display is named; nothing connects to it.
        env.insert("DISPLAY", ":44");
        env.remove("WAYLAND_DISPLAY");
        // No session bus: gio starts the program itself.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_root->filePath("no-bus"));
        env.insert("HOME", m_root->path());
        QProcess open;
        open.setProcessEnvironment(env);
        if (opener == "gio")
            open.start(QStringLiteral("gio"), {"open", link});
        else
            open.start(opener, {link});
        QVERIFY2(open.waitForFinished(30000), qPrintable(opener));
        QVERIFY2(open.exitStatus() == QProcess::NormalExit && open.exitCode() == 0,
                 open.readAllStandardError().constData());
        // gio may return before the program has written.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(output), link.toUtf8() + "\n", 10000);
    }
};

QTEST_MAIN(TestSchemeRegistration)
#include "test_scheme_registration.moc"
