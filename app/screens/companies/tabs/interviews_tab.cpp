#include "screens/companies/tabs/interviews_tab.h"

namespace vorlin {

InterviewsTab::InterviewsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("interviews"),
                     {QStringLiteral("videocam"), QStringLiteral("No interviews yet"),
                      QStringLiteral("Log interviews to track your progress.")},
                     QStringLiteral("add"), QStringLiteral("Add Interview"), parent) {}

void InterviewsTab::rebuild() {
    showEmpty();
}

void InterviewsTab::addPressed() {}

} // namespace vorlin
