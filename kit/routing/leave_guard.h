#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>

class QObject;
class QWidget;

namespace kit::routing {

// What a page (or a widget inside it) says before the user leaves it: through Router::go(),
// Router::maybePop() or by closing the window. Leaving by pop() or by a redirect (a sign-out, an ended
// session) asks nothing. A widget with a guard of its own answers for every input inside it: the
// router's change check of its page leaves them alone.
struct LeaveGuard {
    // Whether leaving now would lose something; only then is ask() run.
    std::function<bool()> holdsWork;
    // Asks the user; true lets the page go.
    std::function<QCoro::Task<bool>()> ask;
};

// Gives `widget` its guard, in place of an earlier one; the guard ends with the widget.
void setLeaveGuard(QWidget* widget, LeaveGuard guard);

namespace detail {

// Watches the typed text of `page` with a change check; leaving it changed runs `ask`.
void guardPageChanges(QWidget* page, std::function<QCoro::Task<bool>(QWidget* page)> ask);
// Whether `widget` itself was given a guard by setLeaveGuard().
bool ownsLeaveGuard(const QWidget* widget);
// The guards of `page` and of the widgets inside it.
QList<QPointer<QObject>> leaveGuardsIn(const QWidget* page);
bool guardHoldsWork(const QPointer<QObject>& guard);
// True when the guard is gone or lets the page go.
QCoro::Task<bool> askGuard(QPointer<QObject> guard);

} // namespace detail

} // namespace kit::routing
