#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A result the test hands out when it chooses: coroutines awaiting wait() resume inside open() / fail().
// A gate dropped while coroutines still wait fails them, so no coroutine frame is left behind.
template <class T> class Gate {
public:
    Gate()
        : m_state(std::make_shared<State>()) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() {
        if (!m_state->waiters.empty())
            fail("gate dropped");
    }

    QCoro::Task<T> wait() const { return waitOn(m_state); }
    void open(T value) {
        m_state->value.emplace(std::move(value));
        resumeAll();
    }
    void fail(const char* message) {
        m_state->error = std::make_exception_ptr(std::runtime_error(message));
        resumeAll();
    }
    int waiting() const { return int(m_state->waiters.size()); }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value || state->error; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        Awaiter awaiter{state}; // named: GCC 12 destroys a braced temporary awaiter twice
        co_await awaiter;
        if (state->error)
            std::rethrow_exception(state->error);
        co_return *state->value;
    }
    void resumeAll() {
        auto waiters = std::exchange(m_state->waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};

// Each call of next() is one fetch that waits on its own gate; gates[i] belongs to the i-th fetch.
struct Fetches {
    std::deque<Gate<int>> gates;
    int started = 0;
    QCoro::Task<int> next() {
        ++started;
        return gates.emplace_back().wait();
    }
};

namespace gate_detail {
template <class T>
QCoro::Task<void> catchFailure(QCoro::Task<T> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace gate_detail

// What `task` throws, awaited on the event loop (QCoro::waitFor never returns when the task throws);
// null when it succeeds or does not finish within five seconds.
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    std::exception_ptr error;
    bool done = false;
    auto running = gate_detail::catchFailure(std::move(task), &error, &done);
    (void)QTest::qWaitFor([&] { return done; });
    return error;
}
