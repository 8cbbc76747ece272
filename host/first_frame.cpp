#include "first_frame.h"

#include <routing/router.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace vorlin::host {

FirstFrameWatch::FirstFrameWatch(QString location, std::function<void()> onFrame, QObject* parent)
    : QObject(parent)
    , m_location(std::move(location))
    , m_onFrame(std::move(onFrame)) {}

bool FirstFrameWatch::eventFilter(QObject* watched, QEvent* event) {
    if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        if (w->property(kit::routing::kLocationProperty).toString() == m_location) {
            m_seen = true;
            // Called after the paint, so the frame is complete when it runs.
            QMetaObject::invokeMethod(
                this, [this] { m_onFrame(); }, Qt::QueuedConnection);
            break;
        }
    }
    return false;
}

void exitAtFirstFrameWhenAsked() {
    const QString location = qEnvironmentVariable("VORLIN_EXIT_AT_FIRST_FRAME");
    if (location.isEmpty())
        return;
    QCoreApplication::instance()->installEventFilter(new FirstFrameWatch(
        location,
        [] {
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(0);
        },
        QCoreApplication::instance()));
}

} // namespace vorlin::host
