/*
 * Attaches leave guards to widgets as named child objects, so the router can find them, ask
 * whether they hold work and then ask the user. One kind holds the LeaveGuard given by
 * setLeaveGuard(); the other wraps a ChangeCheck on a page's typed text and runs the router's
 * question for that page. Both are parented to their widget and end with it, and callers reach
 * them only through QPointers and the detail functions.
 */
#include "leave_guard.h"

#include "change_check.h"

#include <async/async.h>

#include <QObject>
#include <QWidget>

namespace kit::routing {

namespace {

// Shared by both guard kinds; leaveGuardsIn() searches for it.
constexpr char kGuardName[] = "kitLeaveGuard";

class Guard : public QObject {
public:
    explicit Guard(QObject* parent)
        : QObject(parent) {
        setObjectName(QString::fromLatin1(kGuardName));
    }
    virtual bool holdsWork() const = 0;
    // A copy: the guard may be replaced, or go with its widget, while the user answers.
    virtual std::function<QCoro::Task<bool>()> asker() const = 0;
};

// A guard given by setLeaveGuard().
class GuardHolder : public Guard {
public:
    GuardHolder(LeaveGuard guard, QObject* parent)
        : Guard(parent)
        , guard(std::move(guard)) {}
    // Both functions must be set: a guard with only one of them never holds work, so it is never
    // asked.
    bool holdsWork() const override { return guard.holdsWork && guard.ask && guard.holdsWork(); }
    std::function<QCoro::Task<bool>()> asker() const override { return guard.ask; }

    LeaveGuard guard;
};

class PageChangeGuard : public Guard {
public:
    // The change check is also parented to page, so the raw m_check lives as long as the page and
    // this guard do.
    PageChangeGuard(QWidget* page, std::function<QCoro::Task<bool>(QWidget*)> ask)
        : Guard(page)
        , m_page(page)
        , m_check(new ChangeCheck(page, WatchedInputs::typedText))
        , m_ask(std::move(ask)) {}
    bool holdsWork() const override { return m_ask && m_check->holdsChanges(); }
    std::function<QCoro::Task<bool>()> asker() const override {
        // The task captures the page as a QPointer and the function by copy, so it keeps working
        // if the guard is deleted meanwhile; a page already gone lets leaving go on.
        return [page = m_page, ask = m_ask]() -> QCoro::Task<bool> {
            if (!page)
                co_return true;
            co_return co_await ask(page);
        };
    }

private:
    QPointer<QWidget> m_page;
    ChangeCheck* m_check;
    std::function<QCoro::Task<bool>(QWidget*)> m_ask;
};

// Finds only holders from setLeaveGuard(), so a page's own change guard does not count as the page
// owning a guard.
GuardHolder* holderIn(const QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* holder = dynamic_cast<GuardHolder*>(child))
            return holder;
    return nullptr;
}

} // namespace

// A null widget is ignored; an existing holder gets the new pair in place.
void setLeaveGuard(QWidget* widget, LeaveGuard guard) {
    if (!widget)
        return;
    if (GuardHolder* holder = holderIn(widget))
        holder->guard = std::move(guard);
    else
        new GuardHolder(std::move(guard), widget);
}

namespace detail {

// With no page or no question no guard is made, so such a page leaves without asking.
void guardPageChanges(QWidget* page, std::function<QCoro::Task<bool>(QWidget* page)> ask) {
    if (page && ask)
        new PageChangeGuard(page, std::move(ask));
}

bool ownsLeaveGuard(const QWidget* widget) {
    return widget && holderIn(widget);
}

// findChildren() searches recursively, so the page's own guards and those of every widget inside
// it are returned.
QList<QPointer<QObject>> leaveGuardsIn(const QWidget* page) {
    QList<QPointer<QObject>> guards;
    if (!page)
        return guards;
    for (QObject* object : page->findChildren<QObject*>(QString::fromLatin1(kGuardName)))
        if (dynamic_cast<Guard*>(object))
            guards.append(object);
    return guards;
}

bool guardHoldsWork(const QPointer<QObject>& guard) {
    // The QPointer is null once the guard was deleted, which counts as no work.
    auto* held = dynamic_cast<Guard*>(guard.data());
    return held && held->holdsWork();
}

QCoro::Task<bool> askGuard(QPointer<QObject> guard) {
    auto* held = dynamic_cast<Guard*>(guard.data());
    // The asker is copied before awaiting, so deleting the guard mid-question does not matter.
    const std::function<QCoro::Task<bool>()> ask = held ? held->asker() : nullptr;
    if (!ask)
        co_return true;
    // A question that throws is logged and keeps the page.
    try {
        co_return co_await ask();
    } catch (...) {
        kit::async::logCurrentException(QStringLiteral("Asking before leaving a page"));
        co_return false;
    }
}

} // namespace detail

} // namespace kit::routing
