#pragma once

#include <async/async.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <vector>

namespace uitest {

// Stands in for work in flight: coroutines awaiting wait() resume on the event-loop turn after open().
class Gate {
public:
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiting) { gate->m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return {this}; }

    void open() {
        m_open = true;
        for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

template <typename T> struct Outcome {
    bool done = false;
    T value{};
};

template <typename T> QCoro::Task<void> recordInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    outcome->value = co_await std::move(task);
    outcome->done = true;
}

// Runs `task` on and keeps what it returns.
template <typename T> std::shared_ptr<Outcome<T>> record(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    kit::async::runDetached(recordInto(std::move(task), outcome), QStringLiteral("test task"));
    return outcome;
}

// Shows `window` and waits until it is exposed and active, so that focus and shortcuts work.
inline bool showAndActivate(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace uitest
