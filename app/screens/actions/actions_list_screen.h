#pragma once

#include <state/consumer.h>

#include <QList>

#include <memory>

class QStackedWidget;

namespace kit::ui {
class RefreshableArea;
}

namespace vorlin {

class ActionListView;
class AppBar;
class EmptyState;
class StyledText;
class VorlinChip;
struct IndexedActions;

// The signed-in user's action items of every company (and of none), ordered by due date, with chips,
// a search, a checkbox per card and "Add Action".
class ActionsListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ActionsListScreen(QWidget* parent = nullptr);
    ~ActionsListScreen() override;

    ActionListView* list() const { return m_list; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void resetFiltersForUser();
    void toggleChip(int index);
    void toggleComplete(const QString& actionId);
    void showAddDialog();
    void placeFloatingButton();

    AppBar* m_appBar;
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    QStackedWidget* m_body;
    QWidget* m_loading;
    QWidget* m_failure;
    QWidget* m_failureText;
    QWidget* m_content;
    StyledText* m_count;
    QStackedWidget* m_results;
    ActionListView* m_list;
    kit::ui::RefreshableArea* m_refreshable;
    EmptyState* m_noActions;
    EmptyState* m_noMatches;
    QWidget* m_addButton;
    bool m_started = false;
    QList<QString> m_source;
    std::shared_ptr<const IndexedActions> m_index;
    const void* m_indexedFrom = nullptr;
};

} // namespace vorlin
