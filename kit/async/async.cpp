#include "async.h"

#include <QDebug>

#include <exception>

namespace kit::async {

void logCurrentException(const QString& context) {
    try {
        throw;
    } catch (const std::exception& e) {
        qWarning().noquote() << context << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << context << "failed with an unknown error";
    }
}

namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, QString context) {
    try {
        co_await std::move(task);
    } catch (...) {
        logCurrentException(context);
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, QString context) {
    // The returned task may be dropped: the coroutine runs on and frees itself when done.
    guarded(std::move(task), std::move(context));
}

namespace {
// `makeTask` is a parameter, so it lives in this frame for as long as the task it made runs: a lambda
// coroutine's captures stay valid across its suspensions.
QCoro::Task<void> guardedCall(std::function<QCoro::Task<void>()> makeTask, QString context) {
    try {
        co_await makeTask();
    } catch (...) {
        logCurrentException(context);
    }
}
} // namespace

void runDetached(std::function<QCoro::Task<void>()> makeTask, QString context) {
    guardedCall(std::move(makeTask), std::move(context));
}

} // namespace kit::async
