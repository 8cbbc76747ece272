/*
 * Tests two platform pieces. OpenedFiles turns an arbitrary name into one file name, writes bytes
 * under its own folder, and answers holds() only for files it wrote there. The Platform registry
 * hands out one service per accessor and throws PlatformException when that service is not set.
 * The test uses the Platform::instance() singleton and also a fresh Platform object; cleanup()
 * resets the singleton after every test so registrations never carry into the next one.
 * installFakes() registers fake services and returns them, so a test can drive a fake and watch
 * the real accessor.
 */
#include <platform/fakes.h>
#include <platform/opened_files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QSignalSpy>
#include <QTest>

using kit::platform::OpenedFiles;
using kit::platform::Platform;
using kit::platform::PlatformException;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Test mode points the standard locations at test folders, so saving and removing never
        // touch the user's real files.
        QStandardPaths::setTestModeEnabled(true);
        // Clears files left by an earlier run, so the checks on folder contents start from
        // nothing.
        OpenedFiles::removeAll();
    }
    // Runs after each test function, so one test's services and registration order never reach the
    // next.
    void cleanup() { Platform::instance().reset(); }

    // Each row pairs a raw name with the name saveFileName must give: separators become
    // underscores, and names that are only dots or blanks become "file".
    void openedFilesKeepTheNameWithoutLeavingTheirFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "CV, final.pdf"
                               << "CV, final.pdf";
        QTest::newRow("signs and letters") << QString::fromUtf8("C++ résumé & 履歴書 (1)?.pdf")
                                           << QString::fromUtf8("C++ résumé & 履歴書 (1)?.pdf");
        QTest::newRow("a folder up") << "../../.bashrc"
                                     << ".._.._.bashrc";
        QTest::newRow("an absolute path") << "/etc/passwd"
                                          << "_etc_passwd";
        QTest::newRow("backslashes") << "..\\x.pdf"
                                     << ".._x.pdf";
        QTest::newRow("dot dot") << ".."
                                 << "file";
        QTest::newRow("dot") << "."
                             << "file";
        QTest::newRow("empty") << ""
                               << "file";
        QTest::newRow("blank") << "   "
                               << "file";
        QTest::newRow("control characters") << QString("a\nb") + QChar(0) + "c.txt"
                                            << "a_b_c.txt";
        // 300 'x' plus ".docx" is 305 bytes; the name is cut to 250 'x' so the name with its
        // extension is 255 bytes.
        QTest::newRow("long") << QString(300, QLatin1Char('x')) + ".docx"
                              << QString(250, QLatin1Char('x')) + ".docx";
        // Each of these characters is 3 bytes in UTF-8: 83 × 3 + 4 = 253 bytes fits in 255, while
        // 84 × 3 + 4 = 256 would not, so the extension survives and the cut stops at 83.
        QTest::newRow("long wide") << QString(100, QChar(0x5c65)) + ".pdf"
                                   << QString(83, QChar(0x5c65)) + ".pdf";
    }
    void openedFilesKeepTheNameWithoutLeavingTheirFolder() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(OpenedFiles::safeFileName(name), safe);
        // The cap is counted in UTF-8 bytes, not characters, which is what the "long wide" row
        // checks.
        QVERIFY(OpenedFiles::safeFileName(name).toUtf8().size() <= 255);
        const QString path = OpenedFiles::save(name, "bytes of " + name.toUtf8());
        const QFileInfo info(path);
        QCOMPARE(info.fileName(), safe);
        // Two levels up from the file is the folder, so each saved file sits in a subfolder of its
        // own under folder(); canonical paths are compared so symlinked temp folders still match.
        QCOMPARE(QFileInfo(QFileInfo(info.absolutePath()).absolutePath()).canonicalFilePath(),
                 QFileInfo(OpenedFiles::folder()).canonicalFilePath());
        QVERIFY(OpenedFiles::holds(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "bytes of " + name.toUtf8());
        // 0x7777 covers every owner, user, group and other bit Qt reports, so any group or other
        // permission makes the comparison fail.
        constexpr auto all = QFile::Permissions(0x7777);
        QCOMPARE(info.permissions() & all,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QFile::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        // The file's subfolder and the folder itself allow only the owner to read, write and
        // enter.
        QCOMPARE(QFileInfo(info.absolutePath()).permissions() & all, folder);
        QCOMPARE(QFileInfo(OpenedFiles::folder()).permissions() & all, folder);
    }

    // holds() is true for a file save() wrote and false for everything else tried here: a
    // subfolder, a missing file, an outside path, a path that climbs out with "..", a link to an
    // outside file, and a file placed straight in the folder.
    void onlyFilesTheFolderHoldsCount() {
        const QString saved = OpenedFiles::save(QStringLiteral("a.pdf"), "a");
        QVERIFY(OpenedFiles::holds(saved));
        QVERIFY(!OpenedFiles::holds(QFileInfo(saved).absolutePath()));
        QVERIFY(!OpenedFiles::holds(OpenedFiles::folder() + QStringLiteral("/missing/a.pdf")));
        QVERIFY(!OpenedFiles::holds(QStringLiteral("/etc/passwd")));
        QVERIFY(!OpenedFiles::holds(QFileInfo(saved).absolutePath() + QStringLiteral("/../../../a.pdf")));
        // a link in the folder to a file elsewhere
        const QString link = QFileInfo(saved).absolutePath() + QStringLiteral("/link.pdf");
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), link));
        QVERIFY(!OpenedFiles::holds(link));
        // a file straight in the folder, not written by save()
        const QString loose = OpenedFiles::folder() + QStringLiteral("/loose.pdf");
        QFile file(loose);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!OpenedFiles::holds(loose));
    }

    // removeAll() deletes the saved files and the folder as well, and the next save() makes the
    // folder again.
    void openedFilesGoAtTheNextStart() {
        const QString saved = OpenedFiles::save(QStringLiteral("cv.pdf"), "cv");
        QVERIFY(QFileInfo::exists(saved));
        OpenedFiles::removeAll();
        QVERIFY(!QFileInfo::exists(saved));
        QVERIFY(!QFileInfo::exists(OpenedFiles::folder()));
        // and the next one makes the folder again
        QVERIFY(OpenedFiles::holds(OpenedFiles::save(QStringLiteral("cv.pdf"), "cv")));
        // Removes again, so files from this test do not stay behind for later tests.
        OpenedFiles::removeAll();
    }

    void missingServiceIsAPlatformException_data() {
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("named");
        QTest::newRow("keychain") << 0 << "keychain";
        QTest::newRow("preferences") << 1 << "preferences";
        QTest::newRow("link opener") << 2 << "link opener";
        QTest::newRow("file picker") << 3 << "file picker";
        QTest::newRow("notifications") << 4 << "notifications";
        QTest::newRow("updater") << 5 << "updater";
        QTest::newRow("incoming links") << 6 << "incoming links";
        QTest::newRow("clipboard") << 7 << "clipboard";
    }
    // A Platform with nothing set throws on every accessor, and the message ends with the
    // service's name; the int row picks the accessor, and 7 falls to the default branch, which is
    // the clipboard.
    void missingServiceIsAPlatformException() {
        QFETCH(int, service);
        QFETCH(QString, named);
        Platform platform;
        try {
            switch (service) {
            case 0:
                platform.keychain();
                break;
            case 1:
                platform.preferences();
                break;
            case 2:
                platform.linkOpener();
                break;
            case 3:
                platform.filePicker();
                break;
            case 4:
                platform.notifications();
                break;
            case 5:
                platform.updater();
                break;
            case 6:
                platform.incomingLinks();
                break;
            default:
                platform.clipboard();
                break;
            }
            // Reached only if the accessor returned, so a missing service that does not throw
            // fails the row.
            QFAIL("no exception");
        } catch (const PlatformException& e) {
            QVERIFY(QString::fromUtf8(e.what()).endsWith(named));
        }
    }

    // Registrations keep the order they were recorded in, and reset() clears that order together
    // with the services that were set.
    void registrationsKeepTheirOrderUntilReset() {
        auto& platform = Platform::instance();
        platform.setKeychain(std::make_shared<kit::platform::FakeKeychainStore>());
        platform.recordRegistration("B");
        platform.recordRegistration("A");
        QCOMPARE(platform.registrationOrder(), (QStringList{"B", "A"}));
        platform.reset();
        QVERIFY(platform.registrationOrder().isEmpty());
        QVERIFY_THROWS_EXCEPTION(PlatformException, platform.keychain());
    }

    // installFakes() sets the services on the singleton, so each accessor returns the very object
    // the test holds.
    void installedFakesAreTheServices() {
        const auto fakes = kit::platform::installFakes();
        auto& platform = Platform::instance();
        QCOMPARE(&platform.keychain(), fakes.keychain.get());
        QCOMPARE(&platform.preferences(), fakes.preferences.get());
        QCOMPARE(&platform.linkOpener(), fakes.linkOpener.get());
        QCOMPARE(&platform.filePicker(), fakes.filePicker.get());
        QCOMPARE(&platform.notifications(), fakes.notifications.get());
        QCOMPARE(&platform.updater(), fakes.updater.get());
        QCOMPARE(&platform.incomingLinks(), fakes.incomingLinks.get());
        QCOMPARE(&platform.clipboard(), fakes.clipboard.get());

        QSignalSpy links(&platform.incomingLinks(), &kit::platform::IncomingLinks::linkReceived);
        fakes.incomingLinks->inject(QUrl("vorlin://login-callback?code=1"));
        // The count is checked straight after inject() with no event loop turn, so the fake emits
        // linkReceived at once.
        QCOMPARE(links.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
