/*
 * Builds the interviews calendar: a month grid that draws up to three accent dots per day and
 * fills a selected day, stacked above the shown day's interviews or a "No interviews on this day"
 * message. present() is the single way in. It regroups rows by date only when a different shared
 * list arrives, resets the grid's range around `now`, clamps the focused day, turns the page and
 * gives the grid a pointer to its own per-day map. While it drives the grid, m_presenting keeps
 * the page changes it causes from being reported. The view never changes its own selection: clicks
 * and month flips only leave as signals.
 */
#include "screens/interviews/interview_calendar_view.h"

#include "core/dates.h"
#include "core/vorlin_colors.h"
#include "screens/interviews/interview_list_view.h"
#include "widgets/horizontal_divider.h"
#include "widgets/styled_text.h"
#include "widgets/themed_calendar.h"

#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlin {

// The month grid: the selected day (when there is one) on a filled disc, today tinted, and dots.
class InterviewMonth : public ThemedCalendar {
public:
    explicit InterviewMonth(QWidget* parent)
        : ThemedCalendar(parent, TodayLook::tint) {
        setMarkRoom(9);
    }

    // The map is kept by pointer, not copied, so it must outlive its use here;
    // InterviewCalendarView passes its own m_byDay member, which lives as long as the grid.
    void setDays(const QHash<QDate, std::vector<int>>* days, std::optional<QDate> selected) {
        m_days = days;
        m_selected = selected;
        updateCells();
    }

    int dotCount(QDate day) const {
        if (!m_days)
            return 0;
        const auto found = m_days->constFind(day);
        // A day with five interviews gets three dots; a day missing from the map, or any day
        // before setDays, gets none.
        return found == m_days->constEnd() ? 0 : std::min<int>(3, static_cast<int>(found->size()));
    }

protected:
    // With no selection no cell is drawn as chosen, not even the focused day.
    bool isChosen(QDate date) const override { return m_selected && *m_selected == date; }

    void paintMarks(QPainter* painter, const QRect& rect, QDate date) const override {
        const int dots = dotCount(date);
        if (dots == 0)
            return;
        constexpr qreal size = 6;
        constexpr qreal spacing = 2;
        // Example: three dots span 3*6 + 2*2 = 22 px, so the first starts 11 px left of the cell
        // centre; the 0.5 moves from the integer centre pixel to its middle.
        const qreal width = dots * size + (dots - 1) * spacing;
        qreal x = rect.center().x() + 0.5 - width / 2;
        // The dots sit 2 px above the bottom edge of the cell.
        const qreal y = rect.bottom() - size - 2;
        painter->setPen(Qt::NoPen);
        painter->setBrush(tokens(this).accent());
        for (int i = 0; i < dots; ++i, x += size + spacing)
            painter->drawEllipse(QRectF(x, y, size, size));
    }

private:
    const QHash<QDate, std::vector<int>>* m_days = nullptr;
    std::optional<QDate> m_selected;
};

InterviewCalendarView::InterviewCalendarView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("interviewsCalendarView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_month = new InterviewMonth(this);
    m_month->setObjectName(QStringLiteral("interviewsCalendar"));
    m_month->setLocale(dates::usLocale());
    m_month->setFirstDayOfWeek(Qt::Sunday);
    m_month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_month->setGridVisible(false);
    m_month->setMinimumHeight(340);
    m_month->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reports the first day of the newly shown month, but not page turns made by present() itself.
    connect(m_month, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        if (!m_presenting)
            emit monthChanged(QDate(year, month, 1));
    });
    // Days outside the grid's range are ignored; a chosen day is sent as both the chosen and the
    // focused day.
    auto choose = [this](QDate day) {
        if (!m_presenting && day >= m_month->minimumDate() && day <= m_month->maximumDate())
            emit dayChosen(day, day);
    };
    connect(m_month, &QCalendarWidget::clicked, this, choose);
    connect(m_month, &QCalendarWidget::activated, this, choose);
    column->addWidget(m_month);
    column->addWidget(new HorizontalDivider(this));

    m_day = new QStackedWidget(this);
    m_dayList = new InterviewListView(16, m_day);
    m_dayList->setObjectName(QStringLiteral("interviewsDayList"));
    connect(m_dayList, &InterviewListView::openRequested, this, &InterviewCalendarView::openRequested);
    m_day->addWidget(m_dayList);
    m_noneThatDay = new QWidget(m_day);
    m_noneThatDay->setObjectName(QStringLiteral("interviewsNoneThatDay"));
    auto* centred = new QVBoxLayout(m_noneThatDay);
    auto* none =
        new StyledText(QStringLiteral("No interviews on this day"), TextRole::BodyMedium, m_noneThatDay);
    none->setObjectName(QStringLiteral("interviewsNoneThatDayText"));
    none->setColorToken(VorlinColors::mutedToken);
    centred->addWidget(none, 0, Qt::AlignCenter);
    m_day->addWidget(m_noneThatDay);
    column->addWidget(m_day, 1);
}

InterviewCalendarView::~InterviewCalendarView() = default;

QCalendarWidget* InterviewCalendarView::calendar() const {
    return m_month;
}

QDate InterviewCalendarView::shownDay() const {
    // The selected day wins; without a selection the list shows the focused day.
    return m_selected.value_or(m_focused);
}

int InterviewCalendarView::dotCount(QDate day) const {
    return m_month->dotCount(day);
}

void InterviewCalendarView::present(FetchedInterviews source, QDate focused, std::optional<QDate> selected,
                                    QDateTime now) {
    m_presenting = true;
    // Shared pointers compare by identity, so the same list object reuses the grouping while a new
    // one, even with equal contents, is grouped again; a null source gives an empty map.
    if (source != m_source) {
        m_source = std::move(source);
        m_byDay = m_source ? groupByDate(*m_source) : QHash<QDate, std::vector<int>>();
    }
    // The range runs from 365 days before `now` to 730 days after, and it is only reset when it
    // changes, so repeated calls on the same day leave it alone.
    const QDate first = now.addDays(-365).date();
    const QDate last = now.addDays(730).date();
    if (m_month->minimumDate() != first || m_month->maximumDate() != last)
        m_month->setDateRange(first, last);
    // Clamping keeps the focused day inside the range, so the page turned to below is one the grid
    // allows.
    m_focused = std::clamp(focused, first, last);
    m_selected = selected;
    if (m_month->yearShown() != m_focused.year() || m_month->monthShown() != m_focused.month())
        m_month->setCurrentPage(m_focused.year(), m_focused.month());
    // The grid is fed before m_presenting is cleared; filling the list below does not touch the
    // grid.
    m_month->setDays(&m_byDay, m_selected);
    m_presenting = false;

    const auto found = m_byDay.constFind(shownDay());
    // The positions are copied because the list model takes them by value and compares them with
    // its own to skip needless resets.
    std::vector<int> rows = found == m_byDay.constEnd() ? std::vector<int>() : *found;
    const bool any = !rows.empty();
    m_dayList->interviews()->present(m_source, std::move(rows), now);
    // An empty day shows the message page, though the list is still given the empty rows so it
    // holds no stale cards.
    m_day->setCurrentWidget(any ? static_cast<QWidget*>(m_dayList) : m_noneThatDay);
}

} // namespace vorlin
