#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorlin::host {

// Calls `onFrame` once, after the first frame that paints a widget inside the page the router built
// for `location` while none of the page's widgets named in `waitWhileShown` (its loading placeholders)
// is visible. Installed on the application, it watches every widget.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QString location, std::function<void()> onFrame, QStringList waitWhileShown = {},
                    QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool placeholderShown(QWidget* page) const;

    QString m_location;
    std::function<void()> m_onFrame;
    QStringList m_waitWhileShown;
    bool m_seen = false;
    // Whether a placeholder shows, looked up again only after a widget was shown or hidden.
    bool m_placeholderShown = true;
    bool m_visibilityChanged = true;
};

// Test-only, for the start-up benchmark: with VORLIN_EXIT_AT_FIRST_FRAME set to a location (as
// "/login"), the process ends with 0 right after that page's first painted frame; with
// VORLIN_EXIT_AT_FIRST_FRAME_WITHOUT set to comma-separated object names as well, after the first
// frame of that page in which no widget of those names is visible. Does nothing when the first
// variable is unset.
void exitAtFirstFrameWhenAsked();

} // namespace vorlin::host
