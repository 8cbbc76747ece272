#pragma once

#include "screens/interviews/interview_filters.h"

#include <state/consumer.h>

#include <QDate>
#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>

namespace vorlin {

class AppBar;
class ChipStrip;
class IconButton;
class InterviewCalendarView;
class InterviewListView;
class ListPage;
class VorlinChip;

// Every interview of the signed-in user, as a list filtered by outcome chips and a search, or on a month
// calendar with the chosen day's interviews below; a tapped interview, or "Add Interview", opens the
// interview form with its company picker.
class InterviewsListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit InterviewsListScreen(QWidget* parent = nullptr);
    ~InterviewsListScreen() override;

    bool isCalendarShown() const { return m_calendarShown; }
    // Made on first need, as the rows' part of the page is.
    InterviewListView* list();
    // Made when first shown or asked for.
    InterviewCalendarView* calendarView();
    QDate focusedDay() const { return m_focused; }
    std::optional<QDate> selectedDay() const { return m_selected; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The failure text and the rows' part of the page, made while the rows are on their way.
    void ensureContent();
    void toggleOutcome(const QString& outcome);
    void setCalendarShown(bool shown);
    void showForm(std::optional<QJsonObject> existing);
    void resetFiltersForUser();
    void placeFloatingButton();

    AppBar* m_appBar;
    IconButton* m_viewToggle;
    ChipStrip* m_chips;
    VorlinChip* m_all;
    QList<VorlinChip*> m_outcomeChips;
    ListPage* m_page;
    InterviewListView* m_list = nullptr;
    InterviewCalendarView* m_calendar = nullptr;
    QWidget* m_addButton;

    bool m_started = false;
    bool m_calendarShown = false;
    QDate m_focused;
    std::optional<QDate> m_selected;
    FetchedInterviews m_index;
};

} // namespace vorlin
