// Every list built on the shared list page, through the running application: the states it shows
// (loading, the failure with its retry, empty, no match), Return and Space on the current row, Tab into
// and out of the list, and a refetch that keeps the current row and the scroll.

#include "app_fixture.h"
#include "profile_helpers.h"
#include "recording_proxy.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "widgets/load_failure.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/refreshable_area.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// Runs each list page inside the live application and checks what it shows and how it answers
// keys. A ListUnderTest describes one page, and small helpers read which part of its "<name>Body"
// stack is current. Each test builds a fresh AppFixture and seeds rows through it. It steers the
// network through the recording proxy: intercept answers GETs on the page's table with a canned
// 500, and hold keeps matching requests back until release(). Each _data slot feeds the slot of
// the same name, so every case runs once per listed page or tab.
struct ListUnderTest {
    // The route given to the router to open the page; keys also expects an opened row's location
    // to start with it plus "/".
    QString location;
    // The list page's name: its parts are "<name>Body", "<name>List", …
    QString name;
    // The REST table whose GETs the proxy fails, holds or counts, and which the toggle check reads
    // back.
    QString table;
    // Stores the i-th of the user's rows.
    std::function<void(AppFixture&, int i)> seed;
    // The chips that, clicked in turn, let none of the seeded rows pass; empty for a list without filters.
    QStringList excludingChips;
    // The floating button that follows the list in Tab order; empty when none shows at the window's size.
    QString fab;
    // What opening a row does: "location" (a page is pushed), "dialog", or "" (rows do not open).
    QString opens;
};

// Returns the id of the company named Acme and inserts it only when the lookup finds none, so
// repeated seeding calls all share one company.
QString companyOf(AppFixture& app) {
    const QJsonArray known = app.rows("companies", "select=id&name=eq.Acme");
    if (!known.isEmpty())
        return known[0].toObject()["id"].toString();
    return app.insertCompany({{"name", "Acme"}})["id"].toString();
}

// Maps a data-row name onto its description and throws on any other name. "actions" uses a fourth
// opens value, "toggle": opening a row marks it completed, which keys checks in the table.
ListUnderTest listNamed(const QString& name) {
    if (name == "applications")
        return {"/applications",
                "applications",
                "applications",
                [](AppFixture& app, int i) {
                    // Each stamp is passed a further -3600 per index (i = 2 gives -7200), so the
                    // seeded rows get distinct times.
                    app.insertRow("applications", {{"company_id", companyOf(app)},
                                                   {"role_title", QStringLiteral("Engineer %1").arg(i)},
                                                   {"status", "submitted"},
                                                   {"applied_at", localStamp(-i * 3600)}});
                },
                {"Rejected"},
                "",
                ""};
    if (name == "contacts")
        return {"/contacts",
                "contacts",
                "contacts",
                [](AppFixture& app, int i) {
                    // Zero-padded to three digits (i = 7 gives "Contact 007"), so text order
                    // matches number order up to 999.
                    app.insertRow("contacts",
                                  {{"name", QStringLiteral("Contact %1").arg(i, 3, 10, QLatin1Char('0'))},
                                   {"role", "employee"}});
                },
                {"Hiring Manager"},
                "addContactFab",
                "location"};
    if (name == "offers")
        return {"/offers",
                "offers",
                "offers",
                [](AppFixture& app, int i) {
                    // Offers have no excluding chips and no floating button, and their rows do not
                    // open.
                    app.insertRow("offers", {{"company_id", companyOf(app)},
                                             {"role_title", QStringLiteral("Engineer %1").arg(i)},
                                             {"status", "pending"}});
                },
                {},
                "",
                ""};
    if (name == "interviews")
        return {"/interviews",
                "interviews",
                "interviews",
                [](AppFixture& app, int i) {
                    // Interview rows open a dialog rather than pushing a page.
                    app.insertRow("interviews", {{"company_id", companyOf(app)},
                                                 {"round", "Technical"},
                                                 {"scheduled_at", localStamp(-i * 3600)}});
                },
                {"Offer"},
                "addInterviewFab",
                "dialog"};
    if (name == "resumes")
        return {"/resumes",
                "resumes",
                "resumes",
                [](AppFixture& app, int i) {
                    app.insertRow("resumes", {{"title", QStringLiteral("Resume %1").arg(i)},
                                              {"content", "# Resume"},
                                              {"created_at", localStamp(-i * 3600)}});
                },
                {},
                "newResumeFab",
                "location"};
    if (name == "actions")
        return {"/actions",
                "actions",
                "action_items",
                [](AppFixture& app, int i) {
                    // Rows are 86400 seconds apart, and only the first ten characters of each
                    // stamp are stored. These rows carry no company, so companyOf is not called.
                    app.insertRow("action_items",
                                  {{"title", QStringLiteral("Call %1").arg(i, 3, 10, QLatin1Char('0'))},
                                   {"due_date", localStamp(i * 86400).left(10)}});
                },
                {"Pending", "Completed"},
                "addActionFab",
                "toggle"};
    if (name == "companies")
        return {
            "/companies",
            "companies",
            "companies",
            [](AppFixture& app, int i) {
                // Companies are stored through insertCompany rather than insertRow.
                app.insertCompany({{"name", QStringLiteral("Company %1").arg(i, 3, 10, QLatin1Char('0'))}});
            },
            {"Applied"},
            "",
            "location"};
    // An unknown name fails the test at once instead of testing nothing.
    throw std::runtime_error("no list " + name.toStdString());
}

// Returns the object name of the body's current stack page. It is empty while the body is missing
// or hidden, or has no current widget, so a page not yet built never matches a part.
QString shownPart(AppFixture& app, const ListUnderTest& list) {
    auto* body = findNamed<QStackedWidget>(app.window(), list.name + "Body");
    return body && body->currentWidget() && body->isVisible() ? body->currentWidget()->objectName()
                                                              : QString();
}

// True once the current part's name equals the page name plus the part suffix (for example
// "contactsEmpty"), within whatever time waitFor allows.
bool shows(AppFixture& app, const ListUnderTest& list, const QString& part) {
    return waitFor([&] { return shownPart(app, list) == list.name + part; });
}

// May return null before the page is built, which is why keys and refetchKeepsThePlace look it up
// inside waitFor.
QListView* viewOf(AppFixture& app, const ListUnderTest& list) {
    return findNamed<QListView>(app.window(), list.name + "List");
}

// Returns the first visible chip with that label anywhere under root and skips hidden ones.
// Returning it as a QAbstractButton requires VorlinChip to derive from it.
QAbstractButton* chipLabelled(QWidget* root, const QString& label) {
    for (auto* chip : root->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == label && chip->isVisible())
            return chip;
    return nullptr;
}

// True for a GET on "/rest/v1/<table>", as ProxiedRequest::is matches it.
bool isGet(const ProxiedRequest& r, const QString& table) {
    return r.is("GET", ("/rest/v1/" + table).toUtf8());
}

// The order here sets the order of the data rows.
const QStringList lists{"applications", "contacts", "offers",   "interviews",
                        "actions",      "resumes",  "companies"};
// The same list under a second name, used by the row-based tests.
const QStringList& rowLists = lists;

// The words of a list's failure: "Error: " and the error, or those of the list's own failure page.
QString failureWords(QWidget* failure) {
    // Every list except companies shows a LoadFailure. The companies page has its own failure
    // page, so its words are gathered from its StyledText children and joined with spaces.
    if (auto* message = dynamic_cast<vorlin::LoadFailure*>(failure))
        return message->text();
    QStringList words;
    for (auto* text : failure->findChildren<vorlin::StyledText*>())
        words << text->text();
    return words.join(' ');
}

} // namespace

// Each private slot is one test that QTest runs with its own fixture; a slot ending in _data
// supplies the rows for the slot of the same name.
class TestListPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Loading, the failure and its retry, empty, rows, and no match.
    void states_data() {
        // One row per list, named after it.
        QTest::addColumn<QString>("name");
        for (const QString& name : lists)
            QTest::addRow("%s", qPrintable(name)) << name;
    }

    void states() {
        QFETCH(QString, name);
        const ListUnderTest list = listNamed(name);
        AppFixture app("list-page-states");
        app.start();
        // The interceptor captures this flag by reference, so setting it false later lets the
        // retry succeed without replacing the interceptor.
        bool failing = true;
        app.proxy().intercept = [&](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && isGet(r, list.table))
                return CannedReply{500, R"({"message":"rows are on fire"})"};
            return std::nullopt;
        };
        app.router()->go(list.location);
        // The first fetch gets the canned 500, so the page must settle on its failure part.
        QVERIFY(shows(app, list, "Failure"));
        auto* failure = findNamed<QWidget>(app.window(), list.name + "Failure");
        // The companies list names no error.
        QCOMPARE(failureWords(failure), name == "companies" ? QString("Failed to load companies")
                                                            : QString("Error: rows are on fire"));
        // The retry button is looked up inside the failure part, under the name "<name>Retry".
        auto* retry = findNamed<QAbstractButton>(failure, list.name + "Retry");
        QVERIFY(retry && retry->isVisible());

        // The retry fetches again, with the ring while the rows come: nothing stored yet.
        failing = false;
        // Holding the retried GET keeps the Loading part up long enough to see it.
        app.proxy().hold = [&](const ProxiedRequest& r) { return isGet(r, list.table); };
        click(retry);
        QVERIFY(shows(app, list, "Loading"));
        // Exactly one held GET shows that the retry fetched once.
        QVERIFY(waitFor([&] { return app.proxy().heldCount() == 1; }));
        app.proxy().hold = nullptr;
        app.proxy().release();
        // No rows are stored yet, so the released fetch leaves the page empty.
        QVERIFY(shows(app, list, "Empty"));

        // Stored rows, fetched on the next visit.
        list.seed(app, 0);
        // The QPointer goes null once the current page is destroyed. Waiting for that means the
        // return visit builds a new page, which fetches the freshly seeded row.
        const QPointer<QWidget> left(app.currentPage());
        // Goes to a different list: contacts when the page under test is companies, otherwise
        // companies.
        app.router()->go(list.location == "/companies" ? "/contacts" : "/companies");
        QVERIFY(waitFor([&] { return !left; }));
        // Runs pending events before navigating back.
        QCoreApplication::processEvents();
        app.router()->go(list.location);
        // The rows part is not named in ListUnderTest, so the wait accepts any shown part other
        // than Loading or Empty.
        QVERIFY(waitFor([&] {
            const QString part = shownPart(app, list);
            return !part.isEmpty() && !part.endsWith("Loading") && !part.endsWith("Empty");
        }));
        // The single row seeded above.
        QCOMPARE(viewOf(app, list)->model()->rowCount(), 1);

        // Clicks each excluding chip in turn. For applications, the seeded status is "submitted",
        // so "Rejected" lets nothing through and the NoMatches part must show.
        for (const QString& label : list.excludingChips) {
            QAbstractButton* chip = chipLabelled(app.window(), label);
            QVERIFY(chip);
            click(chip);
        }
        // Offers and resumes have no chips, so they stop at the rows check.
        if (!list.excludingChips.isEmpty())
            QVERIFY(shows(app, list, "NoMatches"));
    }

    // Each company tab and profile entry tab: the failure with its retry, the ring while the rows come,
    // and the empty part.
    void tabStates_data() {
        // Each row holds the page, the tab's label, the name prefix of the tab's parts, the table
        // the tab reads, the retry button's name and the expected failure words.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<QString>("words");
        // Company tabs prefix the message with "Error: "; profile tabs show the message alone.
        const QString company = "Error: rows are on fire";
        const QString profile = "rows are on fire";
        // The company contacts tab reads company_contacts, not contacts. All profile tabs share
        // one retry button name.
        const QList<QStringList> tabs{
            {"company", "Applications", "applications", "applications", "applicationsRetry", company},
            {"company", "Offers", "offers", "offers", "offersRetry", company},
            {"company", "Interviews", "interviews", "interviews", "interviewsRetry", company},
            {"company", "Actions", "actions", "action_items", "actionsRetry", company},
            {"company", "Contacts", "contacts", "company_contacts", "contactsRetry", company},
            {"company", "Activity", "activity", "activity_log", "activityErrorRetry", company},
            {"profile", "Job History", "jobHistory", "job_history", "profileErrorRetry", profile},
            {"profile", "Skills", "skills", "skills", "profileErrorRetry", profile},
            {"profile", "Certifications", "certifications", "certifications", "profileErrorRetry", profile},
            {"profile", "Education", "education", "education", "profileErrorRetry", profile},
            {"profile", "Volunteer", "volunteer", "volunteer_work", "profileErrorRetry", profile},
            {"profile", "Interview Prep", "interviewPrep", "interview_questions", "profileErrorRetry",
             profile},
        };
        // Rows are named, for example, "company: Applications".
        for (const QStringList& t : tabs)
            QTest::addRow("%s: %s", qPrintable(t[0]), qPrintable(t[1]))
                << t[0] << t[1] << t[2] << t[3] << t[4] << t[5];
    }

    void tabStates() {
        QFETCH(QString, page);
        QFETCH(QString, tab);
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, retry);
        QFETCH(QString, words);
        AppFixture app("list-page-tabs");
        // Only the company tabs need Acme; the profile page is opened without seeding.
        if (page == "company")
            app.insertCompany({{"name", "Acme"}});
        bool failing = true;
        // Unlike states, the interceptor is set before start(), so the tab's first fetch already
        // fails.
        app.proxy().intercept = [&](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && isGet(r, table))
                return CannedReply{500, R"({"message":"rows are on fire"})"};
            return std::nullopt;
        };
        app.start();
        // Whichever helper opens the page returns the shown tab widget, or null.
        QWidget* shown = page == "company" ? showCompanyTab(openCompanyPage(app, "Acme"), tab)
                                           : showProfileTab(openProfile(app), tab);
        QVERIFY(shown);
        // Waits until the tab's child named "<name><part>" exists and is visible.
        auto visible = [&](const QString& part) {
            return waitFor([&] {
                auto* w = findNamed<QWidget>(shown, name + part);
                return w && w->isVisible();
            });
        };
        QVERIFY(visible("Error"));
        // Every tab's failure part is a LoadFailure, so its text is read directly.
        auto* failure = findNamed<vorlin::LoadFailure>(shown, name + "Error");
        QCOMPARE(failure->text(), words);
        auto* button = findNamed<QAbstractButton>(failure, retry);
        QVERIFY(button && button->isVisible());

        failing = false;
        app.proxy().hold = [&](const ProxiedRequest& r) { return isGet(r, table); };
        click(button);
        QVERIFY(visible("Loading"));
        // This requires at least one held GET, where states demands exactly one.
        QVERIFY(waitFor([&] { return app.proxy().heldCount() >= 1; }));
        app.proxy().hold = nullptr;
        app.proxy().release();
        // The activity timeline and the interview preparation show what they read in a page of their own.
        if (name == "activity" || name == "interviewPrep")
            QVERIFY(waitFor([&] {
                // These two tabs are checked only for their Error and Loading parts both being
                // hidden; no Empty part is awaited.
                return !findNamed<QWidget>(shown, name + "Error")->isVisible() &&
                       !findNamed<QWidget>(shown, name + "Loading")->isVisible();
            }));
        else
            QVERIFY(visible("Empty"));
    }

    // A tab's rows are widgets: Up and Down move the focus between their cards, Return and Space open
    // the focused one, Tab goes on to the floating button after the rows.
    void tabRowKeys_data() {
        // The same card walk runs once with each of the two opening keys.
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void tabRowKeys() {
        QFETCH(int, key);
        AppFixture app("list-page-tab-keys");
        // Creates Acme before start(), so both interviews belong to it.
        const QString acme = companyOf(app);
        // The two interviews are scheduled 86400 and 172800 seconds ahead.
        for (int i = 0; i < 2; ++i)
            app.insertRow("interviews", {{"company_id", acme},
                                         {"round", "Technical"},
                                         {"scheduled_at", localStamp((i + 1) * 86400)}});
        app.start();
        QWidget* tab = showCompanyTab(openCompanyPage(app, "Acme"), "Interviews");
        QVERIFY(tab);
        QList<QWidget*> cards;
        // Collects the visible cards named "interviewCard" afresh on each poll until exactly two
        // show.
        QVERIFY(waitFor([&] {
            cards.clear();
            for (QWidget* card : tab->findChildren<QWidget*>("interviewCard"))
                if (card->isVisible())
                    cards << card;
            return cards.size() == 2;
        }));
        // findChildren order is not screen order, so the cards are sorted by their top edge within
        // the tab (y 120 comes before y 260).
        std::sort(cards.begin(), cards.end(), [tab](QWidget* a, QWidget* b) {
            return a->mapTo(tab, QPoint()).y() < b->mapTo(tab, QPoint()).y();
        });
        cards[0]->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), cards[0]);
        // Down moves to the second card and Up moves back. Down again leaves the last card
        // focused, so Tab starts from it.
        QTest::keyClick(cards[0], Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), cards[1]);
        QTest::keyClick(cards[1], Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), cards[0]);
        QTest::keyClick(cards[0], Qt::Key_Down);
        // From the last card, Tab goes to the tab's floating button, "interviewsFab".
        QTest::keyClick(cards[1], Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("interviewsFab"));
        // Shift+Tab returns to the card that had focus before, not to the first card.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), cards[1]);
        QTest::keyClick(cards[1], Qt::Key(key));
        QVERIFY(waitForDialog(app.window()));
    }

    // The Menu key asks the focused row for its menu, as a right click does: an action's "Delete".
    void menuKeyOnARow() {
        AppFixture app("list-page-menu-key");
        // The action item is tied to Acme, so it appears under the company's Actions tab.
        app.insertRow("action_items", {{"company_id", companyOf(app)}, {"title", "Call back"}});
        app.start();
        QWidget* tab = showCompanyTab(openCompanyPage(app, "Acme"), "Actions");
        QVERIFY(tab);
        QWidget* tile = nullptr;
        QVERIFY(waitFor([&] {
            tile = findNamed<QWidget>(tab, "actionTile");
            return tile && tile->isVisible();
        }));
        QWidget* stop = nullptr;
        // Takes the first visible part of the tile, in findChildren order, that accepts Tab focus.
        // The menu event is sent there as if the Menu key were pressed on it.
        for (QWidget* part : tile->findChildren<QWidget*>())
            if ((part->focusPolicy() & Qt::TabFocus) && part->isVisible()) {
                stop = part;
                break;
            }
        QVERIFY(stop);
        stop->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), stop);
        // A keyboard-reason event with local position (0, 0) and the global position of the part's
        // top-left corner.
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(), stop->mapToGlobal(QPoint()));
        QApplication::sendEvent(stop, &byKey);
        QMenu* menu = nullptr;
        // The menu is looked up under the tile, so it must be created as a child of it.
        QVERIFY(waitFor([&] {
            menu = findNamed<QMenu>(tile, "actionTileMenu");
            return menu && menu->isVisible();
        }));
        QVERIFY(findNamed<QAction>(menu, "actionTileDelete"));
        // Closes the menu before the fixture is torn down.
        menu->close();
    }

    // Return and Space open the current row; Tab leaves the list for what follows it, Shift+Tab comes
    // back.
    void keys_data() {
        // Two rows per list, one for Return and one for Space: fourteen in all.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        for (const QString& name : rowLists) {
            QTest::addRow("%s: return", qPrintable(name)) << name << int(Qt::Key_Return);
            QTest::addRow("%s: space", qPrintable(name)) << name << int(Qt::Key_Space);
        }
    }

    void keys() {
        QFETCH(QString, name);
        QFETCH(int, key);
        const ListUnderTest list = listNamed(name);
        AppFixture app("list-page-keys");
        // Three rows, so Down has a row to move to and Tab starts from the middle row.
        for (int i = 0; i < 3; ++i)
            list.seed(app, i);
        app.start();
        app.router()->go(list.location);
        QListView* view = nullptr;
        QVERIFY(waitFor([&] {
            view = viewOf(app, list);
            return view && view->isVisible() && view->model()->rowCount() == 3;
        }));
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        // Starts at row 0; Down must make row 1 current.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);

        // Out of the list and back in.
        QTest::keyClick(view, Qt::Key_Tab);
        QWidget* after = QApplication::focusWidget();
        QVERIFY(after && after != view);
        if (!list.fab.isEmpty())
            QCOMPARE(after->objectName(), list.fab);
        QTest::keyClick(after, Qt::Key_Backtab);
        // Focus may return only after events run, so this waits. The current row must still be 1
        // afterwards.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view));
        QCOMPARE(view->currentIndex().row(), 1);

        // Taken before the key, so any navigation it causes can be detected.
        const QString location = app.router()->currentLocation();
        QTest::keyClick(view, Qt::Key(key));
        // The branch follows list.opens: a new location below the list's route, a dialog, a
        // completed action, or no change.
        if (list.opens == "location") {
            // An opened row pushes a location such as "/contacts/<id>".
            QVERIFY(waitFor([&] { return app.router()->currentLocation() != location; }));
            QVERIFY(app.router()->currentLocation().startsWith(list.location + "/"));
        } else if (list.opens == "dialog") {
            QVERIFY(waitForDialog(app.window()));
        } else if (list.opens == "toggle") {
            // Exactly one action item must become completed.
            QVERIFY(waitFor([&] { return app.rows(list.table, "select=id&completed=is.true").size() == 1; }));
        } else {
            // For lists whose rows do not open, waits 100 ms and requires the location to be
            // unchanged.
            QTest::qWait(100);
            QCOMPARE(app.router()->currentLocation(), location);
        }
    }

    // A refetch keeps the current row and the scroll.
    void refetchKeepsThePlace_data() {
        // One row per list.
        QTest::addColumn<QString>("name");
        for (const QString& name : rowLists)
            QTest::addRow("%s", qPrintable(name)) << name;
    }

    void refetchKeepsThePlace() {
        QFETCH(QString, name);
        const ListUnderTest list = listNamed(name);
        AppFixture app("list-page-refetch");
        // Forty rows, enough for the list to scroll.
        for (int i = 0; i < 40; ++i)
            list.seed(app, i);
        app.start();
        app.router()->go(list.location);
        QListView* view = nullptr;
        QVERIFY(waitFor([&] {
            view = viewOf(app, list);
            return view && view->isVisible() && view->model()->rowCount() == 40;
        }));
        view->setFocus(Qt::TabFocusReason);
        // Makes row 20 current and centres it. The events processed next let the scroll take
        // effect, and a positive scroll value shows the list really moved.
        view->setCurrentIndex(view->model()->index(20, 0));
        view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        const int scrolled = view->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // The current row is remembered by its displayed text, because the refetch may rebuild the
        // model's indexes.
        const QString current = view->currentIndex().data().toString();

        // Counts the table's GETs before the refresh. The wait then needs a higher count and a
        // finished refresh, which shows that a new fetch completed.
        const int fetches = app.proxy().matching("GET", ("/rest/v1/" + list.table).toUtf8()).size();
        auto* area = findNamed<kit::ui::RefreshableArea>(app.window(), list.name + "Refreshable");
        // Requires refresh() to return true.
        QVERIFY(area->refresh());
        QVERIFY(waitFor([&] {
            return app.proxy().matching("GET", ("/rest/v1/" + list.table).toUtf8()).size() > fetches &&
                   !area->isRefreshing();
        }));
        // Waits 200 ms before comparing, so late layout passes have run.
        QTest::qWait(200);
        QCOMPARE(view->model()->rowCount(), 40);
        QCOMPARE(view->currentIndex().data().toString(), current);
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
    }
};

// QTEST_MAIN provides main(), and the .moc include is needed because a Q_OBJECT class is defined
// in this .cpp file.
QTEST_MAIN(TestListPages)
#include "test_list_pages.moc"
