#pragma once

#include "screens/interviews/interview_filters.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCalendarWidget;
class QStackedWidget;

namespace vorlin {

class InterviewListView;
class InterviewMonth;

// A month calendar over all fetched interviews, a dot per interview on its local day (at most three),
// and below it the interviews of the shown day: the selected one, else the focused one.
class InterviewCalendarView : public QWidget {
    Q_OBJECT

public:
    explicit InterviewCalendarView(QWidget* parent = nullptr);
    ~InterviewCalendarView() override;

    // Shows `source` on the month of `focused`; `now` fixes today and the calendar's range.
    void present(FetchedInterviews source, QDate focused, std::optional<QDate> selected, QDateTime now);

    QCalendarWidget* calendar() const;
    InterviewListView* dayList() const { return m_dayList; }
    QDate shownDay() const;
    // The dots drawn on `day`.
    int dotCount(QDate day) const;

signals:
    // A day was chosen; the calendar's focused day comes with it.
    void dayChosen(QDate day, QDate focused);
    // Another month is shown; `focused` is its first day.
    void monthChanged(QDate focused);
    void openRequested(const QJsonObject& row);

private:
    InterviewMonth* m_month;
    QStackedWidget* m_day;
    InterviewListView* m_dayList;
    QWidget* m_noneThatDay;
    FetchedInterviews m_source;
    QHash<QDate, std::vector<int>> m_byDay;
    QDate m_focused;
    std::optional<QDate> m_selected;
    bool m_presenting = false;
};

} // namespace vorlin
