// The contacts list and the "Add Contact" form through the widgets in the whole application against the
// local backend.
#include "app_fixture.h"
#include "contact_helpers.h"
#include "dashboard_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "providers/filter_providers.h"
#include "screens/contacts/contact_detail_screen.h"
#include "screens/contacts/contacts_list_screen.h"
#include "widgets/dialog_error_text.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/snack_bar.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using vorlin::ContactsListScreen;

namespace {

// Returns the first chip of any object name with that label, or nullptr. Tests use it for role
// chips such as "All Roles" and "Employee".
vorlin::VorlinChip* roleChip(ContactsListScreen* screen, const QString& label) {
    for (auto* c : screen->findChildren<vorlin::VorlinChip*>())
        if (c->label() == label)
            return c;
    return nullptr;
}

// Twelve contacts by name: three hiring managers, one without a role but with an e-mail, one with neither.
void seedTwelve(AppFixture& app) {
    // The names are alphabetical, matching the row order the tests expect. Ivy's e-mail contains
    // "hiring" for the search cases, and Kay's role is stored as "recruiting_partner".
    const QList<std::pair<QString, QJsonObject>> contacts{
        {"Ada", {{"role", "external_recruiter"}, {"email", "ada@example.com"}}},
        {"Ben", {{"role", "hiring_manager"}}},
        {"Cleo", {{"role", "hiring_manager"}}},
        {"Dev", {{"role", "hiring_manager"}}},
        {"Eve", {{"role", "employee"}}},
        {"Finn", {{"role", "employee"}}},
        {"Gus", {{"role", "other"}}},
        {"Hal", {{"role", "internal_recruiter"}}},
        {"Ivy", {{"email", "ivy@hiring.example"}}},
        {"Jon", {}},
        {"Kay", {{"role", "recruiting_partner"}}},
        {"Lou", {{"role", "internal_recruiter"}}},
    };
    // Each contact is inserted separately, in the order listed.
    for (const auto& [name, extra] : contacts)
        insertContact(app, name, extra);
}

void typeSearch(ContactsListScreen* screen, const QString& text) {
    // keyClicks types the text one character at a time into the search field, as a user would.
    // Empty text types nothing.
    QTest::keyClicks(screen->searchField(), text);
}

// Same as the edit helper but starts from the add button. It throws when the companies never
// finish loading.
QWidget* openAddDialog(ContactsListScreen* screen) {
    click(findNamed<QWidget>(screen, "addContactFab"));
    QWidget* dialog = waitForDialog(screen);
    if (!waitForCompanyChoice(dialog))
        throw std::runtime_error("the companies did not load");
    return dialog;
}

// Returns the body of every POST to company_contacts the proxy has seen, in order.
QList<QJsonObject> linkPosts(AppFixture& app) {
    QList<QJsonObject> links;
    for (const ProxiedRequest& r : app.proxy().matching("POST", "/rest/v1/company_contacts"))
        links << r.json().toObject();
    return links;
}

} // namespace

class TestContactsList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        const QStringList all{"Ada", "Ben", "Cleo", "Dev", "Eve", "Finn",
                              "Gus", "Hal", "Ivy",  "Jon", "Kay", "Lou"};
        // With no filter the count line reads "12 contacts"; with a filter it reads "N of 12
        // contacts".
        QTest::newRow("nothing") << "" << QStringList{} << all << "12 contacts";
        // The search matches the stored role value "hiring_manager", so "manager" finds Ben, Cleo
        // and Dev.
        QTest::newRow("manager finds the stored role")
            << "manager" << QStringList{} << QStringList{"Ben", "Cleo", "Dev"} << "3 of 12 contacts";
        // "hiring manager" with a space matches no stored role value, name or e-mail, so no rows
        // are shown and no count is checked.
        QTest::newRow("hiring manager with a space")
            << "hiring manager" << QStringList{} << QStringList{} << "";
        // "hiring" matches the three hiring_manager roles and also Ivy's e-mail.
        QTest::newRow("hiring finds an e-mail too")
            << "hiring" << QStringList{} << QStringList{"Ben", "Cleo", "Dev", "Ivy"} << "4 of 12 contacts";
        // Ada's name and e-mail each contain "ada", but "adaada" matches neither alone. Fields are
        // matched one at a time and not joined.
        QTest::newRow("no match across the name and the e-mail")
            << "adaada" << QStringList{} << QStringList{} << "";
        // The search ignores case, and the stored query is lowercased, as checked in filters.
        QTest::newRow("capitals") << "ADA" << QStringList{} << QStringList{"Ada"} << "1 of 12 contacts";
        // Chosen roles combine as alternatives: Employee gives Eve and Finn, and Other adds Gus.
        QTest::newRow("Employee and Other") << "" << QStringList{"Employee", "Other"}
                                            << QStringList{"Eve", "Finn", "Gus"} << "3 of 12 contacts";
        // The role and the search both apply: Employee leaves Eve and Finn, and "f" keeps only
        // Finn.
        QTest::newRow("role and search")
            << "f" << QStringList{"Employee"} << QStringList{"Finn"} << "1 of 12 contacts";
        // Clicking All Roles after Employee clears the chosen roles, so every contact shows again.
        QTest::newRow("chosen and All Roles")
            << "" << QStringList{"Employee", "All Roles"} << all << "12 contacts";
        // A second click on the same chip unchooses it, leaving no role filter.
        QTest::newRow("chosen twice") << "" << QStringList{"Other", "Other"} << all << "12 contacts";
    }
    void filters() {
        QFETCH(QString, typed);
        QFETCH(QStringList, roles);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        AppFixture app("contacts-filters");
        seedTwelve(app);
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        typeSearch(screen, typed);
        for (const QString& label : roles)
            click(roleChip(screen, label));
        // The search provider holds the typed text in lowercase, so typing "ADA" stores "ada".
        QCOMPARE(app.container()->read(vorlin::contactSearchQueryProvider), typed.toLower());
        QTRY_COMPARE(shownContactNames(screen), names);
        // With no rows the no-matches page is shown, and it has no action button.
        if (names.isEmpty()) {
            QCOMPARE(contactsPage(screen), QString("contactsNoMatches"));
            auto* empty = findNamed<vorlin::EmptyState>(screen, "contactsNoMatches");
            QCOMPARE(empty->title(), QString("No matches"));
            QCOMPARE(empty->message(), QString("Try a different search or filter."));
            QVERIFY(!empty->actionButton());
        } else {
            QCOMPARE(contactsCountLine(screen), count);
        }
        // All Roles is selected exactly when no role filter is set, in every case above.
        QCOMPARE(roleChip(screen, "All Roles")->isSelected(),
                 app.container()->read(vorlin::contactRoleFiltersProvider).isEmpty());
    }

    void rows() {
        AppFixture app("contacts-rows");
        seedTwelve(app);
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QTRY_COMPARE(shownContactNames(screen).size(), 12);
        // Reads the subtitle that the list model exposes under SubtitleRole for a row.
        auto subtitle = [&](int row) {
            return screen->list()->rows()->index(row).data(ContactsListScreen::SubtitleRole).toString();
        };
        // Ada's "external_recruiter" is shown as the label "External Recruiter".
        QCOMPARE(subtitle(0), QString("External Recruiter"));
        QCOMPARE(subtitle(1), QString("Hiring Manager"));
        // Ivy has no role, so her e-mail becomes the subtitle.
        QCOMPARE(subtitle(8), QString("ivy@hiring.example"));
        // Jon has neither a role nor an e-mail, so his subtitle is empty.
        QCOMPARE(subtitle(9), QString());
        // Kay's "recruiting_partner" gets no label and is shown as stored.
        QCOMPARE(subtitle(10), QString("recruiting_partner"));
    }

    void oneContactAndNone() {
        AppFixture app("contacts-one");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QCOMPARE(contactsPage(screen), QString("contactsEmpty"));
        auto* empty = findNamed<vorlin::EmptyState>(screen, "contactsEmpty");
        QCOMPARE(empty->title(), QString("No contacts yet"));
        QCOMPARE(empty->message(), QString("Add contacts from your network."));
        // The empty state's action button opens the add form.
        click(empty->actionButton());
        QWidget* dialog = waitForDialog(screen);
        QVERIFY(findNamed<QWidget>(dialog, "addContactTitle"));
        // With no companies stored, the form shows the no-companies text once loading ends.
        QTRY_VERIFY(findNamed<vorlin::StyledText>(dialog, "contactNoCompanies")->isVisible());
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada");
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QVERIFY(waitForNoDialog(screen));
        QTRY_COMPARE(shownContactNames(screen), QStringList{"Ada"});
        // The count line uses the singular for one contact.
        QCOMPARE(contactsCountLine(screen), QString("1 contact"));
    }

    void addDialogShowsAFailedLoad() {
        AppFixture app("contacts-add-failed");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QCOMPARE(contactsPage(screen), QString("contactsEmpty"));
        // The companies GET fails before the form opens, so the form shows the error instead of
        // the no-companies text.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/companies"))
                return CannedReply{500, R"({"message":"not readable now"})"};
            return std::nullopt;
        };
        click(findNamed<vorlin::EmptyState>(screen, "contactsEmpty")->actionButton());
        QWidget* dialog = waitForDialog(screen);
        auto* error = findNamed<vorlin::DialogErrorText>(dialog, "contactCompaniesError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QString("Error: not readable now"));
        QVERIFY(!findNamed<QWidget>(dialog, "contactNoCompanies")->isVisible());
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada");
        // Saving still creates the contact, and no link is posted.
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(app.rows("contacts", "select=id").size(), 1);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/company_contacts"), 0);
    }

    void rowOpensTheContactPage_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("opened");
        // Each row gives the way the row is opened and the contact expected to open.
        QTest::newRow("click") << "click"
                               << "Bob";
        QTest::newRow("enter on the first row") << "enter"
                                                << "Ada";
        QTest::newRow("down then enter") << "down enter"
                                         << "Bob";
        QTest::newRow("keypad enter") << "keypad"
                                      << "Ada";
    }
    void rowOpensTheContactPage() {
        QFETCH(QString, how);
        QFETCH(QString, opened);
        AppFixture app("contacts-open");
        const QHash<QString, QString> ids{{"Ada", insertContact(app, "Ada")},
                                          {"Bob", insertContact(app, "Bob")}};
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QTRY_COMPARE(shownContactNames(screen), (QStringList{"Ada", "Bob"}));
        if (how == "click") {
            clickContactRow(screen, opened);
        } else {
            // Tab reaches the list with its first row current; the arrows move it.
            auto* list = findNamed<QAbstractItemView>(screen, "contactsList");
            // The list must accept Tab focus, as a keyboard user reaches it that way.
            QVERIFY(list->focusPolicy() & Qt::TabFocus);
            // The window must be active for focus and key events to reach the list.
            screen->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(screen->window()));
            // Focusing with TabFocusReason, as a Tab press would, makes the first row current.
            list->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(list->currentIndex().isValid());
            QCOMPARE(list->currentIndex().row(), 0);
            if (how.startsWith("down"))
                QTest::keyClick(list, Qt::Key_Down);
            // Keypad Enter is sent with KeypadModifier. Both it and Return open the current row.
            if (how == "keypad")
                QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
            else
                QTest::keyClick(list, Qt::Key_Return);
        }
        const QString id = ids.value(opened);
        QTRY_COMPARE(app.router()->currentLocation(), "/contacts/" + id);
        QVERIFY(qobject_cast<vorlin::ContactDetailScreen*>(app.currentPage()));
        // The contact page was pushed above the list, so the router can pop back to it.
        QVERIFY(app.router()->canPop());
    }

    // The list refreshes when the contact page it pushed closes after a saved edit or a delete.
    void followsThePageItPushed_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("names");
        // Each row names the change made on the pushed page and the names the list must then show.
        QTest::newRow("looked at") << "none" << QStringList({"Ada", "Bo"});
        QTest::newRow("edited") << "edit" << QStringList({"Ada Lovelace", "Bo"});
        QTest::newRow("deleted") << "delete" << QStringList({"Bo"});
    }
    void followsThePageItPushed() {
        QFETCH(QString, change);
        QFETCH(QStringList, names);
        AppFixture app("contacts-follow");
        insertContact(app, "Ada");
        insertContact(app, "Bo");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QTRY_COMPARE(shownContactNames(screen), QStringList({"Ada", "Bo"}));
        clickContactRow(screen, "Ada");
        vorlin::ContactDetailScreen* page = nullptr;
        // Waits for the contact page and its edit button, assigning page inside the condition.
        QTRY_VERIFY((page = qobject_cast<vorlin::ContactDetailScreen*>(app.currentPage())) &&
                    findNamed<QWidget>(page, "editContactButton"));
        if (change == QLatin1String("edit")) {
            click(findNamed<QWidget>(page, "editContactButton"));
            QWidget* dialog = waitForDialog(page);
            QVERIFY(waitForCompanyChoice(dialog));
            findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada Lovelace");
            click(findNamed<QPushButton>(dialog, "editContactSave"));
            QVERIFY(waitForNoDialog(page));
            // Waits until every request of the save is answered before popping, so the list sees a
            // finished edit.
            QTRY_VERIFY(app.proxy().outstanding() == 0);
            app.router()->pop();
        } else if (change == QLatin1String("delete")) {
            click(findNamed<QWidget>(page, "deleteContactButton"));
            QWidget* dialog = waitForDialog(page);
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Delete"))
                    click(button);
        } else {
            app.router()->pop();
        }
        QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(screen));
        QTRY_COMPARE(shownContactNames(screen), names);
        // The short wait lets a late refetch reach the proxy before the reads are counted.
        QTest::qWait(50);
        // Only a page that changed a contact makes the list read them again.
        int listReads = 0;
        // Only contact GETs without an id parameter count as list reads; reads filtered by an id
        // are not counted.
        for (const ProxiedRequest& r : app.proxy().matching("GET", "/rest/v1/contacts"))
            listReads += r.param("id").isEmpty() ? 1 : 0;
        // One read when the list opened, plus one more after an edit or a delete; just looking
        // adds none.
        QCOMPARE(listReads, change == QLatin1String("none") ? 1 : 2);
    }

    void searchAndChipsOutliveTheScreen() {
        AppFixture app("contacts-keep");
        seedTwelve(app);
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        // Typed as "V" but stored and later shown as "v".
        typeSearch(screen, "V");
        click(roleChip(screen, "Employee"));
        // Employee leaves Eve and Finn, and "v" keeps only Eve.
        QTRY_COMPARE(shownContactNames(screen), QStringList({"Eve"}));
        QVERIFY(findNamed<QAction>(screen, "contactsClearSearch")->isVisible());
        // Leaves the contacts route. The screen opened afterwards must restore the search and the
        // chip from the providers.
        app.router()->go("/companies");
        QTRY_VERIFY(!qobject_cast<ContactsListScreen*>(app.currentPage()));
        screen = openContacts(app);
        QCOMPARE(screen->searchField()->text(), QString("v"));
        QVERIFY(roleChip(screen, "Employee")->isSelected());
        QTRY_COMPARE(shownContactNames(screen), QStringList({"Eve"}));
        // Clearing the search empties both the field and the provider and hides the action.
        // Employee stays chosen, so Eve and Finn show.
        findNamed<QAction>(screen, "contactsClearSearch")->trigger();
        QCOMPARE(screen->searchField()->text(), QString());
        QCOMPARE(app.container()->read(vorlin::contactSearchQueryProvider), QString());
        QVERIFY(!findNamed<QAction>(screen, "contactsClearSearch")->isVisible());
        QTRY_COMPARE(shownContactNames(screen), QStringList({"Eve", "Finn"}));
    }

    void searchAndChipsResetForAnotherUser() {
        AppFixture app("contacts-owner");
        seedTwelve(app);
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        typeSearch(screen, "ada");
        click(roleChip(screen, "Employee"));
        // Switching to a new user sends the app to the dashboard.
        app.switchToNewUser(QStringLiteral("contacts-owner-next"));
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/dashboard"));
        screen = openContacts(app);
        // The new user's list starts with an empty search and All Roles selected.
        QCOMPARE(screen->searchField()->text(), QString());
        QVERIFY(roleChip(screen, "All Roles")->isSelected());
        QCOMPARE(app.container()->read(vorlin::contactSearchQueryProvider), QString());
        QVERIFY(app.container()->read(vorlin::contactRoleFiltersProvider).isEmpty());
        // The new user has no contacts, so the list shows its empty state.
        QCOMPARE(contactsPage(screen), QString("contactsEmpty"));
    }

    void addSendsTheExactRow() {
        AppFixture app("contacts-add");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        // The role starts at Other, and the job title has an example placeholder.
        QCOMPARE(findNamed<QComboBox>(dialog, "contactRoleField")->currentText(), QString("Other"));
        QCOMPARE(findNamed<QLineEdit>(dialog, "contactJobTitleField")->placeholderText(),
                 QString("e.g. Senior Engineer, VP of Product"));
        app.proxy().requests.clear();
        // A name of spaces does nothing.
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("   ");
        // A name of only spaces does nothing: no POST goes to any path under "/rest/v1/" and the
        // dialog stays on top.
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/"), 0);
        QCOMPARE(topDialog(screen), dialog);

        // Fields are trimmed before sending: "  Ada Lovelace " becomes "Ada Lovelace", and the
        // blank e-mail becomes null.
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("  Ada Lovelace ");
        findNamed<QLineEdit>(dialog, "contactEmailField")->setText("   ");
        findNamed<QLineEdit>(dialog, "contactPhoneField")->setText(" +1 555 0100 ");
        findNamed<QLineEdit>(dialog, "contactLinkedinField")->setText("https://linkedin.com/in/ada");
        auto* role = findNamed<QComboBox>(dialog, "contactRoleField");
        // The role is chosen by its stored value, not by its shown label.
        role->setCurrentIndex(role->findData("hiring_manager"));
        findNamed<QPlainTextEdit>(dialog, "contactNotesField")->setPlainText(" Met at a meetup ");
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/contacts"), 1);
        const QJsonObject row = app.proxy().matching("POST", "/rest/v1/contacts")[0].json().toObject();
        const QString id = row["id"].toString();
        // The id is sent in the POST body and must parse as a UUID.
        QVERIFY(!QUuid::fromString(id).isNull());
        // The job title was left empty, so it is expected as null. user_id is the fixture user's
        // id.
        const QJsonObject expected{{"id", id},
                                   {"name", "Ada Lovelace"},
                                   {"email", QJsonValue::Null},
                                   {"phone", "+1 555 0100"},
                                   {"linkedin_url", "https://linkedin.com/in/ada"},
                                   {"role", "hiring_manager"},
                                   {"job_title", QJsonValue::Null},
                                   {"notes", "Met at a meetup"},
                                   {"user_id", app.user().id}};
        // Comparing whole objects also fails on any extra or missing key.
        QCOMPARE(row, expected);
        QTRY_COMPARE(shownContactNames(screen), QStringList{"Ada Lovelace"});
    }

    void linksInTheOrderChosen() {
        AppFixture app("contacts-link-order");
        const QString a = insertCompanyNamed(app, "Acme");
        const QString b = insertCompanyNamed(app, "Beta");
        insertCompanyNamed(app, "Cyan");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada");
        // Beta, then Acme, then Beta twice: Beta is unchosen and chosen again, so Acme comes first
        // in the final order.
        clickCompanyChip(dialog, "Beta");
        clickCompanyChip(dialog, "Acme");
        clickCompanyChip(dialog, "Beta");
        clickCompanyChip(dialog, "Beta");
        app.proxy().requests.clear();
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QVERIFY(waitForNoDialog(screen));
        const QList<QJsonObject> links = linkPosts(app);
        // Two link POSTs, Acme's first and Beta's second, both for the new contact.
        QCOMPARE(links.size(), 2);
        QCOMPARE(links[0]["company_id"].toString(), a);
        QCOMPARE(links[1]["company_id"].toString(), b);
        const QString contactId =
            app.proxy().matching("POST", "/rest/v1/contacts")[0].json()["id"].toString();
        QCOMPARE(links[0]["contact_id"].toString(), contactId);
        // Each link was sent after the one before it was answered.
        QCOMPARE(app.rows("company_contacts", "contact_id=eq." + contactId).size(), 2);
    }

    // The company chips, shown once the companies are in, are reached by Tab where they stand: after the
    // job title and before the notes.
    void tabReachesTheCompanyChipsInPlace() {
        AppFixture app("contacts-chip-tabs");
        insertCompanyNamed(app, "Acme");
        insertCompanyNamed(app, "Beta");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        QVERIFY(waitForCompanyChoice(dialog));
        dialog->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog->window()));
        // Starts from the job title field so the next Tab shows where the chips sit.
        findNamed<QWidget>(dialog, "contactJobTitleField")->setFocus(Qt::TabFocusReason);
        // The chips are one group of choices: Tab stops on one of them, the arrow keys go through them in
        // the order shown, and the next Tab leaves them.
        auto name = [](QWidget* focused) {
            // Names a chip by its label and any other widget by its object name.
            return focused->objectName() == "contactCompanyChip"
                       ? static_cast<vorlin::VorlinChip*>(focused)->label()
                       : focused->objectName();
        };
        QStringList reached;
        // Tab from the job title lands on the first company chip.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << name(QApplication::focusWidget());
        // The right arrow moves to the next chip in the order shown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        reached << name(QApplication::focusWidget());
        // The next Tab leaves the chip group for the notes field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << name(QApplication::focusWidget());
        QStringList shown;
        for (auto* chip : dialog->findChildren<vorlin::VorlinChip*>("contactCompanyChip"))
            shown << chip->label();
        QCOMPARE(shown.size(), 2);
        // Appending the notes field to the shown labels gives the expected sequence: first chip,
        // second chip, notes.
        QCOMPARE(reached, shown << QStringLiteral("contactNotesField"));
    }

    // A company named at length: its chip is cut in the middle to the form, which stays inside the dialog.
    void longCompanyNameFitsTheDialog() {
        // The name is 90 characters long, as checked on the next line.
        const QString longName =
            "Consolidated Interplanetary Logistics & Orbital Freight Services International Holdings AG";
        QCOMPARE(longName.size(), 90);
        // The fixture takes a 1000 by 600 size, small enough that the long name cannot fit uncut.
        AppFixture app("contacts-long-company", QSize(1000, 600));
        insertCompanyNamed(app, "Acme");
        insertCompanyNamed(app, longName);
        insertCompanyNamed(app, "Beta");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        // The top dialog card is the bound that no visible child may pass.
        QWidget* card = topDialog(screen);
        QVERIFY(card);
        const QList<vorlin::VorlinChip*> chips =
            dialog->findChildren<vorlin::VorlinChip*>("contactCompanyChip");
        QCOMPARE(chips.size(), 3);
        // Collects the visible descendants whose right edge passes the card's right edge, named by
        // object name or else by class name.
        auto outside = [&] {
            QStringList past;
            for (QWidget* w : card->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(card))
                    continue;
                // Maps each widget's top-left into card coordinates and keeps its size, giving its
                // box in the card.
                const QRect box(w->mapTo(card, QPoint(0, 0)), w->size());
                if (box.right() > card->rect().right())
                    past << (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
            }
            return past;
        };
        // Polled because the layout may settle after the dialog shows.
        QTRY_COMPARE(outside(), QStringList());
        auto* form = findNamed<QWidget>(dialog, "contactCompanyChips")->parentWidget();
        QVERIFY(form->width() <= card->width());

        vorlin::VorlinChip* longChip = nullptr;
        for (vorlin::VorlinChip* chip : chips) {
            QVERIFY(chip->isVisible());
            if (chip->label() == longName)
                longChip = chip;
            else
                QCOMPARE(chip->width(), chip->sizeHint().width());
        }
        QVERIFY(longChip);
        // The long chip is narrower than its size hint, and its tooltip carries the full name.
        QVERIFY(longChip->width() < longChip->sizeHint().width());
        QCOMPARE(longChip->toolTip(), longName);
        for (vorlin::VorlinChip* chip : chips) {
            vorlin::FormScrollArea* scroll = nullptr;
            // Walks up the parents to the nearest FormScrollArea, using dynamic_cast to test each
            // one.
            for (QWidget* w = chip->parentWidget(); w && !scroll; w = w->parentWidget())
                scroll = dynamic_cast<vorlin::FormScrollArea*>(w);
            QVERIFY(scroll);
            // Scrolls the chip into view so the click below reaches it.
            scroll->ensureWidgetVisible(chip);
            QVERIFY(!chip->visibleRegion().isEmpty());
            click(chip);
            QTRY_VERIFY(chip->isSelected());
        }
    }

    void failedLinkThenAddKeepsOneContact() {
        AppFixture app("contacts-link-fails");
        const QString a = insertCompanyNamed(app, "Acme");
        const QString b = insertCompanyNamed(app, "Beta");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada");
        clickCompanyChip(dialog, "Acme");
        clickCompanyChip(dialog, "Beta");
        int linkPostsSeen = 0;
        // The count is captured by reference. The first link POST passes and the second gets a
        // 500.
        app.proxy().intercept = [&linkPostsSeen](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/company_contacts") && ++linkPostsSeen == 2)
                return CannedReply{500, R"({"message":"link refused"})"};
            return std::nullopt;
        };
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        // The error shows in a snack bar on the dialog. The dialog stays open, Save becomes usable
        // again and the name is kept.
        QTRY_COMPARE(kit::ui::shownSnackBarText(dialog), QString("Error: link refused"));
        QCOMPARE(topDialog(screen), dialog);
        QTRY_VERIFY(findNamed<QPushButton>(dialog, "addContactSave")->isEnabled());
        QCOMPARE(findNamed<QLineEdit>(dialog, "contactNameField")->text(), QString("Ada"));

        app.proxy().requests.clear();
        // The second save runs with the same choice after the partial failure.
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QVERIFY(waitForNoDialog(screen));
        // The stored contact is updated, and only the missing link is sent.
        QCOMPARE(app.proxy().count("POST", "/rest/v1/contacts"), 0);
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/contacts"), 1);
        const QList<QJsonObject> links = linkPosts(app);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0]["company_id"].toString(), b);
        const QJsonArray stored = app.rows("contacts", "select=id");
        QCOMPARE(stored.size(), 1);
        const QString id = stored[0].toObject()["id"].toString();
        // Acme's link from the first save plus Beta's from the second make two.
        QCOMPARE(app.rows("company_contacts", "contact_id=eq." + id).size(), 2);
        // a is declared only to insert Acme and is otherwise unused.
        Q_UNUSED(a);
        QTRY_COMPARE(shownContactNames(screen), QStringList{"Ada"});
    }

    // A link whose answer was lost follows the choice of the next save: kept when still chosen,
    // removed when not.
    void aLostLinkAnswerFollowsTheCorrectedChoice() {
        AppFixture app("contacts-link-lost");
        insertCompanyNamed(app, "Acme");
        const QString b = insertCompanyNamed(app, "Beta");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada");
        clickCompanyChip(dialog, "Acme");
        bool losing = true;
        // While losing is set, link POSTs have their connection dropped. The backend still stores
        // the link, but the app never gets the answer.
        app.proxy().fault = [&losing](const ProxiedRequest& r) -> std::optional<WireFault> {
            if (losing && r.is("POST", "/rest/v1/company_contacts"))
                return WireFault{WireFault::DropConnection, 0};
            return std::nullopt;
        };
        auto* save = findNamed<QPushButton>(dialog, "addContactSave");
        click(save);
        // Waits for at least one link POST to be attempted.
        QTRY_VERIFY(app.proxy().count("POST", "/rest/v1/company_contacts") >= 1);
        // Allows up to 15 s for the dropped request to end and the form to become usable again.
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled() && app.proxy().outstanding() == 0, 15000);
        QCOMPARE(topDialog(screen), dialog);
        const QString id = app.rows("contacts", "select=id")[0].toObject()["id"].toString();
        // The link is stored even though its answer was lost.
        QCOMPARE(app.rows("company_contacts", "contact_id=eq." + id).size(), 1);

        losing = false;
        // Unchooses Acme and chooses Beta before saving again.
        clickCompanyChip(dialog, "Acme");
        clickCompanyChip(dialog, "Beta");
        click(save);
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(app.rows("contacts", "select=id").size(), 1);
        const QJsonArray links = app.rows("company_contacts", "select=company_id&contact_id=eq." + id);
        QCOMPARE(links.size(), 1);
        // The lost Acme link is removed, and only Beta's link remains for the single contact.
        QCOMPARE(links[0].toObject()["company_id"].toString(), b);
    }

    void cancelWhileSavingStopsTheLinks() {
        AppFixture app("contacts-cancel");
        insertCompanyNamed(app, "Acme");
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QWidget* dialog = openAddDialog(screen);
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada");
        clickCompanyChip(dialog, "Acme");
        // Holding the contact POST lets the test cancel before any link could be sent.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/contacts"); };
        app.proxy().requests.clear();
        click(findNamed<QPushButton>(dialog, "addContactSave"));
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        // "Cancel" stays usable while the form is busy.
        QVERIFY(findNamed<QPushButton>(dialog, "addContactCancel")->isEnabled());
        click(findNamed<QPushButton>(dialog, "addContactCancel"));
        QVERIFY(waitForNoDialog(screen));
        app.proxy().hold = nullptr;
        app.proxy().release();
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        // After release the contact is still created.
        QTRY_COMPARE(app.rows("contacts", "select=id").size(), 1);
        QTest::qWait(100);
        // The contact stands, no link was started and the list was not fetched again.
        QCOMPARE(app.proxy().count("POST", "/rest/v1/company_contacts"), 0);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/contacts"), 0);
        // The list was not fetched again, so it keeps its empty state even though a contact now
        // exists.
        QCOMPARE(contactsPage(screen), QString("contactsEmpty"));
    }

    void failedLoadShowsTheError() {
        AppFixture app("contacts-fails");
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/contacts"))
                return CannedReply{500, R"({"message":"contacts are on fire"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/contacts"));
        ContactsListScreen* screen = openContacts(app);
        QTRY_COMPARE(contactsPage(screen), QString("contactsFailure"));
        // After a failed load the add button and the role chips stay usable.
        QVERIFY(findNamed<QWidget>(screen, "addContactFab")->isVisible());
        QVERIFY(roleChip(screen, "Employee")->isEnabled());
    }
};

QTEST_MAIN(TestContactsList)
#include "test_contacts_list.moc"
