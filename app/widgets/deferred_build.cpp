/*
 * Runs `build` at once, or, while loading, queues it on `owner` for the event loop's next turn,
 * where Qt drops it if `owner` is deleted first.
 */
#include "widgets/deferred_build.h"

#include <QMetaObject>
#include <QObject>

namespace vorlin {

void buildWhileLoading(QObject* owner, bool loading, const std::function<void()>& build) {
    if (loading)
        QMetaObject::invokeMethod(owner, build, Qt::QueuedConnection);
    else
        build();
}

} // namespace vorlin
