#pragma once

// Opening a company's page at one of its tabs, and answering the date picker, in tests.

#include "app_fixture.h"

#include "screens/companies/company_detail_screen.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QComboBox;

// Opens the company's page from the companies list (so the page sits above it) and waits for the view.
vorlin::CompanyDetailScreen* openCompanyPage(AppFixture& app, const QString& companyName);

// Selects the tab with that label and returns its widget (null when it is not shown).
QWidget* showCompanyTab(vorlin::CompanyDetailScreen* screen, const QString& label);

// Waits for the top-most dialog card to open (or to be a different one than `previous`) and returns it;
// throws after a few seconds.
QWidget* waitForDialog(QWidget* anyWidgetInWindow, QWidget* previous = nullptr);
// Waits until no dialog is open; false after a few seconds.
bool waitForNoDialog(QWidget* anyWidgetInWindow);

// The open date picker's calendar range and selected day.
struct DatePickerState {
    QDate first;
    QDate last;
    QDate selected;
};
// Waits for the date picker and reads it.
DatePickerState datePickerState(QWidget* anyWidgetInWindow);
// Waits for the date picker and picks `day` (OK), or cancels it when `day` is null.
void answerDatePicker(QWidget* anyWidgetInWindow, const QDate& day);

// The texts of a drop-down's entries, in order.
QStringList menuEntries(const QComboBox* menu);
// Chooses the drop-down's entry with that text; throws when there is none.
void chooseMenuEntry(QComboBox* menu, const QString& text);
// The ids of the contacts linked to the interview, sorted.
QStringList interviewContactIds(AppFixture& app, const QString& interviewId);
