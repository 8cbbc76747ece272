// A company's Contacts tab and its "Link Contact" dialog, through the widgets in the whole application
// against the local backend. Set VORLIN_SHOTS_DIR to keep the pictures of the tab and the dialog.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/companies/tabs/contacts_tab.h"
#include "widgets/empty_state.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>
#include <ui/snack_bar.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using vorlin::CompanyDetailScreen;
using vorlin::ContactsTab;

namespace {

// Pairs the company page with its Contacts tab. The page is kept as well as the tab because
// failure snack bars are read from the page, not from the tab.
struct Shown {
    CompanyDetailScreen* page = nullptr;
    ContactsTab* tab = nullptr;
};

// Opens the company's page at its Contacts tab and waits until the links (or none) show.
Shown openContactsTab(AppFixture& app, const QString& company) {
    Shown shown;
    shown.page = openCompanyPage(app, company);
    shown.tab = qobject_cast<ContactsTab*>(showCompanyTab(shown.page, QStringLiteral("Contacts")));
    // qobject_cast gives null when the shown tab is not a ContactsTab, so a wrong tab fails here
    // with a message instead of crashing later on a null tab.
    if (!shown.tab)
        throw std::runtime_error("the Contacts tab is not shown");
    // The tab counts as loaded once its list, its empty state or its error view is visible. While
    // it is still fetching, none of the three is visible.
    auto settled = [&] {
        for (const char* name : {"contactsList", "contactsEmpty", "contactsError"}) {
            auto* w = findNamed<QWidget>(shown.tab, name);
            if (w && w->isVisible())
                return true;
        }
        return false;
    };
    // Polls up to 2000 times with 5 ms waits, about ten seconds at least. qWait keeps processing
    // events, so the backend replies can arrive and the tab can switch pages in between.
    for (int i = 0; i < 2000 && !settled(); ++i)
        QTest::qWait(5);
    // Checked once more because the loop can also end by running out of tries; only then is the
    // load reported as failed.
    if (!settled())
        throw std::runtime_error("the Contacts tab did not load");
    return shown;
}

// Reads "id" from a row returned by an insert. A missing or non-string id gives an empty QString
// rather than an error.
QString contactId(const QJsonObject& contact) {
    return contact["id"].toString();
}

// Inserts the join row straight through the API with the signed-in user's token, bypassing the UI.
// Tests use it to seed links before the app starts.
void link(AppFixture& app, const QString& companyId, const QString& contactId) {
    app.api().insertRow("company_contacts", app.user().accessToken,
                        {{"company_id", companyId}, {"contact_id", contactId}});
}

// findChildren also returns rows that exist but are hidden, so only the visible ones are kept.
// Every row helper below builds on this filter.
QList<QWidget*> shownRows(ContactsTab* tab) {
    QList<QWidget*> rows;
    for (auto* row : tab->findChildren<QWidget*>("contactLinkRow"))
        if (row->isVisible())
            rows << row;
    return rows;
}

QString text(const QObject* root, const char* name) {
    auto* t = findNamed<vorlin::StyledText>(root, name);
    return t ? t->text() : QStringLiteral("<none>");
}

QStringList rowNames(ContactsTab* tab) {
    QStringList names;
    for (auto* row : shownRows(tab))
        names << text(row, "contactName");
    return names;
}

// Throws instead of returning null, so a missing row stops the test with the name in the message.
QWidget* rowOf(ContactsTab* tab, const QString& name) {
    for (auto* row : shownRows(tab))
        if (text(row, "contactName") == name)
            return row;
    throw std::runtime_error("no row " + name.toStdString());
}

// The link dialog is reached only through the tab's floating button; this clicks it and returns
// the dialog once it is on top.
QWidget* openLinkDialog(ContactsTab* tab) {
    click(tab->floatingButton());
    return waitForDialog(tab);
}

QListView* offeredList(QWidget* dialog) {
    return findNamed<QListView>(dialog, "linkContactList");
}

// The offered rows as "name|subtitle"; empty while "No contacts match." shows.
QStringList offered(QWidget* dialog) {
    QStringList rows;
    QListView* list = offeredList(dialog);
    if (!list->isVisible())
        return rows;
    const QAbstractItemModel* model = list->model();
    // Rows are read from the model, not from painted items, so rows scrolled out of view still
    // count.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        rows << index.data(Qt::DisplayRole).toString() + "|" +
                    index.data(Qt::AccessibleDescriptionRole).toString();
    }
    return rows;
}

QStringList names(const QStringList& offeredRows) {
    QStringList result;
    for (const QString& row : offeredRows)
        result << row.section('|', 0, 0);
    return result;
}

// Matches the exact display text. scrollTo comes before the click so that visualRect describes an
// on-screen rectangle; a click at an off-screen row's centre would miss it.
void chooseOffered(QWidget* dialog, const QString& name) {
    QListView* list = offeredList(dialog);
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data().toString() == name) {
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            return;
        }
    }
    throw std::runtime_error("no offered contact " + name.toStdString());
}

// Only visible buttons count, so hidden buttons inside the dialog do not change the list.
QStringList buttonTexts(QWidget* dialog) {
    QStringList texts;
    for (auto* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible())
            texts << button->text();
    return texts;
}

// Counts GETs of the join table seen by the proxy. Tests take this count before an action and
// compare it afterwards, so exactly one refetch (or none) can be asserted.
int linkFetches(AppFixture& app) {
    return app.proxy().count("GET", "/rest/v1/company_contacts");
}

// Builds an interceptor that answers one method and path with HTTP 500 and a JSON body {"message":
// message}. Every other request gets nullopt and reaches the backend. The tab is expected to show
// "Error: " followed by that message.
std::function<std::optional<CannedReply>(const ProxiedRequest&)> failing(QByteArray method, QByteArray path,
                                                                         QByteArray message) {
    return [method, path, message](const ProxiedRequest& r) -> std::optional<CannedReply> {
        if (r.is(method, path))
            return CannedReply{500, QJsonDocument(QJsonObject{{"message", QString(message)}}).toJson()};
        return std::nullopt;
    };
}

} // namespace

class TestContactsTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two cases share the empty tab: no contacts at all, and three contacts that exist but are not
    // linked. Only the dialog's offered list differs between them.
    void emptyCompanyStillOpensTheDialog_data() {
        QTest::addColumn<QStringList>("contacts");
        QTest::newRow("user without contacts") << QStringList();
        QTest::newRow("contacts by name") << QStringList{"Zoe", "ana", "Bruno"};
    }
    void emptyCompanyStillOpensTheDialog() {
        QFETCH(QStringList, contacts);
        AppFixture app(QStringLiteral("contacts-empty"));
        app.insertCompany({{"name", "Acme"}});
        // These contacts are inserted without a link, so the tab stays empty while the dialog has
        // something to offer.
        for (const QString& name : contacts)
            app.insertRow("contacts", {{"name", name}});
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        auto* empty = findNamed<vorlin::EmptyState>(shown.tab, "contactsEmpty");
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->iconName(), QStringLiteral("people"));
        QCOMPARE(empty->title(), QStringLiteral("No contacts linked"));
        QCOMPARE(empty->message(), QStringLiteral("Link contacts from your network to this company."));
        // The empty state has no action button; the floating button checked next is the only way
        // to start linking.
        QVERIFY(!empty->actionButton());
        QVERIFY(shown.tab->floatingButton()->isVisible());

        QWidget* dialog = openLinkDialog(shown.tab);
        QCOMPARE(text(dialog, "linkContactTitle"), QStringLiteral("Link Contact"));
        // The dialog body has a fixed 360 by 360 size whether or not the list has rows.
        QCOMPARE(findNamed<QWidget>(dialog, "linkContactBody")->size(), QSize(360, 360));
        auto* search = findNamed<QLineEdit>(dialog, "linkContactSearch");
        QCOMPARE(search->placeholderText(), QStringLiteral("Search by name or email\u2026"));
        QVERIFY(!findNamed<QAction>(search, "linkContactSearchIcon")->icon().isNull());
        // QTRY because the search field may receive focus on a later event than the one that
        // showed the dialog.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        // Cancel is the only visible button. Choosing a row is itself the link action.
        QCOMPARE(buttonTexts(dialog), QStringList{"Cancel"});
        auto* noMatch = findNamed<vorlin::StyledText>(dialog, "linkContactNoMatch");
        if (contacts.isEmpty()) {
            QVERIFY(noMatch->isVisible());
            QCOMPARE(noMatch->text(), QStringLiteral("No contacts match."));
            QCOMPARE(noMatch->currentColor(), vorlin::tokens(noMatch).muted());
            QVERIFY(!offeredList(dialog)->isVisible());
        } else {
            QVERIFY(!noMatch->isVisible());
            // The expected order "Bruno", "Zoe", "ana" puts capitals before lower case, so the
            // order checked is by character code, not case-folded.
            QCOMPARE(names(offered(dialog)), (QStringList{"Bruno", "Zoe", "ana"}));
        }
        click(findNamed<QWidget>(dialog, "linkContactCancel"));
        QVERIFY(waitForNoDialog(shown.tab));
        // Cancelling sends no insert, and the tab keeps its empty state.
        QCOMPARE(app.proxy().count("POST", "/rest/v1/company_contacts"), 0);
        QVERIFY(findNamed<QWidget>(shown.tab, "contactsEmpty")->isVisible());
    }

    // Each row is "name|subtitle". Ana's subtitle is her role label rather than her email, Bruno
    // with no role shows his email, Maria Ana with only a job title shows nothing, and Zed shows
    // the unknown role "founder" as stored.
    void searchLooksAtNameAndEmailOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        const QStringList all{"Ana Lima|Hiring Manager", "Bruno Costa|BRUNO@globex.example", "Maria Ana|",
                              "Zed|founder"};
        QTest::newRow("nothing typed") << "" << all;
        // "ACME.EX" matches only Ana, through her email, so matching ignores case on the typed
        // side.
        QTest::newRow("part of an e-mail in capitals") << "ACME.EX" << QStringList{all[0]};
        // "bruno@GLOBEX" finds an email stored in capitals, so case is ignored on the stored side
        // too.
        QTest::newRow("e-mail stored in capitals") << "bruno@GLOBEX" << QStringList{all[1]};
        QTest::newRow("name or e-mail") << "ana" << QStringList{all[0], all[2]};
        // The typed text is not trimmed. " ana" matches "Maria Ana", where "Ana" follows a space,
        // but not "Ana Lima", where nothing comes before it.
        QTest::newRow("not trimmed") << " ana" << QStringList{all[2]};
        // Phone, role, job title, and even "founder" shown as Zed's subtitle, all find nothing:
        // only the name and email are searched.
        QTest::newRow("phone") << "555" << QStringList();
        QTest::newRow("role") << "hiring" << QStringList();
        QTest::newRow("role as stored") << "founder" << QStringList();
        QTest::newRow("job title") << "engineer" << QStringList();
    }
    void searchLooksAtNameAndEmailOnly() {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        AppFixture app(QStringLiteral("contacts-search"));
        app.insertCompany({{"name", "Acme"}});
        app.insertRow("contacts", {{"name", "Ana Lima"},
                                   {"email", "ana.lima@acme.example"},
                                   {"role", "hiring_manager"},
                                   {"phone", "555-0101"}});
        app.insertRow("contacts", {{"name", "Bruno Costa"}, {"email", "BRUNO@globex.example"}});
        app.insertRow("contacts", {{"name", "Maria Ana"}, {"job_title", "Engineer"}, {"phone", "555-0102"}});
        app.insertRow("contacts", {{"name", "Zed"}, {"role", "founder"}});
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        QWidget* dialog = openLinkDialog(shown.tab);
        auto* search = findNamed<QLineEdit>(dialog, "linkContactSearch");
        // keyClicks types character by character, so the filter runs after each key as a user
        // would trigger it.
        QTest::keyClicks(search, typed);
        QCOMPARE(search->text(), typed);
        QCOMPARE(offered(dialog), found);
        QCOMPARE(findNamed<QWidget>(dialog, "linkContactNoMatch")->isVisible(), found.isEmpty());
        // The offered contacts were fetched once, when the dialog opened.
        QCOMPARE(app.proxy().count("GET", "/rest/v1/contacts"), 1);
    }

    // Ana has role "employee". Linking her must send one insert with exactly the company and
    // contact ids, then refresh the tab once.
    void choosingAContactLinksIt() {
        AppFixture app(QStringLiteral("contacts-link"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QString anaId = contactId(app.insertRow("contacts", {{"name", "Ana"}, {"role", "employee"}}));
        app.insertRow("contacts", {{"name", "Bruno"}});
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        // Taken after the tab has loaded, so the later "+1" counts only the refresh that follows
        // the link.
        const int fetches = linkFetches(app);
        QWidget* dialog = openLinkDialog(shown.tab);
        chooseOffered(dialog, "Ana");
        QVERIFY(waitForNoDialog(shown.tab));
        const QList<ProxiedRequest> inserts = app.proxy().matching("POST", "/rest/v1/company_contacts");
        QCOMPARE(inserts.size(), 1);
        // The insert body may be a single row object or an array of rows; both shapes are reduced
        // to the first row before the comparison.
        QJsonValue body = inserts[0].json();
        if (body.isArray())
            body = body.toArray().first();
        QCOMPARE(body.toObject(), (QJsonObject{{"company_id", companyId}, {"contact_id", anaId}}));
        // QTRY because the list refreshes only after the insert reply and the refetch arrive.
        QTRY_COMPARE(rowNames(shown.tab), QStringList{"Ana"});
        QCOMPARE(linkFetches(app), fetches + 1);
        // The stored role "employee" shows as the label "Employee" under the name.
        QCOMPARE(text(rowOf(shown.tab, "Ana"), "contactSubtitle"), QStringLiteral("Employee"));
        QCOMPARE(app.rows("company_contacts", "company_id=eq." + companyId).size(), 1);
    }

    // "ana" matches "Ana Lima" and "Mariana" but not "Bruno", which leaves two matches to move
    // between with the keyboard.
    void linkFromTheKeyboard() {
        AppFixture app(QStringLiteral("contacts-link-keys"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        app.insertRow("contacts", {{"name", "Ana Lima"}});
        app.insertRow("contacts", {{"name", "Bruno"}});
        app.insertRow("contacts", {{"name", "Mariana"}});
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        QWidget* dialog = openLinkDialog(shown.tab);
        auto* search = findNamed<QLineEdit>(dialog, "linkContactSearch");
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, "ana");
        const QStringList matches = names(offered(dialog));
        QCOMPARE(matches.size(), 2);
        QListView* list = offeredList(dialog);
        // Tab goes into the matches too, not past them.
        QTest::keyClick(search, Qt::Key_Tab);
        // Tab from the search field moves into the match list rather than on to the dialog's
        // buttons, and Shift+Tab moves back.
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), search);

        // Down in the search field moves focus into the list and makes the first row current. A
        // second Down moves to row 1.
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        // Return links the current row and closes the dialog, with no extra confirmation.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(waitForNoDialog(shown.tab));
        // The expected name comes from the offered order rather than being written out, so the
        // check follows whatever order the dialog uses.
        QTRY_COMPARE(rowNames(shown.tab), QStringList{matches[1]});
        QCOMPARE(app.rows("company_contacts", "company_id=eq." + companyId).size(), 1);
    }

    // Ana is linked to Acme, so she is not offered. Bruno is linked only to Globex, so he is.
    // Carla is not linked at all.
    void linkedContactsAreNotOffered() {
        AppFixture app(QStringLiteral("contacts-linked"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QString otherId = app.insertCompany({{"name", "Globex"}})["id"].toString();
        link(app, companyId, contactId(app.insertRow("contacts", {{"name", "Ana"}})));
        // Linked to another company only: still offered here.
        link(app, otherId, contactId(app.insertRow("contacts", {{"name", "Bruno"}})));
        app.insertRow("contacts", {{"name", "Carla"}});
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        QWidget* dialog = openLinkDialog(shown.tab);
        // The tester watches the model for the rest of the test and reports any inconsistent row
        // signals as QtTest failures while the search filters rows away.
        QAbstractItemModelTester tester(offeredList(dialog)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(names(offered(dialog)), (QStringList{"Bruno", "Carla"}));
        // After "a", Bruno drops out because his name has no "a". After "an", Carla drops out too,
        // leaving the no-match text.
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "linkContactSearch"), "a");
        QCOMPARE(names(offered(dialog)), (QStringList{"Carla"}));
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "linkContactSearch"), "n");
        QVERIFY(offered(dialog).isEmpty());
        QVERIFY(findNamed<QWidget>(dialog, "linkContactNoMatch")->isVisible());
    }

    void linkRows_data() {
        QTest::addColumn<QJsonObject>("contact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("role and e-mail")
            << QJsonObject{{"name", "ana"}, {"role", "hiring_manager"}, {"email", "ana@acme.example"}}
            << "ana"
            << "A"
            << "Hiring Manager\nana@acme.example";
        QTest::newRow("e-mail without role")
            << QJsonObject{{"name", "Bruno"}, {"email", "bruno@acme.example"}} << "Bruno"
            << "B"
            << "\nbruno@acme.example";
        QTest::newRow("neither") << QJsonObject{{"name", "Carla"}, {"email", ""}} << "Carla"
                                 << "C"
                                 << "";
        QTest::newRow("role outside the table, empty name")
            << QJsonObject{{"name", ""}, {"role", "founder"}} << ""
            << "?"
            << "founder";
    }
    void linkRows() {
        QFETCH(QJsonObject, contact);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, subtitle);
        AppFixture app(QStringLiteral("contacts-rows"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // The linked contact is inserted from the data row, so one visible row is expected per
        // case.
        link(app, companyId, contactId(app.insertRow("contacts", contact)));
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        const QList<QWidget*> rows = shownRows(shown.tab);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(text(rows[0], "contactName"), name);
        QCOMPARE(findNamed<vorlin::InitialAvatar>(rows[0], "contactAvatar")->initial(), initial);
        QCOMPARE(text(rows[0], "contactSubtitle"), subtitle);
        // Each row carries its own unlink button, with a "link_off" icon and the tooltip "Unlink".
        auto* unlink = findNamed<vorlin::IconButton>(rows[0], "unlinkContactButton");
        QCOMPARE(unlink->iconName(), QStringLiteral("link_off"));
        QCOMPARE(unlink->toolTip(), QStringLiteral("Unlink"));
    }

    // The interceptor answers every join-table fetch with one row whose embedded contact is null.
    // The row still shows, with a dash for the name and the initial and an empty subtitle.
    void unreadableContactShowsADashAndCannotBeUnlinked() {
        AppFixture app(QStringLiteral("contacts-unreadable"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QJsonObject unreadable{{"company_id", companyId},
                                     {"contact_id", "9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d"},
                                     {"contacts", QJsonValue(QJsonValue::Null)}};
        // Compact JSON array with that single row, sent as the body of a 200 reply.
        const QByteArray rows = QJsonDocument(QJsonArray{unreadable}).toJson(QJsonDocument::Compact);
        app.proxy().intercept = [rows](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/company_contacts"))
                return CannedReply{200, rows};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        QCOMPARE(rowNames(shown.tab), QStringList{"\u2014"});
        QWidget* row = shownRows(shown.tab)[0];
        QCOMPARE(findNamed<vorlin::InitialAvatar>(row, "contactAvatar")->initial(), QStringLiteral("\u2014"));
        QCOMPARE(text(row, "contactSubtitle"), QString());
        // All proxied requests are counted before the click. After a 100 ms wait the count must be
        // unchanged, so unlinking this row sends nothing and leaves it in place.
        const int requests = static_cast<int>(app.proxy().requests.size());
        click(findNamed<QWidget>(row, "unlinkContactButton"));
        QTest::qWait(100);
        QCOMPARE(static_cast<int>(app.proxy().requests.size()), requests);
        QCOMPARE(rowNames(shown.tab), QStringList{"\u2014"});
    }

    // Unlinking Ana shows no confirmation, deletes exactly one join row, refetches once, and
    // leaves both Bruno's link and Ana's contact row in the store.
    void unlinkRemovesTheRowWithoutAsking() {
        AppFixture app(QStringLiteral("contacts-unlink"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QString anaId = contactId(app.insertRow("contacts", {{"name", "Ana"}}));
        link(app, companyId, anaId);
        link(app, companyId, contactId(app.insertRow("contacts", {{"name", "Bruno"}})));
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        QCOMPARE(rowNames(shown.tab).size(), 2);
        const int fetches = linkFetches(app);
        click(findNamed<QWidget>(rowOf(shown.tab, "Ana"), "unlinkContactButton"));
        QTRY_COMPARE(rowNames(shown.tab), QStringList{"Bruno"});
        QVERIFY(!topDialog(shown.tab));
        const QList<ProxiedRequest> deletes = app.proxy().matching("DELETE", "/rest/v1/company_contacts");
        QCOMPARE(deletes.size(), 1);
        // The delete is filtered by both ids as "eq." filters, so only this company's link to Ana
        // can match.
        QCOMPARE(deletes[0].param("company_id"), "eq." + companyId);
        QCOMPARE(deletes[0].param("contact_id"), "eq." + anaId);
        QCOMPARE(linkFetches(app), fetches + 1);
        QCOMPARE(app.rows("company_contacts", "company_id=eq." + companyId).size(), 1);
        // The contact itself stays.
        QCOMPARE(app.rows("contacts", "id=eq." + anaId).size(), 1);
    }

    // Each step fails one request. The snack bar must then read "Error: " followed by the message
    // passed to failing.
    void failuresShowTheError_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("fetching the contacts") << "fetch"
                                               << "Error: contacts unavailable";
        QTest::newRow("linking") << "link"
                                 << "Error: link refused";
        QTest::newRow("unlinking") << "unlink"
                                   << "Error: unlink refused";
    }
    void failuresShowTheError() {
        QFETCH(QString, step);
        QFETCH(QString, message);
        AppFixture app(QStringLiteral("contacts-failures"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QString anaId = contactId(app.insertRow("contacts", {{"name", "Ana"}}));
        link(app, companyId, anaId);
        app.insertRow("contacts", {{"name", "Bruno"}});
        // The interceptor is installed before start, but it only matches the request of the chosen
        // step. The tab's first load is never affected.
        if (step == "fetch")
            app.proxy().intercept = failing("GET", "/rest/v1/contacts", "contacts unavailable");
        else if (step == "link")
            app.proxy().intercept = failing("POST", "/rest/v1/company_contacts", "link refused");
        else if (step == "unlink")
            app.proxy().intercept = failing("DELETE", "/rest/v1/company_contacts", "unlink refused");
        app.start(QStringLiteral("/companies"));
        const Shown shown = openContactsTab(app, "Acme");
        const int fetches = linkFetches(app);

        if (step == "unlink") {
            click(findNamed<QWidget>(rowOf(shown.tab, "Ana"), "unlinkContactButton"));
        } else {
            click(shown.tab->floatingButton());
            // The offered contacts are fetched when the dialog is requested, so a failed fetch
            // shows the error instead of the dialog. The 50 ms wait lets a late dialog appear
            // before its absence is checked.
            if (step == "fetch") {
                QTRY_COMPARE(kit::ui::shownSnackBarText(shown.page), message);
                QTest::qWait(50);
                QVERIFY(!topDialog(shown.tab));
            } else {
                QWidget* dialog = waitForDialog(shown.tab);
                // In the link case the dialog opens normally; choosing Bruno sends the insert that
                // the interceptor refuses.
                chooseOffered(dialog, "Bruno");
                QTRY_COMPARE(app.proxy().count("POST", "/rest/v1/company_contacts"), 1);
            }
        }
        QTRY_COMPARE(kit::ui::shownSnackBarText(shown.page), message);
        QTest::qWait(50);
        // A failed link keeps the dialog open.
        QCOMPARE(topDialog(shown.tab) != nullptr, step == "link");
        // After any of the three failures the links are not refetched, the tab still lists only
        // Ana, and the store still holds her single link.
        QCOMPARE(linkFetches(app), fetches);
        QCOMPARE(rowNames(shown.tab), QStringList{"Ana"});
        QCOMPARE(app.rows("company_contacts", "company_id=eq." + companyId).size(), 1);
    }

    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // A fixed window size keeps the pictures the same between runs.
        AppFixture app(QStringLiteral("contacts-shots"), QSize(1180, 800));
        // The theme preference is set before start so the app opens in that theme.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        const QString companyId =
            app.insertCompany({{"name", "Acme Robotics"}, {"status", "Interviewing"}})["id"].toString();
        const QList<QJsonObject> contacts{
            {{"name", "Ana Lima"}, {"role", "hiring_manager"}, {"email", "ana.lima@acme.example"}},
            {{"name", "Bruno Costa"}, {"role", "internal_recruiter"}},
            {{"name", "Carla Mendes"}, {"email", "carla@talentfirst.example"}},
            {{"name", "David Okafor"}, {"role", "employee"}, {"email", "david.okafor@acme.example"}},
            {{"name", "Eva Novak"}, {"role", "external_recruiter"}, {"email", "eva@hirewell.example"}},
            {{"name", "Felix Braun"}},
        };
        for (int i = 0; i < contacts.size(); ++i) {
            const QString id = contactId(app.insertRow("contacts", contacts[i]));
            // Only the first four contacts are linked; Eva and Felix remain unlinked, which is why
            // the dialog later offers two rows.
            if (i < 4)
                link(app, companyId, id);
        }
        app.start(QStringLiteral("/companies"));
        // Waits until the window's colour tokens equal the chosen theme's palette, so no picture
        // is taken before the theme applies.
        QTRY_VERIFY(vorlin::tokens(app.window()) ==
                    (dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
        const Shown shown = openContactsTab(app, "Acme Robotics");
        QCOMPARE(rowNames(shown.tab).size(), 4);
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        // processEvents flushes pending paints before the grab. The grab is always taken and must
        // not be null; a file such as "contacts-tab-dark.png" is written only when the directory
        // variable is set.
        auto save = [&](const QString& name) {
            QCoreApplication::processEvents();
            const QImage shot = app.window()->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QVERIFY(shot.save(QDir(dir).filePath(name + "-" + theme + ".png")));
            }
        };
        save("contacts-tab");
        QWidget* dialog = openLinkDialog(shown.tab);
        QCOMPARE(offered(dialog).size(), 2);
        save("link-contact-dialog");
        // "zzz" matches no contact, so the third picture shows the no-match text.
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "linkContactSearch"), "zzz");
        save("link-contact-no-match");
    }
};

QTEST_MAIN(TestContactsTab)
#include "test_contacts_tab.moc"
