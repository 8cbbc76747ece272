#pragma once

#include "screens/companies/company_filters.h"
#include "widgets/list_row_painter.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QAbstractButton;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vorlin {

class AppBar;
class ListPage;
class PaintedListView;
class StyledText;

// Every company of the signed-in user, one row each, with a search, status chips, interest and
// industry filters and a sort menu; a row opens the company's page above the list, and "Add" opens the
// add-company dialog. Search and filters live in the shared filter providers; the sort order belongs
// to the screen.
class CompaniesListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    using SortOption = CompanySort;

    explicit CompaniesListScreen(QWidget* parent = nullptr);
    ~CompaniesListScreen() override;

    SortOption sortOption() const { return m_sort; }
    bool isAscending() const { return m_ascending; }
    bool isSearchShown() const { return m_searchShown; }

    // From this window width on, the app bar carries "Add"; below it a floating button does.
    static constexpr int wideMinWidth = 600;

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class FilterBar;
    struct ListCache;

    void buildAppBar();
    // The list page, showing the ring; the rest of the body (the list, its filters, the failure and
    // empty pages) is made by ensureContent().
    void buildBody();
    QWidget* buildFailure(QWidget* parent);
    void ensureContent();
    void setSearchShown(bool shown);
    // Follows the app bar's search opening or closing.
    void searchShown(bool shown);
    void chooseSort(const QString& value);
    void showSortMenu();
    void clearFilters();
    void openCompany(const QString& id);
    // Fetches the rows again (keeping those shown until the new ones arrive) once no write to companies
    // or action items is under way.
    void refetchOnceWritesEnd();
    void showAddCompanyDialog();
    void placeFloatingButton();
    void resetFiltersForUser();

    SortOption m_sort = SortOption::updatedDate;
    bool m_ascending = false;
    bool m_searchShown = false;
    bool m_started = false;
    bool m_refetchPending = false;
    std::unique_ptr<ListCache> m_cache;

    AppBar* m_appBar = nullptr;
    StyledText* m_title = nullptr;
    StyledText* m_titleCount = nullptr;
    QLineEdit* m_search = nullptr;
    QAbstractButton* m_searchToggle = nullptr;
    QAbstractButton* m_sortButton = nullptr;
    QMenu* m_sortMenu = nullptr;
    QWidget* m_addSlot = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_floatingAdd = nullptr;

    ListPage* m_page = nullptr;
    FilterBar* m_filterBar = nullptr;
    PaintedListView* m_list = nullptr;
    // The widths of the rows' texts, kept from one presentation of the rows to the next.
    std::shared_ptr<ListRowPainter::TextWidths> m_widths;
};

} // namespace vorlin
