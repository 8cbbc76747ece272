// The program makes itself the handler of its link scheme at start, in temporary XDG folders.

#include "await_task.h"

#include <app_links_plugin.h>
#include <async/async.h>
#include <host.h>
#include <scheme_registration.h>

#include <QDir>
#include <QFile>
#include <QMainWindow>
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
        return SchemeRegistration("vorlin", QString(), SchemeRegistration::Folders::fromEnvironment(),
                                  QString())
            .currentHandlerFromFiles();
    }
    QString xdgMime(bool wanted) {
        return wanted ? QStandardPaths::findExecutable(QStringLiteral("xdg-mime")) : QString();
    }
    void runFor(const QString& executable, const QString& xdgMimeProgram) {
        SchemeRegistration registration("vorlin", executable, SchemeRegistration::Folders::fromEnvironment(),
                                        xdgMimeProgram);
        awaitTask(registration.run());
    }
    void addXdgMimeColumn() {
        QTest::addColumn<bool>("throughXdgMime");
        QTest::newRow("writing mimeapps.list") << false;
        QTest::newRow("through xdg-mime") << true;
    }
    void skipWithoutXdgMime(bool wanted) {
        if (wanted && xdgMime(true).isEmpty())
            QSKIP("xdg-mime is not installed");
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
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    void cleanup() {
        qputenv("VORLIN_NO_SCHEME_REGISTRATION", "1");
        Platform::instance().reset();
    }

    void startUpMakesThisProgramTheHandler_data() { addXdgMimeColumn(); }
    void startUpMakesThisProgramTheHandler() {
        QFETCH(bool, throughXdgMime);
        skipWithoutXdgMime(throughXdgMime);
        const QByteArray path = qgetenv("PATH");
        if (!throughXdgMime)
            qputenv("PATH", m_root->filePath("no-programs").toLocal8Bit());
        qunsetenv("VORLIN_NO_SCHEME_REGISTRATION");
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
        QTRY_COMPARE(currentHandler(), SchemeRegistration::ownEntryId);
        qputenv("PATH", path);

        const QByteArray text = readAll(ownEntry());
        QVERIFY2(text.contains("\nNoDisplay=true\n"), text);
        QVERIFY2(text.contains("\nMimeType=x-scheme-handler/vorlin;\n"), text);
        const QString exec = QString::fromUtf8(text).section("\nExec=", 1).section('\n', 0, 0);
        QVERIFY2(exec.endsWith(" %u"), qPrintable(exec));
        QCOMPARE(SchemeRegistration::execProgram(exec), QCoreApplication::applicationFilePath());

        // A second start changes nothing.
        const QByteArray list = readAll(mimeapps());
        const QDateTime entryTime = QFileInfo(ownEntry()).lastModified();
        QTest::qWait(20);
        runFor(QCoreApplication::applicationFilePath(), xdgMime(throughXdgMime));
        QCOMPARE(readAll(mimeapps()), list);
        QCOMPARE(QFileInfo(ownEntry()).lastModified(), entryTime);
        QCOMPARE(readAll(ownEntry()), text);
    }

    void theSwitchTurnsItOff() {
        qputenv("VORLIN_NO_SCHEME_REGISTRATION", "1");
        vorlin::host::registerSchemeHandler(QStringLiteral("vorlin"));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(ownEntry()));
        QVERIFY(!QFile::exists(mimeapps()));
    }

    void anotherProgramsHandlerStays_data() { addXdgMimeColumn(); }
    void anotherProgramsHandlerStays() {
        QFETCH(bool, throughXdgMime);
        skipWithoutXdgMime(throughXdgMime);
        writeFile(m_dataDir + "/applications/other.desktop", entry("/bin/true"));
        const QByteArray list = "[Default Applications]\nx-scheme-handler/vorlin=other.desktop\n";
        writeFile(mimeapps(), list);
        runFor(QCoreApplication::applicationFilePath(), xdgMime(throughXdgMime));
        QCOMPARE(readAll(mimeapps()), list);
        QCOMPARE(currentHandler(), QStringLiteral("other.desktop"));
    }

    void aVorlinEntryWhoseProgramIsGoneIsReplaced_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("program gone") << "/nonexistent/build/host/Vorlin" << true;
        QTest::newRow("program there") << "/bin/true" << false;
    }
    void aVorlinEntryWhoseProgramIsGoneIsReplaced() {
        QFETCH(QString, program);
        QFETCH(bool, replaced);
        writeFile(m_dataHome + "/applications/" + SchemeRegistration::installedEntryId, entry(program));
        writeFile(mimeapps(), "[Added Associations]\ntext/html=browser.desktop;\n\n[Default Applications]\n"
                              "text/html=browser.desktop\nx-scheme-handler/vorlin=" +
                                  SchemeRegistration::installedEntryId.toUtf8() + "\n");
        runFor(QCoreApplication::applicationFilePath(), QString());
        QCOMPARE(currentHandler(),
                 replaced ? SchemeRegistration::ownEntryId : SchemeRegistration::installedEntryId);
        // The other types' handlers are kept.
        const QByteArray list = readAll(mimeapps());
        QVERIFY2(list.contains("[Default Applications]\ntext/html=browser.desktop\n"), list);
        QVERIFY2(list.contains("text/html=browser.desktop;\n"), list);
    }

    void nothingIsWrittenWhenTheInstalledEntryNamesThisProgram() {
        writeFile(m_dataDir + "/applications/" + SchemeRegistration::installedEntryId,
                  entry(QCoreApplication::applicationFilePath()));
        runFor(QCoreApplication::applicationFilePath(), QString());
        QVERIFY(!QFile::exists(ownEntry()));
        QVERIFY(!QFile::exists(mimeapps()));
    }

    void theExecLineNamesAnyPath_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/opt/vorlin/bin/Vorlin";
        QTest::newRow("spaces") << "/home/jane doe/My Builds/Vorlin";
        QTest::newRow("quotes and dollars") << "/tmp/a\"b$c`d/Vorlin";
        QTest::newRow("backslash and percent") << "/tmp/a\\b%u/Vorlin";
    }
    void theExecLineNamesAnyPath() {
        QFETCH(QString, path);
        const QString text = SchemeRegistration::entryText("vorlin", path);
        const QString exec = text.section("\nExec=", 1).section('\n', 0, 0);
        QVERIFY2(exec.endsWith(" %u"), qPrintable(exec));
        QCOMPARE(SchemeRegistration::execProgram(exec), path);
    }
};

QTEST_MAIN(TestSchemeRegistration)
#include "test_scheme_registration.moc"
