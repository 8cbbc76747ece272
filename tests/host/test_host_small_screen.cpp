// The main window on a 1024x700 screen, with a larger screen beside it: its first size, a size restored
// from before and a place partly off the screen all fit the screen it is on.

#include "window_test_support.h"

#include <async/async.h>
#include <host.h>
#include <main_window.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QUuid>

using kit::platform::Platform;
using vorlin::host::Host;
using vorlin::host::MainWindow;

namespace {

const QRect smallScreen(0, 0, 1024, 700);
const QRect largeScreen(1024, 0, 1920, 1080);

QScreen* screenAt(const QRect& geometry) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry() == geometry)
            return screen;
    return nullptr;
}

} // namespace

class TestHostSmallScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        vorlin::host::configureApplication();
        QVERIFY(screenAt(smallScreen));
        QVERIFY(screenAt(largeScreen));
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), smallScreen);
    }

    void cleanup() { Platform::instance().reset(); }

    // The program's start on the small screen, with content asking for more room than it has.
    void startingWindowFitsTheScreen() {
        QMainWindow* appWindow = nullptr;
        Host host(
            {"Vorlin"},
            [&](QMainWindow* window) -> QCoro::Task<void> {
                appWindow = window;
                window->setCentralWidget(new Sized({1700, 1100}));
                co_return;
            },
            QStringLiteral("vorlin-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        kit::async::runDetached(host.start(), QStringLiteral("start"));
        QTRY_VERIFY(appWindow && appWindow->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(appWindow));
        QVERIFY2(smallScreen.contains(appWindow->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                  .arg(appWindow->x())
                                                                                  .arg(appWindow->y())
                                                                                  .arg(appWindow->width())
                                                                                  .arg(appWindow->height())));
        QCOMPARE(appWindow->size(), smallScreen.size());
    }

    void windowFitsTheScreenItIsOn_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("restored"); // empty: the size as made, no place
        QTest::addColumn<QRect>("expected"); // a null place: not placed by the window
        QTest::newRow("first size") << smallScreen << QRect() << QRect(0, 0, 1024, 700);
        QTest::newRow("restored larger than the screen")
            << smallScreen << QRect(200, 100, 1280, 820) << QRect(0, 0, 1024, 700);
        QTest::newRow("restored partly off the screen")
            << smallScreen << QRect(900, 600, 600, 400) << QRect(424, 300, 600, 400);
        QTest::newRow("restored inside the screen")
            << smallScreen << QRect(100, 50, 800, 500) << QRect(100, 50, 800, 500);
        QTest::newRow("restored on the large screen")
            << largeScreen << QRect(1100, 100, 1280, 820) << QRect(1100, 100, 1280, 820);
    }
    void windowFitsTheScreenItIsOn() {
        QFETCH(QRect, screen);
        QFETCH(QRect, restored);
        QFETCH(QRect, expected);
        MainWindow window;
        window.setScreen(screenAt(screen));
        if (restored.isValid())
            window.setGeometry(restored);
        window.installContent(new Sized({1700, 1100}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), expected.size());
        if (restored.isValid())
            QCOMPARE(window.pos(), expected.topLeft());
        QVERIFY(screen.contains(window.frameGeometry()) || !restored.isValid());
    }
};

// The primary screen is the small one.
VORLIN_TEST_MAIN_ON_SCREENS(TestHostSmallScreen, smallScreen, largeScreen)

#include "test_host_small_screen.moc"
