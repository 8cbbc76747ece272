/*
 * Test helpers for a company's detail page: opening it from the list, switching its tabs, waiting
 * for dialog cards, answering the date picker, and reading combo boxes and stored link rows.
 * Dialogs are found through topDialog on any widget of the window. The same waits therefore serve
 * a picker opened from inside a dialog as well as dialogs opened by the page. Each wait polls
 * through waitFor and then rechecks its own captured result, throwing std::runtime_error or
 * returning false when the condition never held.
 */
#include "tab_helpers.h"

#include "list_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>

#include <stdexcept>

using vorlin::CompaniesListScreen;
using vorlin::CompanyDetailScreen;

namespace {

// The calendar is looked up again on every poll, because the picker card may appear only some time
// after the click that opens it.
QCalendarWidget* datePicker(QWidget* anyWidgetInWindow) {
    QCalendarWidget* calendar = nullptr;
    waitFor([&] {
        QWidget* card = topDialog(anyWidgetInWindow);
        calendar = card ? card->findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar")) : nullptr;
        return calendar != nullptr;
    });
    // Checked after the wait because `calendar` keeps whatever the last poll found.
    if (!calendar)
        throw std::runtime_error("the date picker did not open");
    return calendar;
}

} // namespace

CompanyDetailScreen* openCompanyPage(AppFixture& app, const QString& companyName) {
    CompaniesListScreen* list = openCompanies(app);
    clickRow(list, companyName);
    CompanyDetailScreen* page = nullptr;
    // The wait asks for the detail view to be visible, not only for the current page to cast to
    // CompanyDetailScreen.
    waitFor([&] {
        page = qobject_cast<CompanyDetailScreen*>(app.currentPage());
        auto* view = page ? findNamed<QWidget>(page, QStringLiteral("companyDetailView")) : nullptr;
        return view && view->isVisible();
    });
    if (!page)
        throw std::runtime_error("the company page did not open");
    return page;
}

QWidget* showCompanyTab(CompanyDetailScreen* screen, const QString& label) {
    auto* tabs = findNamed<QTabBar>(screen, QStringLiteral("companyTabs"));
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == label) {
            // If the tab is already current, setting its index again changes nothing and the page
            // already shown is returned.
            tabs->setCurrentIndex(i);
            QWidget* body = findNamed<QWidget>(screen, QStringLiteral("companyTabBody"));
            // Only direct children of the tab body count as pages. The first visible one is
            // returned, and null means the tab switched but no page is shown.
            const QList<QWidget*> pages = body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* page : pages)
                if (page->isVisible())
                    return page;
            return nullptr;
        }
    }
    throw std::runtime_error("no tab " + label.toStdString());
}

QWidget* waitForDialog(QWidget* anyWidgetInWindow, QWidget* previous) {
    QWidget* card = nullptr;
    waitFor([&] {
        card = topDialog(anyWidgetInWindow);
        // Passing the card that is already open as `previous` makes this wait for a new card on
        // top, such as a picker opened from a dialog.
        return card && card != previous;
    });
    // Rechecked because `card` holds the last poll's result, which may still be null or the old
    // card.
    if (!card || card == previous)
        throw std::runtime_error("no dialog opened");
    return card;
}

bool waitForNoDialog(QWidget* anyWidgetInWindow) {
    return waitFor([&] { return topDialog(anyWidgetInWindow) == nullptr; });
}

DatePickerState datePickerState(QWidget* anyWidgetInWindow) {
    QCalendarWidget* calendar = datePicker(anyWidgetInWindow);
    return {calendar->minimumDate(), calendar->maximumDate(), calendar->selectedDate()};
}

void answerDatePicker(QWidget* anyWidgetInWindow, const QDate& day) {
    QCalendarWidget* calendar = datePicker(anyWidgetInWindow);
    QWidget* card = topDialog(anyWidgetInWindow);
    // A null day means cancel: the Cancel button is clicked and no date is set.
    if (day.isNull()) {
        click(card->findChild<QPushButton*>(QStringLiteral("datePickerCancel")));
        return;
    }
    calendar->setSelectedDate(day);
    // QCalendarWidget leaves the selection unchanged for a date outside its minimum and maximum. A
    // mismatch therefore exposes an out-of-range day before Save is clicked.
    if (calendar->selectedDate() != day)
        throw std::runtime_error("the day lies outside the picker's range");
    click(card->findChild<QPushButton*>(QStringLiteral("datePickerSave")));
}

QStringList menuEntries(const QComboBox* menu) {
    QStringList texts;
    for (int i = 0; i < menu->count(); ++i)
        texts << menu->itemText(i);
    return texts;
}

void chooseMenuEntry(QComboBox* menu, const QString& text) {
    // findText matches the whole text exactly by default and returns -1 when nothing matches.
    const int index = menu->findText(text);
    if (index < 0)
        throw std::runtime_error("no entry " + text.toStdString());
    menu->setCurrentIndex(index);
}

QStringList interviewContactIds(AppFixture& app, const QString& interviewId) {
    QStringList ids;
    // Reads the stored link rows with an equality filter on interview_id, in the form
    // "interview_id=eq.<id>".
    for (const QJsonValue& row : app.rows("interview_contacts", "interview_id=eq." + interviewId))
        ids << row["contact_id"].toString();
    // Sorted so that comparisons do not depend on the order in which the backend returns rows.
    ids.sort();
    return ids;
}
