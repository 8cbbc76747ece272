#pragma once

#include "models/job_history.h"
#include "screens/profile/entry_list_tab.h"

#include <QList>
#include <QPointer>

#include <optional>

namespace vorlin {

class JobReorderView;

// The "Job History" tab: the jobs as cards with the job dialog, and a reorder mode ("Reorder", shown
// with two jobs or more) in which the jobs are dragged by their handles and "Done" stores the order.
class JobHistoryTab : public EntryListTab<JobHistory> {
    Q_OBJECT

public:
    explicit JobHistoryTab(QWidget* parent = nullptr);

    bool isReordering() const { return m_working.has_value(); }
    // The order being arranged in reorder mode.
    QList<JobHistory> workingOrder() const { return m_working.value_or(QList<JobHistory>()); }

protected:
    void rebuild() override;
    QWidget* makeTile(const JobHistory& job) override;

private:
    void enterReorder(const QList<JobHistory>& jobs);
    void cancelReorder();
    QCoro::Task<void> saveReorder();

    std::optional<QList<JobHistory>> m_working;
    QPointer<JobReorderView> m_reorder;
    bool m_savingOrder = false;
};

} // namespace vorlin
