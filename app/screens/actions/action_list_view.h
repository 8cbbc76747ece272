#pragma once

#include "screens/actions/action_filters.h"

#include "widgets/rows_view.h"
#include <QAbstractListModel>
#include <QColor>

#include <QListView>

#include <functional>
#include <memory>
#include <vector>

namespace vorlin {

class VorlinColors;

// The shown action items: positions into an indexed fetch.
class ActionListModel : public QAbstractListModel {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CompanyRole,  // the company line's text; empty without a company
        DueRole,      // "MMM d"; empty without a due date
        OverdueRole,  // bool
        PriorityRole, // the priority's label; empty without one
        CompletedRole,
    };

    explicit ActionListModel(QObject* parent);

    void present(std::shared_ptr<const IndexedActions> source, std::vector<int> rows, QDateTime now);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ActionWithCompany& item(int row) const;
    const QDateTime& now() const { return m_now; }

private:
    std::shared_ptr<const IndexedActions> m_source;
    std::vector<int> m_rows;
    QDateTime m_now;
};

// The priority's colour: high #D32F2F, medium #F57C00, anything else the palette's ink3.
QColor priorityColor(const std::optional<QString>& priority, const VorlinColors& palette);

// The list of action cards; a click on a card's checkbox, or Return or Space on the current card, asks
// for its toggle.
class ActionListView : public RowsView {
    Q_OBJECT

public:
    explicit ActionListView(QWidget* parent = nullptr);

    ActionListModel* actions() const { return m_model; }
    int middleRowHeight(int) const override { return cardHeight + gap; }
    // Where the checkbox of the card at `row` lies, in viewport coordinates.
    QRect checkboxRect(int row) const;

    static constexpr int cardHeight = 88;
    static constexpr int gap = 8;
    static constexpr int topPadding = 4;
    // Free space under the last card, so that the floating button does not cover it.
    static constexpr int bottomPadding = 80;

signals:
    void toggleRequested(const QString& actionId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ActionListModel* m_model;
    QPersistentModelIndex m_pressed;
};

} // namespace vorlin
