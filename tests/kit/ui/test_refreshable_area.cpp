/*
 * Qt Test suite for RefreshableArea wrapped around a 100-row QListWidget. It checks that F5,
 * Ctrl+R, wheeling up past the top and pulling down at the top each start the async refresh
 * callback once. It also checks that repeats are ignored while a refresh runs and that the
 * "refreshIndicator" child is visible only during a refresh. init builds a fresh window per test
 * with a line edit outside the area. The callback counts starts in m_calls and completions in
 * m_finished around awaiting m_gate, so each refresh stays pending until a test opens the gate.
 * cleanup opens the gate and waits for every started refresh to complete before the window is
 * destroyed.
 */
#include "ui_test_support.h"

#include <ui/refreshable_area.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using kit::ui::RefreshableArea;
using uitest::Gate;

namespace {

// Builds a vertical wheel event at the widget's centre, where a positive delta scrolls up, and
// delivers it synchronously so its effect can be checked on the next line; phase lets touchpad
// momentum be imitated.
void sendWheel(QWidget* target, int delta, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(target, &event);
}

// Presses 10 px below the top edge, makes a single move by dy and releases, so a positive dy is a
// downward pull and the area sees the whole distance in one move.
void drag(QWidget* target, int dy) {
    const QPoint from(target->width() / 2, 10);
    const QPoint to = from + QPoint(0, dy);
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace

class TestRefreshableArea : public QObject {
    Q_OBJECT

private:
    // Owns every widget of a test, so resetting it also deletes the area.
    std::unique_ptr<QWidget> m_window;
    QListWidget* m_list = nullptr;
    RefreshableArea* m_area = nullptr;
    QLineEdit* m_outside = nullptr;
    int m_calls = 0;
    int m_finished = 0;
    std::unique_ptr<Gate> m_gate;

    // Looked up by object name, so the area's indicator must keep exactly this name.
    QWidget* indicator() const { return m_area->findChild<QWidget*>("refreshIndicator"); }

    // Any value other than "top" scrolls to the bottom.
    void scrollTo(const QString& where) {
        QScrollBar* bar = m_list->verticalScrollBar();
        bar->setValue(where == "top" ? bar->minimum() : bar->maximum());
    }

private Q_SLOTS:
    void init() {
        m_calls = 0;
        m_finished = 0;
        // A new gate per test, so a refresh started here blocks until this test or cleanup opens
        // it.
        m_gate = std::make_unique<Gate>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        auto* layout = new QVBoxLayout(m_window.get());
        m_outside = new QLineEdit(m_window.get());
        layout->addWidget(m_outside);
        m_list = new QListWidget;
        for (int i = 0; i < 100; ++i)
            m_list->addItem(QString("Row %1").arg(i));
        m_area = new RefreshableArea(m_list, [this]() -> QCoro::Task<void> {
            ++m_calls;
            co_await m_gate->wait();
            ++m_finished;
        });
        layout->addWidget(m_area);
        QVERIFY(uitest::showAndActivate(*m_window));
        m_list->setFocus();
        // Shortcuts are expected to work only with focus inside the area, see
        // keyWithFocusOutsideDoesNothing.
        QTRY_COMPARE(QApplication::focusWidget(), m_list);
    }

    void cleanup() {
        m_gate->open();
        // Every started coroutine must finish before the widgets it touches go away.
        QTRY_COMPARE(m_finished, m_calls);
        m_window.reset();
    }

    void keyTriggersOnceAndShowsProgressUntilDone_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void keyTriggersOnceAndShowsProgressUntilDone() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QVERIFY(!indicator()->isVisible());
        QTest::keyClick(m_list, Qt::Key(key), modifiers);
        QCOMPARE(m_calls, 1);
        QVERIFY(m_area->isRefreshing());
        QVERIFY(indicator()->isVisible());

        QTest::keyClick(m_list, Qt::Key(key), modifiers); // ignored while the first runs
        // Four notches up while refreshing must not start a second refresh either.
        sendWheel(m_list->viewport(), 480);
        QCOMPARE(m_calls, 1);
        QVERIFY(indicator()->isVisible());

        m_gate->open();
        QTRY_VERIFY(!m_area->isRefreshing());
        QVERIFY(!indicator()->isVisible());
        // Once the first refresh has ended, the same key starts a new one.
        QTest::keyClick(m_list, Qt::Key(key), modifiers);
        QCOMPARE(m_calls, 2);
    }

    void keyWithFocusOutsideDoesNothing() {
        m_outside->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_outside);
        QTest::keyClick(m_outside, Qt::Key_F5);
        QCOMPARE(m_calls, 0);
    }

    void wheelPastTop_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("expectedCalls");
        // One 120 notch at the top is not enough but two are, so the wheel threshold lies between
        // 120 and 240.
        QTest::newRow("two notches up at the top") << "top" << QList<int>{120, 120} << 1;
        QTest::newRow("one notch up at the top") << "top" << QList<int>{120} << 0;
        QTest::newRow("down at the top") << "top" << QList<int>{-120, -120, -120} << 0;
        QTest::newRow("up while scrolled down") << "bottom" << QList<int>{120, 120} << 0;
    }

    void wheelPastTop() {
        QFETCH(QString, position);
        QFETCH(QList<int>, deltas);
        QFETCH(int, expectedCalls);
        scrollTo(position);
        for (int delta : deltas)
            sendWheel(m_list->viewport(), delta);
        QCOMPARE(m_calls, expectedCalls);
        QCOMPARE(indicator()->isVisible(), expectedCalls > 0);
    }

    void touchpadMomentumDoesNotTrigger() {
        // Ten momentum events add up to 600, more than two notches, yet none of them may trigger.
        for (int i = 0; i < 10; ++i)
            sendWheel(m_list->viewport(), 60, Qt::ScrollMomentum);
        QCOMPARE(m_calls, 0);
    }

    void dragPastTop_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("expectedCalls");
        // A 120 px pull triggers and a 30 px pull does not, so the drag threshold lies between
        // them.
        QTest::newRow("long pull at the top") << "top" << 120 << 1;
        QTest::newRow("short pull at the top") << "top" << 30 << 0;
        QTest::newRow("long pull while scrolled down") << "bottom" << 120 << 0;
    }

    void dragPastTop() {
        QFETCH(QString, position);
        QFETCH(int, distance);
        QFETCH(int, expectedCalls);
        scrollTo(position);
        drag(m_list->viewport(), distance);
        QCOMPARE(m_calls, expectedCalls);
    }

    void failingRefreshIsLoggedAndEnds() {
        // Replaces the callback; the lambda throws only after the gate opens, so the failure
        // surfaces while the refresh is still in progress.
        m_area->setOnRefresh([this]() -> QCoro::Task<void> {
            ++m_calls;
            co_await m_gate->wait();
            ++m_finished;
            throw std::runtime_error("offline");
        });
        // One warning per failed refresh; both refreshes throw.
        QTest::ignoreMessage(QtWarningMsg, "refresh failed: offline");
        QTest::ignoreMessage(QtWarningMsg, "refresh failed: offline");
        QVERIFY(m_area->refresh());
        m_gate->open();
        QTRY_VERIFY(!m_area->isRefreshing());
        QVERIFY(!indicator()->isVisible());
        // refresh() returns true when it starts a refresh, so a failure must not leave the area
        // stuck as refreshing; this second run finds the gate already open.
        QVERIFY(m_area->refresh());
        QCOMPARE(m_calls, 2);
    }

    void contentThatDoesNotScroll() {
        // A QLabel cannot scroll, so the area has to treat it as always at the top.
        auto* empty = new QLabel("No companies yet");
        int calls = 0;
        auto* area = new RefreshableArea(empty, [&]() -> QCoro::Task<void> {
            ++calls;
            co_return;
        });
        // Parented through m_window's layout so cleanup deletes it; the callback captures the
        // local calls by reference.
        m_window->layout()->addWidget(area);
        area->show();
        // Two notches trigger here without any scroll position to check; the callback returns at
        // once, so no refresh remains in progress.
        sendWheel(empty, 240);
        QCOMPARE(calls, 1);
        drag(empty, 120);
        QCOMPARE(calls, 2);
        QVERIFY(!area->isRefreshing());
    }

    void areaGoneWhileRefreshing() {
        QVERIFY(m_area->refresh());
        QPointer<RefreshableArea> area = m_area;
        // Deletes the area while its refresh is still pending on the gate.
        m_window.reset();
        QVERIFY(!area);
        m_gate->open();
        // The pending coroutine is expected to run to its end after its area is gone.
        QTRY_COMPARE(m_finished, 1);
    }
};

QTEST_MAIN(TestRefreshableArea)
#include "test_refreshable_area.moc"
