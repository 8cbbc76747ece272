/*
 * Awaits the write and turns any exception into a false result, with its text from errorText;
 * onFailure and the failure bar run only while the widget still exists. The two-argument form
 * forwards to the full one with a default WriteFailure.
 */
#include "write_action.h"

#include "error_text.h"

#include <QPointer>
#include <QWidget>

#include <utility>

namespace kit::ui {

QCoro::Task<bool> runWrite(QWidget* widget, std::function<QCoro::Task<void>()> write, WriteFailure failure) {
    const QPointer<QWidget> shown(widget);
    try {
        co_await write();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (shown) {
            if (failure.onFailure)
                failure.onFailure();
            // onFailure can delete the widget, so the guard is checked again before the bar is
            // shown over it.
            if (shown)
                showWriteFailure(shown, failure.prefix, text, failure.look);
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> runWrite(QWidget* widget, std::function<QCoro::Task<void>()> write) {
    const WriteFailure failure;
    co_return co_await runWrite(widget, std::move(write), failure);
}

} // namespace kit::ui
