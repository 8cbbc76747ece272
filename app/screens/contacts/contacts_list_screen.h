#pragma once

#include <state/consumer.h>

#include <QList>

#include <memory>

class QAction;
class QLineEdit;
class QStackedWidget;

namespace kit::ui {
class CenteredMessage;
class RefreshableArea;
} // namespace kit::ui

namespace vorlin {

class EmptyState;
class PaintedListView;
class StyledText;
class VorlinChip;
struct IndexedContacts;

// The user's contacts of every company by name, narrowed by a search and role chips; a row opens the
// contact's page and "Add Contact" opens the contact form.
class ContactsListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole };

    explicit ContactsListScreen(QWidget* parent = nullptr);
    ~ContactsListScreen() override;

    PaintedListView* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void resetFiltersForUser();
    void toggleRole(const QString& role);
    void showAddDialog();
    void openContact(const QString& id);
    void placeFloatingButton();
    void tintSearchIcons();

    QLineEdit* m_search;
    QAction* m_searchIcon;
    QAction* m_clear;
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    QStackedWidget* m_body;
    QWidget* m_loading;
    kit::ui::CenteredMessage* m_failure;
    QWidget* m_rows;
    StyledText* m_count;
    kit::ui::RefreshableArea* m_refreshable;
    PaintedListView* m_list;
    EmptyState* m_noContacts;
    EmptyState* m_noMatches;
    QWidget* m_addButton;
    bool m_started = false;
    std::shared_ptr<const IndexedContacts> m_index;
    const void* m_indexedFrom = nullptr;
};

} // namespace vorlin
