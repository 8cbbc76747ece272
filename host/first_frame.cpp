/*
 * Calls a callback once, after the first paint inside the page for the wanted location while no
 * listed placeholder widget is visible, using an event filter on the whole application. Show and
 * Hide events only mark the placeholder lookup as stale; a paint climbs from the painted widget to
 * its page and redoes the lookup only when marked. The exit helper wires this to environment
 * variables and ends the process from the callback.
 */
#include "first_frame.h"

#include <routing/router.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace vorlin::host {

FirstFrameWatch::FirstFrameWatch(QString location, std::function<void()> onFrame, QStringList waitWhileShown,
                                 QObject* parent)
    : QObject(parent)
    , m_location(std::move(location))
    , m_onFrame(std::move(onFrame))
    , m_waitWhileShown(std::move(waitWhileShown)) {}

// An empty list means no placeholder can hold the frame back, so the child search is skipped.
bool FirstFrameWatch::placeholderShown(QWidget* page) const {
    if (m_waitWhileShown.isEmpty())
        return false;
    for (const QWidget* widget : page->findChildren<QWidget*>())
        if (widget->isVisible() && m_waitWhileShown.contains(widget->objectName()))
            return true;
    return false;
}

bool FirstFrameWatch::eventFilter(QObject* watched, QEvent* event) {
    if (m_seen || !watched->isWidgetType())
        return false;
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        m_visibilityChanged = true;
        return false;
    }
    if (event->type() != QEvent::Paint)
        return false;
    // The painted widget may be any descendant of the page; parents are climbed until one carries
    // the router's location property.
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        if (w->property(kit::routing::kLocationProperty).toString() == m_location) {
            if (m_visibilityChanged) {
                m_placeholderShown = placeholderShown(w);
                m_visibilityChanged = false;
            }
            // A paint while a placeholder shows leaves m_seen false, so a later paint can still
            // count.
            if (m_placeholderShown)
                break;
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
            // _exit skips atexit handlers and stdio's own flushing, so buffered output is flushed
            // by hand first.
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(0);
        },
        qEnvironmentVariable("VORLIN_EXIT_AT_FIRST_FRAME_WITHOUT").split(u',', Qt::SkipEmptyParts),
        QCoreApplication::instance()));
}

} // namespace vorlin::host
