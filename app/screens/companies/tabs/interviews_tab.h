#pragma once

#include "screens/companies/tabs/tab_page.h"

#include <QJsonObject>

#include <optional>

namespace vorlin {

// A company's interviews as cards, latest scheduled first; a card opens the interview form for that
// interview, the floating button for a new one.
class InterviewsTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit InterviewsTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void reload() override;

private:
    QWidget* card(const QJsonObject& row);
    void showForm(std::optional<QJsonObject> existing);
};

} // namespace vorlin
