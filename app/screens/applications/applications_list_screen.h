#pragma once

#include <state/consumer.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QPushButton;

namespace vorlin {

class ListPage;
class PaintedListView;
class VorlinChip;

// The user's applications of every company, the latest applied first, narrowed by one status chip;
// "Add" (or, in a narrow window, the floating "Add Application") asks for the company too.
class ApplicationsListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    // The values of a shown card besides its role title (the display role).
    enum Role {
        CompanyRole = Qt::UserRole + 1,
        AppliedRole, // "Applied …"; empty without a readable time
        StatusRole,  // the badge's status
    };

    explicit ApplicationsListScreen(QWidget* parent = nullptr);

    // Made on first need, as the rows' part of the page is.
    PaintedListView* list();

    // From this window width the app bar holds "Add".
    static constexpr int wideMinWidth = 600;

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const std::optional<QString>& status);
    void showAddDialog();
    void placeAddButtons();

    // The cards of the fetched rows, derived again only for a row that changed.
    struct DerivedCards;
    std::shared_ptr<DerivedCards> m_derived;

    std::optional<QString> m_selectedStatus;
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    QPushButton* m_barAdd;
    QPushButton* m_floatingAdd;
    ListPage* m_page;
};

} // namespace vorlin
