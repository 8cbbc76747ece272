// The contact page and the "Edit Contact" form through the widgets in the whole application against the
// local backend.
#include "app_fixture.h"
#include "contact_helpers.h"
#include "dashboard_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "screens/companies/company_detail_screen.h"
#include "screens/contacts/contact_detail_screen.h"
#include "screens/contacts/contacts_list_screen.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/dialog_error_text.h"
#include "widgets/initial_avatar.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <platform/fakes.h>
#include <ui/centered_message.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using vorlin::ContactDetailScreen;

namespace {

// Returns the first button with that object name that is visible within the screen, or nullptr. An
// absent row and a hidden row are treated alike.
QAbstractButton* row(ContactDetailScreen* screen, const QString& name) {
    for (auto* button : screen->findChildren<QAbstractButton*>(name))
        if (button->isVisibleTo(screen))
            return button;
    return nullptr;
}

// Throws when the form's companies never finish loading, so a test cannot go on to click chips
// that are not there.
QWidget* openEditDialog(ContactDetailScreen* screen) {
    click(findNamed<QWidget>(screen, "editContactButton"));
    QWidget* dialog = waitForDialog(screen);
    if (!waitForCompanyChoice(dialog))
        throw std::runtime_error("the companies did not load");
    return dialog;
}

// Returns null when the current page is not a contact page.
ContactDetailScreen* currentContactPage(AppFixture& app) {
    return qobject_cast<ContactDetailScreen*>(app.currentPage());
}

} // namespace

class TestContactDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Seeds every optional column except phone, links one company, then checks each shown field
    // and that the company row navigates.
    void showsTheContact() {
        AppFixture app("contact-page");
        const QString acme = insertCompanyNamed(app, "Acme");
        const QString id = insertContact(app, "ada",
                                         {{"email", "ada@example.com"},
                                          {"role", "recruiting_partner"},
                                          {"job_title", "Talent Lead"},
                                          {"linkedin_url", "https://linkedin.com/in/ada"},
                                          {"notes", "Met at a meetup"}});
        linkContact(app, acme, id);
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        // The avatar shows the first letter of the name in capitals, so "ada" gives "A".
        QCOMPARE(findNamed<vorlin::InitialAvatar>(screen, "contactAvatar")->initial(), QString("A"));
        // The role is shown as its stored value, with no label applied.
        QCOMPARE(findNamed<vorlin::StyledText>(screen, "contactRole")->text(), QString("recruiting_partner"));
        QCOMPARE(findNamed<vorlin::StyledText>(screen, "contactJobTitle")->text(), QString("Talent Lead"));
        QCOMPARE(findNamed<vorlin::StyledText>(screen, "contactNotes")->text(), QString("Met at a meetup"));
        QVERIFY(row(screen, "contactEmailRow"));
        // No phone was seeded, so its row must be absent or hidden.
        QVERIFY(!row(screen, "contactPhoneRow"));
        QCOMPARE(row(screen, "contactLinkedinRow")->text(), QString("LinkedIn"));
        // The linked companies arrive after the page is shown, which is why this compare polls.
        QTRY_COMPARE(contactPageCompanies(screen), QStringList{"Acme"});

        click(row(screen, "contactCompanyRow"));
        // Clicking the company row goes to that company's page by its id.
        QTRY_COMPARE(app.router()->currentLocation(), "/companies/" + acme);
        QVERIFY(qobject_cast<vorlin::CompanyDetailScreen*>(app.currentPage()));
    }

    void bareContactAndMissingOnes() {
        AppFixture app("contact-bare");
        // With an empty name the avatar falls back to "?".
        const QString id = insertContact(app, "");
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        QCOMPARE(findNamed<vorlin::InitialAvatar>(screen, "contactAvatar")->initial(), QString("?"));
        // The details card stays visible even when the e-mail, phone and LinkedIn rows are all
        // absent.
        QVERIFY(findNamed<QWidget>(screen, "contactDetailsCard")->isVisibleTo(screen));
        QVERIFY(!row(screen, "contactEmailRow") && !row(screen, "contactPhoneRow") &&
                !row(screen, "contactLinkedinRow"));
        // The no-companies text appears only after the links have loaded, so this check polls.
        QTRY_VERIFY(findNamed<QWidget>(screen, "contactNoCompanies"));
        QCOMPARE(findNamed<vorlin::StyledText>(screen, "contactNoCompanies")->text(),
                 QString("Not linked to any companies."));

        // Pops back to the list so that openContactPage can push a second page above it.
        app.router()->pop();
        // No contact was stored with this id, so the page must end on its not-found state.
        screen = openContactPage(app, "7b1a7c36-5d5e-4b55-9a55-0c1f2c3d4e5f");
        QVERIFY(findNamed<QWidget>(screen, "contactNotFound"));
        auto* page = findNamed<vorlin::ScaffoldPage>(screen, "contactNotFound");
        QCOMPARE(page->title(), QString("Not Found"));
        // The not-found body is read as a CenteredMessage to check its text.
        QCOMPARE(static_cast<kit::ui::CenteredMessage*>(page->body())->text(), QString("Contact not found."));
    }

    void opensAddressesSafely_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QString>("opened"); // encoded; empty when nothing opens
        // The '?' and '=' in the stored address are percent-encoded inside the mailto URL. This
        // keeps them part of the address instead of starting a query, which the hasQuery check
        // below confirms.
        QTest::newRow("e-mail with fields") << "email"
                                            << "a?cc=x@y.z"
                                            << "contactEmailRow"
                                            << "mailto:a%3Fcc%3Dx@y.z";
        // The space becomes %20 and the '&' becomes %26, so the whole stored number stays in the
        // tel path.
        QTest::newRow("phone") << "phone"
                               << "+1 555&0100"
                               << "contactPhoneRow"
                               << "tel:+1%20555%260100";
        QTest::newRow("LinkedIn") << "linkedin_url"
                                  << "https://linkedin.com/in/ada"
                                  << "contactLinkedinRow"
                                  << "https://linkedin.com/in/ada";
        // A file URL stored as the LinkedIn address must open nothing.
        QTest::newRow("file LinkedIn") << "linkedin_url"
                                       << "file:///etc/passwd"
                                       << "contactLinkedinRow"
                                       << "";
        // An address that fails to parse as a URL must also open nothing.
        QTest::newRow("LinkedIn that does not parse") << "linkedin_url"
                                                      << "http://[nope"
                                                      << "contactLinkedinRow"
                                                      << "";
    }
    void opensAddressesSafely() {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, rowName);
        QFETCH(QString, opened);
        AppFixture app("contact-open");
        // Only the column under test is set on the contact, so only that row is clicked.
        const QString id = insertContact(app, "Ada", {{column, stored}});
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        click(row(screen, rowName));
        if (opened.isEmpty()) {
            // When nothing should open there is no event to wait for. The test therefore waits a
            // fixed 50 ms before checking that the fake opener received no URL.
            QTest::qWait(50);
            QVERIFY(app.fakes().linkOpener->opened.isEmpty());
        } else {
            // Exactly one URL is opened per click.
            QTRY_COMPARE(app.fakes().linkOpener->opened.size(), 1);
            const QUrl url = app.fakes().linkOpener->opened.first();
            // Comparing the encoded form checks the percent-escapes exactly, not only the decoded
            // text.
            QCOMPARE(QString::fromUtf8(url.toEncoded()), opened);
            QVERIFY(!url.hasQuery());
        }
        // None of the cases may show a snack bar, including the ones that open nothing.
        QCOMPARE(kit::ui::shownSnackBarText(screen), QString());
    }

    // Edits an existing contact, moves its link from Acme to Beta and blanks the e-mail, then
    // checks the requests and the stored row.
    void editRelinksAndClears() {
        AppFixture app("contact-edit");
        const QString a = insertCompanyNamed(app, "Acme");
        const QString b = insertCompanyNamed(app, "Beta");
        const QString id =
            insertContact(app, "Ada", {{"email", "ada@example.com"}, {"role", "recruiting_partner"}});
        linkContact(app, a, id);
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        QTRY_COMPARE(contactPageCompanies(screen), QStringList{"Acme"});
        QWidget* dialog = openEditDialog(screen);
        QVERIFY(findNamed<QWidget>(dialog, "editContactTitle"));
        QCOMPARE(findNamed<QLineEdit>(dialog, "contactEmailField")->text(), QString("ada@example.com"));
        // A stored role outside the five is kept.
        QCOMPARE(findNamed<QComboBox>(dialog, "contactRoleField")->currentData().toString(),
                 QString("recruiting_partner"));

        // Saving with the name cleared does nothing.
        app.proxy().requests.clear();
        // Clearing the name makes Save do nothing: no PATCH is sent within 50 ms and the dialog
        // stays open for the next step.
        findNamed<QLineEdit>(dialog, "contactNameField")->clear();
        click(findNamed<QPushButton>(dialog, "editContactSave"));
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/contacts"), 0);

        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada L");
        // An e-mail of only spaces counts as empty and is sent as null, as checked below.
        findNamed<QLineEdit>(dialog, "contactEmailField")->setText("  ");
        // Acme starts chosen and Beta does not, so these two clicks unchoose Acme and choose Beta.
        clickCompanyChip(dialog, "Acme");
        clickCompanyChip(dialog, "Beta");
        click(findNamed<QPushButton>(dialog, "editContactSave"));
        QVERIFY(waitForNoDialog(screen));
        // Keeps the non-GET requests in the order the proxy received them, so their sequence can
        // be checked.
        const QList<ProxiedRequest> writes = [&] {
            QList<ProxiedRequest> list;
            for (const ProxiedRequest& r : app.proxy().requests)
                if (r.method != "GET")
                    list << r;
            return list;
        }();
        // Three writes in this order: the contact PATCH, then the POST for the new link, then the
        // DELETE for the dropped link.
        QCOMPARE(writes.size(), 3);
        QVERIFY(writes[0].is("PATCH", "/rest/v1/contacts"));
        const QJsonObject patch = writes[0].json().toObject();
        // QJsonObject::keys returns the keys sorted, so the expected list is alphabetical. Every
        // editable column is sent, including ones left unchanged.
        QCOMPARE(patch.keys(),
                 QStringList({"email", "job_title", "linkedin_url", "name", "notes", "phone", "role"}));
        // The blanked e-mail goes out as JSON null, not as an empty string.
        QVERIFY(patch["email"].isNull());
        QCOMPARE(patch["role"].toString(), QString("recruiting_partner"));
        QVERIFY(writes[1].is("POST", "/rest/v1/company_contacts"));
        QCOMPARE(writes[1].json()["company_id"].toString(), b);
        QVERIFY(writes[2].is("DELETE", "/rest/v1/company_contacts"));
        // The DELETE names the dropped company through an "eq." filter in its query, not in a
        // body.
        QCOMPARE(writes[2].param("company_id"), "eq." + a);

        // The current page is fetched from the app again before these checks instead of reusing
        // the pointer taken before the save.
        screen = currentContactPage(app);
        QTRY_COMPARE(contactPageCompanies(screen), QStringList{"Beta"});
        QTRY_VERIFY(findNamed<QWidget>(currentContactPage(app), "contactDetailView"));
        screen = currentContactPage(app);
        // The page title follows the saved name.
        QTRY_COMPARE(findNamed<vorlin::ScaffoldPage>(screen, "contactDetailView")->title(), QString("Ada L"));
        QVERIFY(!row(screen, "contactEmailRow"));
        // The stored e-mail reads back as a default QJsonValue, which is JSON null.
        QCOMPARE(app.rows("contacts", "select=email&id=eq." + id)[0].toObject()["email"], QJsonValue());
    }

    // The form's companies or the contact's links that fail to load show the error, not "No companies
    // yet."; a save meanwhile changes no link, and Retry loads them.
    void failedCompaniesShowTheError_data() {
        // Each row names the path whose GET fails: the form's companies or the contact's links.
        QTest::addColumn<QByteArray>("failing");
        QTest::newRow("companies") << QByteArray("/rest/v1/companies");
        QTest::newRow("links") << QByteArray("/rest/v1/company_contacts");
    }
    void failedCompaniesShowTheError() {
        QFETCH(QByteArray, failing);
        AppFixture app("contact-edit-failed");
        const QString a = insertCompanyNamed(app, "Acme");
        insertCompanyNamed(app, "Beta");
        const QString id = insertContact(app, "Ada");
        linkContact(app, a, id);
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        QTRY_COMPARE(contactPageCompanies(screen), QStringList{"Acme"});
        // The flag is shared, so the intercept copied into the proxy and this test see the same
        // value. Clearing it later lets the retry through.
        auto fail = std::make_shared<bool>(true);
        app.proxy().intercept = [failing, fail](const ProxiedRequest& r) -> std::optional<CannedReply> {
            // Only GETs to the failing path get a 500 with a message. The form shows that message
            // prefixed with "Error: ".
            if (*fail && r.is("GET", failing))
                return CannedReply{500, R"({"message":"not readable now"})"};
            return std::nullopt;
        };
        QWidget* dialog = openEditDialog(screen);
        auto* error = findNamed<vorlin::DialogErrorText>(dialog, "contactCompaniesError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QString("Error: not readable now"));
        // While the error is shown, neither the no-companies text nor the chip group is visible.
        QVERIFY(!findNamed<QWidget>(dialog, "contactNoCompanies")->isVisible());
        QVERIFY(!findNamed<QWidget>(dialog, "contactCompanyChips")->isVisible());
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada L");
        // Saving still works while the companies failed to load: the name change is patched to the
        // contact.
        click(findNamed<QPushButton>(dialog, "editContactSave"));
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(app.rows("contacts", "select=name&id=eq." + id)[0].toObject()["name"].toString(),
                 QString("Ada L"));
        // No link is added or removed, so the stored Acme link survives a save made without a
        // loaded choice.
        QCOMPARE(app.proxy().count("POST", "/rest/v1/company_contacts"), 0);
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/company_contacts"), 0);
        QCOMPARE(app.rows("company_contacts", "contact_id=eq." + id).size(), 1);

        // Waits for the page to show its detail view again before reopening the form.
        QTRY_VERIFY(findNamed<QWidget>(currentContactPage(app), "contactDetailView"));
        dialog = openEditDialog(currentContactPage(app));
        error = findNamed<vorlin::DialogErrorText>(dialog, "contactCompaniesError");
        // The intercept still fails, so the reopened form shows the error again.
        QVERIFY(error->isVisible());
        *fail = false;
        // Retry after the flag is cleared loads the chips and hides the error.
        click(findNamed<QWidget>(dialog, "contactCompaniesErrorRetry"));
        QTRY_VERIFY(findNamed<QWidget>(dialog, "contactCompanyChips")->isVisible());
        QVERIFY(!error->isVisible());
        QStringList chosen;
        for (auto* chip : dialog->findChildren<vorlin::VorlinChip*>("contactCompanyChip"))
            if (chip->isSelected())
                chosen << chip->label();
        // Only the chip of the already linked company starts selected.
        QCOMPARE(chosen, QStringList{"Acme"});
        click(findNamed<QPushButton>(dialog, "editContactCancel"));
        QVERIFY(waitForNoDialog(currentContactPage(app)));
    }

    // Cancels the form while its contact update is still in flight and checks the update alone
    // takes effect.
    void editClosedBeforeTheUpdateChangesNoLink() {
        AppFixture app("contact-edit-cancel");
        const QString a = insertCompanyNamed(app, "Acme");
        insertCompanyNamed(app, "Beta");
        const QString id = insertContact(app, "Ada");
        linkContact(app, a, id);
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        QWidget* dialog = openEditDialog(screen);
        // These clicks unchoose Acme and choose Beta, so a completed save would change both links.
        clickCompanyChip(dialog, "Acme");
        clickCompanyChip(dialog, "Beta");
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Ada L");
        // Holding the PATCH lets the test press Cancel while the save is waiting for its answer.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("PATCH", "/rest/v1/contacts"); };
        app.proxy().requests.clear();
        click(findNamed<QPushButton>(dialog, "editContactSave"));
        // A held count of 1 means the PATCH reached the proxy and is parked there.
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        click(findNamed<QPushButton>(dialog, "editContactCancel"));
        QVERIFY(waitForNoDialog(screen));
        // hold is cleared before release, so the released request and any later ones pass.
        app.proxy().hold = nullptr;
        app.proxy().release();
        // No outstanding requests means the released PATCH has been answered.
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        // The extra wait gives any follow-up link write or refetch time to reach the proxy before
        // the counts below.
        QTest::qWait(100);
        // The update stands; no link changed and the page was not fetched again.
        QCOMPARE(app.rows("contacts", "select=name&id=eq." + id)[0].toObject()["name"].toString(),
                 QString("Ada L"));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/company_contacts"), 0);
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/company_contacts"), 0);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/contacts"), 0);
        // The title still shows the old name because the page was not fetched again.
        QCOMPARE(findNamed<vorlin::ScaffoldPage>(currentContactPage(app), "contactDetailView")->title(),
                 QString("Ada"));
    }

    // Unlinked on the company's Contacts tab, the company is gone from the contact's page once the user
    // is back on it.
    void companyUnlinkedOnItsPageLeavesTheList() {
        AppFixture app(QStringLiteral("contact-unlinked-there"));
        // The companies are inserted through the fixture directly here, taking each returned row's
        // id.
        const QString acme = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QString globex = app.insertCompany({{"name", "Globex"}})["id"].toString();
        const QString id = insertContact(app, "Ana");
        linkContact(app, acme, id);
        linkContact(app, globex, id);
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        // Sorted because the order of the two company rows is not what this test checks.
        auto sorted = [](QStringList names) {
            names.sort();
            return names;
        };
        QTRY_COMPARE(sorted(contactPageCompanies(screen)), (QStringList{"Acme", "Globex"}));
        // Clicks only the row whose text is "Acme".
        for (auto* company : screen->findChildren<QAbstractButton*>("contactCompanyRow"))
            if (company->text() == QLatin1String("Acme"))
                click(company);
        QTRY_COMPARE(app.router()->currentLocation(), "/companies/" + acme);
        auto* page = qobject_cast<vorlin::CompanyDetailScreen*>(app.currentPage());
        QTRY_VERIFY(page && findNamed<QWidget>(page, "companyDetailView"));
        // Switches the company page to its Contacts tab, where the unlink button lives.
        QWidget* tab = showCompanyTab(page, "Contacts");
        QAbstractButton* unlink = nullptr;
        // Polls until the unlink button exists and is visible, assigning it inside the condition.
        QTRY_VERIFY((unlink = findNamed<QAbstractButton>(tab, "unlinkContactButton")) && unlink->isVisible());
        click(unlink);
        // Waits until the backend no longer has any link for Acme.
        QTRY_VERIFY(app.rows("company_contacts", "company_id=eq." + acme).isEmpty());

        // Goes back through the app bar rather than popping the router directly.
        click(findNamed<QWidget>(page, "appBarBack"));
        // The same contact page object is current again, not a new one, so its company list must
        // update in place to drop Acme.
        QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(screen));
        QTRY_COMPARE(contactPageCompanies(screen), QStringList{"Globex"});
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        // Two ways to dismiss the question: a click on the barrier outside the dialog, or the
        // Cancel button.
        QTest::newRow("click outside") << "outside";
        QTest::newRow("Cancel") << "Cancel";
    }
    void deleteAsksFirst() {
        QFETCH(QString, answer);
        AppFixture app("contact-delete-no");
        const QString id = insertContact(app, "Ada");
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        app.proxy().requests.clear();
        click(findNamed<QWidget>(screen, "deleteContactButton"));
        QWidget* dialog = waitForDialog(screen);
        QCOMPARE(findNamed<QLabel>(dialog, "confirmDialogTitle")->text(), QString("Delete Contact?"));
        QCOMPARE(findNamed<QLabel>(dialog, "confirmDialogMessage")->text(),
                 QString("Permanently delete \"Ada\"?"));
        if (answer == QLatin1String("outside")) {
            // The click goes to the dialog barrier at (4, 4), near its corner.
            QTest::mouseClick(findNamed<QWidget>(app.window(), "dialogBarrier"), Qt::LeftButton, {},
                              QPoint(4, 4));
        } else {
            // Clicks every button in the dialog whose text equals the answer.
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->text() == answer)
                    click(button);
        }
        QVERIFY(waitForNoDialog(screen));
        QTest::qWait(50);
        // Neither dismissal sends a DELETE. The page stays current and the one contact is still
        // stored.
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/contacts"), 0);
        QCOMPARE(currentContactPage(app), screen);
        QCOMPARE(app.rows("contacts", "select=id").size(), 1);
    }

    // Deletes a contact opened from the list and checks the page pops back to that list.
    void deleteThenPop() {
        AppFixture app("contact-delete");
        insertContact(app, "Ada");
        insertContact(app, "Bo");
        app.start(QStringLiteral("/contacts"));
        auto* list = openContacts(app);
        QTRY_COMPARE(shownContactNames(list), QStringList({"Ada", "Bo"}));
        // The row is clicked, so the list itself pushes the contact page.
        clickContactRow(list, "Ada");
        QTRY_VERIFY(currentContactPage(app) &&
                    findNamed<QWidget>(currentContactPage(app), "deleteContactButton"));
        ContactDetailScreen* screen = currentContactPage(app);
        click(findNamed<QWidget>(screen, "deleteContactButton"));
        QWidget* dialog = waitForDialog(screen);
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Delete"))
                click(button);
        // A successful delete pops back to "/contacts"; only one of the two contacts remains.
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/contacts"));
        QCOMPARE(app.rows("contacts", "select=id").size(), 1);
        // Back on the list that pushed the page, the deleted contact is gone.
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(list));
        // The list refreshes in place and drops the deleted contact.
        QTRY_COMPARE(shownContactNames(list), QStringList{"Bo"});
    }

    void failedDeleteShowsTheError() {
        AppFixture app("contact-delete-fails");
        const QString id = insertContact(app, "Ada");
        app.start(QStringLiteral("/contacts"));
        ContactDetailScreen* screen = openContactPage(app, id);
        // Only DELETE requests for contacts fail; everything else reaches the backend.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("DELETE", "/rest/v1/contacts"))
                return CannedReply{500, R"({"message":"delete refused"})"};
            return std::nullopt;
        };
        click(findNamed<QWidget>(screen, "deleteContactButton"));
        QWidget* dialog = waitForDialog(screen);
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Delete"))
                click(button);
        // The failure message shows in a snack bar on the page, and the page stays open at its own
        // path.
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QString("Error: delete refused"));
        QCOMPARE(currentContactPage(app), screen);
        QCOMPARE(app.router()->currentLocation(), "/contacts/" + id);
    }
};

QTEST_MAIN(TestContactDetail)
#include "test_contact_detail.moc"
