#pragma once

#include "screens/companies/tabs/tab_page.h"

namespace vorlin {

class ActionsTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit ActionsTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
};

} // namespace vorlin
