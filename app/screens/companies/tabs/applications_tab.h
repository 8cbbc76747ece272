/*
 * A company tab page, built from a company id, that supplies its own rebuild, add-button and
 * reload steps.
 */
#pragma once

#include "screens/companies/tabs/tab_page.h"

namespace vorlin {

class ApplicationsTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit ApplicationsTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void reload() override;
};

} // namespace vorlin
