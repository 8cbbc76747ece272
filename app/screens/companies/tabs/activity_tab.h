#pragma once

#include "models/activity_log.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>

class QStackedWidget;

namespace vorlin {

class ActivityTimeline;
class IconTextButton;
class LoadFailure;

// The second tab of a company's page: the company's activity as a timeline, newest or oldest first,
// with the user's note on each entry.
class ActivityTab : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ActivityTab(QString companyId, QWidget* parent = nullptr);

    QString companyId() const { return m_companyId; }
    bool isNewestFirst() const { return m_newestFirst; }

protected:
    void rebuild() override;

private:
    QCoro::Task<void> annotate(ActivityLog entry, QString text);

    QString m_companyId;
    bool m_newestFirst = true;
    IconTextButton* m_order;
    QStackedWidget* m_body;
    QWidget* m_loading;
    LoadFailure* m_error;
    ActivityTimeline* m_timeline;
};

} // namespace vorlin
