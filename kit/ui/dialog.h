#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace kit::ui {

// The look of every dialog; an invalid colour falls back to the window's palette (Window), or to no
// border.
struct DialogStyle {
    QColor barrier = QColor(0, 0, 0, 138);
    QColor background;
    QColor border;
    int cornerRadius = 12;
};

void setDialogStyle(const DialogStyle& style);
DialogStyle dialogStyle();

struct DialogOptions {
    int maxWidth = 560;
    int padding = 24; // between the card's edge and its content
    int margin = 24;  // at least this much of the barrier stays visible around the card
    bool dismissible = true;
};

namespace detail {

struct DialogState {
    QPointer<QWidget> window;
    QPointer<QWidget> barrier;
    bool dismissible = true;
    bool finished = false;
    bool delivered = false;
    std::coroutine_handle<> waiter;
};

std::shared_ptr<DialogState> openDialog(QWidget* anchor, const DialogOptions& options);
void setDialogContent(const std::shared_ptr<DialogState>& state, QWidget* content);
// Closes the dialog (if still open) and resumes the awaiting coroutine on a later event-loop turn.
void finishDialog(const std::shared_ptr<DialogState>& state);

// Holds a plain pointer: the awaiting frame keeps the state alive.
struct DialogClosed {
    DialogState* state;
    bool await_ready() const noexcept { return state->delivered; }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { state->waiter = awaiting; }
    void await_resume() const noexcept {}
};

} // namespace detail

// Given to a dialog's content: closes the dialog with or without a result. Every call is harmless once
// the dialog is closed or its window is gone, so work that outlives the dialog may keep a copy.
template <typename T> class DialogHandle {
public:
    DialogHandle() = default;
    DialogHandle(std::shared_ptr<detail::DialogState> state, std::shared_ptr<std::optional<T>> result)
        : m_state(std::move(state))
        , m_result(std::move(result)) {}

    void close(T result) const {
        if (!isOpen())
            return;
        *m_result = std::move(result);
        detail::finishDialog(m_state);
    }
    void cancel() const {
        if (isOpen())
            detail::finishDialog(m_state);
    }
    // While off, a click on the barrier and Escape do nothing; cancel() and close() still work.
    void setDismissible(bool dismissible) const {
        if (m_state)
            m_state->dismissible = dismissible;
    }
    bool isDismissible() const { return m_state && m_state->dismissible; }
    bool isOpen() const { return m_state && !m_state->finished; }

private:
    std::shared_ptr<detail::DialogState> m_state;
    std::shared_ptr<std::optional<T>> m_result;
};

// Opens a modal dialog over the whole top-level window of `anchor`: a dimmed barrier with a card in its
// centre holding the widget that `build` returns. Focus goes to the content's focus proxy if it has one,
// else to its first widget that takes Tab focus in the order the card shows them (down its layouts), and
// Tab goes round the card in that order, whatever order the widgets were made in. Completes, on a later
// event-loop turn, with the value given to close(), or with nothing when the dialog is cancelled or
// dismissed (barrier click, Escape) or its window is gone. Closing deletes the dialog's widgets.
template <typename T>
QCoro::Task<std::optional<T>> showDialog(QWidget* anchor, std::function<QWidget*(DialogHandle<T>)> build,
                                         DialogOptions options = {}) {
    std::shared_ptr<detail::DialogState> state = detail::openDialog(anchor, options);
    if (!state)
        co_return std::nullopt;
    auto result = std::make_shared<std::optional<T>>();
    try {
        detail::setDialogContent(state, build(DialogHandle<T>(state, result)));
    } catch (...) {
        detail::finishDialog(state);
        throw;
    }
    co_await detail::DialogClosed{state.get()};
    if (!state->window)
        co_return std::nullopt;
    co_return std::move(*result);
}

// Marks `button` as the main button of the dialog it is in: Enter in a field of that dialog that has no
// use for Enter presses it, as a default button does. Enter on a focused button presses that button,
// unless the button is switched on and off (checkable, or marked with setToggleButton): there Enter
// presses the main button too, and Space switches it.
void setDialogMainButton(QWidget* button);
// Marks a button that switches something on and off without being checkable (a selectable chip).
void setToggleButton(QWidget* button);
// Enter in `field` (or in a widget inside it) does the field's own work and presses no main button.
void keepEnterInField(QWidget* field);

// A question with two buttons; true only when the confirm button is pressed. An invalid
// `confirmColour` leaves the confirm button in its default look.
QCoro::Task<bool> confirmDialog(QWidget* anchor, QString title, QString message, QString cancelLabel,
                                QString confirmLabel, QColor confirmColour = {});

// "Discard changes?" with "Keep editing" (the default, as Escape and the barrier) and "Discard"; true
// only when "Discard" is pressed. A dialog whose inputs the user changed asks it before Escape, a click
// on the barrier or closing the window drops them; "Cancel" and close() ask nothing.
QCoro::Task<bool> confirmDiscardChanges(QWidget* anchor);

// The cards of the dialogs open in that window, the top-most last. Meant for tests.
QList<QWidget*> openDialogCards(QWidget* anyWidgetInWindow);

} // namespace kit::ui
