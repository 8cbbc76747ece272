#include <async/async.h>

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class TestAsync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detachedTaskThrowingIsLoggedNotPropagated() {
        bool reached = false;
        QTest::ignoreMessage(QtWarningMsg, "saving failed: boom");
        kit::async::runDetached(
            [&]() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(1ms);
                reached = true;
                throw std::runtime_error("boom");
            },
            "saving");
        QTRY_VERIFY(reached);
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
        delete object;
        QTest::qWait(30);
        QVERIFY(!ranAfterWait);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
