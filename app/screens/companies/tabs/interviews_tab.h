#pragma once

#include "screens/companies/tabs/tab_page.h"

namespace vorlin {

class InterviewsTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit InterviewsTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
};

} // namespace vorlin
