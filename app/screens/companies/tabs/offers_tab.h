/*
 * Declares the offers tab of a company page, which fills CompanyTabPage's rebuild, add and reload
 * hooks.
 */
#pragma once

#include "screens/companies/tabs/tab_page.h"

namespace vorlin {

class OffersTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit OffersTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void reload() override;
};

} // namespace vorlin
