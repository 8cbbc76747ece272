// A company's page above the companies list, with its Overview, Activity and Notes tabs, through the
// widgets in the whole application against the local backend.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "screens/companies/company_detail_screen.h"
#include "screens/companies/company_rows.h"
#include "screens/companies/tabs/activity_tab.h"
#include "screens/companies/tabs/notes_tab.h"
#include "screens/companies/tabs/overview_tab.h"
#include "widgets/activity_timeline.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/load_failure.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/refreshable_area.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QUuid>

using vorlin::CompaniesListScreen;
using vorlin::CompanyDetailScreen;

namespace {

// Returns null while the current page is anything other than a company page.
CompanyDetailScreen* detailPage(AppFixture& app) {
    return qobject_cast<CompanyDetailScreen*>(app.currentPage());
}

// The company page exists before its view does. The view named companyDetailView only appears once
// a company is shown, and the error pages never create it.
bool viewShown(CompanyDetailScreen* screen) {
    auto* view = findNamed<QWidget>(screen, "companyDetailView");
    return view && view->isVisible();
}

// Opens the company's page from the list; the list screen is returned through `list`.
CompanyDetailScreen* openFromList(AppFixture& app, const QString& name,
                                  CompaniesListScreen** list = nullptr) {
    // Polls up to 1000 times with 5 ms waits and returns null if the view never shows. Some
    // callers QVERIFY the result and others use it as is.
    CompaniesListScreen* screen = openCompanies(app);
    if (list)
        *list = screen;
    clickRow(screen, name);
    for (int i = 0; i < 1000; ++i) {
        if (auto* page = detailPage(app); page && viewShown(page))
            return page;
        QTest::qWait(5);
    }
    return nullptr;
}

// Labels must match exactly. An unknown label throws rather than leaving the current tab showing.
void showTab(CompanyDetailScreen* screen, const QString& label) {
    auto* tabs = findNamed<QTabBar>(screen, "companyTabs");
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == label) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
    throw std::runtime_error("no tab " + label.toStdString());
}

QString text(const QObject* root, const char* name) {
    auto* t = findNamed<vorlin::StyledText>(root, name);
    return t ? t->text() : QStringLiteral("<none>");
}

// The PATCH bodies sent to the rows of `table`.
QList<QJsonObject> patches(AppFixture& app, const QByteArray& table) {
    QList<QJsonObject> bodies;
    // Only requests the test proxy recorded are counted, so writes the test sends through
    // app.api() are not included.
    for (const ProxiedRequest& r : app.proxy().matching("PATCH", "/rest/v1/" + table))
        bodies << r.json().toObject();
    return bodies;
}

QStringList keys(const QJsonObject& object) {
    QStringList k = object.keys();
    k.sort();
    return k;
}

// Counts single-company reads, which carry id=eq.<id>. listFetches instead counts reads that carry
// a user_id parameter. A read with both would count in both.
int companyFetches(AppFixture& app, const QString& id) {
    int n = 0;
    for (const ProxiedRequest& r : app.proxy().matching("GET", "/rest/v1/companies"))
        n += r.param("id") == "eq." + id ? 1 : 0;
    return n;
}

int listFetches(AppFixture& app) {
    int n = 0;
    for (const ProxiedRequest& r : app.proxy().matching("GET", "/rest/v1/companies"))
        n += r.param("user_id").isEmpty() ? 0 : 1;
    return n;
}

// Stars are named star1 to star5 inside overviewStars; the result is null if either is missing.
QAbstractButton* starOf(QWidget* root, int k) {
    return findNamed<QAbstractButton>(findNamed<QWidget>(root, "overviewStars"),
                                      QStringLiteral("star%1").arg(k));
}

// Chooses a status in the Overview's picker ("" dismisses it).
void pickStatus(CompanyDetailScreen* screen, const QString& status) {
    // Waits up to 200 rounds of 5 ms for the picker card, and throws if it never opens.
    click(findNamed<QWidget>(screen, "changeStatusButton"));
    QWidget* card = nullptr;
    for (int i = 0; i < 200 && !card; ++i) {
        card = topDialog(screen);
        QTest::qWait(5);
    }
    if (!card)
        throw std::runtime_error("the status picker did not open");
    if (status.isEmpty()) {
        QTest::keyClick(card, Qt::Key_Escape);
        return;
    }
    // Options are matched by their exact text; a status with no option throws.
    for (auto* option : card->findChildren<QAbstractButton*>("statusOption")) {
        if (option->text() == status) {
            click(option);
            return;
        }
    }
    throw std::runtime_error("no status option " + status.toStdString());
}

// Replaces the whole text in the card and clicks save, but does not wait for the card to close or
// the write to finish; callers wait on the proxy themselves.
void editNotes(CompanyDetailScreen* screen, const QString& notes) {
    click(findNamed<QWidget>(screen, "editNotesButton"));
    QWidget* card = nullptr;
    for (int i = 0; i < 200 && !card; ++i) {
        card = topDialog(screen);
        QTest::qWait(5);
    }
    if (!card)
        throw std::runtime_error("the notes editor did not open");
    findNamed<QPlainTextEdit>(card, "notesEditorField")->setPlainText(notes);
    click(findNamed<QWidget>(card, "notesEditorSave"));
}

QString badgeStatus(CompanyDetailScreen* screen) {
    // Returns an empty string both when the badge is missing and when it is hidden, which is how a
    // company with no status shows.
    auto* badge = findNamed<vorlin::StatusBadge>(screen, "companyStatusBadge");
    return badge && badge->isVisible() ? badge->status() : QString();
}

} // namespace

class TestCompanyDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pushedAboveTheListWhichIsNotFetchedAgain() {
        AppFixture app(QStringLiteral("detail-push"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"status", "Applied"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        CompaniesListScreen* list = nullptr;
        CompanyDetailScreen* page = openFromList(app, "Acme", &list);
        QVERIFY(page);
        // The guard turns null if the list screen is destroyed while the page is on top; the check
        // after going back shows it is kept.
        QPointer<CompaniesListScreen> listAlive(list);
        QCOMPARE(app.router()->currentLocation(), "/companies/" + id);
        QCOMPARE(page->id(), id);
        QCOMPARE(text(page, "companyName"), QStringLiteral("Acme"));
        QCOMPARE(badgeStatus(page), QStringLiteral("Applied"));
        auto* tabs = findNamed<QTabBar>(page, "companyTabs");
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i)
            labels << tabs->tabText(i);
        QCOMPARE(labels, (QStringList{"Overview", "Activity", "Actions", "Interviews", "Contacts",
                                      "Applications", "Offers", "Notes"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(findNamed<vorlin::OverviewTab>(page, "overviewTab"));
        // Opening the page must not have fetched the list a second time.
        QCOMPARE(listFetches(app), 1);

        click(findNamed<QWidget>(page, "appBarBack"));
        QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(list));
        QVERIFY(listAlive);
        // Gives a late refetch time to show up before the counts are checked.
        QTest::qWait(100);
        QCOMPARE(listFetches(app), 1);
        QCOMPARE(companyFetches(app, id), 1);

        // Opened again, the company is fetched anew.
        clickRow(list, "Acme");
        QTRY_VERIFY(detailPage(app) && viewShown(detailPage(app)));
        // A new page means a new single-company read, so the count goes from 1 to 2.
        QCOMPARE(companyFetches(app, id), 2);
    }

    // A status changed and an action added on the page: back on the list, the chips, the row's dot, its
    // place in the order and its "Action due" follow, while the rows shown and the scroll position stay
    // until the new rows arrive.
    void listShowsWhatThePageChanged() {
        AppFixture app(QStringLiteral("detail-list-follows"));
        // The fillers' updated_at lie 10 to 33 days back, Acme's 5 days and Beta's 1 day, so Beta
        // comes before Acme in the list. 26 rows in all.
        for (int i = 0; i < 24; ++i)
            app.insertCompany({{"name", QStringLiteral("Filler %1").arg(i, 2, 10, QChar('0'))},
                               {"status", "Interested"},
                               {"updated_at", localStamp(-86400 * (10 + i))}});
        const QString id =
            app.insertCompany(
                   {{"name", "Acme"}, {"status", "Applied"}, {"updated_at", localStamp(-86400 * 5)}})["id"]
                .toString();
        app.insertCompany({{"name", "Beta"}, {"status", "In Contact"}, {"updated_at", localStamp(-86400)}});
        app.start(QStringLiteral("/companies"));
        CompaniesListScreen* list = nullptr;
        CompanyDetailScreen* page = openFromList(app, "Acme", &list);
        QVERIFY(page);
        QCOMPARE(shownNames(list).mid(0, 2), (QStringList{"Beta", "Acme"}));
        QListView* rows = companiesList(list);
        auto rowOf = [&](const QString& name) {
            const QStringList names = shownNames(list);
            return rows->model()->index(int(names.indexOf(name)), 0);
        };
        auto chipCount = [&](const QString& label) {
            for (auto* chip : list->findChildren<vorlin::VorlinChip*>())
                if (chip->label() == label)
                    return chip->count();
            return -1;
        };
        QCOMPARE(chipCount("Applied"), 1);
        QCOMPARE(chipCount("In Contact"), 1);
        // Before an action is added, Acme's row has no pending action.
        QVERIFY(!rowOf("Acme").data(vorlin::CompanyRows::PendingRole).toBool());

        pickStatus(page, "In Contact");
        QTRY_COMPARE(badgeStatus(page), QStringLiteral("In Contact"));
        QWidget* tab = showCompanyTab(page, "Actions");
        click(findNamed<QWidget>(tab, "actionsFab"));
        QWidget* dialog = waitForDialog(page);
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "Call Dana");
        click(findNamed<QWidget>(dialog, "addActionSave"));
        QVERIFY(waitForNoDialog(page));
        QTRY_COMPARE(app.rows("action_items", "company_id=eq." + id).size(), 1);

        // Every GET now waits in the proxy, so the list still shows its old rows while the test
        // scrolls.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.method == "GET"; };
        click(findNamed<QWidget>(page, "appBarBack"));
        QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(list));
        // the page takes the focus back first, which brings its current row into view
        QTRY_VERIFY(QApplication::focusWidget() && list->isAncestorOf(QApplication::focusWidget()));
        QTest::qWait(50);
        // Half of the maximum gives a position above zero, so the later check can tell a kept
        // position from a reset one.
        rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum() / 2);
        const int scrolled = rows->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QTRY_VERIFY(app.proxy().heldCount() >= 2);
        // The rows shown stay until the new ones arrive.
        QCOMPARE(shownNames(list).mid(0, 2), (QStringList{"Beta", "Acme"}));
        app.proxy().hold = nullptr;
        // release() is called once per held request until none is left.
        while (app.proxy().heldCount() > 0)
            app.proxy().release();

        // The status change gave Acme a newer update, so it now comes before Beta; its pending
        // role and status follow the page's changes.
        QTRY_COMPARE(shownNames(list).mid(0, 2), (QStringList{"Acme", "Beta"}));
        QTRY_VERIFY(rowOf("Acme").data(vorlin::CompanyRows::PendingRole).toBool());
        QCOMPARE(rowOf("Acme").data(vorlin::CompanyRows::StatusRole).toString(),
                 QStringLiteral("In Contact"));
        // The status moved from Applied to In Contact, so the counts go from 1 and 1 to 0 and 2.
        QCOMPARE(chipCount("Applied"), 0);
        QCOMPARE(chipCount("In Contact"), 2);
        QCOMPARE(shownNames(list).size(), 26);
        // The list still shows all 26 rows and keeps the scroll position the test set; one list
        // refetch happened in all.
        QCOMPARE(rows->verticalScrollBar()->value(), scrolled);
        QCOMPARE(listFetches(app), 2);
    }

    // Four answers to the confirmation: only "delete" expects the company gone. "refused"
    // confirms, but the backend answers 500.
    void deleteAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("dismissed") << "escape" << false;
        QTest::newRow("Delete") << "delete" << true;
        QTest::newRow("Delete refused") << "refused" << false;
    }
    void deleteAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        AppFixture app(QStringLiteral("detail-delete"));
        const QString id = app.insertCompany({{"name", "Acme"}})["id"].toString();
        app.insertCompany({{"name", "Beta"}});
        // Only DELETE requests to companies fail; every other request passes through.
        if (answer == "refused")
            app.proxy().intercept = [](const ProxiedRequest& request) -> std::optional<CannedReply> {
                if (request.is("DELETE", "/rest/v1/companies"))
                    return CannedReply{500, R"({"message":"Injected failure"})"};
                return std::nullopt;
            };
        app.start(QStringLiteral("/companies"));
        CompaniesListScreen* list = nullptr;
        CompanyDetailScreen* page = openFromList(app, "Acme", &list);
        QVERIFY(page);
        click(findNamed<QWidget>(page, "companyMenuButton"));
        auto* menu = findNamed<QMenu>(page, "companyMenu");
        QTRY_VERIFY(menu->isVisible());
        // The menu holds exactly one action, so triggering index 0 is the delete.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Delete company"));
        menu->hide();
        menu->actions()[0]->trigger();
        QTRY_VERIFY(topDialog(page));
        QWidget* card = topDialog(page);
        QCOMPARE(findNamed<QWidget>(card, "confirmDialogTitle")->property("text").toString(),
                 QStringLiteral("Delete Company?"));
        QCOMPARE(findNamed<QWidget>(card, "confirmDialogMessage")->property("text").toString(),
                 QStringLiteral("This will permanently delete \"Acme\" and all related data."));
        if (answer == "cancel")
            click(findNamed<QWidget>(card, "confirmDialogCancel"));
        else if (answer == "escape")
            QTest::keyClick(card, Qt::Key_Escape);
        else
            click(findNamed<QWidget>(card, "confirmDialogConfirm"));
        QTRY_VERIFY(!topDialog(page));

        // After a delete, the page goes away and the list shows the list screen again. The DELETE
        // names the company by id=eq.<id>, and the row is gone from the backend.
        if (deleted) {
            QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(list));
            QCOMPARE(app.proxy().count("DELETE", "/rest/v1/companies"), 1);
            QCOMPARE(app.proxy().matching("DELETE", "/rest/v1/companies")[0].param("id"), "eq." + id);
            QVERIFY(app.rows("companies", "id=eq." + id).isEmpty());
            // The list fetches again and no longer offers the deleted company.
            QTRY_COMPARE(shownNames(list), QStringList{"Beta"});
            QCOMPARE(listFetches(app), 2);
        } else if (answer == "refused") {
            // The snack bar puts the backend's message after a fixed prefix, and the page stays
            // with the row still stored.
            QTRY_COMPARE(kit::ui::shownSnackBarText(page),
                         QStringLiteral("Failed to delete company: Injected failure"));
            QCOMPARE(app.currentPage(), static_cast<QWidget*>(page));
            QVERIFY(viewShown(page));
            QCOMPARE(app.rows("companies", "id=eq." + id).size(), 1);
        } else {
            // For cancel and escape, the 50 ms wait gives a late DELETE time to appear before the
            // count of zero is checked.
            QTest::qWait(50);
            QCOMPARE(app.currentPage(), static_cast<QWidget*>(page));
            QCOMPARE(app.proxy().count("DELETE", "/rest/v1/companies"), 0);
        }
    }

    // Two pages for a company that cannot be shown. A failed read shows an error scaffold with the
    // backend's message. A read that finds no row shows "Not Found".
    void pagesWithoutACompany_data() {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("failed load") << true << "detailErrorScaffold"
                                     << "Error"
                                     << "relation is on fire";
        QTest::newRow("no such company") << false << "companyNotFound"
                                         << "Not Found"
                                         << "Company not found.";
    }
    void pagesWithoutACompany() {
        QFETCH(bool, failing);
        QFETCH(QString, pageName);
        QFETCH(QString, title);
        QFETCH(QString, message);
        AppFixture app(QStringLiteral("detail-missing"));
        if (failing) {
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                // Only single-company reads fail, so the list still loads.
                if (r.is("GET", "/rest/v1/companies") && r.param("id").startsWith("eq."))
                    return CannedReply{500, R"({"message":"relation is on fire"})"};
                return std::nullopt;
            };
        }
        app.start(QStringLiteral("/companies"));
        openCompanies(app);
        // A fresh random id matches no stored company.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // push is awaited inside a detached coroutine, so the test does not block on it and polls
        // for the page instead.
        kit::async::runDetached(
            [&app, id]() -> QCoro::Task<void> { co_await app.router()->push("/companies/" + id); }, "push");
        QTRY_VERIFY(detailPage(app));
        CompanyDetailScreen* page = detailPage(app);
        QTRY_VERIFY(findNamed<vorlin::ScaffoldPage>(page, pageName));
        auto* scaffold = findNamed<vorlin::ScaffoldPage>(page, pageName);
        QCOMPARE(scaffold->title(), title);
        if (failing) {
            auto* failure = qobject_cast<vorlin::LoadFailure*>(scaffold->body());
            QVERIFY(failure);
            QCOMPARE(failure->text(), message);
            // Retry reads it again: no company of that id.
            app.proxy().intercept = nullptr;
            click(findNamed<QAbstractButton>(failure, "detailErrorRetry"));
            QTRY_VERIFY(findNamed<vorlin::ScaffoldPage>(page, "companyNotFound"));
            scaffold = findNamed<vorlin::ScaffoldPage>(page, "companyNotFound");
        } else {
            auto* body = qobject_cast<kit::ui::CenteredMessage*>(scaffold->body());
            QVERIFY(body);
            QCOMPARE(body->text(), message);
        }
        // Neither outcome creates the company view; the scaffold's back button returns to the
        // list.
        QVERIFY(!findNamed<QWidget>(page, "companyDetailView"));
        click(scaffold->backButton());
        QTRY_VERIFY(qobject_cast<CompaniesListScreen*>(app.currentPage()));
    }

    void tabRowsFetchAgainOnRefresh_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("path");
        // Each row names the tab's label, the prefix of its RefreshableArea's object name and the
        // path its rows are read from.
        QTest::newRow("actions") << "Actions"
                                 << "actions" << QByteArray("/rest/v1/action_items");
        QTest::newRow("interviews") << "Interviews"
                                    << "interviews" << QByteArray("/rest/v1/interviews");
        QTest::newRow("contacts") << "Contacts"
                                  << "contacts" << QByteArray("/rest/v1/company_contacts");
        QTest::newRow("applications") << "Applications"
                                      << "applications" << QByteArray("/rest/v1/applications");
        QTest::newRow("offers") << "Offers"
                                << "offers" << QByteArray("/rest/v1/offers");
    }
    void tabRowsFetchAgainOnRefresh() {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QByteArray, path);
        AppFixture app(QStringLiteral("detail-refresh"));
        const QString id = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // Every tab gets one row, so each tab has content to refresh. The contact is linked by a
        // row in company_contacts, written through the api directly.
        app.insertRow("action_items", {{"company_id", id}, {"title", "Follow up"}});
        app.insertRow("interviews", {{"company_id", id}, {"round", "Technical"}});
        app.insertRow("applications", {{"company_id", id}, {"role_title", "Engineer"}});
        app.insertRow("offers", {{"company_id", id}, {"role_title", "Engineer"}});
        const QString contact = app.insertRow("contacts", {{"name", "Ana"}})["id"].toString();
        app.api().insertRow("company_contacts", app.user().accessToken,
                            QJsonObject{{"company_id", id}, {"contact_id", contact}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        showTab(page, label);
        auto* refreshable = findNamed<kit::ui::RefreshableArea>(page, name + "Refreshable");
        QTRY_VERIFY(refreshable && refreshable->isVisible());
        const int before = app.proxy().count("GET", path);
        // refresh() must report that it started; the GET count for the tab's path must then rise
        // above what it was before.
        QVERIFY(refreshable->refresh());
        QTRY_VERIFY(app.proxy().count("GET", path) > before);
        QTRY_VERIFY(refreshable->isVisible());
    }

    void tabsAreMadeWhenShown() {
        AppFixture app(QStringLiteral("detail-tabs"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        // No status: the name alone in the app bar.
        QCOMPARE(badgeStatus(page), QString());
        // The guard turns null once the Overview tab is destroyed, which shows tabs are built when
        // shown and removed when left.
        QPointer<QWidget> overview = findNamed<vorlin::OverviewTab>(page, "overviewTab");
        QVERIFY(overview);
        showTab(page, "Activity");
        QVERIFY(!overview);
        QVERIFY(findNamed<vorlin::ActivityTab>(page, "activityTab"));
        showTab(page, "Applications");
        QVERIFY(!findNamed<vorlin::ActivityTab>(page, "activityTab"));
        QVERIFY(findNamed<QWidget>(page, "applicationsTab"));
        showTab(page, "Overview");
        QVERIFY(findNamed<vorlin::OverviewTab>(page, "overviewTab"));
        QCOMPARE(page->currentTab(), 0);
    }

    void statusPickerSendsOnlyAChange() {
        AppFixture app(QStringLiteral("detail-status"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"status", "Applied"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        // Leaving and coming back rebuilds the Overview, which must still show the stored status.
        showTab(page, "Activity");
        showTab(page, "Overview");
        QCOMPARE(findNamed<vorlin::StatusBadge>(page, "overviewStatusBadge")->status(),
                 QStringLiteral("Applied"));

        // Choosing the current status and dismissing the picker both send no PATCH; the 50 ms wait
        // lets a late request show up.
        pickStatus(page, "Applied");
        QTRY_VERIFY(!topDialog(page));
        pickStatus(page, "");
        QTRY_VERIFY(!topDialog(page));
        QTest::qWait(50);
        QVERIFY(patches(app, "companies").isEmpty());

        pickStatus(page, "Interviewing");
        QTRY_COMPARE(patches(app, "companies").size(), 1);
        const QJsonObject sent = patches(app, "companies")[0];
        // The body carries the new status and updated_at and nothing else.
        QCOMPARE(keys(sent), (QStringList{"status", "updated_at"}));
        QCOMPARE(sent["status"].toString(), QStringLiteral("Interviewing"));
        QCOMPARE(app.proxy().matching("PATCH", "/rest/v1/companies")[0].param("id"), "eq." + id);
        // The header follows once the company was fetched again; the tab stays where it was.
        QTRY_COMPARE(badgeStatus(page), QStringLiteral("Interviewing"));
        // The header only follows after a second single-company read, and the current tab stays on
        // Overview.
        QCOMPARE(companyFetches(app, id), 2);
        QCOMPARE(page->currentTab(), 0);
        QCOMPARE(findNamed<vorlin::StatusBadge>(page, "overviewStatusBadge")->status(),
                 QStringLiteral("Interviewing"));
    }

    void statusPickerStartsOnTheCurrentStatus() {
        AppFixture app(QStringLiteral("detail-status-keys"));
        app.insertCompany({{"name", "Acme"}, {"status", "In Contact"}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        click(findNamed<QWidget>(page, "changeStatusButton"));
        QVERIFY(waitFor([&] { return topDialog(page) != nullptr; }));
        const QList<QAbstractButton*> options =
            topDialog(page)->findChildren<QAbstractButton*>("statusOption");
        // The picker opens with focus on the option for the current status.
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), QStringLiteral("In Contact"));
        const qsizetype at = options.indexOf(focused);
        // The current status must not be the last option, so there is one after it for the Down
        // key to reach.
        QVERIFY(at >= 0 && at + 1 < options.size());
        const QString next = options[at + 1]->text();

        // Down moves focus to the next option in the order findChildren returns, and Return
        // chooses it; that status is what gets sent and shown.
        QTest::keyClick(focused, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), options[at + 1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(patches(app, "companies").size(), 1);
        QCOMPARE(patches(app, "companies")[0]["status"].toString(), next);
        QTRY_COMPARE(badgeStatus(page), next);
    }

    void starsWriteTheLevel() {
        AppFixture app(QStringLiteral("detail-stars"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        // Without a status, "Pipeline Status" holds only "Change".
        QVERIFY(!findNamed<QWidget>(page, "overviewStatusBadge")->isVisible());
        QVERIFY(findNamed<QWidget>(page, "changeStatusButton")->isVisible());
        // With no interest level stored, the Overview shows "0/5".
        QCOMPARE(text(page, "overviewLevel"), QStringLiteral("0/5"));
        click(starOf(page, 1));
        QTRY_COMPARE(text(page, "overviewLevel"), QStringLiteral("1/5"));
        // value(0) gives an empty object when nothing was sent, so the keys comparison fails
        // cleanly instead of indexing past the end.
        QCOMPARE(keys(patches(app, "companies").value(0)), (QStringList{"interest_level", "updated_at"}));
        QCOMPARE(patches(app, "companies")[0]["interest_level"].toInt(), 1);
        // The current level again is still written.
        QTRY_VERIFY(starOf(page, 1));
        click(starOf(page, 1));
        QTRY_COMPARE(patches(app, "companies").size(), 2);
    }

    void notesEditorStoresTheTextAsTyped_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("card");
        // The first row has notes equal to the text sent. The second has no notes key at all. The
        // third empties stored notes, and the card then reads "No notes.".
        QTest::newRow("unchanged is still sent") << "Call Ana"
                                                 << "Call Ana"
                                                 << "Call Ana";
        QTest::newRow("not trimmed") << ""
                                     << "  spaced out  "
                                     << "  spaced out  ";
        QTest::newRow("emptied stores the empty text") << "Call Ana"
                                                       << ""
                                                       << "No notes.";
    }
    void notesEditorStoresTheTextAsTyped() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, card);
        AppFixture app(QStringLiteral("detail-notes-editor"));
        QJsonObject row{{"name", "Acme"}};
        if (!before.isEmpty())
            row.insert("notes", before);
        const QString id = app.insertCompany(row)["id"].toString();
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        QCOMPARE(text(page, "overviewNotes"), before.isEmpty() ? QStringLiteral("No notes.") : before);
        editNotes(page, typed);
        QTRY_COMPARE(patches(app, "companies").size(), 1);
        QCOMPARE(keys(patches(app, "companies")[0]), (QStringList{"notes", "updated_at"}));
        QCOMPARE(patches(app, "companies")[0]["notes"].toString(), typed);
        QTRY_COMPARE(text(page, "overviewNotes"), card);
        const QJsonValue stored = app.rows("companies", "id=eq." + id)[0].toObject()["notes"];
        // An emptied text is stored as an empty string, not as null.
        QVERIFY(stored.isString());
        QCOMPARE(stored.toString(), typed);
    }

    void failedUpdateKeepsWhatWasShown() {
        AppFixture app(QStringLiteral("detail-update-fail"));
        app.insertCompany({{"name", "Acme"}, {"status", "Applied"}, {"interest_level", 2}});
        // Every PATCH to companies fails, so neither the status nor the level may change on
        // screen.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.method == "PATCH" && r.path == "/rest/v1/companies")
                return CannedReply{500, R"({"message":"write refused"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        pickStatus(page, "Closed");
        QTRY_COMPARE(kit::ui::shownSnackBarText(page), QStringLiteral("Error: write refused"));
        QCOMPARE(findNamed<vorlin::StatusBadge>(page, "overviewStatusBadge")->status(),
                 QStringLiteral("Applied"));
        // The star click sends a second PATCH. After the 50 ms wait the level still reads 2/5 and
        // the header still shows Applied.
        click(starOf(page, 5));
        QTRY_COMPARE(patches(app, "companies").size(), 2);
        QTest::qWait(50);
        QCOMPARE(text(page, "overviewLevel"), QStringLiteral("2/5"));
        QCOMPARE(badgeStatus(page), QStringLiteral("Applied"));
    }

    void detailsAndLinks_data() {
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<QStringList>("details"); // label=value
        QTest::addColumn<QStringList>("links");   // label=link
        QTest::addColumn<QStringList>("opened");  // what tapping each link hands to the system
        // A detail with no value shows an em dash. Current Round is only listed when set.
        // inbound_recruiter is shown as "Inbound Recruiter", while cold_email is shown as stored.
        QTest::newRow("bare") << QJsonObject{}
                              << QStringList{"Contact Origin=\u2014", "Industry=\u2014", "Size=\u2014",
                                             "Location=\u2014"}
                              << QStringList() << QStringList();
        QTest::newRow("all set, web links open")
            << QJsonObject{{"current_round", "Onsite"},
                           {"contact_origin", "inbound_recruiter"},
                           {"industry", "Software"},
                           {"size", "51-200"},
                           {"location", "Berlin"},
                           {"website", "https://acme.example/jobs?a=1"},
                           {"glassdoor_url", "http://glassdoor.example/acme"}}
            << QStringList{"Current Round=Onsite", "Contact Origin=Inbound Recruiter", "Industry=Software",
                           "Size=51-200", "Location=Berlin"}
            << QStringList{"Website=https://acme.example/jobs?a=1", "Glassdoor=http://glassdoor.example/acme"}
            << QStringList{"https://acme.example/jobs?a=1", "http://glassdoor.example/acme"};
        // In these rows, the http and https links are handed to the opener. The javascript:, file:
        // and scheme-less links are listed but never opened.
        QTest::newRow("other origin as stored; links that are no web address do not open")
            << QJsonObject{{"contact_origin", "cold_email"},
                           {"website", "javascript:alert(1)"},
                           {"glassdoor_url", "file:///etc/passwd"}}
            << QStringList{"Contact Origin=cold_email", "Industry=\u2014", "Size=\u2014", "Location=\u2014"}
            << QStringList{"Website=javascript:alert(1)", "Glassdoor=file:///etc/passwd"} << QStringList();
        QTest::newRow("a link without a scheme does not open")
            << QJsonObject{{"website", "acme.example"}}
            << QStringList{"Contact Origin=\u2014", "Industry=\u2014", "Size=\u2014", "Location=\u2014"}
            << QStringList{"Website=acme.example"} << QStringList();
    }
    void detailsAndLinks() {
        QFETCH(QJsonObject, values);
        QFETCH(QStringList, details);
        QFETCH(QStringList, links);
        QFETCH(QStringList, opened);
        AppFixture app(QStringLiteral("detail-links"));
        values.insert("name", "Acme");
        app.insertCompany(values);
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        QStringList shownDetails;
        // Each detail is read as label=value, in the order the rows appear.
        for (auto* row : findNamed<QWidget>(page, "overviewDetails")->findChildren<QWidget*>("detailRow"))
            shownDetails << text(row, "detailLabel") + "=" + text(row, "detailValue");
        QCOMPARE(shownDetails, details);
        QStringList shownLinks;
        const auto rows =
            findNamed<QWidget>(page, "overviewLinks")->findChildren<QAbstractButton*>("linkRow");
        // A link's tooltip holds its address, so each entry reads as text=address.
        for (auto* row : rows)
            shownLinks << row->text() + "=" + row->toolTip();
        QCOMPARE(shownLinks, links);
        // Tab reaches the links in reading order: after the stars, before the notes' button
        QList<QWidget*> stops;
        // Walks the focus chain once round, from the page back to itself, and keeps only
        // Tab-reachable widgets inside the page.
        for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && page->isAncestorOf(w))
                stops << w;
        }
        const qsizetype notesAt = stops.indexOf(findNamed<QWidget>(page, "editNotesButton"));
        // before starts at the last star's place in the chain. Each link must come after it and
        // before the notes button, and before then moves to that link, so the links must also be
        // in order.
        qsizetype before = -1;
        for (int k = 1; k <= 5; ++k)
            before = std::max(before, stops.indexOf(starOf(page, k)));
        QVERIFY(before >= 0 && notesAt > before);
        for (auto* row : rows) {
            const qsizetype at = stops.indexOf(row);
            QVERIFY2(at > before && at < notesAt, qPrintable(row->text()));
            before = at;
        }
        // The "noLinks" label exists only when there are no links.
        QCOMPARE(findNamed<QWidget>(page, "noLinks") != nullptr, links.isEmpty());
        if (links.isEmpty())
            QCOMPARE(text(page, "noLinks"), QStringLiteral("No links added."));
        for (auto* row : rows)
            click(row);
        QTest::qWait(50);
        QStringList handed;
        // The fake opener records every URL handed to the system; clicks that open nothing leave
        // no entry.
        for (const QUrl& url : app.fakes().linkOpener->opened)
            handed << url.toString();
        QCOMPARE(handed, opened);
    }

    void activityOrderAndNotes_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("stored") << false;
        QTest::newRow("failed") << true;
    }
    void activityOrderAndNotes() {
        QFETCH(bool, failing);
        AppFixture app(QStringLiteral("detail-activity"));
        const QString id = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // Only the three entries below: the one the backend wrote for the insert goes.
        QCOMPARE(app.api()
                     .send("DELETE", "/rest/v1/activity_log?company_id=eq." + id, app.user().accessToken)
                     .status,
                 204);
        const QStringList words{"Email", "Call", "Interview"};
        QStringList ids;
        // Entry i occurred 3 - i hours ago, so Email (ids[0]) is the oldest and Interview (ids[2])
        // the newest. That is why entries[0] is ids[2] while newest first.
        for (int i = 0; i < 3; ++i) {
            ids << app.insertRow("activity_log", {{"company_id", id},
                                                  {"type", words[i]},
                                                  {"description", words[i] + " entry"},
                                                  {"occurred_at", localStamp(-3600 * (3 - i))}})["id"]
                       .toString();
        }
        if (failing) {
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.method == "PATCH" && r.path == "/rest/v1/activity_log")
                    return CannedReply{500, R"({"message":"annotation refused"})"};
                return std::nullopt;
            };
        }
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        showTab(page, "Activity");
        auto* timeline = findNamed<vorlin::ActivityTimeline>(page, "activityTimeline");
        QTRY_COMPARE(timeline->entries().size(), 3);
        QCOMPARE(timeline->entries()[0].id, ids[2]);
        auto* order = findNamed<QAbstractButton>(page, "activityOrderButton");
        QCOMPARE(order->text(), QStringLiteral("Newest first"));
        const int fetches = app.proxy().count("GET", "/rest/v1/activity_log");
        QCOMPARE(fetches, 1);

        // Reversing the order puts ids[0] first without another activity_log read.
        click(order);
        QTRY_COMPARE(timeline->entries()[0].id, ids[0]);
        QCOMPARE(order->text(), QStringLiteral("Oldest first"));
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/activity_log"), fetches);

        // A note on the top entry (the oldest now).
        QTRY_VERIFY(!timeline->findChildren<QAbstractButton*>("timelineNoteButton").isEmpty());
        click(timeline->findChildren<QAbstractButton*>("timelineNoteButton")[0]);
        QTRY_VERIFY(topDialog(page));
        findNamed<QPlainTextEdit>(topDialog(page), "annotationField")->setPlainText("  Called back  ");
        click(findNamed<QWidget>(topDialog(page), "annotationSave"));
        QTRY_COMPARE(app.proxy().count("PATCH", "/rest/v1/activity_log"), 1);
        const ProxiedRequest sent = app.proxy().matching("PATCH", "/rest/v1/activity_log")[0];
        // The text is sent trimmed, as the annotation alone, for the top entry's id.
        QCOMPARE(sent.json().toObject(), (QJsonObject{{"annotation", "Called back"}}));
        QCOMPARE(sent.param("id"), "eq." + ids[0]);
        // A refused annotation shows the backend's message, causes no reread and leaves the entry
        // without one. A stored one is read back once and shown on the same entry.
        if (failing) {
            QTRY_COMPARE(kit::ui::shownSnackBarText(page), QStringLiteral("Error: annotation refused"));
            QCOMPARE(app.proxy().count("GET", "/rest/v1/activity_log"), fetches);
            QVERIFY(!timeline->entries()[0].annotation);
        } else {
            QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/activity_log"), fetches + 1);
            QTRY_COMPARE(timeline->entries()[0].annotation.value_or(QString()),
                         QStringLiteral("Called back"));
            QCOMPARE(timeline->entries()[0].id, ids[0]);
        }
    }

    void notesTabStartsCleanAndClickShowsSave() {
        AppFixture app(QStringLiteral("detail-notes-start"));
        app.insertCompany({{"name", "Acme"}, {"notes", ""}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        showTab(page, "Notes");
        auto* notes = findNamed<vorlin::NotesTab>(page, "notesTab");
        auto* field = findNamed<QPlainTextEdit>(notes, "notesField");
        // Empty stored notes give an empty field that shows the placeholder.
        QCOMPARE(field->toPlainText(), QString());
        QCOMPARE(field->placeholderText(),
                 QStringLiteral("Notes about this company, culture, contacts\u2026"));
        QCOMPARE(text(notes, "notesHeader"), QStringLiteral("Free-form notes"));
        auto* save = findNamed<QPushButton>(notes, "notesSaveButton");
        QVERIFY(!save->isVisible());
        // The save button is hidden until the field is clicked; the click alone is enough to mark
        // the tab dirty.
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_VERIFY(save->isVisible());
        QVERIFY(notes->isDirty());
    }

    void savingTheNotesTab_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("saved") << false;
        QTest::newRow("failed") << true;
    }
    void savingTheNotesTab() {
        QFETCH(bool, failing);
        AppFixture app(QStringLiteral("detail-notes-save"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"notes", "Old"}})["id"].toString();
        if (failing) {
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.method == "PATCH" && r.path == "/rest/v1/companies")
                    return CannedReply{500, R"({"message":"disk full"})"};
                return std::nullopt;
            };
        }
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        showTab(page, "Notes");
        auto* notes = findNamed<vorlin::NotesTab>(page, "notesTab");
        auto* field = findNamed<QPlainTextEdit>(notes, "notesField");
        QCOMPARE(field->toPlainText(), QStringLiteral("Old"));
        // Selecting everything and deleting leaves an empty text; the save sends it as "" along
        // with updated_at.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        auto* save = findNamed<QPushButton>(notes, "notesSaveButton");
        QTRY_VERIFY(save->isVisible());
        click(save);
        QTRY_COMPARE(patches(app, "companies").size(), 1);
        QCOMPARE(keys(patches(app, "companies")[0]), (QStringList{"notes", "updated_at"}));
        QCOMPARE(patches(app, "companies")[0]["notes"].toString(), QString());
        // On failure, the button stops showing busy and stays visible, and the header keeps its
        // plain title.
        if (failing) {
            QTRY_COMPARE(kit::ui::shownSnackBarText(page), QStringLiteral("Error saving: disk full"));
            QTRY_VERIFY(!kit::ui::isButtonBusy(save));
            QVERIFY(save->isVisible());
            QCOMPARE(text(notes, "notesHeader"), QStringLiteral("Free-form notes"));
        } else {
            QTRY_VERIFY(!save->isVisible());
            // On success, the button hides and the header shows a 12-hour time, for example "Saved
            // 9:05 PM".
            QVERIFY(QRegularExpression("^Saved (1[0-2]|[1-9]):[0-5][0-9] (AM|PM)$")
                        .match(text(notes, "notesHeader"))
                        .hasMatch());
            QCOMPARE(app.rows("companies", "id=eq." + id)[0].toObject()["notes"].toString(), QString());
            // The Overview's card reads the fetched record.
            QTRY_COMPARE(companyFetches(app, id), 2);
            showTab(page, "Overview");
            // The refetch was sent; its answer may still be on the way.
            QTRY_COMPARE(text(page, "overviewNotes"), QStringLiteral("No notes."));
        }
    }

    void textTypedWhileSavingStaysUnsaved() {
        AppFixture app(QStringLiteral("detail-notes-typing"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        showTab(page, "Notes");
        auto* notes = findNamed<vorlin::NotesTab>(page, "notesTab");
        auto* field = findNamed<QPlainTextEdit>(notes, "notesField");
        auto* save = findNamed<QPushButton>(notes, "notesSaveButton");
        QTest::keyClicks(field, "First");
        QTRY_VERIFY(save->isVisible());
        // The save's PATCH is held, so more text can be typed while the save is still in flight.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.method == "PATCH"; };
        click(save);
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QTest::keyClicks(field, " and more");
        app.proxy().hold = nullptr;
        app.proxy().release();
        QTRY_VERIFY(!notes->isSaving());
        QTest::qWait(50);
        // The PATCH sent "First", so once it completes, the field's "First and more" still counts
        // as unsaved.
        QVERIFY(notes->isDirty());
        QVERIFY(save->isVisible());
        QCOMPARE(patches(app, "companies")[0]["notes"].toString(), QStringLiteral("First"));
        QCOMPARE(field->toPlainText(), QStringLiteral("First and more"));
    }

    // Typed text outlives a visit to other tabs of the page; after a save, the fetched record leaves the
    // field and its cursor as they are.
    void notesKeepTypedTextAndCursor() {
        AppFixture app(QStringLiteral("detail-notes-kept"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"notes", "Old"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        showTab(page, "Notes");
        auto* field = findNamed<QPlainTextEdit>(page, "notesField");
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, " and new");
        // Each other tab destroys the Notes tab, yet the typed text comes back with the tab still
        // dirty and its save button shown.
        for (const char* other : {"Overview", "Activity", "Contacts"}) {
            showTab(page, other);
            QVERIFY(!findNamed<vorlin::NotesTab>(page, "notesTab"));
            showTab(page, "Notes");
            field = findNamed<QPlainTextEdit>(page, "notesField");
            QCOMPARE(field->toPlainText(), QStringLiteral("Old and new"));
            QVERIFY(findNamed<vorlin::NotesTab>(page, "notesTab")->isDirty());
            QVERIFY(findNamed<QPushButton>(page, "notesSaveButton")->isVisible());
        }
        QCOMPARE(patches(app, "companies").size(), 0);

        // The record fetched after the save carries a name changed elsewhere, so its arrival shows.
        QCOMPARE(app.api()
                     .sendJson("PATCH", "/rest/v1/companies?id=eq." + id, app.user().accessToken,
                               QJsonObject{{"name", "Acme Inc"}})
                     .status,
                 204);
        QTextCursor cursor = field->textCursor();
        // With the cursor set to 3, the "!" typed after the reread lands there, giving "Old! and
        // new"; the reread moved neither text nor cursor.
        cursor.setPosition(3);
        field->setTextCursor(cursor);
        click(findNamed<QWidget>(page, "notesSaveButton"));
        QTRY_COMPARE(text(page, "companyName"), QStringLiteral("Acme Inc"));
        QCOMPARE(patches(app, "companies").size(), 1);
        QCOMPARE(patches(app, "companies")[0]["notes"].toString(), QStringLiteral("Old and new"));
        QCOMPARE(field->textCursor().position(), 3);
        QTest::keyClicks(field, "!");
        QCOMPARE(field->toPlainText(), QStringLiteral("Old! and new"));

        // What is typed after the save is kept over again.
        showTab(page, "Overview");
        showTab(page, "Notes");
        QCOMPARE(findNamed<QPlainTextEdit>(page, "notesField")->toPlainText(),
                 QStringLiteral("Old! and new"));
        QVERIFY(findNamed<vorlin::NotesTab>(page, "notesTab")->isDirty());
    }

    void notesTabShowsTheLatestNotesWhileClean() {
        AppFixture app(QStringLiteral("detail-notes-latest"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"notes", "Before"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openFromList(app, "Acme");
        // The fetch that follows the Overview's change is held until the Notes tab is showing.
        app.proxy().hold = [id](const ProxiedRequest& r) {
            return r.is("GET", "/rest/v1/companies") && r.param("id") == "eq." + id;
        };
        editNotes(page, "From the overview");
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        showTab(page, "Notes");
        auto* field = findNamed<QPlainTextEdit>(page, "notesField");
        // The Notes tab first shows the old notes. Once the held read is released, the clean tab
        // takes the newer text and stays clean.
        QCOMPARE(field->toPlainText(), QStringLiteral("Before"));
        app.proxy().hold = nullptr;
        app.proxy().release();
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("From the overview"));
        QVERIFY(!findNamed<vorlin::NotesTab>(page, "notesTab")->isDirty());

        // Saving there now keeps what the Overview stored.
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, "!");
        click(findNamed<QWidget>(page, "notesSaveButton"));
        // The second PATCH carries the Overview's text with "!" added, so nothing the Overview
        // stored is lost.
        QTRY_COMPARE(patches(app, "companies").size(), 2);
        QCOMPARE(patches(app, "companies")[1]["notes"].toString(), QStringLiteral("From the overview!"));
    }
};

QTEST_MAIN(TestCompanyDetail)
#include "test_company_detail.moc"
