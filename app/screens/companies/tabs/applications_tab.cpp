#include "screens/companies/tabs/applications_tab.h"

namespace vorlin {

ApplicationsTab::ApplicationsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("applications"),
                     {QStringLiteral("send"), QStringLiteral("No applications"),
                      QStringLiteral("Log when you apply for a role at this company.")},
                     QStringLiteral("add"), QStringLiteral("Add Application"), parent) {}

void ApplicationsTab::rebuild() {
    showEmpty();
}

void ApplicationsTab::addPressed() {}

} // namespace vorlin
