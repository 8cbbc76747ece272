#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vorlin::host {

// Calls `onFrame` once, at the first paint of any widget inside the page the router built for
// `location`. Installed on the application, it watches every widget.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QString location, std::function<void()> onFrame, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_location;
    std::function<void()> m_onFrame;
    bool m_seen = false;
};

// Test-only, for the start-up benchmark: with VORLIN_EXIT_AT_FIRST_FRAME set to a location (as
// "/login"), the process ends with 0 right after that page's first painted frame. Does nothing when
// the variable is unset.
void exitAtFirstFrameWhenAsked();

} // namespace vorlin::host
