/*
 * Seeds contacts and company links through the fixture, then drives the contacts list and the
 * contact page by finding their widgets by object name. openContacts and openContactPage navigate
 * with the router and poll with waitFor until the screen has left its loading widgets, and they
 * throw std::runtime_error when no screen of the right type is current. The reading helpers depend
 * on contactsPage, which reports the current page of the "contactsBody" stack, so
 * shownContactNames returns names only while the rows page is shown. The chip helpers take the
 * form dialog rather than a screen, because the chips live inside the dialog.
 */
#include "contact_helpers.h"

#include "widget_helpers.h"

#include "screens/contacts/contact_detail_screen.h"
#include "screens/contacts/contacts_list_screen.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

#include <stdexcept>

using vorlin::ContactDetailScreen;
using vorlin::ContactsListScreen;

// The extra columns are copied first and "name" is inserted after them, so a "name" key in extra
// is overwritten by the name argument. The id is read from the row the fixture returns.
QString insertContact(AppFixture& app, const QString& name, const QJsonObject& extra) {
    QJsonObject row = extra;
    row.insert("name", name);
    return app.insertRow("contacts", row)["id"].toString();
}

// Writes through the API with the fixture user's access token instead of app.insertRow. The link
// row carries only the two ids.
void linkContact(AppFixture& app, const QString& companyId, const QString& contactId) {
    app.api().insertRow("company_contacts", app.user().accessToken,
                        {{"company_id", companyId}, {"contact_id", contactId}});
}

// Returns an empty string when the stack is missing or has no current widget. Callers comparing
// against a page name then see no match instead of dereferencing null.
QString contactsPage(ContactsListScreen* screen) {
    auto* body = findNamed<QStackedWidget>(screen, "contactsBody");
    return body && body->currentWidget() ? body->currentWidget()->objectName() : QString();
}

ContactsListScreen* openContacts(AppFixture& app) {
    app.router()->go("/contacts");
    ContactsListScreen* screen = nullptr;
    // The lambda assigns screen on every poll. Any page of the list type other than
    // "contactsLoading" ends the wait, so an empty, no-match or failure page counts as opened.
    waitFor([&] {
        screen = qobject_cast<ContactsListScreen*>(app.currentPage());
        return screen && contactsPage(screen) != QLatin1String("contactsLoading");
    });
    // screen stays null only when the current page was never a ContactsListScreen.
    if (!screen)
        throw std::runtime_error("the contacts list did not open");
    return screen;
}

QStringList shownContactNames(ContactsListScreen* screen) {
    QStringList names;
    // The loading, empty, no-match and failure pages all yield an empty list, which tests use to
    // assert that no rows are shown.
    if (contactsPage(screen) != QLatin1String("contactsRows"))
        return names;
    const QAbstractItemModel* model = screen->list()->rows();
    // Reads the display text of column 0 in model order, which is the order the rows are shown.
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QString contactsCountLine(ContactsListScreen* screen) {
    // The result of findNamed is dereferenced directly, so the screen must have a "contactsCount"
    // widget.
    return findNamed<vorlin::StyledText>(screen, "contactsCount")->text();
}

// Matches the first row whose display text equals name exactly, with the same case and no
// trimming.
void clickContactRow(ContactsListScreen* screen, const QString& name) {
    const QAbstractItemModel* model = screen->list()->rows();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data().toString() == name) {
            // The row is scrolled into view first, so visualRect gives a point inside the viewport
            // and the click lands on that row.
            screen->list()->scrollTo(index);
            QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                              screen->list()->visualRect(index).center());
            return;
        }
    }
    // Reached only when no row's text matched.
    throw std::runtime_error("no contact row " + name.toStdString());
}

ContactDetailScreen* openContactPage(AppFixture& app, const QString& contactId) {
    // Opening the list first leaves it under the pushed contact page, so the page has something to
    // pop back to. Only this side effect matters, and the returned pointer is unused.
    ContactsListScreen* list = openContacts(app);
    Q_UNUSED(list);
    app.router()->push("/contacts/" + contactId);
    ContactDetailScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<ContactDetailScreen*>(app.currentPage());
        // The wait ends once a contact page is current, its loading scaffold is gone and one end
        // state exists: the detail view, the not-found page or the error scaffold.
        return screen && !findNamed<QWidget>(screen, "detailLoadingScaffold") &&
               (findNamed<QWidget>(screen, "contactDetailView") ||
                findNamed<QWidget>(screen, "contactNotFound") ||
                findNamed<QWidget>(screen, "detailErrorScaffold"));
    });
    if (!screen)
        throw std::runtime_error("the contact page did not open");
    return screen;
}

QStringList contactPageCompanies(ContactDetailScreen* screen) {
    QStringList names;
    // Only rows visible within the screen count, so hidden rows are skipped. An empty list means
    // no company row is shown.
    for (auto* row : screen->findChildren<QAbstractButton*>("contactCompanyRow"))
        if (row->isVisibleTo(screen))
            names << row->text();
    return names;
}

void clickCompanyChip(QWidget* dialog, const QString& name) {
    // Clicks only the first chip whose label equals name exactly.
    for (auto* chip : dialog->findChildren<vorlin::VorlinChip*>("contactCompanyChip"))
        if (chip->label() == name) {
            click(chip);
            return;
        }
    throw std::runtime_error("no company chip " + name.toStdString());
}

bool waitForCompanyChoice(QWidget* dialog) {
    // Waits until the "contactCompaniesLoading" bar is hidden. The failed-load tests call this
    // through openEditDialog without it throwing, so it also returns true when the load ends in an
    // error.
    return waitFor(
        [dialog] { return !findNamed<QProgressBar>(dialog, "contactCompaniesLoading")->isVisible(); });
}
