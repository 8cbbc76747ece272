/*
 * Shows the signed-in user's action items as a filtered, searchable list of cards, and sends
 * completion toggles and new items through the repository. A provider fetches every item of the
 * current user and refetches after writes to action_items or companies. rebuild watches that
 * provider together with the chip selection and the search text, reindexes the fetched list only
 * when it changes, and hands the filtered row positions to the list's model. The constructor
 * builds the app bar, chips, page and floating add button, while the list view is taken from the
 * page lazily by ensureContent, which must run before m_list is used.
 */
#include "screens/actions/actions_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/filter_providers.h"
#include "providers/repository_providers.h"
#include "repositories/action_repository.h"
#include "screens/actions/action_filters.h"
#include "screens/actions/action_list_view.h"
#include "screens/actions/add_action_dialog.h"
#include "widgets/app_bar.h"
#include "widgets/deferred_build.h"
#include "widgets/empty_state.h"
#include "widgets/form_dialog.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/list_page.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/refreshable_area.h>
#include <ui/write_action.h>

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

// Takes the repository and the user id as parameters, so both are held in the coroutine's own
// frame across the await.
QCoro::Task<QList<ActionWithCompany>> fetchAllActions(std::shared_ptr<ActionRepository> repository,
                                                      QString userId) {
    co_return co_await repository->fetchAllActionItems(userId);
}

// Auto-disposed provider of all the user's action items. It yields an empty list while nobody is
// signed in, and otherwise refetches whenever a write touches action_items or companies.
const FutureProvider<QList<ActionWithCompany>> allActionsProvider{
    [](Ref& ref) -> QCoro::Task<QList<ActionWithCompany>> {
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        // Signed out: the provider returns before it registers for writes, so it neither fetches
        // nor refreshes.
        if (!user)
            co_return QList<ActionWithCompany>();
        refreshOnWrites(ref, {QStringLiteral("action_items"), QStringLiteral("companies")});
        co_return co_await fetchAllActions(ref.watch(actionRepositoryProvider), user->id);
    },
    {.autoDispose = true, .name = "allActions"}};

// A chip's position in this list is the index stored in actionFilterIndicesProvider, which
// filtersFromIndices turns into filters in rebuild.
const QStringList chipLabels{QStringLiteral("Pending"), QStringLiteral("Overdue"),
                             QStringLiteral("Completed")};

} // namespace

ActionsListScreen::ActionsListScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("actionsListScreen"));
    // The page paints all of itself, so nothing is painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(QStringLiteral("Actions"), this);
    m_appBar->setAutoBack(true);
    m_appBar->enableSearch(QStringLiteral("Search actions\u2026"));
    keepSearchIn(m_appBar, this, actionSearchQueryProvider);
    column->addWidget(m_appBar);

    auto* strip = new ChipStrip(this);
    strip->setObjectName(QStringLiteral("actionChips"));
    // "All" empties the index set; rebuild marks it selected exactly when the set is empty.
    m_all = new VorlinChip(QStringLiteral("All"), 0, false,
                           [this] { notifier(actionFilterIndicesProvider)->set(QSet<int>()); });
    m_all->setShowsCount(false);
    m_all->setObjectName(QStringLiteral("actionChipAll"));
    strip->addChip(m_all);
    for (int i = 0; i < chipLabels.size(); ++i) {
        // Each chip captures its own index i, which toggleChip adds to or removes from the
        // selection.
        auto* chip = new VorlinChip(chipLabels[i], 0, false, [this, i] { toggleChip(i); });
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("actionChip"));
        strip->addChip(chip);
        m_chips << chip;
    }
    column->addWidget(strip);
    column->addWidget(new HorizontalDivider(this));

    ListPage::Setup setup;
    setup.name = QStringLiteral("actions");
    setup.empty = {QStringLiteral("checklist"), QStringLiteral("No actions yet"),
                   QStringLiteral("Actions will appear here when you add them to companies."), QString()};
    setup.noMatches = ListPage::Empty{QStringLiteral("checklist"), QStringLiteral("No matching actions"),
                                      QStringLiteral("Try a different filter."), QString()};
    setup.count = ListPage::Count{QStringLiteral("action"), QStringLiteral("actions")};
    // Refreshing invalidates the provider, which makes it fetch again and causes a new rebuild.
    setup.refresh = [this] { invalidate(allActionsProvider); };
    // ensureContent static_casts the page's view back to ActionListView, so this factory must keep
    // creating that type.
    setup.makeView = [](QWidget* parent) -> QListView* { return new ActionListView(parent); };
    m_page = new ListPage(std::move(setup), this);
    column->addWidget(m_page, 1);

    auto* add = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                    QStringLiteral("Add Action"), this);
    add->setObjectName(QStringLiteral("addActionFab"));
    setVariant(add, variant::fab);
    connect(add, &QPushButton::clicked, this, [this] { showAddDialog(); });
    m_addButton = add;
    // The button floats over the page; placeFloatingButton sets its geometry.
    m_page->setFloatingButton(add);
}

ActionsListScreen::~ActionsListScreen() = default;

// Forces the lazy view into existence, so callers never receive a null list.
ActionListView* ActionsListScreen::list() {
    ensureContent();
    return m_list;
}

// Idempotent: once m_list is set it returns at once, so toggleRequested is connected only a single
// time.
void ActionsListScreen::ensureContent() {
    if (m_list)
        return;
    m_list = static_cast<ActionListView*>(m_page->view());
    connect(m_list, &ActionListView::toggleRequested, this,
            [this](const QString& id) { toggleComplete(id); });
}

// Flips one index in the selection set. Example: with {0} selected, tapping Overdue (1) gives {0,
// 1}, and tapping Pending (0) afterwards leaves {1}.
void ActionsListScreen::toggleChip(int index) {
    QSet<int> indices = read(actionFilterIndicesProvider);
    if (indices.contains(index))
        indices.remove(index);
    else
        indices.insert(index);
    notifier(actionFilterIndicesProvider)->set(indices);
}

// keepFiltersForUser is always evaluated first. The search is cleared only when it returns true
// and the first rebuild has already run.
void ActionsListScreen::resetFiltersForUser() {
    if (!keepFiltersForUser(*container(), FilteredList::actions, read(currentUserProvider)) || !m_started)
        return;
    {
        // The field's signals are blocked while it is cleared, so the clearing emits no
        // text-change signals.
        const QSignalBlocker blocker(m_appBar->searchField());
        m_appBar->searchField()->clear();
    }
    m_appBar->setSearching(false);
}

void ActionsListScreen::rebuild() {
    // First rebuild only: resets for the current user, listens for later user changes, and
    // restores the saved search. m_started keeps this from running twice.
    if (!m_started) {
        resetFiltersForUser();
        listen(currentUserProvider,
               [this](const std::optional<kit::backend::User>&) { resetFiltersForUser(); });
        restoreSearch(m_appBar, this, actionSearchQueryProvider);
        m_started = true;
    }
    // Repositioned on every rebuild as well as on resize.
    placeFloatingButton();

    const QSet<int> indices = watch(actionFilterIndicesProvider);
    const QString search = watch(actionSearchQueryProvider);
    m_all->setSelected(indices.isEmpty());
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(indices.contains(i));

    // An error wins over loading; only after both are ruled out is actions.value() read.
    const AsyncValue<QList<ActionWithCompany>> actions = watch(allActionsProvider);
    buildWhileLoading(this, !actions.hasValue() && !actions.hasError(), [this] { ensureContent(); });
    if (actions.hasError()) {
        m_page->showError(actions.errorText());
        return;
    }
    if (!actions.hasValue()) {
        m_page->showLoading();
        return;
    }
    ensureContent();
    const QList<ActionWithCompany>& fetched = actions.value();
    // Reindexes when there is no index yet, when the list's storage pointer differs, or when its
    // size differs. A list with the same storage and the same size reuses the old index.
    if (!m_index || m_indexedFrom != static_cast<const void*>(fetched.constData()) ||
        m_index->items.size() != fetched.size()) {
        m_index = indexActions(fetched);
        m_indexedFrom = fetched.constData();
    }
    // A single now is shared by the filter and the model, so the overdue filter and the cards'
    // overdue marks agree.
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<int> rows = applyActionFilter(*m_index, filtersFromIndices(indices), search, now);
    // shown is counted before rows is moved into the model below.
    const int shown = static_cast<int>(rows.size());
    const int total = static_cast<int>(fetched.size());
    // The model swap runs inside presentKeepingPlace, with IdRole passed as the row key.
    presentKeepingPlace(m_list, ActionListModel::IdRole,
                        [&] { m_list->actions()->present(m_index, std::move(rows), now); });
    m_page->showRows(shown, total);
}

// Searches only the rows shown at present; an id that is filtered out or already gone is ignored.
void ActionsListScreen::toggleComplete(const QString& actionId) {
    const ActionWithCompany* found = nullptr;
    ActionListModel* model = m_list->actions();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->item(row).action.id == actionId) {
            found = &model->item(row);
            break;
        }
    if (!found)
        return;
    // The requested state is the inverse of the one the card shows.
    const bool completed = !found->action.completed;
    // Guarded pointers let the detached coroutine return without writing if the screen or the
    // container is destroyed first.
    QPointer<ActionsListScreen> self(this);
    QPointer<kit::state::ProviderContainer> container(this->container());
    kit::async::runDetached(
        [self, container, actionId, completed]() -> QCoro::Task<void> {
            if (!self || !container)
                co_return;
            const std::shared_ptr<ActionRepository> repository = container->read(actionRepositoryProvider);
            co_await kit::ui::runWrite(self, [&]() -> QCoro::Task<void> {
                co_await repository->setCompleted(actionId, completed, dates::now());
            });
        },
        QStringLiteral("Actions: toggling an action"));
}

// Passes no company id, so the dialog offers its company picker.
void ActionsListScreen::showAddDialog() {
    openFormDialog(
        this, container(), AddActionDialog::contentWidth,
        [](kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
           std::function<void()> onSaved) -> QWidget* {
            return new AddActionDialog(container, std::move(handle), std::nullopt, std::move(onSaved));
        },
        {}, QStringLiteral("Actions: add dialog"));
}

// Keeps the button 16 px from the bottom-right corner and raises it above the page.
void ActionsListScreen::placeFloatingButton() {
    const QSize size = m_addButton->sizeHint();
    m_addButton->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                             size.height());
    m_addButton->raise();
}

void ActionsListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloatingButton();
}

// Fills the whole rect with the canvas colour, as WA_OpaquePaintEvent requires.
void ActionsListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
