#include "leave_guard.h"

#include <async/async.h>

#include <QObject>
#include <QWidget>

namespace kit::routing {

namespace {

constexpr char kGuardName[] = "kitLeaveGuard";

class GuardHolder : public QObject {
public:
    GuardHolder(LeaveGuard guard, QObject* parent)
        : QObject(parent)
        , guard(std::move(guard)) {
        setObjectName(QString::fromLatin1(kGuardName));
    }
    LeaveGuard guard;
};

GuardHolder* holderOf(QObject* object) {
    return dynamic_cast<GuardHolder*>(object);
}

} // namespace

void setLeaveGuard(QWidget* widget, LeaveGuard guard) {
    if (!widget)
        return;
    for (QObject* child : widget->children())
        if (GuardHolder* holder = holderOf(child)) {
            holder->guard = std::move(guard);
            return;
        }
    new GuardHolder(std::move(guard), widget);
}

namespace detail {

QList<QPointer<QObject>> leaveGuardsIn(const QWidget* page) {
    QList<QPointer<QObject>> guards;
    if (!page)
        return guards;
    for (QObject* object : page->findChildren<QObject*>(QString::fromLatin1(kGuardName)))
        if (holderOf(object))
            guards.append(object);
    return guards;
}

bool guardHoldsWork(const QPointer<QObject>& guard) {
    GuardHolder* holder = holderOf(guard.data());
    return holder && holder->guard.holdsWork && holder->guard.ask && holder->guard.holdsWork();
}

QCoro::Task<bool> askGuard(QPointer<QObject> guard) {
    GuardHolder* holder = holderOf(guard.data());
    if (!holder || !holder->guard.ask)
        co_return true;
    // A copy: the guard may be replaced, or go with its widget, while the user answers.
    const std::function<QCoro::Task<bool>()> ask = holder->guard.ask;
    try {
        co_return co_await ask();
    } catch (...) {
        kit::async::logCurrentException(QStringLiteral("Asking before leaving a page"));
        co_return false;
    }
}

} // namespace detail

} // namespace kit::routing
