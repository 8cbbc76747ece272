// The applications list and its "Add Application" dialog through the widgets in the whole application
// against the local backend.
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "screens/applications/applications_list_screen.h"
#include "widgets/empty_state.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/snack_bar.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUuid>

using vorlin::ApplicationsListScreen;

namespace {

// Starts the app on the applications route, then waits until the current page is the list screen
// and its body stack has moved off the loading page. Callers then see rows, the empty page or the
// no-match page, not the spinner. The result of waitFor is not checked, so it throws only when no
// list screen was found at all.
ApplicationsListScreen* openApplications(AppFixture& app) {
    app.start(QStringLiteral("/applications"));
    ApplicationsListScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<ApplicationsListScreen*>(app.currentPage());
        return screen &&
               findNamed<QStackedWidget>(screen, "applicationsBody")->currentWidget()->objectName() !=
                   QLatin1String("applicationsLoading");
    });
    if (!screen)
        throw std::runtime_error("the applications list did not open");
    return screen;
}

// Returns the object name of the body stack's current page. Tests use it to tell which state the
// list is in: loading, rows, empty or no matches.
QString bodyPage(ApplicationsListScreen* screen) {
    return findNamed<QStackedWidget>(screen, "applicationsBody")->currentWidget()->objectName();
}

// Reads the display text of column 0 for every row of the list's model. It returns an empty list
// whenever the body shows any page other than the rows, so an empty or no-match state compares
// equal to an empty list instead of to rows the model may still hold.
QStringList shownTitles(ApplicationsListScreen* screen) {
    QStringList titles;
    if (bodyPage(screen) != QLatin1String("applicationsRows"))
        return titles;
    const QAbstractItemModel* model = screen->list()->rows();
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row, 0).data().toString();
    return titles;
}

// Returns the first chip under the screen whose label equals `label`, or null when none has it.
vorlin::VorlinChip* chip(ApplicationsListScreen* screen, const QString& label) {
    for (auto* c : screen->findChildren<vorlin::VorlinChip*>())
        if (c->label() == label)
            return c;
    return nullptr;
}

// Returns the text of the label that sums up the list, for example "5 applications" or "1 of 5
// applications".
QString countText(ApplicationsListScreen* screen) {
    return findNamed<vorlin::StyledText>(screen, "applicationsCount")->text();
}

// Five applications of two companies, the latest applied first: "Designer" has no status.
void seedFive(AppFixture& app) {
    const QString acme = insertCompanyNamed(app, "Acme");
    const QString globex = insertCompanyNamed(app, "Globex");
    const QList<QJsonObject> rows{
        {{"role_title", "Engineer"}, {"status", "submitted"}, {"company_id", acme}},
        {{"role_title", "Designer"}, {"company_id", acme}},
        {{"role_title", "Analyst"}, {"status", "rejected"}, {"company_id", globex}},
        {{"role_title", "Manager"}, {"status", "in_progress"}, {"company_id", globex}},
        {{"role_title", "Writer"}, {"status", "acknowledged"}, {"company_id", acme}},
    };
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows[i];
        // Row i is stamped (i + 1) hours before now: Engineer at -3600 s and Writer at -18000 s.
        // Insertion order therefore matches newest-first order, which is the order chips_data
        // expects for all five titles.
        row.insert("applied_at", localStamp(-3600 * (i + 1)));
        app.insertRow("applications", row);
    }
}

// The bar button is shown only in wide windows (see addButtonByWidth). Otherwise the floating
// button opens the same dialog.
QWidget* openDialog(ApplicationsListScreen* screen) {
    QWidget* add = findNamed<QWidget>(screen, "addApplicationButton");
    click(add->isVisible() ? add : findNamed<QWidget>(screen, "addApplicationFab"));
    return waitForDialog(screen);
}

} // namespace

// Each test builds its own AppFixture under a distinct tag and seeds it through the backend. It
// then drives the real widgets and reads their state back by object name.
class TestApplicationsList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks both sides of the width threshold: at 599 px the floating button is shown, and at 600
    // px the button sits in the bar.
    void addButtonByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inBar");
        QTest::newRow("599") << 599 << false;
        QTest::newRow("600") << 600 << true;
    }
    void addButtonByWidth() {
        QFETCH(int, width);
        QFETCH(bool, inBar);
        AppFixture app("applications-width", QSize(width, 700));
        ApplicationsListScreen* screen = openApplications(app);
        // Waits until the window really has the requested width, because the button's placement
        // depends on it and would otherwise be judged too early.
        QTRY_COMPARE(app.window()->width(), width);
        QTRY_COMPARE(findNamed<QWidget>(screen, "addApplicationButton")->isVisible(), inBar);
        QCOMPARE(findNamed<QWidget>(screen, "addApplicationFab")->isVisible(), !inBar);
        // Whichever button is visible, openDialog must reach the same dialog.
        QWidget* dialog = openDialog(screen);
        QVERIFY(findNamed<QWidget>(dialog, "addApplicationTitle"));
    }

    // The fields appear once the companies are in: the first takes the focus, unless the user moved it.
    void fieldsAppearingTakeTheFocus_data() {
        QTest::addColumn<bool>("userMoves");
        QTest::newRow("left alone") << false;
        QTest::newRow("moved by the user") << true;
    }
    void fieldsAppearingTakeTheFocus() {
        QFETCH(bool, userMoves);
        AppFixture app("applications-slow-companies");
        insertCompanyNamed(app, "Acme");
        ApplicationsListScreen* screen = openApplications(app);
        // The proxy holds back every GET of the companies, so the dialog stays in its loading
        // state while focus is examined.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("GET", "/rest/v1/companies"); };
        QWidget* dialog = openDialog(screen);
        // At least one held request proves the dialog is now waiting on its companies.
        QVERIFY(waitFor([&] { return app.proxy().heldCount() > 0; }));
        // While the companies load, focus must already be inside the dialog.
        QWidget* opening = QApplication::focusWidget();
        QVERIFY(opening && dialog->isAncestorOf(opening));
        QWidget* moved = nullptr;
        if (userMoves) {
            QTest::keyClick(opening, Qt::Key_Tab);
            moved = QApplication::focusWidget();
            QVERIFY(moved != opening);
        }
        // Clears the hold before releasing, so the held requests are answered and later requests
        // pass straight through.
        app.proxy().hold = {};
        app.proxy().release();
        auto* fields = findNamed<QWidget>(dialog, "applicationFields");
        QTRY_VERIFY(fields->isVisible());
        auto* company = findNamed<QWidget>(dialog, "applicationCompanyField");
        if (userMoves) {
            // Uses a fixed wait instead of QTRY, because the check is that nothing changes: focus
            // must stay where the user put it after the fields appear.
            QTest::qWait(50);
            QCOMPARE(QApplication::focusWidget(), moved);
        } else {
            // Left alone, focus moves to the company field once the fields become visible.
            QTRY_COMPARE(QApplication::focusWidget(), company);
        }
    }

    // Each row gives the chip labels clicked in order, the titles expected afterwards and the
    // count text. "Rejected twice" shows that a second click on the selected chip goes back to all
    // rows. "One at a time" shows that a new chip replaces the previous one. "Designer" has no
    // status, so it is not counted as submitted.
    void chips_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("count");
        const QStringList all{"Engineer", "Designer", "Analyst", "Manager", "Writer"};
        QTest::newRow("none") << QStringList{} << all << "5 applications";
        QTest::newRow("Rejected") << QStringList{"Rejected"} << QStringList{"Analyst"}
                                  << "1 of 5 applications";
        QTest::newRow("Rejected twice") << QStringList{"Rejected", "Rejected"} << all << "5 applications";
        QTest::newRow("Submitted leaves out a row without status")
            << QStringList{"Submitted"} << QStringList{"Engineer"} << "1 of 5 applications";
        QTest::newRow("one at a time")
            << QStringList{"Rejected", "In Progress"} << QStringList{"Manager"} << "1 of 5 applications";
        QTest::newRow("All") << QStringList{"Rejected", "All"} << all << "5 applications";
    }
    void chips() {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, titles);
        QFETCH(QString, count);
        AppFixture app("applications-chips");
        seedFive(app);
        ApplicationsListScreen* screen = openApplications(app);
        for (const QString& label : chosen)
            click(chip(screen, label));
        // The count uses "N of 5" only while a filter hides rows.
        QTRY_COMPARE(shownTitles(screen), titles);
        QCOMPARE(countText(screen), count);
        // Every case must end with exactly one chip selected, and "All" must be that chip exactly
        // when all five rows are shown.
        QCOMPARE(chip(screen, "All")->isSelected(), titles.size() == 5);
        int selected = 0;
        for (auto* c : screen->findChildren<vorlin::VorlinChip*>())
            selected += c->isSelected() ? 1 : 0;
        QCOMPARE(selected, 1);
    }

    // The second row has only a creation time, so it tests the fallbacks in the data roles.
    void cards() {
        AppFixture app("applications-cards");
        const QString acme = insertCompanyNamed(app, "Acme");
        app.insertRow(
            "applications",
            {{"role_title", "Engineer"}, {"company_id", acme}, {"applied_at", "2026-03-05T10:00:00"}});
        app.insertRow("applications", {{"created_at", "2026-01-02T08:00:00"}});
        ApplicationsListScreen* screen = openApplications(app);
        // A missing role title and a missing company both show an em dash. The row with the later
        // applied time comes first.
        QTRY_COMPARE(shownTitles(screen), QStringList({"Engineer", "\u2014"}));
        // Reads the data of role `r` from the given row of the list's model.
        auto role = [&](int row, int r) { return screen->list()->rows()->index(row).data(r).toString(); };
        QCOMPARE(role(0, ApplicationsListScreen::CompanyRole), QString("Acme"));
        QCOMPARE(role(0, ApplicationsListScreen::AppliedRole), QString("Applied Mar 5, 2026"));
        QCOMPARE(role(0, ApplicationsListScreen::StatusRole), QString("submitted"));
        QCOMPARE(role(1, ApplicationsListScreen::CompanyRole), QString("\u2014"));
        // With no applied time, the applied text falls back to the row's creation time.
        QCOMPARE(role(1, ApplicationsListScreen::AppliedRole), QString("Applied Jan 2, 2026"));
        // A row without a status still reports "submitted" through the status role.
        QCOMPARE(role(1, ApplicationsListScreen::StatusRole), QString("submitted"));
        QCOMPARE(countText(screen), QString("2 applications"));
    }

    // Goes through three states: the empty list with its action, the dialog with no companies to
    // choose from, and then, after a reload, the no-match page without an action.
    void emptyStates() {
        AppFixture app("applications-empty");
        ApplicationsListScreen* screen = openApplications(app);
        QCOMPARE(bodyPage(screen), QString("applicationsEmpty"));
        auto* empty = findNamed<vorlin::EmptyState>(screen, "applicationsEmpty");
        QCOMPARE(empty->title(), QString("No applications yet."));
        // The empty page offers an action button, and that button opens the add dialog.
        QVERIFY(empty->actionButton());
        click(empty->actionButton());
        QWidget* dialog = waitForDialog(screen);
        // No company at all: only the text, and "Add" says what is missing.
        QTRY_VERIFY(findNamed<vorlin::StyledText>(dialog, "applicationCompaniesMessage")->isVisible());
        QCOMPARE(
            findNamed<vorlin::StyledText>(dialog, "applicationCompaniesMessage")->text(),
            QString(
                "Add a company first \u2014 applications are tracked against the company you applied to."));
        QVERIFY(!findNamed<QWidget>(dialog, "applicationFields")->isVisible());
        // Save stays clickable with no companies and reports the missing company through a snack
        // bar.
        click(findNamed<QPushButton>(dialog, "addApplicationSave"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Pick a company first."));
        click(findNamed<QPushButton>(dialog, "addApplicationCancel"));
        QVERIFY(waitForNoDialog(screen));

        // This row goes straight into the backend, so the open screen does not show it until the
        // route is opened again.
        app.insertRow("applications", {{"role_title", "Engineer"}, {"status", "submitted"}});
        // The QPointer becomes null once the screen is destroyed, so the wait proves that leaving
        // the route deletes the screen.
        const QPointer<ApplicationsListScreen> left(screen);
        app.router()->go("/companies");
        // The list's rows are dropped once its screen is gone.
        QTRY_VERIFY(!left);
        // Drains events left over from the teardown before navigating back.
        QCoreApplication::processEvents();
        app.router()->go("/applications");
        QTRY_VERIFY(qobject_cast<ApplicationsListScreen*>(app.currentPage()));
        screen = qobject_cast<ApplicationsListScreen*>(app.currentPage());
        QTRY_COMPARE(shownTitles(screen), QStringList{"Engineer"});
        // A count of one uses the singular word.
        QCOMPARE(countText(screen), QString("1 application"));
        click(chip(screen, "Rejected"));
        QTRY_COMPARE(bodyPage(screen), QString("applicationsNoMatches"));
        // Unlike the empty page, the no-match page has no action button.
        QVERIFY(!findNamed<vorlin::EmptyState>(screen, "applicationsNoMatches")->actionButton());
    }

    void checksInOrderThenSendsTheRow() {
        AppFixture app("applications-add");
        insertCompanyNamed(app, "Older");
        const QString acme = insertCompanyNamed(app, "Acme");
        ApplicationsListScreen* screen = openApplications(app);
        QWidget* dialog = openDialog(screen);
        auto* company = findNamed<QComboBox>(dialog, "applicationCompanyField");
        QTRY_VERIFY(company->isVisible());
        // "Acme" is item 0 although it was inserted after "Older". No company is preselected, and
        // focus is not put in the role field.
        QCOMPARE(company->count(), 2);
        QCOMPARE(company->itemText(0), QString("Acme"));
        QCOMPARE(company->currentIndex(), -1);
        QVERIFY(!findNamed<QLineEdit>(dialog, "applicationRoleField")->hasFocus());

        // Clears the proxy log so the POST counts below cover only this dialog's attempts.
        app.proxy().requests.clear();
        auto* add = findNamed<QPushButton>(dialog, "addApplicationSave");
        // Neither a company nor a role: the company is asked for first.
        click(add);
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Pick a company first."));
        kit::ui::clearSnackBars(dialog);
        company->setCurrentIndex(0);
        // A role made only of spaces is rejected like an empty one, so the role is trimmed before
        // the check. Neither rejection sends a POST.
        findNamed<QLineEdit>(dialog, "applicationRoleField")->setText("   ");
        click(add);
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Role title is required."));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/"), 0);

        // The role is sent trimmed, and a URL made of spaces is sent as JSON null.
        findNamed<QLineEdit>(dialog, "applicationRoleField")->setText("  Staff Engineer ");
        findNamed<QLineEdit>(dialog, "applicationUrlField")->setText("  ");
        click(add);
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/applications"), 1);
        const QJsonObject row = app.proxy().matching("POST", "/rest/v1/applications")[0].json().toObject();
        // QJsonObject::keys() returns the keys sorted, so this checks the exact set of nine fields
        // whatever order they were inserted in.
        QCOMPARE(row.keys(), QStringList({"applied_at", "company_id", "created_at", "id", "job_url",
                                          "role_title", "source", "status", "user_id"}));
        QCOMPARE(row["company_id"].toString(), acme);
        QCOMPARE(row["role_title"].toString(), QString("Staff Engineer"));
        QVERIFY(row["job_url"].isNull());
        // The source and the status are sent with these values although this test never sets them
        // in the dialog.
        QCOMPARE(row["source"].toString(), QString("linkedin"));
        QCOMPARE(row["status"].toString(), QString("submitted"));
        // The id is generated on the client and must parse as a UUID.
        QVERIFY(!QUuid::fromString(row["id"].toString()).isNull());
        // The applied time is sent without a trailing "Z".
        QVERIFY(!row["applied_at"].toString().endsWith("Z"));
        // The new row appears in the open list without navigating away.
        QTRY_COMPARE(shownTitles(screen), QStringList{"Staff Engineer"});
    }

    void failedLoadAndFailedInsert() {
        AppFixture app("applications-fails");
        insertCompanyNamed(app, "Acme");
        ApplicationsListScreen* screen = openApplications(app);
        // Only the insert gets a canned 500 whose JSON message is "insert refused". Every other
        // request goes to the backend as usual.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/applications"))
                return CannedReply{500, R"({"message":"insert refused"})"};
            return std::nullopt;
        };
        QWidget* dialog = openDialog(screen);
        auto* company = findNamed<QComboBox>(dialog, "applicationCompanyField");
        QTRY_VERIFY(company->isVisible());
        company->setCurrentIndex(0);
        findNamed<QLineEdit>(dialog, "applicationRoleField")->setText("Engineer");
        click(findNamed<QPushButton>(dialog, "addApplicationSave"));
        // The snack bar shows the server's message prefixed with "Error: ".
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Error: insert refused"));
        // After the failure the dialog stays on top, Save is enabled again and the typed role is
        // kept, so the user can retry.
        QCOMPARE(topDialog(screen), dialog);
        QTRY_VERIFY(findNamed<QPushButton>(dialog, "addApplicationSave")->isEnabled());
        QCOMPARE(findNamed<QLineEdit>(dialog, "applicationRoleField")->text(), QString("Engineer"));
        click(findNamed<QPushButton>(dialog, "addApplicationCancel"));
        QVERIFY(waitForNoDialog(screen));

        // This time only the companies request fails, so the dialog cannot offer any company.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/companies"))
                return CannedReply{500, R"({"message":"companies are gone"})"};
            return std::nullopt;
        };
        dialog = openDialog(screen);
        // The load failure appears in the companies message with the server's words after the
        // prefix.
        QTRY_COMPARE(findNamed<vorlin::StyledText>(dialog, "applicationCompaniesMessage")->text(),
                     QString("Could not load companies: companies are gone"));
        // With no companies loaded, Save still reports that a company is missing.
        click(findNamed<QPushButton>(dialog, "addApplicationSave"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Pick a company first."));
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets under test need.
QTEST_MAIN(TestApplicationsList)
#include "test_applications_list.moc"
