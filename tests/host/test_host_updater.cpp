/*
 * Tests the update plug-in against a local HTTP server that answers each request with whatever
 * feed body and status the running test has set. Each test gets fresh platform fakes, a new
 * temporary directory for the settings file, and a new plug-in registered with the platform;
 * cleanup deletes any outcome box, drops the plug-in and resets the platform. The version
 * comparison and feed parsing are checked directly through data rows. The other tests drive the
 * feed URL, checks and the schedule through awaitTask, then read the result from the visible
 * outcome box, the fake link opener and the count of feed reads.
 */
#include "await_task.h"

#include <appcast.h>
#include <auto_updater_plugin.h>
#include <platform/fakes.h>

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using kit::platform::Platform;
using kit::platform::PlatformException;
using vorlin::host::AppcastItem;
using vorlin::host::AutoUpdaterPlugin;
using Outcome = AutoUpdaterPlugin::Outcome;
using CheckKind = AutoUpdaterPlugin::CheckKind;

namespace {

// Wraps items in an RSS 2.0 channel and binds the given prefix to the feed namespace, so a row can
// show that the parser goes by namespace and not by prefix; the default prefix matches the items
// below.
QByteArray feed(const QByteArray& items, const QByteArray& prefix = "sparkle") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:" +
           prefix +
           "=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>Vorlin</title>\n" +
           items + "\n</channel></rss>\n";
}

// Carries its version in child elements and has a web link, so its page is the link and its
// display version is the short string "1.3".
const QByteArray item130 =
    "<item>"
    "<title>Vorlin 1.3.0</title>"
    "<link>https://vorlin.app/releases/1.3.0</link>"
    "<sparkle:version>1.3.0</sparkle:version>"
    "<sparkle:shortVersionString>1.3</sparkle:shortVersionString>"
    "<enclosure url=\"https://vorlin.app/download/Vorlin-1.3.0.tar.gz\" length=\"100\"/>"
    "</item>";
// Carries its version only as enclosure attributes and has no link, so its page falls back to the
// enclosure URL.
const QByteArray item1210 =
    "<item>"
    "<enclosure url=\"https://vorlin.app/download/Vorlin-1.2.10.tar.gz\" "
    "sparkle:version=\"1.2.10\" sparkle:shortVersionString=\"1.2.10\" length=\"100\"/>"
    "</item>";

// Only a visible widget with this object name counts; qobject_cast yields null if that widget is
// not a QMessageBox, and the function returns null when nothing matches.
QMessageBox* outcomeBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"updateOutcome" && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

} // namespace

class TestHostUpdater : public QObject {
    Q_OBJECT
private:
    // Shared by every test; its single route is set up once in initTestCase.
    QHttpServer m_server;
    quint16 m_port = 0;
    // Read at each request rather than at routing time, so a test sets the body and status before
    // it starts a check.
    QByteArray m_feed;
    QHttpServerResponse::StatusCode m_status = QHttpServerResponse::StatusCode::Ok;
    // Counts requests to the feed; init sets it back to zero so a test can tell whether a check
    // reached the server.
    int m_feedReads = 0;
    // linkOpener records every URL the plug-in asks to open, which lets tests see a click without
    // a real browser.
    kit::platform::Fakes m_fakes;
    // A new directory per test gives every plug-in an empty settings file unless the test writes
    // one first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<AutoUpdaterPlugin> m_updater;

    // Valid only after init has made m_dir.
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("updates.ini")); }

    // Loopback address plus whatever port listen picked.
    QUrl feedUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(m_port)); }

private Q_SLOTS:
    void initTestCase() {
        // The lambda captures this and reads m_feed and m_status on each request, so changes made
        // inside a test take effect.
        m_server.route("/appcast.xml", [this] {
            ++m_feedReads;
            return QHttpServerResponse(QByteArray("application/rss+xml"), m_feed, m_status);
        });
        // Lets the system pick a free port; listen returns 0 on failure, which the next line
        // rejects.
        m_port = m_server.listen(QHostAddress::LocalHost);
        QVERIFY(m_port != 0);
    }

    void init() {
        m_fakes = kit::platform::installFakes();
        m_dir = std::make_unique<QTemporaryDir>();
        m_feedReads = 0;
        // Built over the test's own settings file, with no parent.
        m_updater = std::make_shared<AutoUpdaterPlugin>(nullptr, settingsFile());
        m_updater->registerWith(Platform::instance());
        m_status = QHttpServerResponse::StatusCode::Ok;
        // With 1.2.9 running, the default items 1.3.0 and 1.2.10 are both newer.
        QCoreApplication::setApplicationVersion("1.2.9");
    }

    void cleanup() {
        // Deleting the box removes it from the top-level list, so the loop stops once no visible
        // outcome box is left.
        while (QMessageBox* box = outcomeBox())
            delete box;
        // The plug-in is dropped before the platform is reset.
        m_updater.reset();
        Platform::instance().reset();
    }

    void versionsCompareNumericallyBySegment_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // 2 means compareVersions returned an empty optional.
        QTest::addColumn<int>("expected"); // -1, 0, 1; 2 when not comparable
        QTest::newRow("10 after 9") << "1.2.10"
                                    << "1.2.9" << 1;
        QTest::newRow("missing segment is zero") << "1.0"
                                                 << "1.0.0" << 0;
        QTest::newRow("longer and higher") << "1.0.1"
                                           << "1.0" << 1;
        QTest::newRow("major wins") << "2.0"
                                    << "1.99.99" << 1;
        QTest::newRow("not text order") << "2"
                                        << "10" << -1;
        QTest::newRow("leading zeros") << "1.02"
                                       << "1.2" << 0;
        QTest::newRow("equal") << "0.1.0"
                               << "0.1.0" << 0;
        QTest::newRow("surrounding space") << " 1.3 "
                                           << "1.3" << 0;
        // Segments as large as the biggest unsigned 64-bit value still compare; the 23-digit
        // segment in "overflow" below does not.
        QTest::newRow("huge segment") << "1.18446744073709551615"
                                      << "1.18446744073709551614" << 1;
        // Any non-digit, empty segment or empty string makes the pair not comparable, rather than
        // being skipped or read as zero.
        QTest::newRow("suffix") << "1.2-beta"
                                << "1.2" << 2;
        QTest::newRow("letters") << "1.a"
                                 << "1.0" << 2;
        QTest::newRow("empty segment") << "1..2"
                                       << "1.2" << 2;
        QTest::newRow("empty") << ""
                               << "1" << 2;
        QTest::newRow("overflow") << "1.99999999999999999999999"
                                  << "1" << 2;
    }
    void versionsCompareNumericallyBySegment() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto result = vorlin::host::compareVersions(a, b);
        if (expected == 2) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);
        // Only the sign of the result is checked: "1.2.10" against "1.2.9" may return any positive
        // value and still pass as 1.
        QCOMPARE(*result < 0 ? -1 : *result > 0 ? 1 : 0, expected);
    }

    void appcastItemsAreRead_data() {
        QTest::addColumn<QByteArray>("document");
        // Each expected item is written as version, display version and page joined by '|'.
        QTest::addColumn<QStringList>("items"); // version|display version|page

        QTest::newRow("version elements")
            << feed(item130) << QStringList{"1.3.0|1.3|https://vorlin.app/releases/1.3.0"};
        QTest::newRow("enclosure attributes")
            << feed(item1210)
            << QStringList{"1.2.10|1.2.10|https://vorlin.app/download/Vorlin-1.2.10.tar.gz"};
        // With no short version string, the display version repeats the version, and with no link
        // or enclosure the page is empty.
        QTest::newRow("other namespace prefix")
            << feed("<item><sp:version>2.0</sp:version></item>", "sp") << QStringList{"2.0|2.0|"};
        // An element named version outside the namespace does not count, and an item without a
        // version is dropped.
        QTest::newRow("version outside the namespace is not one")
            << feed("<item><version>9.9</version></item>") << QStringList{};
        // A link that is not a web URL is passed over in favour of the enclosure URL.
        QTest::newRow("non-web link falls back to the enclosure")
            << feed("<item><link>file:///usr/bin/evil</link><sparkle:version>2</sparkle:version>"
                    "<enclosure url=\"https://vorlin.app/v2.tar.gz\"/></item>")
            << QStringList{"2|2|https://vorlin.app/v2.tar.gz"};
        // When neither the link nor the enclosure is a web URL, the page is left empty, not set to
        // the rejected one.
        QTest::newRow("no web page at all") << feed("<item><sparkle:version>2</sparkle:version><enclosure "
                                                    "url=\"javascript:alert(1)\"/></item>")
                                            << QStringList{"2|2|"};
        // The third item has no version, so only two items come back, in document order.
        QTest::newRow("several items")
            << feed(item130 + item1210 + "<item><title>notes only</title></item>")
            << QStringList{"1.3.0|1.3|https://vorlin.app/releases/1.3.0",
                           "1.2.10|1.2.10|https://vorlin.app/download/Vorlin-1.2.10.tar.gz"};
        QTest::newRow("empty channel") << feed("") << QStringList{};
    }
    void appcastItemsAreRead() {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, items);
        QStringList read;
        for (const AppcastItem& item : vorlin::host::parseAppcast(document))
            read << item.version + u'|' + item.displayVersion + u'|' + item.page.toString();
        QCOMPARE(read, items);
    }

    void malformedAppcastIsRejected_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("empty") << QByteArray();
        // Cutting to 200 bytes ends the document partway through the item.
        QTest::newRow("truncated") << feed(item130).left(200);
        QTest::newRow("mismatched tags") << QByteArray("<rss><channel><item></channel></rss>");
        QTest::newRow("not rss") << QByteArray("<html><body>Not found</body></html>");
        QTest::newRow("rss without channel") << QByteArray("<rss version=\"2.0\"/>");
        // Content after the closed root element makes the whole document fail.
        QTest::newRow("trailing garbage") << feed(item130) + "<rss>";
    }
    void malformedAppcastIsRejected() {
        QFETCH(QByteArray, document);
        // Parsing failures come out as PlatformException, not as an empty list.
        QVERIFY_THROWS_EXCEPTION(PlatformException, vorlin::host::parseAppcast(document));
    }

    void userCheckShowsItsOutcome_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The newest item wins even when it comes second, and the message uses its display version
        // "1.3".
        QTest::newRow("newer version") << feed(item1210 + item130) << 200 << "1.2.9"
                                       << int(Outcome::UpdateAvailable) << "Version 1.3 is available.";
        QTest::newRow("only the newer of two")
            << feed(item1210) << 200 << "1.2.9" << int(Outcome::UpdateAvailable)
            << "Version 1.2.10 is available.";
        // Running "1.3" equals feed version "1.3.0" because missing segments count as zero.
        QTest::newRow("same version")
            << feed(item130) << 200 << "1.3" << int(Outcome::UpToDate) << "You're up to date.";
        QTest::newRow("running a newer one")
            << feed(item130) << 200 << "2.0.0" << int(Outcome::UpToDate) << "You're up to date.";
        QTest::newRow("empty feed") << feed("") << 200 << "1.2.9" << int(Outcome::UpToDate)
                                    << "You're up to date.";
        // Bad XML and HTTP errors both end as Failed and show a box; for those rows a warning must
        // also be logged.
        QTest::newRow("malformed XML") << QByteArray("<rss><channel><item>") << 200 << "1.2.9"
                                       << int(Outcome::Failed) << "The update check failed.";
        QTest::newRow("not found") << feed(item130) << 404 << "1.2.9" << int(Outcome::Failed)
                                   << "The update check failed.";
        QTest::newRow("server error")
            << feed(item130) << 500 << "1.2.9" << int(Outcome::Failed) << "The update check failed.";
    }
    void userCheckShowsItsOutcome() {
        QFETCH(QByteArray, document);
        QFETCH(int, status);
        QFETCH(QString, running);
        QFETCH(int, kind);
        QFETCH(QString, text);
        m_feed = document;
        m_status = QHttpServerResponse::StatusCode(status);
        QCoreApplication::setApplicationVersion(running);
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        if (kind == Outcome::Failed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Update check failed: "));

        const Outcome outcome = awaitTask(m_updater->check(CheckKind::User));
        QCOMPARE(int(outcome.kind), kind);
        QMessageBox* box = outcomeBox();
        QVERIFY(box);
        QCOMPARE(box->text(), text);
        // The box is not modal, so the awaited check returns while the box is still open.
        QVERIFY(!box->isModal());
        // The download button appears only when an update is available.
        QCOMPARE(box->findChild<QPushButton*>("openDownloadPage") != nullptr,
                 kind == Outcome::UpdateAvailable);
        // Nothing is opened until the user clicks.
        QVERIFY(m_fakes.linkOpener->opened.isEmpty());
    }

    void unreachableFeedIsLoggedAndShown() {
        // Binding gets a free port and closing it frees that port again, so the check's connection
        // is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        awaitTask(
            m_updater->setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(closedPort))));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Update check failed: The update feed could not be read"));
        const Outcome outcome = awaitTask(m_updater->check(CheckKind::User));
        QCOMPARE(outcome.kind, Outcome::Failed);
        QVERIFY(outcomeBox());
        QCOMPARE(outcomeBox()->text(), QStringLiteral("The update check failed."));
        // The informative text gives the cause, and the logged warning carries the same cause.
        QCOMPARE(outcomeBox()->informativeText(),
                 QStringLiteral("The update feed could not be read: the connection was refused."));
    }

    void failingStatusIsPutInWords() {
        m_feed = feed(item130);
        m_status = QHttpServerResponse::StatusCode::NotFound;
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Update check failed: "));
        awaitTask(m_updater->check(CheckKind::User));
        QVERIFY(outcomeBox());
        // A failing HTTP status is put in words with its number rather than shown as a network
        // error.
        QCOMPARE(
            outcomeBox()->informativeText(),
            QStringLiteral("The update feed could not be read: the server answered with HTTP status 404."));
    }

    // The last check's time lives in the plug-in's settings file: a start after the interval has passed
    // checks at once, an earlier one waits for the rest of it.
    void startUpChecksWhenADayHasPassed_data() {
        // -30 means a stored time 30 hours in the future.
        QTest::addColumn<int>("hoursAgo"); // -1: never checked
        QTest::addColumn<bool>("checksNow");
        QTest::newRow("over a day ago") << 25 << true;
        QTest::newRow("an hour ago") << 1 << false;
        QTest::newRow("never: the first check a day later") << -1 << false;
        QTest::newRow("in the future: the clock went back") << -30 << true;
    }
    void startUpChecksWhenADayHasPassed() {
        QFETCH(int, hoursAgo);
        QFETCH(bool, checksNow);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (hoursAgo != -1) {
            QSettings stored(settingsFile(), QSettings::IniFormat);
            // Stores a time hoursAgo hours back, e.g. 25 gives now minus 90000 seconds; QSettings
            // writes it to the file when it goes out of scope, before the new plug-in reads it.
            stored.setValue("lastCheckTime", now.addSecs(-3600LL * hoursAgo).toString(Qt::ISODateWithMs));
        }
        // What a start reads: a plug-in made afresh over the file.
        m_updater = std::make_shared<AutoUpdaterPlugin>(nullptr, settingsFile());
        m_updater->registerWith(Platform::instance());
        m_feed = feed(item130);
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        // Setting the interval is what makes the plug-in decide whether to check at once or wait.
        awaitTask(m_updater->setScheduledCheckInterval(86400));
        const QTimer& timer = m_updater->scheduledCheckTimer();
        if (checksNow) {
            QTRY_VERIFY(outcomeBox());
            QCOMPARE(outcomeBox()->text(), QStringLiteral("Version 1.3 is available."));
            QCOMPARE(m_feedReads, 1);
            // A check notes its time, so the stored time moves up to about now.
            QVERIFY(qAbs(m_updater->lastCheckTime()->secsTo(QDateTime::currentDateTimeUtc())) < 60);
            QTRY_VERIFY(timer.isActive());
            // After a check, the timer runs for a full day less the few milliseconds already
            // spent.
            QVERIFY(timer.interval() > 86390000 && timer.interval() <= 86400000);
        } else {
            // Gives a check that should not happen time to reach the server.
            QTest::qWait(100);
            QCOMPARE(m_feedReads, 0);
            QVERIFY(!outcomeBox());
            QVERIFY(timer.isActive());
            // The timer waits out the rest of the day: one hour ago leaves 23 hours, about
            // 82800000 ms; a plug-in that never checked waits a full 24 hours.
            const int waits = hoursAgo == -1 ? 24 : 24 - hoursAgo;
            QVERIFY2(qAbs(timer.interval() - waits * 3600000) < 60000,
                     qPrintable(QString::number(timer.interval())));
            // Even a plug-in that never checked has a time noted at start, which the next day is
            // counted from.
            QVERIFY(m_updater->lastCheckTime());
        }
    }

    void downloadButtonOpensTheReleasePage() {
        m_feed = feed(item130);
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        awaitTask(m_updater->check(CheckKind::User));
        QVERIFY(outcomeBox());
        // Clicking opens the item's release page, the link, not the enclosure download, through
        // the fake opener; QTRY allows the opening to come later.
        auto* open = outcomeBox()->findChild<QPushButton*>("openDownloadPage");
        QVERIFY(open);
        open->click();
        QTRY_COMPARE(m_fakes.linkOpener->opened, QList<QUrl>{QUrl("https://vorlin.app/releases/1.3.0")});
    }

    void scheduledCheckSpeaksUpOnlyForANewerVersion_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("shown");
        QTest::newRow("newer") << feed(item130) << true;
        QTest::newRow("up to date") << feed("") << false;
        // Scheduled checks show a box only for a newer version; a failure is still logged as a
        // warning.
        QTest::newRow("malformed") << QByteArray("<rss>") << false;
    }
    void scheduledCheckSpeaksUpOnlyForANewerVersion() {
        QFETCH(QByteArray, document);
        QFETCH(bool, shown);
        m_feed = document;
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        if (document == "<rss>")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Update check failed: "));
        awaitTask(m_updater->check(CheckKind::Scheduled));
        QCOMPARE(outcomeBox() != nullptr, shown);
    }

    void scheduleRunsOnTheOwnedTimer() {
        m_feed = feed(item130);
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        awaitTask(m_updater->setScheduledCheckInterval(86400));
        const QTimer& timer = m_updater->scheduledCheckTimer();
        QVERIFY(timer.isActive());
        // A first start notes its time as now, so a one-day interval gives exactly 86400000 ms.
        QCOMPARE(timer.interval(), 86400000);
        // Checked just now (the first start notes its time): the next check is an hour from then.
        awaitTask(m_updater->setScheduledCheckInterval(3600));
        QVERIFY(timer.isActive());
        // Changing the interval restarts the timer counted from the noted time, so it is just
        // under an hour.
        QVERIFY(timer.interval() > 3590000 && timer.interval() <= 3600000);
        // Emits timeout directly to run the scheduled check without waiting; const_cast is needed
        // because the accessor returns a const reference.
        QMetaObject::invokeMethod(const_cast<QTimer*>(&timer), "timeout");
        QTRY_VERIFY(outcomeBox());
        QCOMPARE(outcomeBox()->text(), QStringLiteral("Version 1.3 is available."));
    }

    void checkForUpdatesReturnsAtOnceAndShowsTheOutcome() {
        m_feed = feed("");
        // With no feed URL set, checkForUpdates throws instead of checking.
        QVERIFY_THROWS_EXCEPTION(PlatformException, awaitTask(m_updater->checkForUpdates()));
        awaitTask(m_updater->setFeedUrl(feedUrl()));
        // This returns before the check ends, so the box is waited for with QTRY.
        awaitTask(m_updater->checkForUpdates());
        QTRY_VERIFY(outcomeBox());
        QCOMPARE(outcomeBox()->text(), QStringLiteral("You're up to date."));
    }

    void feedAndIntervalAreChecked_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("seconds");
        // A feed must be an http or https URL with a host; the seconds column is unused in these
        // rows.
        QTest::newRow("file feed") << "file:///etc/passwd" << 86400;
        QTest::newRow("ftp feed") << "ftp://vorlin.app/appcast.xml" << 86400;
        QTest::newRow("no host") << "https:///appcast.xml" << 86400;
        QTest::newRow("zero interval") << "" << 0;
        QTest::newRow("negative interval") << "" << -5;
        // 3000000 seconds is 3000000000 ms, above the 2147483647 ms an int timer interval can
        // hold.
        QTest::newRow("interval too long for the timer") << "" << 3000000;
    }
    void feedAndIntervalAreChecked() {
        QFETCH(QString, url);
        QFETCH(int, seconds);
        if (!url.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(PlatformException, awaitTask(m_updater->setFeedUrl(QUrl(url))));
            // A rejected URL is not stored, so the feed URL stays empty.
            QVERIFY(m_updater->feedUrl().isEmpty());
        } else {
            QVERIFY_THROWS_EXCEPTION(PlatformException,
                                     awaitTask(m_updater->setScheduledCheckInterval(seconds)));
            // A rejected interval leaves the timer stopped.
            QVERIFY(!m_updater->scheduledCheckTimer().isActive());
        }
    }
};

// Creates the application object the message boxes and the HTTP server need, then runs every test
// slot.
QTEST_MAIN(TestHostUpdater)
#include "test_host_updater.moc"
