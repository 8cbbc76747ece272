#pragma once

#include <state/consumer.h>

#include <QList>
#include <QString>

#include <optional>

class QPushButton;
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

    PaintedListView* list() const { return m_list; }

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

    std::optional<QString> m_selectedStatus;
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    QPushButton* m_barAdd;
    QPushButton* m_floatingAdd;
    QStackedWidget* m_body;
    QWidget* m_loading;
    kit::ui::CenteredMessage* m_failure;
    QWidget* m_rows;
    StyledText* m_count;
    kit::ui::RefreshableArea* m_refreshable;
    PaintedListView* m_list;
    EmptyState* m_noApplications;
    EmptyState* m_noMatches;
};

} // namespace vorlin
