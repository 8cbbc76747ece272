#include "screens/companies/tabs/contacts_tab.h"

namespace vorlin {

ContactsTab::ContactsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("contacts"),
                     {QStringLiteral("people"), QStringLiteral("No contacts linked"),
                      QStringLiteral("Link contacts from your network to this company.")},
                     QStringLiteral("person_add"), QStringLiteral("Link Contact"), parent) {}

void ContactsTab::rebuild() {
    showEmpty();
}

void ContactsTab::addPressed() {}

} // namespace vorlin
