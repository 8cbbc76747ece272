#pragma once

// Seeding contacts and driving the contacts list, the contact page and the contact form in tests.

#include "app_fixture.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vorlin {
class ContactDetailScreen;
class ContactsListScreen;
} // namespace vorlin

// A contact of the fixture's user; `extra` adds columns. Returns its id.
QString insertContact(AppFixture& app, const QString& name, const QJsonObject& extra = {});
void linkContact(AppFixture& app, const QString& companyId, const QString& contactId);

// Goes to the contacts list and waits until it shows rows or an empty state.
vorlin::ContactsListScreen* openContacts(AppFixture& app);
// "contactsRows", "contactsEmpty", "contactsNoMatches", "contactsFailure" or "contactsLoading".
QString contactsPage(vorlin::ContactsListScreen* screen);
QStringList shownContactNames(vorlin::ContactsListScreen* screen);
QString contactsCountLine(vorlin::ContactsListScreen* screen);
void clickContactRow(vorlin::ContactsListScreen* screen, const QString& name);

// Opens "/contacts/<id>" above the contacts list and waits for the page to leave its loading state.
vorlin::ContactDetailScreen* openContactPage(AppFixture& app, const QString& contactId);
// The names of the page's company rows, in order; empty while none are shown.
QStringList contactPageCompanies(vorlin::ContactDetailScreen* screen);

// Clicks the company chip of the open contact form with that name.
void clickCompanyChip(QWidget* dialog, const QString& name);
// Waits until the form's companies have loaded.
bool waitForCompanyChoice(QWidget* dialog);
