#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace kit::ui {

class ProgressRing;

// Wraps a list (any QAbstractScrollArea) or a content widget that does not scroll (an empty state) and
// runs `onRefresh` when the user scrolls or drags past the top, or presses F5 or Ctrl+R with focus
// inside. A ring shows at the top until the returned task ends; triggers while it runs are ignored.
class RefreshableArea : public QWidget {
    Q_OBJECT
public:
    using RefreshCallback = std::function<QCoro::Task<void>()>;

    explicit RefreshableArea(QWidget* content, RefreshCallback onRefresh = {}, QWidget* parent = nullptr);

    void setOnRefresh(RefreshCallback onRefresh);
    QWidget* content() const { return m_content; }
    bool isRefreshing() const { return m_refreshing; }

    // Wheel travel (in QWheelEvent angle units, 120 a notch) past the top that triggers a refresh.
    void setOverscrollThreshold(int angleDelta) { m_overscrollThreshold = angleDelta; }
    int overscrollThreshold() const { return m_overscrollThreshold; }
    // Distance in pixels a drag must pull down from the top.
    void setDragThreshold(int pixels) { m_dragThreshold = pixels; }
    int dragThreshold() const { return m_dragThreshold; }
    void setIndicatorColors(const QColor& ring, const QColor& background);

public Q_SLOTS:
    // Starts a refresh as the user's gestures do; false when one is already running or there is no
    // callback.
    bool refresh();

Q_SIGNALS:
    void refreshingChanged(bool refreshing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool atTop() const;
    void handleWheel(QEvent* event);
    void handleMouse(QEvent* event);
    void setRefreshing(bool refreshing);
    void placeIndicator();
    QCoro::Task<void> run(RefreshCallback callback);

    QWidget* m_content;
    QAbstractScrollArea* m_scrollArea = nullptr;
    QWidget* m_watched = nullptr;
    RefreshCallback m_onRefresh;
    QWidget* m_indicator;
    ProgressRing* m_ring;
    bool m_refreshing = false;
    int m_overscrollThreshold = 240;
    int m_dragThreshold = 80;
    int m_overscroll = 0;
    QElapsedTimer m_lastWheel;
    bool m_dragging = false;
    QPoint m_dragStart;
};

} // namespace kit::ui
