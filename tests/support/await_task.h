#pragma once

// Runs a task to its end from a test function, rethrowing what it throws (QCoro::waitFor of this QCoro
// version never returns when the task throws).

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace test_support_detail {
template <typename T> struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T>* outcome) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    outcome->loop.quit();
}
} // namespace test_support_detail

template <typename T> T awaitTask(QCoro::Task<T> task) {
    test_support_detail::Outcome<T> outcome;
    auto running = test_support_detail::capture(std::move(task), &outcome);
    if (!outcome.done)
        outcome.loop.exec();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// True when the task ended by throwing.
inline bool taskThrows(QCoro::Task<void> task) {
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return true;
    }
    return false;
}
