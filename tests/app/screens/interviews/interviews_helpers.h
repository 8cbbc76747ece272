#pragma once

// Opening and reading the interviews list in tests.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/interviews/interviews_list_screen.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Goes to "/interviews" (starting the application there when it has not started) and waits until the
// rows, an empty state or the failure show.
vorlin::InterviewsListScreen* openInterviews(AppFixture& app);

// "interviewsLoading", "interviewsFailure", "interviewsRows", "interviewsEmpty", "interviewsNoMatches" or
// "interviewsCalendarView".
QString shownPage(const vorlin::InterviewsListScreen* screen);

// The rounds of the shown rows (or of the calendar's day list), top to bottom; "-" for a row without.
QStringList shownRounds(vorlin::InterviewsListScreen* screen);
QStringList dayRounds(vorlin::InterviewsListScreen* screen);

QString countText(const vorlin::InterviewsListScreen* screen);

// Clicks the chip with that label ("All" included).
void clickOutcomeChip(vorlin::InterviewsListScreen* screen, const QString& label);
// Opens the search when closed and types `text`.
void typeInterviewSearch(vorlin::InterviewsListScreen* screen, const QString& text);
void toggleView(vorlin::InterviewsListScreen* screen);

// A stored interview of the fixture's user at `companyId`; `values` are added to the company id.
QString insertInterview(AppFixture& app, const QString& companyId, QJsonObject values);
// The instant of a local time, as the application sends it.
QString utcText(const QDateTime& moment);
