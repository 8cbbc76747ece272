#pragma once

#include "screens/companies/tabs/tab_page.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace vorlin {

// The fifth tab of a company's page: the contacts linked to the company, each with an unlink button,
// and a floating button that links one of the user's contacts through the "Link Contact" dialog.
class ContactsTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit ContactsTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void reload() override;

private:
    QWidget* linkRow(const QJsonObject& link);
    QCoro::Task<void> showLinkDialog();
    QCoro::Task<void> unlink(QString contactId);
};

} // namespace vorlin
