// The job reorder mode, the Skills tab's view preference, tab pages made anew, a dialog held open while
// it saves and the date pickers of the job dialog, through the widgets against the local backend.
#include "app_fixture.h"
#include "profile_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/job_history_tab.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/skill_chips.h"

#include <ui/snack_bar.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QJsonArray>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using vorlin::JobHistoryTab;
using vorlin::ProfileScreen;

namespace {

// Ids of the seeded jobs in insert order.
struct Jobs {
    QStringList ids; // A, B, C
};

// Inserts three jobs titled A, B and C with order_index 0, 1 and 2, and keeps the id the backend
// returned for each row.
Jobs seedJobs(AppFixture& app) {
    Jobs jobs;
    int index = 0;
    for (const char* title : {"A", "B", "C"})
        jobs.ids << app.insertRow("job_history",
                                  {{"company", "Acme"}, {"title", title}, {"order_index", index++}})["id"]
                        .toString();
    return jobs;
}

// Titles of the visible reorder rows, in the order visibleNamed returns them.
QStringList reorderTitles(QWidget* tab) {
    QStringList titles;
    for (QWidget* row : visibleNamed(tab, "jobReorderRow"))
        titles << shownText(row, "jobTitle");
    return titles;
}

// Titles of the visible job tiles in the normal list, gathered the same way.
QStringList listTitles(QWidget* tab) {
    QStringList titles;
    for (QWidget* card : visibleNamed(tab, "jobHistoryTile"))
        titles << shownText(card, "jobTitle");
    return titles;
}

// Sends a synthetic mouse event directly to the target: the global point is converted to the
// target's own coordinates, the event's button is always left, and buttons says what is held,
// which is nothing on release.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Drags row `from` by its handle and drops it below the last row.
void dragToEnd(QWidget* tab, int from) {
    const QList<QWidget*> handles = visibleNamed(tab, "jobReorderHandle");
    const QList<QWidget*> rows = visibleNamed(tab, "jobReorderRow");
    QWidget* handle = handles.at(from);
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    // The drop point is centred horizontally and 4 pixels below the bottom edge of the last row.
    const QPoint end = rows.last()->mapToGlobal(QPoint(rows.last()->width() / 2, rows.last()->height() + 4));
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A move to the halfway point comes before the move to the end, so the drag passes through a
    // middle position before the drop.
    sendMouse(handle, QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, end, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// Opens Job History, waits for A, B and C, then enters reorder mode; it throws on failure because
// QVERIFY can only return from functions that return void.
JobHistoryTab* enterReorder(AppFixture& app) {
    ProfileScreen* screen = openProfile(app);
    auto* tab = qobject_cast<JobHistoryTab*>(showProfileTab(screen, "Job History"));
    if (!tab)
        throw std::runtime_error("no job tab");
    if (!waitFor([&] { return listTitles(tab) == QStringList{"A", "B", "C"}; }))
        throw std::runtime_error("the jobs did not show");
    click(tab->findChild<QWidget*>("jobReorder"));
    if (!waitFor([&] { return tab->isReordering() && reorderTitles(tab).size() == 3; }))
        throw std::runtime_error("no reorder mode");
    return tab;
}

// Each PATCH to job_history becomes an (id filter, order_index) pair in the order the proxy
// recorded them; the id keeps its eq. prefix.
QList<QPair<QString, int>> orderWrites(AppFixture& app) {
    QList<QPair<QString, int>> writes;
    for (const ProxiedRequest& r : app.proxy().matching("PATCH", "/rest/v1/job_history"))
        writes << qMakePair(r.param("id"), r.json().toObject()["order_index"].toInt());
    return writes;
}

} // namespace

class TestProfileTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Dragging alone writes nothing; Done then sends one PATCH per job and no POST, so existing
    // rows are updated rather than inserted.
    void reorderStoresTheDraggedOrder() {
        AppFixture app(QStringLiteral("reorder-done"));
        const Jobs jobs = seedJobs(app);
        app.start();
        JobHistoryTab* tab = enterReorder(app);
        dragToEnd(tab, 0);
        QTRY_COMPARE(reorderTitles(tab), (QStringList{"B", "C", "A"}));
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/job_history"), 0);
        clickNamed(tab, "jobReorderDone");
        QTRY_VERIFY(!tab->isReordering());
        // With A dragged to the end, B gets 0, C gets 1 and A gets 2.
        const QList<QPair<QString, int>> expected{
            {"eq." + jobs.ids[1], 0}, {"eq." + jobs.ids[2], 1}, {"eq." + jobs.ids[0], 2}};
        QCOMPARE(orderWrites(app), expected);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/job_history"), 0);
        QTRY_COMPARE(listTitles(tab), (QStringList{"B", "C", "A"}));
    }

    void cancelWritesNothing() {
        AppFixture app(QStringLiteral("reorder-cancel"));
        seedJobs(app);
        app.start();
        JobHistoryTab* tab = enterReorder(app);
        dragToEnd(tab, 0);
        QTRY_COMPARE(reorderTitles(tab), (QStringList{"B", "C", "A"}));
        clickNamed(tab, "jobReorderCancel");
        QTRY_COMPARE(listTitles(tab), (QStringList{"A", "B", "C"}));
        // The short wait gives any late write time to reach the proxy before the count is taken.
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/job_history"), 0);
    }

    // Job B is deleted directly through the API while the tab is in reorder mode; saving the shown
    // order must not recreate it.
    void aJobDeletedMeanwhileIsNotBroughtBack() {
        AppFixture app(QStringLiteral("reorder-deleted"));
        const Jobs jobs = seedJobs(app);
        app.start();
        JobHistoryTab* tab = enterReorder(app);
        const auto removed =
            app.api().send("DELETE", "/rest/v1/job_history?id=eq." + jobs.ids[1], app.user().accessToken);
        QCOMPARE(removed.status / 100, 2);
        clickNamed(tab, "jobReorderDone");
        QTRY_VERIFY(!tab->isReordering());
        const QJsonArray rows = app.rows("job_history", "select=id,title,order_index&order=order_index");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject()["title"].toString(), QStringLiteral("A"));
        QCOMPARE(rows[1].toObject()["title"].toString(), QStringLiteral("C"));
        // C keeps index 2 from the order shown in reorder mode, so the remaining rows are A at 0
        // and C at 2, with no row at 1.
        QCOMPARE(rows[1].toObject()["order_index"].toInt(), 2);
        QTRY_COMPARE(listTitles(tab), (QStringList{"A", "C"}));
    }

    void refusedOrderKeepsReorderMode() {
        AppFixture app(QStringLiteral("reorder-refused"));
        seedJobs(app);
        app.start();
        JobHistoryTab* tab = enterReorder(app);
        dragToEnd(tab, 0);
        // The intercept makes the order PATCH fail with this message, which the snack bar shows
        // after its own prefix.
        app.proxy().intercept = failing("PATCH", "/rest/v1/job_history", "order refused");
        clickNamed(tab, "jobReorderDone");
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab),
                     QStringLiteral("Could not save new order: order refused"));
        // After a refused save the tab stays in reorder mode with the dragged order, and Done is
        // enabled again for another try.
        QVERIFY(tab->isReordering());
        QCOMPARE(reorderTitles(tab), (QStringList{"B", "C", "A"}));
        QTRY_VERIFY(tab->findChild<QPushButton*>("jobReorderDone")->isEnabled());
    }

    // With a single job the reorder button is not shown.
    void reorderNeedsTwoJobs() {
        AppFixture app(QStringLiteral("reorder-one"));
        app.insertRow("job_history", {{"company", "Acme"}, {"title", "Only"}});
        app.start();
        QWidget* tab = showProfileTab(openProfile(app), "Job History");
        QVERIFY(!tab->findChild<QWidget*>("jobReorder")->isVisible());
    }

    void skillsViewIsRemembered() {
        AppFixture app(QStringLiteral("skills-pref"));
        // The grouped view is stored as the preference before the app starts.
        app.fakes().preferences->values.insert("skills_grouped", true);
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* tab = showProfileTab(screen, "Skills");
        // No toggle without skills, and the preference stays.
        QVERIFY(!tab->findChild<QWidget*>("skillsGroupToggle")->isVisible());
        QCOMPARE(app.fakes().preferences->values.value("skills_grouped"), QVariant(true));

        app.insertRow("skills", {{"name", "Go"}, {"category", "Backend"}});
        // Switching away and back builds the Skills page anew, and the new page fetches the skill
        // inserted after start.
        tab = showProfileTab(screen, "Education");
        tab = showProfileTab(screen, "Skills");
        QTRY_COMPARE(visibleNamed(tab, "skillTile").size(), 1);
        // Grouped view applies, so the one skill under one category gives exactly one heading.
        QTRY_COMPARE(visibleNamed(tab, "skillGroupHeading").size(), 1);
        auto* toggle = tab->findChild<QAbstractButton*>("skillsGroupToggle");
        QVERIFY(toggle->isVisible());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show as flat list"));
        click(toggle);
        // The toggle stores the preference without blocking, hence the wait; the flat view shows
        // no headings and the tooltip changes to match.
        QTRY_COMPARE(app.fakes().preferences->values.value("skills_grouped"), QVariant(false));
        QCOMPARE(visibleNamed(tab, "skillGroupHeading").size(), 0);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Group by category"));

        tab = showProfileTab(screen, "Volunteer");
        tab = showProfileTab(screen, "Skills");
        // The rebuilt page reads the stored flat preference, so it still shows no headings.
        QTest::qWait(50);
        QCOMPARE(visibleNamed(tab, "skillGroupHeading").size(), 0);
        QCOMPARE(visibleNamed(tab, "skillTile").size(), 1);
    }

    // Each visit to Certifications fetches once, so two visits make two GETs; the wait leaves time
    // for an extra GET to show up.
    void reenteringATabFetchesOnce() {
        AppFixture app(QStringLiteral("tabs-refetch"));
        app.start();
        ProfileScreen* screen = openProfile(app);
        showProfileTab(screen, "Certifications");
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/certifications"), 1);
        showProfileTab(screen, "Education");
        showProfileTab(screen, "Certifications");
        QTest::qWait(100);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/certifications"), 2);
        // The Education page left behind is destroyed, not just hidden.
        QCOMPARE(screen->findChildren<QWidget*>("educationTab").size(), 0);
    }

    void aSavingDialogStaysOpen() {
        AppFixture app(QStringLiteral("dialog-held"));
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* tab = showProfileTab(screen, "Skills");
        clickNamed(tab, "skillsAdd");
        QWidget* dialog = waitForDialog(screen);
        typeInto(dialog, "skillNameField", "Rust");
        // hold keeps the skill POST at the proxy until release(), so the save stays pending.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/skills"); };
        clickNamed(dialog, "skillSave");
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        // While the save is pending both buttons are disabled.
        QVERIFY(!dialog->findChild<QPushButton*>("skillCancel")->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton*>("skillSave")->isEnabled());
        QWidget* barrier = dialog->parentWidget();
        // Neither a click on the dialog's parent nor Escape may close the dialog while it is
        // saving.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(topDialog(screen), dialog);
        // Once released, the POST completes, the dialog closes and exactly one skill row exists.
        app.proxy().release();
        QVERIFY(waitForNoDialog(screen));
        QTRY_COMPARE(visibleNamed(tab, "skillTile").size(), 1);
        QCOMPARE(app.rows("skills", "select=id").size(), 1);
    }

    void jobDatePickers() {
        AppFixture app(QStringLiteral("job-picker"));
        // The stored start date lies before the first day the picker offers.
        app.insertRow("job_history", {{"company", "Acme"}, {"title", "Old"}, {"start_date", "1940-05-01"}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* tab = showProfileTab(screen, "Job History");
        click(visibleNamed(tab, "entryEdit").value(0));
        QWidget* dialog = waitForDialog(screen);
        QCOMPARE(dialog->findChild<vorlin::DatePickerButton*>("jobStartDate")->value(),
                 QStringLiteral("May 1940"));
        clickNamed(dialog, "jobStartDate");
        // The picker runs from 1 January 1950 to today, so the older stored date selects the
        // picker's first day instead.
        const DatePickerState picker = datePickerState(screen);
        QCOMPARE(picker.first, QDate(1950, 1, 1));
        QCOMPARE(picker.last, QDate::currentDate());
        QCOMPARE(picker.selected, QDate(1950, 1, 1));
        auto* years = topDialog(screen)->findChild<QListWidget*>("datePickerYears");
        QVERIFY(years && years->isVisible());
        QCOMPARE(years->currentItem()->text(), QStringLiteral("1950"));
        // Answering with an invalid date closes the picker without a choice, so the saved row
        // keeps the stored 1940-05-01.
        answerDatePicker(screen, QDate());
        QTRY_COMPARE(topDialog(screen), dialog);
        clickNamed(dialog, "jobSave");
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(sentRows(app, "POST", "/rest/v1/job_history").value(0)["start_date"].toString(),
                 QStringLiteral("1940-05-01"));

        // A new job's pickers open at 1 January of last year and today; a picked day shows.
        clickNamed(tab, "jobHistoryAdd");
        dialog = waitForDialog(screen);
        clickNamed(dialog, "jobStartDate");
        // A new job's start picker preselects 1 January of the previous year, and its end picker
        // preselects today.
        QCOMPARE(datePickerState(screen).selected, QDate(QDate::currentDate().year() - 1, 1, 1));
        answerDatePicker(screen, QDate());
        QTRY_COMPARE(topDialog(screen), dialog);
        clickNamed(dialog, "jobEndDate");
        QCOMPARE(datePickerState(screen).selected, QDate::currentDate());
        // A picked day shows on the button as its month and year.
        answerDatePicker(screen, QDate(2020, 3, 15));
        QTRY_COMPARE(dialog->findChild<vorlin::DatePickerButton*>("jobEndDate")->value(),
                     QStringLiteral("Mar 2020"));
    }
};

QTEST_MAIN(TestProfileTabs)
#include "test_profile_tabs.moc"
