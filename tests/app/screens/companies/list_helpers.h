#pragma once

// Finding and driving the companies list and its dialogs in tests.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/companies/companies_list_screen.h"

#include <ui/dialog.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QListView>
#include <QStackedWidget>
#include <QStringList>

#include <functional>

// Goes to the companies list and waits until its rows (or an empty state) show.
vorlin::CompaniesListScreen* openCompanies(AppFixture& app);

// The list's body page: "companiesLoading", "companiesFailure" or "companiesContent" (the filters with
// the rows or an empty state).
QString bodyPage(const vorlin::CompaniesListScreen* screen);
// Of the content: "companiesRows", "companiesNoMatches" or "companiesEmpty".
QString resultsPage(const vorlin::CompaniesListScreen* screen);

QListView* companiesList(const vorlin::CompaniesListScreen* screen);
// The names of the shown rows, top to bottom.
QStringList shownNames(const vorlin::CompaniesListScreen* screen);
// The shown match count line, or an empty text when it is hidden.
QString matchCountLine(const vorlin::CompaniesListScreen* screen);

// Clicks the chip of that status ("All" for the first).
void clickStatusChip(vorlin::CompaniesListScreen* screen, const QString& status);
// Chooses the sort menu entry with that value ("name", ..., "toggle-direction").
void chooseSort(vorlin::CompaniesListScreen* screen, const QString& value);
// Opens the search and types `text`.
void typeSearch(vorlin::CompaniesListScreen* screen, const QString& text);
// Clicks the row of that company.
void clickRow(vorlin::CompaniesListScreen* screen, const QString& name);
