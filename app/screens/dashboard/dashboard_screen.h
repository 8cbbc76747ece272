#pragma once

#include <state/consumer.h>

#include "models/activity_log.h"
#include "models/dashboard_stats.h"
#include "models/interview.h"

#include <QList>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace kit::ui {
class RefreshableArea;
}

namespace vorlin {

namespace dashboard {
class Figures;
class NeedsYouCard;
class Section;
} // namespace dashboard

class AppBar;
class InitialAvatar;
class StyledText;

// The signed-in user's home: a dated greeting, five figures that open their lists, a needs-you card,
// the next interviews, the overdue action items (ticked off here) and the latest activity.
class DashboardScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit DashboardScreen(QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // From this available width on the layout is wide.
    static constexpr int wideMinWidth = 760;
    static constexpr int maxContentWidth = 1100;

    // The greeting for a local hour of the day.
    static QString greetingFor(int hour);

    bool isWide() const { return m_wide; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Each time the dashboard is shown its figures are fetched again (unless they were just fetched ahead
    // for this showing); the blocks keep the values they show until the new ones arrive.
    void showEvent(QShowEvent* event) override;

private:
    void arrange(bool wide);
    void open(const QString& location);
    void complete(const QString& actionId);

    AppBar* m_appBar;
    QWidget* m_avatarSlot;
    InitialAvatar* m_avatar = nullptr;
    QString m_avatarInitial;
    kit::ui::RefreshableArea* m_refreshable;
    QScrollArea* m_scroll;
    QWidget* m_page;
    StyledText* m_date;
    StyledText* m_greeting;
    dashboard::Figures* m_figures;
    dashboard::NeedsYouCard* m_needsYou;
    dashboard::Section* m_upcoming;
    dashboard::Section* m_overdue;
    dashboard::Section* m_activity;
    QVBoxLayout* m_narrowColumn;
    QHBoxLayout* m_wideColumns;
    QVBoxLayout* m_leftColumn;
    QVBoxLayout* m_rightColumn;
    bool m_wide = false;
    bool m_arranged = false;
    QList<Interview> m_shownUpcoming;
    QList<OverdueAction> m_shownOverdue;
    QList<ActivityLog> m_shownActivity;
    qint64 m_activityMinute = -1;
};

} // namespace vorlin
