#include "screens/companies/tabs/actions_tab.h"

namespace vorlin {

ActionsTab::ActionsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("actions"),
                     {QStringLiteral("check_circle"), QStringLiteral("No actions yet"),
                      QStringLiteral("Add action items to track follow-ups and tasks.")},
                     QStringLiteral("add"), QStringLiteral("Add Action"), parent) {}

void ActionsTab::rebuild() {
    showEmpty();
}

void ActionsTab::addPressed() {}

} // namespace vorlin
