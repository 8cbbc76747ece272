#pragma once

#include <state/consumer.h>

#include <QList>

#include <memory>

class QAction;
class QLineEdit;

namespace vorlin {

class ListPage;
class PaintedListView;
class VorlinChip;
struct ListedContact;

// The user's contacts of every company by name, narrowed by a search and role chips; a row opens the
// contact's page and "Add Contact" opens the contact form.
class ContactsListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole };

    explicit ContactsListScreen(QWidget* parent = nullptr);
    ~ContactsListScreen() override;

    // Made on first need, as the rows' part of the page is.
    PaintedListView* list();
    QLineEdit* searchField() const { return m_search; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The failure text and the rows' part of the page, made while the rows are on their way.
    void ensureContent();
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
    ListPage* m_page;
    PaintedListView* m_list = nullptr;
    QWidget* m_addButton;
    bool m_started = false;
    std::shared_ptr<const QList<ListedContact>> m_index;
};

} // namespace vorlin
