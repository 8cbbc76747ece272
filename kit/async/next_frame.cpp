#include "next_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>

namespace kit::async {

namespace {
class NextFrameHook : public QObject {
public:
    explicit NextFrameHook(std::function<void()> work)
        : QObject(QCoreApplication::instance())
        , m_work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
        // A window that is never painted (started hidden) still gets the work done.
        QTimer::singleShot(kLatest, this, [this] { fire(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued twice: after the whole frame is painted and after what its paints queued.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QMetaObject::invokeMethod(
                        this, [this] { fire(); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr std::chrono::milliseconds kLatest{3000};

    void fire() {
        if (m_done)
            return;
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        m_work();
        deleteLater();
    }

    std::function<void()> m_work;
    bool m_seen = false;
    bool m_done = false;
};

} // namespace

void afterNextFrame(std::function<void()> work) {
    new NextFrameHook(std::move(work));
}

} // namespace kit::async
