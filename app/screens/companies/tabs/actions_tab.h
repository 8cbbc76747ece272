#pragma once

#include "screens/companies/tabs/tab_page.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

namespace vorlin {

struct ActionItem;

// A company's action items: pending ones (by priority, then due date) above completed ones. A row's
// checkbox ticks an item done or undone, a swipe to the left deletes it, the floating button opens the
// "Add Action" dialog.
class ActionsTab : public CompanyTabPage {
    Q_OBJECT

public:
    explicit ActionsTab(QString companyId, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void addPressed() override;
    void reload() override;

private:
    QCoro::Task<void> toggle(ActionItem action);
    QCoro::Task<void> remove(QString id);

    // Items swiped away: being deleted, or deleted and not yet gone from a fresh fetch.
    QSet<QString> m_swipedAway;
};

} // namespace vorlin
