#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace kit::async {

// Runs `work` on a thread of Qt's shared pool, so that a long pure computation leaves the event loop
// free; `co_await` on the future resumes the caller on its own thread with the result or with what
// `work` threw. `work` must own all it touches (copies of its inputs, nothing shared and no widget): it
// may still run after the awaiting coroutine is gone. Not a coroutine itself, and best handed a named
// lambda: this compiler mishandles temporaries that live across a suspension.
template <typename Work> QFuture<std::invoke_result_t<Work&>> onPoolThread(Work work) {
    using Result = std::invoke_result_t<Work&>;
    static_assert(!std::is_void_v<Result> && !std::is_reference_v<Result>);
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace kit::async
