// The companies list through its widgets, in the whole application against the local backend.
#include "app_fixture.h"
#include "list_helpers.h"

#include "providers/filter_providers.h"
#include "screens/companies/company_rows.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/refreshable_area.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using vorlin::CompaniesListScreen;

// Registers CannedReply with the meta-type system so it can be a QTest data column in
// failedLoadOffersRetry_data.
Q_DECLARE_METATYPE(CannedReply)

namespace {

// One company row to insert. Empty strings become JSON null, and updatedSecondsAgo sets updated_at
// that many seconds in the past.
struct Seed {
    QString name;
    QString industry;
    QString location;
    QString status;
    int interest; // 0: none
    // The default sort is newest first, so the smallest value comes first: Delta (100), then zeta
    // labs (200), acme (300).
    int updatedSecondsAgo;
};

// Every field of the search, filter and sort cases.
const QList<Seed>& pipeline() {
    // A function-local static, built once and shared by seed and seedNamed. The names must stay
    // unique for seedNamed. The lowercase "acme" and "zeta labs" are there to exercise
    // case-sensitive name ordering.
    static const QList<Seed> seeds{
        {"acme", "Software", "Berlin", "Applied", 4, 300},
        {"Brightly", "Academia", "Paris", "Interested", 2, 600},
        {"Cobalt", "Retail", "Caracas", "Applied", 5, 500},
        {"Delta", "Software", "Oslo", "Interviewing", 4, 100},
        {"Zeta", "Software", "Berlin", "Closed", 1, 400},
        {"zeta labs", "", "", "", 0, 200},
    };
    return seeds;
}

// Maps an empty string to JSON null, so the row reaches the server without a value.
QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

void seed(AppFixture& app, const QList<Seed>& seeds) {
    for (const Seed& s : seeds) {
        QJsonObject row{
            {"name", s.name},
            {"industry", orNull(s.industry)},
            {"location", orNull(s.location)},
            {"status", orNull(s.status)},
            {"interest_level", s.interest ? QJsonValue(s.interest) : QJsonValue(QJsonValue::Null)},
            {"updated_at", localStamp(-s.updatedSecondsAgo)}};
        if (s.name == QLatin1String("Delta")) {
            // Notes and website are never searched.
            row.insert("notes", "ac ac ac");
            row.insert("website", "https://ac.example.com");
        }
        // Rows are inserted in table order, but display order depends only on the chosen sort.
        app.insertCompany(row);
    }
}

// A linear search by exact name; a name that is not in the table throws instead of returning a
// default seed.
const Seed& seedNamed(const QString& name) {
    for (const Seed& s : pipeline()) {
        if (s.name == name)
            return s;
    }
    throw std::runtime_error("no seed " + name.toStdString());
}

// Matches the label exactly and returns the first such chip, or nullptr when no chip has that
// label.
vorlin::VorlinChip* chipNamed(CompaniesListScreen* screen, const QString& label) {
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>()) {
        if (chip->label() == label)
            return chip;
    }
    return nullptr;
}

// Used where only which companies are shown matters, not their order. The sort is case-sensitive
// so the result is deterministic.
QStringList sorted(QStringList list) {
    list.sort(Qt::CaseSensitive);
    return list;
}

} // namespace

class TestCompaniesList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tabs to the list, checks that the first row is current and drawn differently, moves down one
    // row, and opens it with Return. The detail page must then show the second name.
    void rowsOpenFromTheKeyboard() {
        AppFixture app(QStringLiteral("list-keys"));
        for (const char* name : {"Alpha", "Bravo", "Charlie"})
            app.insertCompany({{"name", name}});
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        const QStringList names = shownNames(screen);
        QCOMPARE(names.size(), 3);
        QListView* list = companiesList(screen);
        const QRect first = list->visualRect(list->model()->index(0, 0));
        // The first row is captured before the list has focus, so it can be compared with how it
        // is drawn once current.
        const QImage plain = list->viewport()->grab(first).toImage();

        // Up to 40 Tabs are sent. When nothing has focus yet, the Tab goes to the window.
        for (int i = 0; i < 40 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app.window(),
                            Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        QTRY_VERIFY2(list->viewport()->grab(first).toImage() != plain, "the current row looks as the others");

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(waitFor([&] { return app.currentPage() != screen; }));
        // Returns an empty string until the detail page has its title, so QTRY_COMPARE keeps
        // polling.
        auto shownName = [&] {
            auto* title = findNamed<vorlin::StyledText>(app.currentPage(), "companyName");
            return title ? title->text() : QString();
        };
        QTRY_COMPARE(shownName(), names[1]);
    }

    void threeOfTwelveWithApplied() {
        AppFixture app(QStringLiteral("list-count"));
        // Companies 0 to 2 get Applied (3), 3 to 10 get Interested (8), and company 11 gets no
        // status.
        for (int i = 0; i < 12; ++i) {
            QJsonObject row{{"name", QStringLiteral("Co %1").arg(i)}};
            if (i < 3)
                row.insert("status", "Applied");
            else if (i < 11)
                row.insert("status", "Interested");
            app.insertCompany(row);
        }
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QCOMPARE(shownNames(screen).size(), 12);
        // With no filter applied, no "x of y" line is shown.
        QCOMPARE(matchCountLine(screen), QString());
        // The counts take every company, also the one without a status, whatever the filters.
        QCOMPARE(chipNamed(screen, "All")->displayText(), QStringLiteral("All \u00B7 12"));
        QCOMPARE(chipNamed(screen, "Applied")->count(), 3);
        QCOMPARE(chipNamed(screen, "Interested")->count(), 8);
        QCOMPARE(chipNamed(screen, "Offer Received")->displayText(),
                 QStringLiteral("Offer Received \u00B7 0"));

        clickStatusChip(screen, "Applied");
        // Narrowing the list shows the count line, and the All chip keeps counting all 12.
        QTRY_COMPARE(matchCountLine(screen), QStringLiteral("3 of 12 companies"));
        QCOMPARE(shownNames(screen).size(), 3);
        QVERIFY(chipNamed(screen, "Applied")->isSelected());
        QVERIFY(!chipNamed(screen, "All")->isSelected());
        QCOMPARE(chipNamed(screen, "All")->count(), 12);

        // A filter that every company passes: no line.
        clickStatusChip(screen, "Applied");
        typeSearch(screen, "co ");
        QTRY_COMPARE(shownNames(screen).size(), 12);
        QCOMPARE(matchCountLine(screen), QString());

        // A filter that none passes: no line, "Nothing matches.".
        clickStatusChip(screen, "Rejected");
        QTRY_COMPARE(resultsPage(screen), QStringLiteral("companiesNoMatches"));
        QCOMPARE(matchCountLine(screen), QString());

        // The no-matches page's action clears the search and every filter but leaves the search
        // field shown, and the search provider is emptied.
        click(findNamed<QWidget>(findNamed<QWidget>(screen, "companiesNoMatches"), "emptyStateAction"));
        QTRY_COMPARE(shownNames(screen).size(), 12);
        QVERIFY(chipNamed(screen, "All")->isSelected());
        auto* field = findNamed<QLineEdit>(screen, "companySearchField");
        QCOMPARE(field->text(), QString());
        QVERIFY2(field->isVisible(), "Clear filters leaves the search field shown");
        QCOMPARE(app.container()->read(vorlin::companySearchQueryProvider), QString());
    }

    // Each row gives a search text, status chips clicked in order, an interest-combo index (0
    // means no filter), an industry chosen by its text, and the set of names expected.
    void searchAndFiltersCombine_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("interest");
        QTest::addColumn<QString>("industry");
        QTest::addColumn<QStringList>("expected");
        // "ac" matches acme by name, Brightly by its industry Academia, and Cobalt by its location
        // Caracas. Delta's notes and website contain "ac", but it is not matched.
        QTest::newRow("name, industry or location")
            << "ac" << QStringList() << 0 << "" << QStringList{"acme", "Brightly", "Cobalt"};
        QTest::newRow("any case") << "AC" << QStringList() << 0 << ""
                                  << QStringList{"acme", "Brightly", "Cobalt"};
        QTest::newRow("location") << "oslo" << QStringList() << 0 << "" << QStringList{"Delta"};
        // The search text is not trimmed, so "berlin " matches neither Berlin row.
        QTest::newRow("trailing blank must match") << "berlin " << QStringList() << 0 << "" << QStringList();
        QTest::newRow("search and status")
            << "ac" << QStringList{"Applied"} << 0 << "" << QStringList{"acme", "Cobalt"};
        // Different filters combine with AND: "ac" together with level 5 leaves only Cobalt.
        QTest::newRow("search and interest") << "ac" << QStringList() << 5 << "" << QStringList{"Cobalt"};
        QTest::newRow("industry and interest")
            << "" << QStringList() << 4 << "Software" << QStringList{"acme", "Delta"};
        // Several status chips combine with OR: Applied or Closed gives acme, Cobalt and Zeta.
        QTest::newRow("two statuses")
            << "" << QStringList{"Applied", "Closed"} << 0 << "" << QStringList{"acme", "Cobalt", "Zeta"};
        QTest::newRow("everything") << "e" << QStringList{"Applied", "Interviewing"} << 4 << "Software"
                                    << QStringList{"acme", "Delta"};
        QTest::newRow("a status nobody has") << "" << QStringList{"Rejected"} << 0 << "" << QStringList();
    }
    void searchAndFiltersCombine() {
        QFETCH(QString, search);
        QFETCH(QStringList, statuses);
        QFETCH(int, interest);
        QFETCH(QString, industry);
        QFETCH(QStringList, expected);
        AppFixture app(QStringLiteral("list-filters"));
        seed(app, pipeline());
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QCOMPARE(shownNames(screen).size(), 6);
        // Checks that the model's signals stay consistent while the filters change it.
        QAbstractItemModelTester tester(companiesList(screen)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        if (!search.isEmpty())
            typeSearch(screen, search);
        for (const QString& status : statuses)
            clickStatusChip(screen, status);
        if (interest)
            findNamed<QComboBox>(screen, "interestFilter")->setCurrentIndex(interest);
        if (!industry.isEmpty()) {
            auto* combo = findNamed<QComboBox>(screen, "industryFilter");
            combo->setCurrentIndex(combo->findText(industry));
        }
        // Both sides are sorted, so the check ignores the display order set by the current sort.
        QTRY_COMPARE(sorted(shownNames(screen)), sorted(expected));
        if (expected.isEmpty()) {
            QCOMPARE(resultsPage(screen), QStringLiteral("companiesNoMatches"));
            QCOMPARE(matchCountLine(screen), QString());
        } else {
            QCOMPARE(matchCountLine(screen), QStringLiteral("%1 of 6 companies").arg(expected.size()));
        }
    }

    // Each row gives sort-menu choices passed to chooseSort in order, and which seed field to read
    // for every shown row: name, status or interest.
    void sortOrders_data() {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        // Newest first by updated_at: Delta 100 s, zeta labs 200, acme 300, Zeta 400, Cobalt 500,
        // Brightly 600.
        QTest::newRow("default: last updated, newest first")
            << QStringList() << "name"
            << QStringList{"Delta", "zeta labs", "acme", "Zeta", "Cobalt", "Brightly"};
        QTest::newRow("last updated ascending")
            << QStringList{"toggle-direction"} << "name"
            << QStringList{"Brightly", "Cobalt", "Zeta", "acme", "zeta labs", "Delta"};
        // Choosing another field keeps the current direction, which is descending by default.
        QTest::newRow("name keeps descending")
            << QStringList{"name"} << "name"
            << QStringList{"zeta labs", "acme", "Zeta", "Delta", "Cobalt", "Brightly"};
        // Names compare case-sensitively, so every uppercase initial sorts before every lowercase
        // one and "acme" follows "Zeta".
        QTest::newRow("name ascending: every capital before every small letter")
            << QStringList{"name", "toggle-direction"} << "name"
            << QStringList{"Brightly", "Cobalt", "Delta", "Zeta", "acme", "zeta labs"};
        // Statuses follow a fixed stage order, not the alphabet: Interested, Applied,
        // Interviewing, Closed. Having no status ranks below all of them.
        QTest::newRow("status descending: none last")
            << QStringList{"status"} << "status"
            << QStringList{"Closed", "Interviewing", "Applied", "Applied", "Interested", ""};
        // The direction is toggled before status is chosen and is kept when status is picked.
        QTest::newRow("status ascending: none first")
            << QStringList{"toggle-direction", "status"} << "status"
            << QStringList{"", "Interested", "Applied", "Applied", "Interviewing", "Closed"};
        // No interest is listed as "0" here and sorts below level 1.
        QTest::newRow("interest descending: none last")
            << QStringList{"interestLevel"} << "interest" << QStringList{"5", "4", "4", "2", "1", "0"};
        QTest::newRow("interest ascending") << QStringList{"interestLevel", "toggle-direction"} << "interest"
                                            << QStringList{"0", "1", "2", "4", "4", "5"};
    }
    void sortOrders() {
        QFETCH(QStringList, choices);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        AppFixture app(QStringLiteral("list-sort"));
        seed(app, pipeline());
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        for (const QString& choice : choices)
            chooseSort(screen, choice);
        QCoreApplication::processEvents();
        QStringList keys;
        for (const QString& name : shownNames(screen)) {
            const Seed& s = seedNamed(name);
            // A company without a status yields an empty key, and one without an interest yields
            // "0".
            keys << (key == QLatin1String("status")     ? s.status
                     : key == QLatin1String("interest") ? QString::number(s.interest)
                                                        : s.name);
        }
        QCOMPARE(keys, expected);
    }

    // After status is chosen the direction is descending. The menu lists the four fields, a
    // separator, and an entry labelled with the current direction whose data is the
    // "toggle-direction" choice used by chooseSort.
    void directionEntryShowsTheCurrentDirection() {
        AppFixture app(QStringLiteral("list-sort-menu"));
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        chooseSort(screen, "status");
        QCOMPARE(screen->sortOption(), CompaniesListScreen::SortOption::status);
        QVERIFY(!screen->isAscending());
        click(findNamed<QWidget>(screen, "sortButton"));
        auto* menu = findNamed<QMenu>(screen, "sortMenu");
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{"Last Updated", "Name", "Status", "Interest Level", "-", "Descending"}));
        QCOMPARE(menu->actions().last()->data().toString(), QStringLiteral("toggle-direction"));
        // The popup is closed so it does not stay open over later checks.
        menu->hide();
    }

    // The search text survives leaving the screen and coming back, since it is held by the search
    // provider. Clear filters empties it but keeps the field shown, and closing the search also
    // empties the query.
    void searchSurvivesLeavingAndClearFiltersKeepsFieldShown() {
        AppFixture app(QStringLiteral("list-search"));
        seed(app, pipeline());
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        typeSearch(screen, "zzz");
        QTRY_COMPARE(resultsPage(screen), QStringLiteral("companiesNoMatches"));

        app.router()->go("/dashboard");
        screen = openCompanies(app);
        auto* field = findNamed<QLineEdit>(screen, "companySearchField");
        QVERIFY(screen->isSearchShown());
        QCOMPARE(field->text(), QStringLiteral("zzz"));
        QTRY_COMPARE(resultsPage(screen), QStringLiteral("companiesNoMatches"));

        click(findNamed<QWidget>(findNamed<QWidget>(screen, "companiesNoMatches"), "emptyStateAction"));
        QTRY_COMPARE(shownNames(screen).size(), 6);
        QVERIFY(screen->isSearchShown());
        QCOMPARE(field->text(), QString());

        // Hiding the search empties it.
        typeSearch(screen, "acme");
        QTRY_COMPARE(shownNames(screen), QStringList{"acme"});
        click(findNamed<QWidget>(screen, "closeSearchButton"));
        QTRY_COMPARE(shownNames(screen).size(), 6);
        QCOMPARE(app.container()->read(vorlin::companySearchQueryProvider), QString());
    }

    void keptIndustryFilterWithNoSuchIndustryLeft() {
        AppFixture app(QStringLiteral("list-industry"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"industry", "Software"}})["id"].toString();
        app.insertCompany({{"name", "Bare"}});
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        auto* combo = findNamed<QComboBox>(screen, "industryFilter");
        QVERIFY(combo->isVisibleTo(screen));
        combo->setCurrentIndex(combo->findText("Software"));
        QTRY_COMPARE(shownNames(screen), QStringList{"Acme"});

        // The industry is nulled directly through the API, not the UI; 204 means the PATCH
        // succeeded with no body.
        const auto patched =
            app.api().sendJson("PATCH", "/rest/v1/companies?id=eq." + id, app.user().accessToken,
                               QJsonObject{{"industry", QJsonValue::Null}});
        QCOMPARE(patched.status, 204);
        // After the refetch no company has Software, yet the kept filter still applies: nothing
        // matches and the industry drop-down is hidden.
        findNamed<kit::ui::RefreshableArea>(screen, "companiesRefreshable")->refresh();
        QTRY_COMPARE(resultsPage(screen), QStringLiteral("companiesNoMatches"));
        QVERIFY2(!combo->isVisibleTo(screen), "no industry to offer: no drop-down");
        click(findNamed<QWidget>(findNamed<QWidget>(screen, "companiesNoMatches"), "emptyStateAction"));
        QTRY_COMPARE(shownNames(screen).size(), 2);
    }

    // Only a company with an incomplete action item is marked. A completed item and an item
    // without company_id mark nothing.
    void actionDueMarkers() {
        AppFixture app(QStringLiteral("list-pending"));
        const QString due = app.insertCompany({{"name", "Due"}})["id"].toString();
        const QString done = app.insertCompany({{"name", "Done"}})["id"].toString();
        app.insertCompany({{"name", "Plain"}});
        // The due date is 30 days ahead (86400 × 30 seconds).
        app.insertRow("action_items", {{"title", "Call back"},
                                       {"company_id", due},
                                       {"completed", false},
                                       {"due_date", localStamp(86400 * 30)}});
        app.insertRow("action_items", {{"title", "Sent"}, {"company_id", done}, {"completed", true}});
        app.insertRow("action_items", {{"title", "Loose"}, {"completed", false}});
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        const QAbstractItemModel* model = companiesList(screen)->model();
        // Finds the row by its display text and returns false for a name not shown, so QTRY_VERIFY
        // keeps polling until the marker appears.
        auto pendingOf = [model](const QString& name) {
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (index.data().toString() == name)
                    return index.data(vorlin::CompanyRows::PendingRole).toBool();
            }
            return false;
        };
        QTRY_VERIFY(pendingOf("Due"));
        QVERIFY(!pendingOf("Done"));
        QVERIFY(!pendingOf("Plain"));
        // All pending items are read with a single GET, limited to incomplete items of the
        // signed-in user.
        const auto query = app.proxy().matching("GET", "/rest/v1/action_items");
        QCOMPARE(query.size(), 1);
        // read in keyset pages on the id
        QCOMPARE(query[0].param("select"), QStringLiteral("company_id,id"));
        QCOMPARE(query[0].param("order"), QStringLiteral("id.asc"));
        QCOMPARE(query[0].param("completed"), QStringLiteral("eq.false"));
        QCOMPARE(query[0].param("user_id"), QStringLiteral("eq.") + app.user().id);
    }

    // A server error and a page that does not add up are shown alike, with Retry.
    void failedLoadOffersRetry_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::newRow("a server error") << CannedReply{500, R"({"message":"database is down"})"};
        // The shared tail of each row object, added after each row's own id and name.
        const QByteArray rest = R"("user_id":"00000000-0000-4000-8000-000000000009",)"
                                R"("created_at":"2030-01-01T00:00:00","updated_at":"2030-01-01T00:00:00"})";
        // A 200 reply whose rows come with their ids in descending order is treated as a failed
        // load. The first row's name is the same text as the server error, so neither may appear
        // on the failure page.
        QTest::newRow("keys out of order") << CannedReply{
            200, R"([{"id":"00000000-0000-4000-8000-000000000002","name":"database is down",)" + rest +
                     R"(,{"id":"00000000-0000-4000-8000-000000000001","name":"Ghost",)" + rest + "]"};
    }
    void failedLoadOffersRetry() {
        QFETCH(CannedReply, reply);
        AppFixture app(QStringLiteral("list-failure"));
        app.insertCompany({{"name", "Acme"}});
        // Captured by reference so that clearing it lets the Retry request through to the real
        // backend.
        bool failing = true;
        app.proxy().intercept = [&failing, reply](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("GET", "/rest/v1/companies"))
                return reply;
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        app.router()->go("/companies");
        auto* screen = qobject_cast<CompaniesListScreen*>(app.currentPage());
        QVERIFY(screen);
        QTRY_COMPARE(bodyPage(screen), QStringLiteral("companiesFailure"));
        auto* failure = findNamed<QWidget>(screen, "companiesFailure");
        QVERIFY(findNamed<QWidget>(failure, "companiesFailureText"));
        // Neither the server's message nor the row bearing that text may show on the failure page.
        for (auto* text : failure->findChildren<vorlin::StyledText*>())
            QVERIFY2(!text->text().contains("database is down"), "the error itself is not shown");

        failing = false;
        click(findNamed<QWidget>(failure, "companiesRetry"));
        QTRY_COMPARE(bodyPage(screen), QStringLiteral("companiesContent"));
        QCOMPARE(shownNames(screen), QStringList{"Acme"});
    }

    void pullToRefreshFetchesBothAgain() {
        AppFixture app(QStringLiteral("list-refresh"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/action_items"), 1);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/companies"), 1);
        app.insertCompany({{"name", "Later"}});
        // refresh() returns true when a refresh starts. Until the new page arrives, the rows
        // already shown stay.
        QVERIFY(findNamed<kit::ui::RefreshableArea>(screen, "companiesRefreshable")->refresh());
        // The rows already shown stay until the new ones arrive.
        QCOMPARE(shownNames(screen), QStringList{"Acme"});
        QTRY_COMPARE(shownNames(screen).size(), 2);
        // The refresh fetches both the companies and the pending action items again.
        QCOMPARE(app.proxy().count("GET", "/rest/v1/companies"), 2);
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/action_items"), 2);
    }

    void filtersBelongToOneUser_data() {
        QTest::addColumn<bool>("sameUser");
        QTest::newRow("same user signs in again") << true;
        QTest::newRow("another user signs in") << false;
    }
    // The same user signing in again gets their search and filters back; another user starts with
    // everything cleared.
    void filtersBelongToOneUser() {
        QFETCH(bool, sameUser);
        AppFixture app(QStringLiteral("list-owner"));
        seed(app, pipeline());
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        typeSearch(screen, "ac");
        clickStatusChip(screen, "Applied");
        // Index 4 selects interest level 4, which the provider reports as 4 after the user signs
        // back in.
        findNamed<QComboBox>(screen, "interestFilter")->setCurrentIndex(4);
        QTRY_COMPARE(shownNames(screen), QStringList{"acme"});

        if (sameUser) {
            awaitVoid(app.client()->auth().signOut());
            QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
            // The coroutine lambda receives its inputs as parameters, so they are copied into the
            // coroutine frame instead of being read through captures of a lambda that no longer
            // exists once the task is suspended.
            awaitVoid([](kit::backend::BackendClient* client, QString email,
                         QString password) -> QCoro::Task<void> {
                co_await client->auth().signInWithPassword(email, password);
            }(app.client(), app.user().email, app.user().password));
        } else {
            app.switchToNewUser(QStringLiteral("list-owner-next"));
        }
        // Signing in lands on the dashboard, from where the companies screen is opened again.
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/dashboard"));
        screen = openCompanies(app);
        auto* container = app.container();
        if (sameUser) {
            QVERIFY(screen->isSearchShown());
            QCOMPARE(findNamed<QLineEdit>(screen, "companySearchField")->text(), QStringLiteral("ac"));
            QCOMPARE(container->read(vorlin::companyStatusFiltersProvider), QSet<QString>{"Applied"});
            QCOMPARE(container->read(vorlin::companyInterestFilterProvider), std::optional<int>(4));
            QTRY_COMPARE(shownNames(screen), QStringList{"acme"});
            return;
        }
        QVERIFY(!screen->isSearchShown());
        QCOMPARE(findNamed<QLineEdit>(screen, "companySearchField")->text(), QString());
        QVERIFY(chipNamed(screen, "All")->isSelected());
        QCOMPARE(findNamed<QComboBox>(screen, "interestFilter")->currentIndex(), 0);
        QCOMPARE(container->read(vorlin::companySearchQueryProvider), QString());
        QVERIFY(container->read(vorlin::companyStatusFiltersProvider).isEmpty());
        QVERIFY(!container->read(vorlin::companyInterestFilterProvider).has_value());
        // The new user has no companies, so the screen shows the empty page, not the no-matches
        // page.
        QCOMPARE(resultsPage(screen), QStringLiteral("companiesEmpty"));
    }

    // 600 pixels is the boundary: at 599 the add action is a floating button, and from 600 it sits
    // in the app bar.
    void addButtonByWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inAppBar");
        QTest::newRow("599") << 599 << false;
        QTest::newRow("600") << 600 << true;
    }
    void addButtonByWindowWidth() {
        QFETCH(int, width);
        QFETCH(bool, inAppBar);
        AppFixture app(QStringLiteral("list-width"), QSize(width, 700));
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        // The window really has the requested width, so the boundary being tested is the one
        // intended.
        QCOMPARE(app.window()->width(), width);
        QTRY_COMPARE(findNamed<QWidget>(screen, "addCompanyButton")->isVisible(), inAppBar);
        QCOMPARE(findNamed<QWidget>(screen, "addCompanyFab")->isVisible(), !inAppBar);
        QCOMPARE(resultsPage(screen), QStringLiteral("companiesEmpty"));
        // Whichever button is visible opens the same add-company dialog.
        click(findNamed<QWidget>(screen, inAppBar ? "addCompanyButton" : "addCompanyFab"));
        QTRY_VERIFY(topDialog(screen));
        QVERIFY(findNamed<QWidget>(topDialog(screen), "addCompanyDialog"));
    }
};

QTEST_MAIN(TestCompaniesList)
#include "test_companies_list.moc"
