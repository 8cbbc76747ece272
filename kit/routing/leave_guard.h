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
// session) asks nothing.
struct LeaveGuard {
    // Whether leaving now would lose something; only then is ask() run.
    std::function<bool()> holdsWork;
    // Asks the user; true lets the page go.
    std::function<QCoro::Task<bool>()> ask;
};

// Gives `widget` its guard, in place of an earlier one; the guard ends with the widget.
void setLeaveGuard(QWidget* widget, LeaveGuard guard);

namespace detail {

// The guards of `page` and of the widgets inside it.
QList<QPointer<QObject>> leaveGuardsIn(const QWidget* page);
bool guardHoldsWork(const QPointer<QObject>& guard);
// True when the guard is gone or lets the page go.
QCoro::Task<bool> askGuard(QPointer<QObject> guard);

} // namespace detail

} // namespace kit::routing
