#pragma once

#include <state/consumer.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

class QStackedWidget;

namespace kit::ui {
class CenteredMessage;
class RefreshableArea;
} // namespace kit::ui

namespace vorlin {

class PaintedListView;

// Whole days from `now` to `deadline`, the fraction dropped towards zero (negative once past).
qint64 offerDaysLeft(const QDateTime& deadline, const QDateTime& now);

// The user's offers of every company, newest first: company, status, role, base salary and the time
// left to the deadline. Read only.
class OffersListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    // The values of a shown card besides its company name (the display role).
    enum Role {
        RoleTitleRole = Qt::UserRole + 1,
        StatusRole,
        SalaryRole,   // the amount as shown; empty without one
        DeadlineRole, // "Deadline: …"; empty without a readable deadline
        UrgentRole,   // bool: the deadline line in `danger`
    };

    explicit OffersListScreen(QWidget* parent = nullptr);

    PaintedListView* list() const { return m_list; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QStackedWidget* m_body;
    QWidget* m_loading;
    kit::ui::CenteredMessage* m_failure;
    QWidget* m_empty;
    kit::ui::RefreshableArea* m_refreshable;
    PaintedListView* m_list;
};

} // namespace vorlin
