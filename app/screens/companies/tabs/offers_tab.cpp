#include "screens/companies/tabs/offers_tab.h"

namespace vorlin {

OffersTab::OffersTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("offers"),
                     {QStringLiteral("attach_money"), QStringLiteral("No offers"),
                      QStringLiteral("Record an offer when you receive one.")},
                     QStringLiteral("add"), QStringLiteral("Add Offer"), parent) {}

void OffersTab::rebuild() {
    showEmpty();
}

void OffersTab::addPressed() {}

} // namespace vorlin
