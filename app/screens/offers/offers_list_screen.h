#pragma once

#include <state/consumer.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace vorlin {

class ListPage;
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

    // Made on first need, as the rows' part of the page is.
    PaintedListView* list();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    ListPage* m_page;
};

} // namespace vorlin
