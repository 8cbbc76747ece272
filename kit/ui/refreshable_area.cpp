/*
 * Wraps a content widget and starts a refresh from an upward wheel pull at the top, a downward
 * mouse drag from the top, or F5 and Ctrl+R. An event filter on the scroll area's viewport, or on
 * the content itself when it does not scroll, feeds wheel and left-button events to the gesture
 * handlers. refresh() shows a disc holding a ring and hands the callback's task to the async
 * runner; when the task ends setRefreshing(false) hides it, and until then every trigger is
 * refused.
 */
#include "refreshable_area.h"

#include "progress_ring.h"

#include <async/async.h>

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kit::ui {

namespace {

constexpr int kIndicatorSize = 40;
constexpr int kIndicatorTop = 12;
// Wheel events more than 600 ms apart start a new gesture, so slow separate scrolls do not add up
// to a refresh.
constexpr int kWheelGestureGapMs = 600;

// A small disc that holds the ring above the content.
class RefreshIndicator : public QWidget {
public:
    explicit RefreshIndicator(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("refreshIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kIndicatorSize, kIndicatorSize);
    }

    QColor background;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(background.isValid() ? background : palette().color(QPalette::Base));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

RefreshableArea::RefreshableArea(QWidget* content, RefreshCallback onRefresh, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_onRefresh(std::move(onRefresh)) {
    setObjectName(QStringLiteral("refreshableArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    m_scrollArea = qobject_cast<QAbstractScrollArea*>(content);
    // For a scroll area the viewport is watched, since it, not the area, receives the wheel and
    // mouse events.
    m_watched = m_scrollArea ? m_scrollArea->viewport() : content;
    m_watched->installEventFilter(this);

    auto* indicator = new RefreshIndicator(this);
    m_indicator = indicator;
    m_ring = new ProgressRing(24, 3, indicator);
    // A 24-pixel ring centred in the 40-pixel disc: (40 - 24) / 2 = 8 pixels on each side.
    m_ring->setGeometry((kIndicatorSize - 24) / 2, (kIndicatorSize - 24) / 2, 24, 24);
    indicator->hide();

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work only while the focus is in this widget or its children, so several areas
        // in one window do not all fire.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { refresh(); });
    }
}

void RefreshableArea::setOnRefresh(RefreshCallback onRefresh) {
    m_onRefresh = std::move(onRefresh);
}

void RefreshableArea::setIndicatorColors(const QColor& ring, const QColor& background) {
    m_ring->setColor(ring);
    // m_indicator is the RefreshIndicator made in the constructor, so the cast holds.
    static_cast<RefreshIndicator*>(m_indicator)->background = background;
    m_indicator->update();
}

bool RefreshableArea::refresh() {
    // The flag is set before the task starts, so a second trigger during the same refresh returns
    // false.
    if (m_refreshing || !m_onRefresh)
        return false;
    setRefreshing(true);
    kit::async::runDetached(run(m_onRefresh), QStringLiteral("refresh"));
    return true;
}

// The callback is taken by value, so replacing m_onRefresh meanwhile does not touch the running
// one. Exceptions are logged, not rethrown, so the flag is still reset; the reset goes through
// `mounted`, which is tested after the await in case the area was destroyed.
QCoro::Task<void> RefreshableArea::run(RefreshCallback callback) {
    kit::async::Mounted<RefreshableArea> mounted(this);
    try {
        co_await callback();
    } catch (...) {
        kit::async::logCurrentException(QStringLiteral("refresh"));
    }
    if (mounted)
        mounted.get()->setRefreshing(false);
}

bool RefreshableArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched) {
        switch (event->type()) {
        case QEvent::Wheel:
            handleWheel(event);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            handleMouse(event);
            break;
        default:
            break;
        }
    }
    // Events are never consumed: the content still scrolls and gets its clicks.
    return QWidget::eventFilter(watched, event);
}

void RefreshableArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeIndicator();
}

bool RefreshableArea::atTop() const {
    // Content that does not scroll is always at the top.
    if (!m_scrollArea)
        return true;
    const QScrollBar* bar = m_scrollArea->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void RefreshableArea::handleWheel(QEvent* event) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Momentum that carries on after the fingers left the touchpad is not the user pulling.
    if (wheel->phase() == Qt::ScrollMomentum)
        return;
    const int delta = wheel->angleDelta().y();
    // Scrolling down, or any wheel away from the top, clears the pull.
    if (delta <= 0 || !atTop()) {
        m_overscroll = 0;
        return;
    }
    if (!m_lastWheel.isValid() || m_lastWheel.elapsed() > kWheelGestureGapMs)
        m_overscroll = 0;
    m_lastWheel.start();
    m_overscroll += delta;
    // E.g. with the default threshold 240, two notches of 120 less than 600 ms apart trigger; the
    // count is cleared so the next pull starts from zero.
    if (m_overscroll >= m_overscrollThreshold) {
        m_overscroll = 0;
        refresh();
    }
}

// A drag counts only when the press was at the top, the release is at least m_dragThreshold pixels
// lower in global coordinates, and the content is still at the top on release.
void RefreshableArea::handleMouse(QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return;
    if (event->type() == QEvent::MouseButtonPress) {
        m_dragging = atTop();
        m_dragStart = mouse->globalPosition().toPoint();
        return;
    }
    const bool pulled = mouse->globalPosition().toPoint().y() - m_dragStart.y() >= m_dragThreshold;
    // std::exchange clears the drag on every left release, whatever the outcome.
    if (std::exchange(m_dragging, false) && pulled && atTop())
        refresh();
}

// Placed and raised before showing, so the disc sits over the content; the signal fires only on a
// real change.
void RefreshableArea::setRefreshing(bool refreshing) {
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    if (refreshing) {
        placeIndicator();
        m_indicator->raise();
    }
    m_indicator->setVisible(refreshing);
    emit refreshingChanged(refreshing);
}

// Centred across the width, 12 pixels from the top; called on each resize to stay centred.
void RefreshableArea::placeIndicator() {
    m_indicator->move((width() - kIndicatorSize) / 2, kIndicatorTop);
}

} // namespace kit::ui
