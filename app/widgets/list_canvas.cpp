/*
 * Installs an event filter on a viewport that fills each rectangle of every paint event with the
 * canvas colour. Because the filter runs first, the viewport's own painting then draws over that
 * fill. The viewport is marked opaque so Qt does not repaint what lies behind it. The filter
 * object is parented to the viewport, so it is destroyed along with it.
 */
#include "widgets/list_canvas.h"

#include "core/vorlin_colors.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace vorlin {

namespace {

class CanvasUnder : public QObject {
public:
    explicit CanvasUnder(QWidget* viewport)
        : QObject(viewport) {
        viewport->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* viewport = static_cast<QWidget*>(watched);
            QPainter painter(viewport);
            const QColor canvas = tokens(viewport).canvas();
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                painter.fillRect(rect, canvas);
        }
        // Returning false lets the viewport still handle the paint event and draw its rows over
        // the filled canvas.
        return false;
    }
};

} // namespace

void paintCanvasUnder(QWidget* viewport) {
    new CanvasUnder(viewport);
}

} // namespace vorlin
