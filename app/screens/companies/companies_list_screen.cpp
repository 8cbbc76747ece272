/*
 * Shows the user's companies as a list that can be searched, filtered by status, interest and
 * industry, and sorted. Two auto-disposed future providers fetch the companies and the ids of
 * companies with pending actions. rebuild watches them and the four filter providers, reuses a
 * CompanyIndex while the fetched list is unchanged, feeds status counts and industries to
 * FilterBar, and hands the passing rows to the list page. FilterBar writes user choices back into
 * the filter providers through its callbacks, which brings on the next rebuild. Content widgets
 * are made lazily, and writes made from an opened company cause a refetch once all of them have
 * ended.
 */
#include "screens/companies/companies_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "models/company.h"
#include "providers/auth_providers.h"
#include "providers/filter_providers.h"
#include "providers/repository_providers.h"
#include "screens/companies/add_company_dialog.h"
#include "screens/companies/company_filters.h"
#include "screens/companies/company_rows.h"
#include "widgets/app_bar.h"
#include "widgets/deferred_build.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/list_canvas.h"
#include "widgets/list_page.h"
#include "widgets/list_row_painter.h"
#include "widgets/menu_placement.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <platform/platform.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/refreshable_area.h>
#include <ui/snack_bar.h>

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;
using kit::state::StateProvider;
using SortOption = CompaniesListScreen::SortOption;

namespace {

// ---- Providers of the screen

const FutureProvider<QList<Company>> companiesProvider{
    [](Ref& ref) -> QCoro::Task<QList<Company>> {
        // Watched, so a different repository reruns the fetch.
        const std::shared_ptr<CompanyRepository> repository = ref.watch(companyRepositoryProvider);
        co_return co_await repository->fetchCompanies();
    },
    {.autoDispose = true, .name = "companies"}};

const FutureProvider<QSet<QString>> companiesWithPendingActionsProvider{
    [](Ref& ref) -> QCoro::Task<QSet<QString>> {
        // Watching the user refetches the set when the user changes. With no user the set is
        // empty.
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return QSet<QString>();
        // Read, not watched: only a change of user or an invalidation refetches this set.
        const std::shared_ptr<ActionRepository> repository = ref.read(actionRepositoryProvider);
        co_return co_await repository->fetchCompaniesWithPendingActions(user->id);
    },
    {.autoDispose = true, .name = "companiesWithPendingActions"}};

// Gives the action data strings that chooseSort parses back, so the two must keep the same
// spellings. The empty result is reached only for a value outside the enum.
QString sortValue(SortOption option) {
    switch (option) {
    case SortOption::name:
        return QStringLiteral("name");
    case SortOption::status:
        return QStringLiteral("status");
    case SortOption::interestLevel:
        return QStringLiteral("interestLevel");
    case SortOption::updatedDate:
        return QStringLiteral("updatedDate");
    }
    return {};
}

// ---- Small pieces of the forms

QPixmap starsPixmap(int count, int size, const QColor& color) {
    // Drawn at a fixed pixel ratio of 2 on a strip always five stars wide, with count stars filled
    // from the left and the rest transparent. For count 3 and size 14: 70×14 logical, 140×28
    // pixels, three stars.
    const qreal dpr = 2;
    QPixmap pixmap(QSize(size * 5, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < count; ++k)
        paintIcon(painter, QStringLiteral("star"), QRectF(k * size, 0, size, size), color, true);
    return pixmap;
}

} // namespace

// ---- The filter bar

class CompaniesListScreen::FilterBar : public QWidget {
public:
    // Everything present needs for one rebuild: per-status counts, the total for "All", the chosen
    // filters and the industries offered.
    struct Values {
        StatusCounts counts;
        int total = 0;
        QSet<QString> selected;
        std::optional<int> interest;
        std::optional<QString> industry;
        QStringList industries;
    };

    // Set by the screen. While a callback is unset, the control it serves changes nothing.
    std::function<void(const QString&)> onToggleStatus;
    std::function<void()> onClearStatuses;
    std::function<void(std::optional<int>)> onInterest;
    std::function<void(std::optional<QString>)> onIndustry;

    explicit FilterBar(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("companyFilterBar"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        // The shared strip: it scrolls under the wheel and shows a cue at an end with chips beyond it.
        auto* chipsArea = new ChipStrip(this);
        chipsArea->setObjectName(QStringLiteral("statusChips"));
        // "All" clears the status filters, and present selects it whenever no status is chosen.
        m_all = new VorlinChip(QStringLiteral("All"), 0, true, [this] {
            if (onClearStatuses)
                onClearStatuses();
        });
        m_all->setObjectName(QStringLiteral("statusChipAll"));
        chipsArea->addChip(m_all);
        // One chip per status, in pipelineStatuses order, which present relies on when it indexes
        // pipelineStatuses()[i].
        for (const QString& status : pipelineStatuses()) {
            auto* chip = new VorlinChip(status, 0, false, [this, status] {
                if (onToggleStatus)
                    onToggleStatus(status);
            });
            chip->setObjectName(QStringLiteral("statusChip"));
            chipsArea->addChip(chip);
            m_chips.append(chip);
        }
        column->addWidget(chipsArea);

        auto* drops = new QHBoxLayout;
        drops->setContentsMargins(16, 4, 16, 12);
        drops->setSpacing(12);
        m_interest = new QComboBox(this);
        m_interest->setObjectName(QStringLiteral("interestFilter"));
        m_interest->addItem(QStringLiteral("Any"));
        // Item index equals level, because "Any" sits at index 0. The items show only icons, so
        // each gets an accessible "n of 5" text.
        for (int level = 1; level <= 5; ++level) {
            m_interest->addItem(QIcon(starsPixmap(level, 14, QColor(0xFF, 0xC1, 0x07))), QString(), level);
            m_interest->setItemData(level, QStringLiteral("%1 of 5").arg(level), Qt::AccessibleTextRole);
        }
        // "Any" carries no data, so it maps to nullopt. Index -1, which a combo reports when
        // cleared, is ignored.
        connect(m_interest, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!onInterest || index < 0)
                return;
            const QVariant level = m_interest->itemData(index);
            onInterest(level.isValid() ? std::optional<int>(level.toInt()) : std::nullopt);
        });
        m_interestBox = labelledField(QStringLiteral("Interest"), m_interest, this);
        // Set once the drop-down is in its box: it makes the drop-down's list, which then need not move.
        m_interest->setIconSize(QSize(14 * 5, 14));
        drops->addWidget(m_interestBox, 1);

        m_industry = new QComboBox(this);
        m_industry->setObjectName(QStringLiteral("industryFilter"));
        // As with interest, "Any" has no item data and maps to nullopt.
        connect(m_industry, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!onIndustry || index < 0)
                return;
            const QVariant industry = m_industry->itemData(index);
            onIndustry(industry.isValid() ? std::optional<QString>(industry.toString()) : std::nullopt);
        });
        m_industryBox = labelledField(QStringLiteral("Industry"), m_industry, this);
        m_industry->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_industry->setMinimumContentsLength(4);
        drops->addWidget(m_industryBox, 1);
        column->addLayout(drops);
        column->addWidget(new HorizontalDivider(this));
    }

    // Programmatic index changes run under signal blockers, so showing provider values does not
    // call back into the providers and start another rebuild.
    void present(const Values& values) {
        m_all->setCount(values.total);
        m_all->setSelected(values.selected.isEmpty());
        for (int i = 0; i < m_chips.size(); ++i) {
            const QString& status = pipelineStatuses()[i];
            m_chips[i]->setCount(values.counts.countFor(status));
            m_chips[i]->setSelected(values.selected.contains(status));
        }
        {
            const QSignalBlocker blocker(m_interest);
            // A level outside 1 to 5 shows "Any".
            m_interest->setCurrentIndex(
                values.interest && *values.interest >= 1 && *values.interest <= 5 ? *values.interest : 0);
        }
        m_industryBox->setVisible(!values.industries.isEmpty());
        QStringList offered = values.industries;
        // A kept filter whose industry no company has any more still shows, so it can be changed.
        if (values.industry && !offered.contains(*values.industry))
            offered << *values.industry;
        const QSignalBlocker blocker(m_industry);
        // Items are rebuilt only when the offered list changed, so an ordinary rebuild leaves the
        // drop-down as it is.
        if (offered != m_offered) {
            m_offered = offered;
            m_industry->clear();
            m_industry->addItem(QStringLiteral("Any"));
            for (const QString& industry : offered)
                m_industry->addItem(industry, industry);
        }
        // The +1 skips "Any". With offered ["Finance", "Health"] and industry "Health", the index
        // is 2. A kept industry is always in offered, since it was appended above.
        m_industry->setCurrentIndex(values.industry ? static_cast<int>(offered.indexOf(*values.industry)) + 1
                                                    : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens(this).surface());
    }

private:
    VorlinChip* m_all;
    QList<VorlinChip*> m_chips;
    QComboBox* m_interest;
    QWidget* m_interestBox;
    QComboBox* m_industry;
    QWidget* m_industryBox;
    QStringList m_offered;
};

// ---- The screen

struct CompaniesListScreen::ListCache {
    // The list the index was built from, kept so rebuild can tell whether a fetch returned
    // something new.
    QList<Company> source;
    std::shared_ptr<const CompanyIndex> index;
};

CompaniesListScreen::CompaniesListScreen(QWidget* parent)
    : ConsumerWidget(parent)
    , m_cache(std::make_unique<ListCache>()) {
    setObjectName(QStringLiteral("companiesListScreen"));
    // The page paints all of itself, so nothing is painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildAppBar();
    column->addWidget(m_appBar);
    column->addWidget(new HorizontalDivider(this));
    buildBody();
    column->addWidget(m_page, 1);

    m_floatingAdd = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                        QStringLiteral("Add Company"), this);
    m_floatingAdd->setObjectName(QStringLiteral("addCompanyFab"));
    setVariant(m_floatingAdd, variant::fab);
    connect(m_floatingAdd, &QPushButton::clicked, this, [this] { showAddCompanyDialog(); });
    // placeFloatingButton decides whether it shows.
    m_floatingAdd->hide();
    // Placed over the screen's corner by the screen, as the window's width shows it or "Add".
    m_page->setFloatingButton(m_floatingAdd);
}

CompaniesListScreen::~CompaniesListScreen() = default;

void CompaniesListScreen::buildAppBar() {
    m_appBar = new AppBar(QString(), this);

    // The title with the number of companies beside it; the bar hides both while searching.
    auto* heading = new QWidget(m_appBar);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_title = new StyledText(QStringLiteral("Companies"), TextRole::TitleLarge, heading);
    m_title->setObjectName(QStringLiteral("companiesTitle"));
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_titleCount = new StyledText(QString(), TextRole::LabelSmall, heading);
    m_titleCount->setObjectName(QStringLiteral("companiesTitleCount"));
    m_titleCount->setFamily(fonts::mono());
    m_titleCount->setSize(11);
    m_titleCount->setWeight(500);
    m_titleCount->setLetterSpacing(0.55);
    m_titleCount->setColorToken(VorlinColors::faintToken);
    m_titleCount->hide();
    row->addWidget(m_titleCount, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_appBar->setTitleWidget(heading);

    m_appBar->enableSearch(QStringLiteral("Search companies..."));
    m_search = m_appBar->searchField();
    m_search->setObjectName(QStringLiteral("companySearchField"));
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit, QLineEdit:focus { border: none; background: transparent; "
                       "padding: 4px 0px; }"));
    // The typed text starts 8 after where the title starts.
    m_search->setTextMargins(8, 0, 0, 0);
    // The provider is set only when the text differs, so text written back by rebuild causes no
    // extra set.
    connect(m_appBar, &AppBar::searchTextChanged, this, [this](const QString& text) {
        if (read(companySearchQueryProvider) != text)
            notifier(companySearchQueryProvider)->set(text);
    });
    // The toggle opens the search as "searchButton" and closes it as "closeSearchButton".
    m_searchToggle = m_appBar->searchToggle();
    m_searchToggle->setObjectName(QStringLiteral("searchButton"));
    connect(m_appBar, &AppBar::searchingChanged, this, [this](bool searching) { searchShown(searching); });

    m_sortButton = new IconButton(QStringLiteral("sort"), 22, m_appBar);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    m_sortButton->setToolTip(QStringLiteral("Sort"));
    connect(m_sortButton, &QAbstractButton::clicked, this, [this] { showSortMenu(); });
    m_appBar->addAction(m_sortButton);

    // Emptied and refilled by showSortMenu on each open, so it always shows the current key and
    // direction.
    m_sortMenu = new QMenu(this);
    m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
    // Each action's data string picks a key or flips the direction in chooseSort.
    connect(m_sortMenu, &QMenu::triggered, this,
            [this](QAction* action) { chooseSort(action->data().toString()); });

    // "Add" keeps 8 from the sort button.
    m_addSlot = new QWidget(m_appBar);
    auto* slot = new QHBoxLayout(m_addSlot);
    slot->setContentsMargins(4, 0, 0, 0);
    slot->setSpacing(0);
    m_addButton = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                      QStringLiteral("Add"), m_addSlot);
    m_addButton->setObjectName(QStringLiteral("addCompanyButton"));
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px 8px 12px; }"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { showAddCompanyDialog(); });
    slot->addWidget(m_addButton);
    m_appBar->addAction(m_addSlot);
}

// Two empty states: one for no companies at all, one for companies that all fail the filters, with
// an action that clears them.
void CompaniesListScreen::buildBody() {
    ListPage::Setup setup;
    setup.name = QStringLiteral("companies");
    setup.empty = {QStringLiteral("inbox"), QStringLiteral("No companies yet."),
                   QStringLiteral("Add the first company you're looking at \u2014 even one you're "
                                  "only researching. Everything you put in here is private and "
                                  "yours."),
                   QStringLiteral("Add company")};
    setup.noMatches =
        ListPage::Empty{QStringLiteral("filter_alt_off"), QStringLiteral("Nothing matches."),
                        QStringLiteral("Loosen a filter or clear the search to see your companies again."),
                        QStringLiteral("Clear filters")};
    setup.clearFilters = [this] { clearFilters(); };
    ListPage::Count count{QStringLiteral("company"), QStringLiteral("companies"), QMargins(16, 12, 16, 0)};
    // The count line shows only when filters narrow the list.
    count.onlyWhenNarrowed = true;
    count.color = std::nullopt;
    setup.count = count;
    setup.startRoom = CompanyRows::topPadding;
    setup.endRoom = CompanyRows::bottomPadding;
    // Pull-to-refresh refetches both the companies and the pending-action set.
    setup.refresh = [this] {
        invalidate(companiesProvider);
        invalidate(companiesWithPendingActionsProvider);
    };
    setup.add = [this] { showAddCompanyDialog(); };
    setup.makeFailure = [this](QWidget* parent) { return buildFailure(parent); };
    m_page = new ListPage(std::move(setup), this);
}

QWidget* CompaniesListScreen::buildFailure(QWidget* parent) {
    auto* failure = new QWidget(parent);
    auto* outer = new QVBoxLayout(failure);
    outer->addStretch(1);
    auto* icon = new PaintedIcon(QStringLiteral("error_outline"), 48, VorlinColors::dangerToken, failure);
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* text = new StyledText(QStringLiteral("Failed to load companies"), TextRole::TitleMedium, failure);
    text->setObjectName(QStringLiteral("companiesFailureText"));
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    outer->addWidget(text, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* retry = new QPushButton(QStringLiteral("Retry"), failure);
    retry->setObjectName(QStringLiteral("companiesRetry"));
    // Retry refetches only the companies, since the failure page shows only for their error.
    connect(retry, &QPushButton::clicked, this, [this] { invalidate(companiesProvider); });
    outer->addWidget(retry, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return failure;
}

// Idempotent: m_list is set here, and its presence means the filter bar and list are already
// wired.
void CompaniesListScreen::ensureContent() {
    if (m_list)
        return;
    // The filter bar shows with the rows and the empty states, above the list page.
    m_filterBar = new FilterBar(this);
    m_filterBar->hide();
    // Toggles one status in the chosen set. An empty set means no status filter.
    m_filterBar->onToggleStatus = [this](const QString& status) {
        QSet<QString> selected = read(companyStatusFiltersProvider);
        if (selected.contains(status))
            selected.remove(status);
        else
            selected.insert(status);
        notifier(companyStatusFiltersProvider)->set(selected);
    };
    m_filterBar->onClearStatuses = [this] { notifier(companyStatusFiltersProvider)->set(QSet<QString>()); };
    m_filterBar->onInterest = [this](std::optional<int> level) {
        notifier(companyInterestFilterProvider)->set(level);
    };
    m_filterBar->onIndustry = [this](std::optional<QString> industry) {
        notifier(companyIndustryFilterProvider)->set(industry);
    };
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Placed directly above the page in the screen's column.
    column->insertWidget(column->indexOf(m_page), m_filterBar);

    m_list = m_page->list();
    m_widths = std::make_shared<ListRowPainter::TextWidths>();
    paintCanvasUnder(m_list->viewport());
    // Rows carry the company id in IdRole. An empty id is ignored by openCompany.
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { openCompany(index.data(CompanyRows::IdRole).toString()); });
}

// Only when keepFiltersForUser returns true, after the first rebuild, is the visible search text
// cleared, with signals blocked so no provider write follows.
void CompaniesListScreen::resetFiltersForUser() {
    if (!keepFiltersForUser(*container(), FilteredList::companies, read(currentUserProvider)) || !m_started)
        return;
    const QSignalBlocker blocker(m_search);
    m_search->clear();
}

// The first call resets filters for the user, registers the listeners once and restores the saved
// search text, opening the search bar when that text is not empty.
void CompaniesListScreen::rebuild() {
    if (!m_started) {
        resetFiltersForUser();
        m_started = true;
        listen(currentUserProvider,
               [this](const std::optional<kit::backend::User>&) { resetFiltersForUser(); });
        // While a refetch waits for writes, each change of the write counters tries it again.
        listen(companyWritesProvider, [this](const CompanyWrites&) {
            if (m_refetchPending)
                refetchOnceWritesEnd();
        });
        const QString query = read(companySearchQueryProvider);
        {
            const QSignalBlocker blocker(m_search);
            m_search->setText(query);
        }
        if (!query.isEmpty())
            setSearchShown(true);
    }
    placeFloatingButton();

    const AsyncValue<QList<Company>> companies = watch(companiesProvider);
    buildWhileLoading(this, !companies.hasValue() && !companies.hasError(), [this] { ensureContent(); });
    // On load failure or while loading, the filter bar and count are hidden and the page shows the
    // error or the spinner.
    if (companies.hasError() || !companies.hasValue()) {
        if (m_filterBar)
            m_filterBar->hide();
        m_titleCount->hide();
        if (companies.hasError())
            m_page->showError(companies.errorText());
        else
            m_page->showLoading();
        return;
    }
    ensureContent();

    ListCache& cache = *m_cache;
    const QList<Company>& fetched = companies.value();
    // QList is implicitly shared, so a fetch result that has not changed keeps the same data
    // pointer. Filter and sort changes then reuse the built index, and a new fetch rebuilds it.
    if (!cache.index || cache.source.constData() != fetched.constData() ||
        cache.source.size() != fetched.size()) {
        cache.source = fetched;
        cache.index = std::make_shared<const CompanyIndex>(fetched);
    }
    const std::shared_ptr<const CompanyIndex> index = cache.index;

    const AsyncValue<QSet<QString>> pendingState = watch(companiesWithPendingActionsProvider);
    // A failed pending-action fetch is treated as no pending actions rather than failing the list.
    const QSet<QString> pending = pendingState.hasError() ? QSet<QString>() : pendingState.valueOr({});
    CompanyFilters filters;
    filters.search = watch(companySearchQueryProvider);
    filters.statuses = watch(companyStatusFiltersProvider);
    filters.interest = watch(companyInterestFilterProvider);
    filters.industry = watch(companyIndustryFilterProvider);
    // Keeps the field in step with the provider, such as after clearFilters or a filter reset for
    // a new user, without echoing the text back.
    if (m_search->text() != filters.search) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(filters.search);
    }

    // The count is of every fetched company, not just those passing the filters.
    const int total = static_cast<int>(fetched.size());
    m_titleCount->setText(QString::number(total));
    m_titleCount->show();

    FilterBar::Values values;
    values.counts = index->statusCounts();
    values.total = total;
    values.selected = filters.statuses;
    values.interest = filters.interest;
    values.industry = filters.industry;
    values.industries = index->industries();
    m_filterBar->present(values);

    // The rows are positions in the index, filtered and ordered by the current sort key and
    // direction.
    auto rows = std::make_shared<const std::vector<int>>(index->rows(filters, m_sort, m_ascending));
    const int passing = static_cast<int>(rows->size());
    m_list->present(CompanyRows::rows(index, rows, pending, m_list, m_widths));
    // The page is told how many pass, how many exist and whether filters are active, so it can
    // choose between rows and an empty state.
    m_page->showRows(passing, total, filters.active());
    m_filterBar->show();
}

// When the bar is already in the wanted state, searchShown is called directly so its side effects
// still run.
void CompaniesListScreen::setSearchShown(bool shown) {
    if (shown != m_appBar->isSearching())
        m_appBar->setSearching(shown);
    else
        searchShown(shown);
}

// Closing the search clears both the field and the query provider, so no hidden query keeps
// filtering. The toggle's object name follows the state.
void CompaniesListScreen::searchShown(bool shown) {
    m_searchShown = shown;
    m_searchToggle->setObjectName(shown ? QStringLiteral("closeSearchButton")
                                        : QStringLiteral("searchButton"));
    if (!shown) {
        m_search->clear();
        notifier(companySearchQueryProvider)->set(QString());
    }
    requestRebuild();
}

// The current key gets a check icon. The others get a transparent 16×16 icon, so all labels start
// at the same place.
void CompaniesListScreen::showSortMenu() {
    m_sortMenu->clear();
    const QColor primary = tokens(this).accent();
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    const QIcon none(blank);
    const QList<std::pair<SortOption, QString>> keys{
        {SortOption::updatedDate, QStringLiteral("Last Updated")},
        {SortOption::name, QStringLiteral("Name")},
        {SortOption::status, QStringLiteral("Status")},
        {SortOption::interestLevel, QStringLiteral("Interest Level")}};
    for (const auto& [key, label] : keys) {
        QAction* action = m_sortMenu->addAction(
            key == m_sort ? vorlinIcon(QStringLiteral("check"), false, primary) : none, label);
        action->setData(sortValue(key));
    }
    m_sortMenu->addSeparator();
    QAction* direction = m_sortMenu->addAction(
        vorlinIcon(m_ascending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), false,
                   tokens(this).ink2()),
        m_ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
    // A marker data string that chooseSort reads as "flip direction", not as a key.
    direction->setData(QStringLiteral("toggle-direction"));
    popupInWindow(m_sortMenu, m_sortButton);
}

// The sort lives in members, not providers. An unknown value returns without a rebuild.
void CompaniesListScreen::chooseSort(const QString& value) {
    if (value == QLatin1String("toggle-direction"))
        m_ascending = !m_ascending;
    else if (value == QLatin1String("name"))
        m_sort = SortOption::name;
    else if (value == QLatin1String("status"))
        m_sort = SortOption::status;
    else if (value == QLatin1String("interestLevel"))
        m_sort = SortOption::interestLevel;
    else if (value == QLatin1String("updatedDate"))
        m_sort = SortOption::updatedDate;
    else
        return;
    requestRebuild();
}

// Resets every filter provider and the visible search text, then asks for a rebuild so the list
// follows.
void CompaniesListScreen::clearFilters() {
    notifier(companyStatusFiltersProvider)->set(QSet<QString>());
    notifier(companyInterestFilterProvider)->set(std::nullopt);
    notifier(companyIndustryFilterProvider)->set(std::nullopt);
    notifier(companySearchQueryProvider)->set(QString());
    {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
    requestRebuild();
}

// Remembers the write counter before pushing. If it has moved once the awaited push finishes,
// something was written meanwhile and the list refetches. An empty id or a missing router opens
// nothing.
void CompaniesListScreen::openCompany(const QString& id) {
    if (id.isEmpty())
        return;
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    if (!router)
        return;
    QPointer<CompaniesListScreen> self(this);
    const QString location = QStringLiteral("/companies/") + id;
    const int sentBefore = read(companyWritesProvider).sent;
    kit::async::runDetached(
        [self, router, location, sentBefore]() -> QCoro::Task<void> {
            if (!router)
                co_return;
            co_await router->push(location);
            // Shown again after the page above changed a company or its actions: the rows follow.
            if (self && self->read(companyWritesProvider).sent != sentBefore)
                self->refetchOnceWritesEnd();
        },
        QStringLiteral("Opening a company"));
}

// Refetches only after every sent write has ended. For example, with sent 5 and ended 4, it marks
// a refetch as pending. The listener set up in rebuild calls back when ended reaches 5, and then
// both providers are invalidated.
void CompaniesListScreen::refetchOnceWritesEnd() {
    const CompanyWrites writes = read(companyWritesProvider);
    m_refetchPending = writes.ended < writes.sent;
    if (m_refetchPending)
        return;
    invalidate(companiesProvider);
    invalidate(companiesWithPendingActionsProvider);
}

// On a successful save only the companies are refetched. The QPointer guards against the screen
// being gone by then.
void CompaniesListScreen::showAddCompanyDialog() {
    QPointer<CompaniesListScreen> self(this);
    vorlin::showAddCompanyDialog(this, container(), [self] {
        if (self)
            self->invalidate(companiesProvider);
    });
}

// Width is judged by the window, or by the screen itself when there is none. At wideMinWidth or
// more, "Add" sits in the app bar. Below it, the floating button is placed 16 from the
// bottom-right corner and raised above the list.
void CompaniesListScreen::placeFloatingButton() {
    const QWidget* w = window();
    const bool wide = (w ? w->width() : width()) >= wideMinWidth;
    m_addSlot->setVisible(wide);
    m_floatingAdd->setVisible(!wide);
    if (!wide) {
        const QSize size = m_floatingAdd->sizeHint();
        m_floatingAdd->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                                   size.height());
        m_floatingAdd->raise();
    }
}

// The button's corner position depends on this widget's size, so it is placed again on every
// resize.
void CompaniesListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloatingButton();
}

void CompaniesListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
