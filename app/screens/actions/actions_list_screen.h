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
class ListPage;
class AppBar;
class VorlinChip;
struct IndexedActions;

// The signed-in user's action items of every company (and of none), ordered by due date, with chips,
// a search, a checkbox per card and "Add Action".
class ActionsListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ActionsListScreen(QWidget* parent = nullptr);
    ~ActionsListScreen() override;

    // Made on first need, as the rows' part of the page is.
    ActionListView* list();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The failure text and the rows' part of the page, made while the rows are on their way.
    void ensureContent();
    void resetFiltersForUser();
    void toggleChip(int index);
    void toggleComplete(const QString& actionId);
    void showAddDialog();
    void placeFloatingButton();

    AppBar* m_appBar;
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    ListPage* m_page;
    ActionListView* m_list = nullptr;
    QWidget* m_addButton;
    bool m_started = false;
    QList<QString> m_source;
    std::shared_ptr<const IndexedActions> m_index;
    const void* m_indexedFrom = nullptr;
};

} // namespace vorlin
