#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace kit::async {

// Held across each co_await of work that belongs to a widget or dialog: once the object is gone the
// coroutine returns without touching it.
template <typename T = QObject> class Mounted {
public:
    explicit Mounted(T* object)
        : m_object(object) {}
    explicit operator bool() const { return !m_object.isNull(); }
    bool gone() const { return m_object.isNull(); }
    T* get() const { return m_object.data(); }

private:
    QPointer<T> m_object;
};

// Starts `task` without awaiting it; whatever it throws is caught and logged under `context`.
void runDetached(QCoro::Task<void> task, QString context);

// Same, for a coroutine made by `makeTask`, which is kept alive until that coroutine ends (so a lambda
// coroutine may use its captures after suspending).
void runDetached(std::function<QCoro::Task<void>()> makeTask, QString context);

// Logs the current exception (call inside a catch block).
void logCurrentException(const QString& context);

} // namespace kit::async
