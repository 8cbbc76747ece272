/*
 * Checks how detached coroutines and pool work behave: a detached task's exception is logged as a
 * warning and not thrown, a Mounted guard reads false once its object is deleted, pool work runs
 * on another thread while the event loop keeps turning, and a pool exception reaches the awaiting
 * coroutine.
 */
#include "await_task.h"

#include <async/async.h>
#include <async/pool.h>

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <stdexcept>

using namespace std::chrono_literals;

class TestAsync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detachedTaskThrowingIsLoggedNotPropagated() {
        bool reached = false;
        // The expected warning pairs the label passed to runDetached with the thrown text;
        // ignoring it keeps it out of the test output.
        QTest::ignoreMessage(QtWarningMsg, "saving failed: boom");
        kit::async::runDetached(
            [&]() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(1ms);
                reached = true;
                throw std::runtime_error("boom");
            },
            "saving");
        QTRY_VERIFY(reached);
        // QTRY_VERIFY returns as soon as the flag is set, which is just before the throw, so this
        // short wait lets the task finish and print its warning.
        QTest::qWait(5);
    }

    void mountedTurnsFalseWhenObjectIsGone() {
        auto* object = new QObject;
        kit::async::Mounted<QObject> mounted(object);
        bool ranAfterWait = false;
        kit::async::runDetached(
            [&, mounted]() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(10ms);
                if (!mounted)
                    co_return;
                ranAfterWait = true;
            },
            "guarded");
        // The delete happens well inside the 10 ms sleep, so the guard already reads false when
        // the coroutine wakes.
        delete object;
        // 30 ms is longer than the coroutine's 10 ms sleep.
        QTest::qWait(30);
        QVERIFY(!ranAfterWait);
    }

    void poolWorkRunsOffTheLoopAndHandsBackItsResult() {
        QThread* const caller = QThread::currentThread();
        QThread* worker = nullptr;
        int ticks = 0;
        QTimer ticking;
        // A 1 ms timer counts ticks, so at least 3 of them during the 100 ms sleep show the loop
        // was not blocked.
        connect(&ticking, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticking.start(1);
        const QString result = awaitTask([&]() -> QCoro::Task<QString> {
            auto work = [&worker] {
                worker = QThread::currentThread();
                QThread::msleep(100);
                return QStringLiteral("done");
            };
            const QFuture<QString> done = kit::async::onPoolThread(std::move(work));
            QString text = co_await done;
            // The awaiting coroutine goes on on its own thread.
            if (QThread::currentThread() != caller)
                text = QStringLiteral("resumed elsewhere");
            co_return text;
        }());
        QCOMPARE(result, QStringLiteral("done"));
        QVERIFY(worker && worker != caller);
        QVERIFY2(ticks >= 3, "the event loop stood still while the work ran");
    }

    void poolWorkPassesOnWhatItThrows() {
        try {
            awaitTask([]() -> QCoro::Task<int> {
                auto work = []() -> int { throw std::invalid_argument("bad input"); };
                const QFuture<int> failing = kit::async::onPoolThread(std::move(work));
                co_return co_await failing;
            }());
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("bad input"));
        }
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
