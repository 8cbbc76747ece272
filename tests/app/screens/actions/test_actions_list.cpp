// The actions list and its "Add Action" dialog through the widgets in the whole application against
// the local backend.
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "core/dates.h"
#include "providers/filter_providers.h"
#include "screens/actions/action_list_view.h"
#include "screens/actions/actions_list_screen.h"
#include "widgets/dialog_error_text.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/snack_bar.h>

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>

using vorlin::ActionListModel;
using vorlin::ActionsListScreen;

namespace {

// Navigates to /actions and waits until the current page is an ActionsListScreen whose body has
// moved off its loading page. The && keeps findNamed from running on a null screen. Only a null
// screen makes this throw; a screen still on its loading page when waitFor gives up is returned as
// it is.
ActionsListScreen* openActions(AppFixture& app) {
    app.router()->go("/actions");
    ActionsListScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<ActionsListScreen*>(app.currentPage());
        return screen && findNamed<QStackedWidget>(screen, "actionsBody")->currentWidget()->objectName() !=
                             QLatin1String("actionsLoading");
    });
    if (!screen)
        throw std::runtime_error("the actions list did not open");
    return screen;
}

// "actionsRows", "actionsEmpty" or "actionsNoMatches"; or the body's other page (loading, failure).
QString resultsPage(ActionsListScreen* screen) {
    // The object name of whichever page the body stack shows now.
    return findNamed<QStackedWidget>(screen, "actionsBody")->currentWidget()->objectName();
}

// Empty unless the rows page is shown, so the empty and no-matches states read as no titles.
// Otherwise it returns each model row's display text, in model order.
QStringList shownTitles(ActionsListScreen* screen) {
    QStringList titles;
    if (resultsPage(screen) != QLatin1String("actionsRows"))
        return titles;
    ActionListModel* model = screen->list()->actions();
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row).data().toString();
    return titles;
}

// The screen's count line, for example "4 of 5 actions".
QString countLineText(ActionsListScreen* screen) {
    return findNamed<vorlin::StyledText>(screen, "actionsCount")->text();
}

// The first chip under the screen whose label matches, or nullptr when none does.
vorlin::VorlinChip* chip(ActionsListScreen* screen, const QString& label) {
    for (auto* c : screen->findChildren<vorlin::VorlinChip*>())
        if (c->label() == label)
            return c;
    return nullptr;
}

QLineEdit* searchField(ActionsListScreen* screen) {
    return findNamed<QLineEdit>(screen, "appBarSearch");
}

// Opens the app bar search through its toggle if the field is hidden, then enters the text.
void typeSearch(ActionsListScreen* screen, const QString& text) {
    if (!searchField(screen)->isVisible())
        click(findNamed<QWidget>(screen, "appBarSearchToggle"));
    // Key events carry ASCII only; other text goes in as typed input would.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(searchField(screen), text);
    else
        searchField(screen)->insert(text);
}

// The first model row whose title matches, or -1 if there is none.
int rowOf(ActionsListScreen* screen, const QString& title) {
    ActionListModel* model = screen->list()->actions();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row).data().toString() == title)
            return row;
    return -1;
}

// QVERIFY2 returns from this helper when the title is missing and reports the title. The row is
// then scrolled into view, so the centre of its checkbox rect lies inside the viewport when it is
// clicked.
void clickCheckbox(ActionsListScreen* screen, const QString& title) {
    const int row = rowOf(screen, title);
    QVERIFY2(row >= 0, qPrintable(title));
    screen->list()->scrollTo(screen->list()->actions()->index(row));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                      screen->list()->checkboxRect(row).center());
}

// Taken once, so every seeded date and every expected due text comes from the same moment.
const QDateTime now = QDateTime::currentDateTime();

// Five actions of one user: completed, overdue, due today by date alone, due later and undated.
void seedFive(AppFixture& app) {
    // Every action except "Today" belongs to this one company.
    const QString callisto = insertCompanyNamed(app, "Callisto Labs");
    insertAction(app, "Done", now.addDays(-3), true, callisto);
    insertAction(app, "Late", now.addDays(-1), false, callisto, {{"priority", "high"}});
    // Stored directly with a date-only due_date and no company or priority. This is the "due today
    // by date alone" case, which the list treats as overdue.
    app.insertRow("action_items", {{"title", "Today"},
                                   {"due_date", QDate::currentDate().toString("yyyy-MM-dd")},
                                   {"completed", false}});
    insertAction(app, "Later", now.addDays(2), false, {}, {{"priority", "low"}});
    insertAction(app, "Undated", QDateTime(), false, callisto, {{"priority", "medium"}});
}

// Clicks the add button and waits for the dialog's company picker to become visible. The picker
// stays hidden while the companies have not loaded, as addDialogShowsAFailedLoad shows.
QWidget* openAddDialog(ActionsListScreen* screen) {
    click(findNamed<QWidget>(screen, "addActionFab"));
    QWidget* dialog = waitForDialog(screen);
    waitFor([dialog] { return findNamed<QWidget>(dialog, "actionCompanyField")->isVisible(); });
    return dialog;
}

} // namespace

class TestActionsList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The chosen labels are clicked in order after "All" has cleared the selection. "-" skips
    // every click, so the first-visit default is what gets checked. When all actions are shown the
    // count reads "N actions", otherwise "N of 5 actions".
    void chips_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("count");
        const QStringList all{"Done", "Late", "Today", "Later", "Undated"};
        const QStringList pending{"Late", "Today", "Later", "Undated"};
        QTest::newRow("first visit") << QStringList{"-"} << pending << "4 of 5 actions";
        QTest::newRow("All") << QStringList{} << all << "5 actions";
        QTest::newRow("Pending") << QStringList{"Pending"} << pending << "4 of 5 actions";
        // "Today" counts as overdue here, although its due date is today's date.
        QTest::newRow("Overdue") << QStringList{"Overdue"} << QStringList{"Late", "Today"}
                                 << "2 of 5 actions";
        QTest::newRow("Completed") << QStringList{"Completed"} << QStringList{"Done"} << "1 of 5 actions";
        // The chips combine as a union. Overdue actions are already pending, so adding Overdue to
        // Pending changes nothing.
        QTest::newRow("Pending + Overdue")
            << QStringList{"Pending", "Overdue"} << pending << "4 of 5 actions";
        QTest::newRow("Overdue + Completed") << QStringList{"Overdue", "Completed"}
                                             << QStringList{"Done", "Late", "Today"} << "3 of 5 actions";
        QTest::newRow("all three") << QStringList{"Pending", "Overdue", "Completed"} << all << "5 actions";
        // Clicking Pending twice selects it and then drops it again. The selection ends up empty,
        // so all five actions show.
        QTest::newRow("chosen and dropped") << QStringList{"Pending", "Pending"} << all << "5 actions";
    }
    void chips() {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, titles);
        QFETCH(QString, count);
        AppFixture app("actions-chips");
        seedFive(app);
        app.start();
        ActionsListScreen* screen = openActions(app);
        if (chosen != QStringList{"-"}) {
            // Clicking "All" first clears the default selection, so only the chosen chips are
            // selected.
            click(chip(screen, "All"));
            for (const QString& label : chosen)
                click(chip(screen, label));
        }
        // A retrying compare, since the list rebuilds after the chip clicks.
        QTRY_COMPARE(shownTitles(screen), titles);
        QCOMPARE(countLineText(screen), count);
        // The provider holds the selected chips' indices. An empty set goes with "All" being
        // selected, and index 0 goes with Pending.
        const QSet<int> indices = app.container()->read(vorlin::actionFilterIndicesProvider);
        QCOMPARE(chip(screen, "All")->isSelected(), indices.isEmpty());
        QCOMPARE(chip(screen, "Pending")->isSelected(), indices.contains(0));
    }

    void cards() {
        AppFixture app("actions-cards");
        seedFive(app);
        app.start();
        ActionsListScreen* screen = openActions(app);
        // On first visit only the four pending actions are shown.
        QTRY_COMPARE(shownTitles(screen).size(), 4);
        ActionListModel* model = screen->list()->actions();
        // Reads one role of the row carrying the given title.
        auto role = [&](const QString& title, int r) { return model->index(rowOf(screen, title)).data(r); };
        QCOMPARE(role("Late", ActionListModel::CompanyRole).toString(), QString("Callisto Labs"));
        QCOMPARE(role("Late", ActionListModel::OverdueRole).toBool(), true);
        // The stored priority "high" is shown capitalized.
        QCOMPARE(role("Late", ActionListModel::PriorityRole).toString(), QString("High"));
        QCOMPARE(role("Today", ActionListModel::OverdueRole).toBool(), true);
        QCOMPARE(role("Today", ActionListModel::CompanyRole).toString(), QString());
        QCOMPARE(role("Later", ActionListModel::OverdueRole).toBool(), false);
        // The due text is the US-English "MMM d" form of the due date.
        QCOMPARE(role("Later", ActionListModel::DueRole).toString(),
                 QLocale(QLocale::English, QLocale::UnitedStates).toString(now.addDays(2), "MMM d"));
        QCOMPARE(role("Undated", ActionListModel::DueRole).toString(), QString());
        const vorlin::VorlinColors& palette = vorlin::tokens(screen);
        // Known priorities map to fixed colors, and an unknown one such as "urgent" falls back to
        // the palette's ink3.
        QCOMPARE(vorlin::priorityColor(QString("high"), palette), QColor(0xD3, 0x2F, 0x2F));
        QCOMPARE(vorlin::priorityColor(QString("medium"), palette), QColor(0xF5, 0x7C, 0x00));
        QCOMPARE(vorlin::priorityColor(QString("urgent"), palette), palette.ink3());
    }

    void search_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        // Matching ignores case and also covers the company name. That is how "Prep deck" matches
        // through its company.
        QTest::newRow("title and company") << "CALL" << QStringList{"Call the recruiter", "Prep deck"};
        // The em dash matches only the action without a company, so a missing company is searched
        // as that text.
        QTest::newRow("no company") << "\u2014" << QStringList{"Call the recruiter"};
        // The trailing space is kept in the query and has to match as well.
        QTest::newRow("spaces count") << "the " << QStringList{"Call the recruiter"};
        // Title and company are matched separately, not as one joined string.
        QTest::newRow("not across title and company") << "deckcall" << QStringList{};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void search() {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        AppFixture app("actions-search");
        // Of the three actions, one has no company, one has a company whose name contains "call"
        // and one has a company that matches none of the queries.
        const QString callisto = insertCompanyNamed(app, "Callisto");
        insertAction(app, "Call the recruiter", now.addDays(1));
        insertAction(app, "Prep deck", now.addDays(2), false, callisto);
        insertAction(app, "Write notes", now.addDays(3), false, insertCompanyNamed(app, "Acme"));
        app.start();
        ActionsListScreen* screen = openActions(app);
        typeSearch(screen, typed);
        // The provider holds the query lowercased.
        QCOMPARE(app.container()->read(vorlin::actionSearchQueryProvider), typed.toLower());
        QTRY_COMPARE(shownTitles(screen), titles);
        // When nothing matches, the no-matches page is shown with its own message.
        if (titles.isEmpty()) {
            QCOMPARE(resultsPage(screen), QString("actionsNoMatches"));
            QCOMPARE(findNamed<vorlin::EmptyState>(screen, "actionsNoMatches")->message(),
                     QString("Try a different filter."));
        }
    }

    void searchAndChipsKept_data() {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("kept");
        QTest::newRow("leaving the screen") << "leave" << true;
        QTest::newRow("same user signs in again") << "same user" << true;
        QTest::newRow("another user signs in") << "new user" << false;
    }
    // Search text and chip selection must survive leaving the screen and the same user signing in
    // again. For a different user they must be reset.
    void searchAndChipsKept() {
        QFETCH(QString, between);
        QFETCH(bool, kept);
        AppFixture app("actions-keep");
        insertAction(app, "Lead follow-up", now.addDays(-1));
        insertAction(app, "Other", now.addDays(1));
        app.start();
        ActionsListScreen* screen = openActions(app);
        typeSearch(screen, "Lead");
        // Overdue is added to the default Pending, which makes the selection {0, 1}.
        click(chip(screen, "Overdue"));
        QTRY_COMPARE(shownTitles(screen), QStringList{"Lead follow-up"});
        QCOMPARE(app.container()->read(vorlin::actionSearchQueryProvider), QString("lead"));

        if (between == "leave") {
            app.router()->go("/companies");
            QTRY_VERIFY(!qobject_cast<ActionsListScreen*>(app.currentPage()));
        } else {
            if (between == "same user")
                app.signInAgain();
            else
                app.switchToNewUser("actions-keep-next");
            // After either sign-in the router lands on /dashboard before the list is opened again.
            QTRY_COMPARE(app.router()->currentLocation(), QString("/dashboard"));
        }
        screen = openActions(app);
        auto* container = app.container();
        // The new user has no actions, so besides the reset search and chips, the body shows its
        // empty page.
        if (!kept) {
            QVERIFY(!searchField(screen)->isVisible());
            QCOMPARE(searchField(screen)->text(), QString());
            QCOMPARE(container->read(vorlin::actionSearchQueryProvider), QString());
            QCOMPARE(container->read(vorlin::actionFilterIndicesProvider), QSet<int>{0});
            QVERIFY(chip(screen, "Pending")->isSelected() && !chip(screen, "Overdue")->isSelected());
            QCOMPARE(resultsPage(screen), QString("actionsEmpty"));
            return;
        }
        QTRY_VERIFY(searchField(screen)->isVisible());
        // The field shows the stored lowercase query, not the "Lead" that was typed.
        QCOMPARE(searchField(screen)->text(), QString("lead"));
        QCOMPARE(container->read(vorlin::actionFilterIndicesProvider), QSet<int>({0, 1}));
        QVERIFY(chip(screen, "Overdue")->isSelected() && chip(screen, "Pending")->isSelected());
        QTRY_COMPARE(shownTitles(screen), QStringList{"Lead follow-up"});
        // Closing the search through its toggle clears the query and hides the field.
        click(findNamed<QWidget>(screen, "appBarSearchToggle"));
        QCOMPARE(container->read(vorlin::actionSearchQueryProvider), QString());
        QVERIFY(!searchField(screen)->isVisible());
        QTRY_COMPARE(shownTitles(screen), QStringList{"Lead follow-up"});
    }

    // With no actions stored, the empty page shows its title and message.
    void emptyList() {
        AppFixture app("actions-empty");
        app.start();
        ActionsListScreen* screen = openActions(app);
        QCOMPARE(resultsPage(screen), QString("actionsEmpty"));
        auto* empty = findNamed<vorlin::EmptyState>(screen, "actionsEmpty");
        QCOMPARE(empty->title(), QString("No actions yet"));
        QCOMPARE(empty->message(), QString("Actions will appear here when you add them to companies."));
    }

    void toggle_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("check box clicked") << false;
        QTest::newRow("space on the current card") << true;
    }
    // Both paths must send the same PATCH, and ticking a completed action must clear its
    // completion.
    void toggle() {
        QFETCH(bool, keyboard);
        AppFixture app("actions-toggle");
        const QString id = insertAction(app, "Later", now.addDays(2));
        insertAction(app, "Done", now.addDays(-2), true);
        app.start();
        ActionsListScreen* screen = openActions(app);
        // "All" is clicked so the completed action is listed too. Its earlier due date puts it
        // first.
        click(chip(screen, "All"));
        QTRY_COMPARE(shownTitles(screen), QStringList({"Done", "Later"}));
        auto* list = screen->list();
        // Tab reaches the list with its first card current; the arrows move it; Space ticks it.
        auto tick = [&](const QString& title) {
            if (!keyboard) {
                clickCheckbox(screen, title);
                return;
            }
            // Home moves to the first card, then each Down moves one card on until the wanted
            // title is current.
            QTest::keyClick(list, Qt::Key_Home);
            for (int row = 0; row < rowOf(screen, title); ++row)
                QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), rowOf(screen, title));
            QTest::keyClick(list, Qt::Key_Space);
        };
        if (keyboard) {
            // The window must be active before the list can take key focus.
            screen->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(screen->window()));
            QVERIFY(list->focusPolicy() & Qt::TabFocus);
            // Focus by Tab reason makes the first card current, and the retrying check below waits
            // for that.
            list->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(list->currentIndex().isValid());
        }
        // Clears the log, so only the tick's PATCH is counted.
        app.proxy().requests.clear();
        // The moment every tick path stamps: the application's clock.
        const QDateTime ticked(QDate::currentDate(), QTime(9, 41, 7, 123));
        vorlin::dates::setClock([ticked] { return ticked; });
        const auto restoreClock = qScopeGuard([] { vorlin::dates::setClock({}); });
        tick("Later");
        QTRY_COMPARE(app.proxy().count("PATCH", "/rest/v1/action_items"), 1);
        const ProxiedRequest patch = app.proxy().matching("PATCH", "/rest/v1/action_items")[0];
        // The PATCH selects the row by an id filter.
        QCOMPARE(patch.param("id"), "eq." + id);
        const QJsonObject body = patch.json().toObject();
        // Only the two completion fields are sent.
        QCOMPARE(body.keys(), QStringList({"completed", "completed_at"}));
        QCOMPARE(body["completed"].toBool(), true);
        QCOMPARE(body["completed_at"].toString(), vorlin::dates::toIso(ticked));
        QTRY_VERIFY(screen->list()
                        ->actions()
                        ->index(rowOf(screen, "Later"))
                        .data(ActionListModel::CompletedRole)
                        .toBool());

        app.proxy().requests.clear();
        // Unticking must send completed false with a null completed_at.
        tick("Done");
        QTRY_VERIFY(!screen->list()
                         ->actions()
                         ->index(rowOf(screen, "Done"))
                         .data(ActionListModel::CompletedRole)
                         .toBool());
        const QJsonObject undo = app.proxy().matching("PATCH", "/rest/v1/action_items")[0].json().toObject();
        QCOMPARE(undo["completed"].toBool(), false);
        QVERIFY(undo["completed_at"].isNull());
    }

    // A tick the backend refuses is reported, and the box shows what is stored.
    void failedToggleShowsItsErrorAndChangesNothing() {
        AppFixture app("actions-toggle-fails");
        insertAction(app, "Later", now.addDays(2));
        app.start();
        ActionsListScreen* screen = openActions(app);
        QTRY_COMPARE(shownTitles(screen), QStringList({"Later"}));
        // Every PATCH gets a default CannedReply instead of the backend's answer. All other
        // requests pass through.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.method == "PATCH")
                return CannedReply{};
            return std::nullopt;
        };
        app.proxy().requests.clear();
        clickCheckbox(screen, "Later");
        QTRY_COMPARE(app.proxy().count("PATCH", "/rest/v1/action_items"), 1);
        // It waits until no request is outstanding, then 50 ms more, so a list fetch set off by
        // the failure would already be logged.
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        QTest::qWait(50);
        // No fetch of the list (the dashboard's own reads may still arrive).
        for (const ProxiedRequest& r : app.proxy().matching("GET", "/rest/v1/action_items"))
            QVERIFY(!r.param("limit").isEmpty() || !r.param("completed").isEmpty());
        QCOMPARE(shownTitles(screen), QStringList({"Later"}));
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Error: Injected failure"));
        // The box stays unticked because nothing was stored.
        QVERIFY(!screen->list()
                     ->actions()
                     ->index(rowOf(screen, "Later"))
                     .data(ActionListModel::CompletedRole)
                     .toBool());
    }

    // Companies that fail to load show their error with a retry, not a list of only "No company".
    void addDialogShowsAFailedLoad() {
        AppFixture app("actions-add-failed");
        insertCompanyNamed(app, "Acme");
        app.start();
        ActionsListScreen* screen = openActions(app);
        // Shared with the intercept, so the failure can be switched off after the intercept is
        // installed.
        auto fail = std::make_shared<bool>(true);
        app.proxy().intercept = [fail](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (*fail && r.is("GET", "/rest/v1/companies"))
                return CannedReply{500, R"({"message":"not readable now"})"};
            return std::nullopt;
        };
        click(findNamed<QWidget>(screen, "addActionFab"));
        QWidget* dialog = waitForDialog(screen);
        auto* error = findNamed<vorlin::DialogErrorText>(dialog, "actionCompaniesError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QString("Error: not readable now"));
        auto* company = findNamed<QComboBox>(dialog, "actionCompanyField");
        // While the companies are unreadable the picker is hidden.
        QVERIFY(!company->isVisible());
        *fail = false;
        // Retry reads the companies again, now unblocked, and shows the picker with "No company"
        // followed by the one company.
        click(findNamed<QWidget>(dialog, "actionCompaniesErrorRetry"));
        QTRY_VERIFY(company->isVisible());
        QVERIFY(!error->isVisible());
        QCOMPARE(company->count(), 2);
        QCOMPARE(company->itemText(0), QString("No company"));
        QCOMPARE(company->itemText(1), QString("Acme"));
    }

    void addDialogSendsTheRow() {
        AppFixture app("actions-add");
        insertCompanyNamed(app, "Older");
        const QString acme = insertCompanyNamed(app, "Acme");
        app.start();
        ActionsListScreen* screen = openActions(app);
        QWidget* dialog = openAddDialog(screen);
        auto* company = findNamed<QComboBox>(dialog, "actionCompanyField");
        // "No company" comes first, then the companies. The company inserted last is listed right
        // after "No company".
        QCOMPARE(company->count(), 3);
        QCOMPARE(company->itemText(0), QString("No company"));
        QCOMPARE(company->itemText(1), QString("Acme"));
        QCOMPARE(findNamed<QComboBox>(dialog, "actionPriorityField")->currentText(), QString("Medium"));

        // A title of spaces sends nothing.
        app.proxy().requests.clear();
        // Typing only spaces and saving sends no POST, and the dialog stays on top.
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "   ");
        click(findNamed<QPushButton>(dialog, "addStandaloneActionSave"));
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/"), 0);
        QCOMPARE(topDialog(screen), dialog);

        // The surrounding spaces are trimmed from the title that is sent.
        findNamed<QLineEdit>(dialog, "actionTitleField")->setText("  Ring Dana  ");
        click(findNamed<QWidget>(dialog, "actionDueDateField"));
        // The picker runs from 365 days back to 1825 days ahead and opens on today.
        const DatePickerState picker = datePickerState(dialog);
        QCOMPARE(picker.first, QDate::currentDate().addDays(-365));
        QCOMPARE(picker.last, QDate::currentDate().addDays(1825));
        QCOMPARE(picker.selected, QDate::currentDate());
        const QDate day = QDate::currentDate().addDays(9);
        answerDatePicker(dialog, day);
        QTRY_COMPARE(findNamed<vorlin::DateFieldRow>(dialog, "actionDueDateField")->shownText(),
                     QLocale(QLocale::English, QLocale::UnitedStates).toString(day, "MMM d, yyyy"));
        company->setCurrentIndex(1);
        click(findNamed<QPushButton>(dialog, "addStandaloneActionSave"));
        QTRY_VERIFY(!topDialog(screen));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/action_items"), 1);
        const QJsonObject row = app.proxy().matching("POST", "/rest/v1/action_items")[0].json().toObject();
        // The row carries exactly these keys, including an id the client makes as a UUID.
        QCOMPARE(row.keys(), QStringList({"company_id", "completed", "created_at", "description", "due_date",
                                          "id", "priority", "title", "user_id"}));
        QCOMPARE(row["company_id"].toString(), acme);
        QCOMPARE(row["title"].toString(), QString("Ring Dana"));
        // An empty description is sent as null.
        QVERIFY(row["description"].isNull());
        // The due date is sent as a date alone.
        QCOMPARE(row["due_date"].toString(), day.toString("yyyy-MM-dd"));
        QCOMPARE(row["priority"].toString(), QString("medium"));
        QCOMPARE(row["completed"].toBool(), false);
        QVERIFY(!QUuid::fromString(row["id"].toString()).isNull());
        QTRY_COMPARE(shownTitles(screen), QStringList({"Ring Dana"}));
        // The count line uses the singular for one action.
        QCOMPARE(countLineText(screen), QString("1 action"));
    }

    void addDialogKeepsInputWhenTheSaveFails() {
        AppFixture app("actions-add-fails");
        app.start();
        ActionsListScreen* screen = openActions(app);
        QWidget* dialog = openAddDialog(screen);
        // Every POST is refused with 500, while the reads still pass through.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.method == "POST")
                return CannedReply{500, R"({"message":"insert refused"})"};
            return std::nullopt;
        };
        findNamed<QLineEdit>(dialog, "actionTitleField")->setText("Ring Dana");
        findNamed<QPlainTextEdit>(dialog, "actionDescriptionField")->setPlainText("About the offer");
        click(findNamed<QPushButton>(dialog, "addStandaloneActionSave"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Error: insert refused"));
        QCOMPARE(topDialog(screen), dialog);
        QCOMPARE(findNamed<QLineEdit>(dialog, "actionTitleField")->text(), QString("Ring Dana"));
        // The save button is disabled while the save runs and enabled again after the failure.
        QTRY_VERIFY(findNamed<QPushButton>(dialog, "addStandaloneActionSave")->isEnabled());
        // The id of the refused attempt, kept to compare with the retry.
        const QString firstId =
            app.proxy().matching("POST", "/rest/v1/action_items")[0].json()["id"].toString();

        // Saving again sends the same item, and one is stored.
        app.proxy().intercept = nullptr;
        // The retry reuses the same id, so only one row ends up stored.
        click(findNamed<QPushButton>(dialog, "addStandaloneActionSave"));
        QTRY_VERIFY(!topDialog(screen));
        QCOMPARE(app.proxy().matching("POST", "/rest/v1/action_items")[1].json()["id"].toString(), firstId);
        QCOMPARE(app.rows("action_items", "select=id,description").size(), 1);
        QTRY_COMPARE(shownTitles(screen), QStringList({"Ring Dana"}));
    }

    // One dialog serves a company's Actions tab (its company fixed) and /actions (a picker): each stores
    // one row with its company, or none, closes, and then reads its list again.
    void bothAddEntriesStoreOneRowEach() {
        AppFixture app("actions-two-entries");
        const QString acme = insertCompanyNamed(app, "Acme");
        app.start("/companies");
        QWidget* tab = showCompanyTab(openCompanyPage(app, "Acme"), "Actions");
        QVERIFY(waitFor([&] { return findNamed<QWidget>(tab, "actionsFab")->isVisible(); }));
        click(findNamed<QWidget>(tab, "actionsFab"));
        QWidget* dialog = waitForDialog(tab);
        // The tab's dialog has no company picker, because the tab's company is fixed.
        QVERIFY(!findNamed<QWidget>(dialog, "actionCompanyField"));
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "From the tab");
        // The read count is taken before saving. Waiting for it to grow shows the list was read
        // again after the dialog closed.
        int reads = app.proxy().count("GET", "/rest/v1/action_items");
        click(findNamed<QPushButton>(dialog, "addActionSave"));
        QVERIFY(waitForNoDialog(tab));
        QVERIFY(waitFor([&] { return app.proxy().count("GET", "/rest/v1/action_items") > reads; }));

        ActionsListScreen* screen = openActions(app);
        QTRY_COMPARE(shownTitles(screen), QStringList({"From the tab"}));
        dialog = openAddDialog(screen);
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "From the list");
        reads = app.proxy().count("GET", "/rest/v1/action_items");
        click(findNamed<QPushButton>(dialog, "addStandaloneActionSave"));
        QVERIFY(waitForNoDialog(screen));
        QVERIFY(waitFor([&] { return app.proxy().count("GET", "/rest/v1/action_items") > reads; }));
        QTRY_COMPARE(shownTitles(screen).size(), 2);

        QCOMPARE(app.proxy().count("POST", "/rest/v1/action_items"), 2);
        // Ordered by title, the row added from the list has a null company_id and the row added
        // from the tab has the company's id.
        const QJsonArray rows = app.rows("action_items", "select=title,company_id&order=title.asc");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject()["title"].toString(), QString("From the list"));
        QVERIFY(rows[0].toObject()["company_id"].isNull());
        QCOMPARE(rows[1].toObject()["title"].toString(), QString("From the tab"));
        QCOMPARE(rows[1].toObject()["company_id"].toString(), acme);
    }
};

// A full application with an event loop, since the tests drive real widgets.
QTEST_MAIN(TestActionsList)
#include "test_actions_list.moc"
