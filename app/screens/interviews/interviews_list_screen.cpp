/*
 * Shows every fetched interview either as a filtered list or on a month calendar, rebuilding
 * whenever a watched provider changes. Each rebuild reads the outcome filter set and the search
 * text, syncs the chips and the view toggle, then reads the fetch and shows an error, the loading
 * state or the content. The fetched list is held in `m_index` as a shared list. The list model
 * gets positions into it, picked by `filterInterviews`; the calendar, made the first time it is
 * needed, gets the whole list with the focused and selected days. Saving the form, or pulling to
 * refresh, invalidates the fetch, which runs again and leads to a new rebuild.
 */
#include "screens/interviews/interviews_list_screen.h"

#include "core/app_theme.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/filter_providers.h"
#include "providers/repository_providers.h"
#include "screens/companies/tabs/interview_form.h"
#include "screens/interviews/interview_calendar_view.h"
#include "screens/interviews/interview_filters.h"
#include "screens/interviews/interview_list_view.h"
#include "widgets/app_bar.h"
#include "widgets/deferred_build.h"
#include "widgets/empty_state.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/list_page.h"
#include "widgets/painted_list.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/refreshable_area.h>

#include <QHBoxLayout>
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

// The fetch watches the repository provider, so a new repository makes it fetch again; the refresh
// hook and the form's save invalidate it directly.
const FutureProvider<QList<ListedInterview>> allInterviewsProvider{
    [](Ref& ref) -> QCoro::Task<QList<ListedInterview>> {
        const std::shared_ptr<InterviewRepository> repository = ref.watch(interviewRepositoryProvider);
        co_return co_await repository->fetchListedInterviews();
    },
    {.autoDispose = true, .name = "allInterviews"}};

} // namespace

// The calendar opens on today's month with no day selected, because `m_selected` starts empty.
InterviewsListScreen::InterviewsListScreen(QWidget* parent)
    : ConsumerWidget(parent)
    , m_focused(QDate::currentDate()) {
    setObjectName(QStringLiteral("interviewsListScreen"));
    // The page paints all of itself, so nothing is painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(QStringLiteral("Interviews"), this);
    m_appBar->setAutoBack(true);
    m_appBar->enableSearch(QStringLiteral("Search interviews\u2026"));
    keepSearchIn(m_appBar, this, interviewSearchQueryProvider);
    m_viewToggle = new IconButton(QStringLiteral("calendar_today"), 22, m_appBar);
    m_viewToggle->setObjectName(QStringLiteral("interviewsViewToggle"));
    m_viewToggle->setToolTip(QStringLiteral("Calendar view"));
    // Only the flag changes here; the next rebuild swaps the icon, the tooltip, the chips'
    // visibility and the shown page.
    connect(m_viewToggle, &QAbstractButton::clicked, this, [this] { setCalendarShown(!m_calendarShown); });
    m_appBar->addAction(m_viewToggle);
    column->addWidget(m_appBar);

    m_chips = new ChipStrip(this);
    m_chips->setObjectName(QStringLiteral("interviewOutcomeChips"));
    m_chips->setFixedHeight(48);
    // An empty outcome set means no outcome filter, and rebuild then marks this chip as the
    // selected one.
    m_all = new VorlinChip(QStringLiteral("All"), 0, true,
                           [this] { notifier(interviewOutcomeFiltersProvider)->set(QSet<QString>()); });
    m_all->setShowsCount(false);
    m_all->setObjectName(QStringLiteral("interviewChipAll"));
    m_chips->addChip(m_all);
    // Each chip keeps its outcome key in the "outcome" property, so rebuild can mark it selected
    // when the key is in the filter set.
    for (const LabelTable::Entry& entry : interviewOutcomeLabels().entries()) {
        const QString outcome = entry.first;
        auto* chip = new VorlinChip(entry.second, 0, false, [this, outcome] { toggleOutcome(outcome); });
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("interviewChip"));
        chip->setProperty("outcome", outcome);
        m_chips->addChip(chip);
        m_outcomeChips << chip;
    }
    column->addWidget(m_chips);
    column->addWidget(new HorizontalDivider(this));

    ListPage::Setup setup;
    setup.name = QStringLiteral("interviews");
    setup.empty = {QStringLiteral("videocam"), QStringLiteral("No interviews yet"),
                   QStringLiteral("Log interviews from company detail pages."), QString()};
    setup.noMatches = ListPage::Empty{QStringLiteral("videocam"), QStringLiteral("No matches"),
                                      QStringLiteral("Try a different filter."), QString()};
    setup.count = ListPage::Count{QStringLiteral("interview"), QStringLiteral("interviews")};
    setup.refresh = [this] { invalidate(allInterviewsProvider); };
    // The list leaves 80 px free after the last card, so that card can scroll clear of the
    // floating add button.
    setup.makeView = [](QWidget* parent) -> QListView* { return new InterviewListView(80, parent); };
    m_page = new ListPage(std::move(setup), this);
    column->addWidget(m_page, 1);

    auto* add = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                    QStringLiteral("Add Interview"), this);
    add->setObjectName(QStringLiteral("addInterviewFab"));
    setVariant(add, variant::fab);
    // With no existing row, the form opens empty to add a new interview.
    connect(add, &QPushButton::clicked, this, [this] { showForm(std::nullopt); });
    m_addButton = add;
    m_page->setFloatingButton(add);
}

InterviewsListScreen::~InterviewsListScreen() = default;

// Making the content first means the view exists even while the fetch is still loading.
InterviewListView* InterviewsListScreen::list() {
    ensureContent();
    return m_list;
}

InterviewCalendarView* InterviewsListScreen::calendarView() {
    ensureContent();
    // Made once and added to the page's stack; after that, later calls return the same view.
    if (!m_calendar) {
        m_calendar = new InterviewCalendarView(this);
        // Both the picked day and the calendar's focused month are kept, so the next rebuild shows
        // the calendar exactly where the user left it.
        connect(m_calendar, &InterviewCalendarView::dayChosen, this, [this](QDate day, QDate focused) {
            m_selected = day;
            m_focused = focused;
            requestRebuild();
        });
        connect(m_calendar, &InterviewCalendarView::monthChanged, this, [this](QDate focused) {
            // The new month's first day is chosen, so the list below never shows a day of another month.
            m_selected = focused;
            m_focused = focused;
            requestRebuild();
        });
        connect(m_calendar, &InterviewCalendarView::openRequested, this,
                [this](const QJsonObject& row) { showForm(row); });
        m_page->addPage(m_calendar);
    }
    return m_calendar;
}

void InterviewsListScreen::ensureContent() {
    if (m_list)
        return;
    // The page's view came from `setup.makeView`, which always builds an `InterviewListView`, so
    // this cast holds. The null check above makes sure the signal is connected only once.
    m_list = static_cast<InterviewListView*>(m_page->view());
    connect(m_list, &InterviewListView::openRequested, this,
            [this](const QJsonObject& row) { showForm(row); });
}

// Nothing happens when `keepFiltersForUser` returns false, or before the first rebuild. The
// blocker stops the field's own signals while it is cleared, so clearing it does not feed back
// into the search.
void InterviewsListScreen::resetFiltersForUser() {
    if (!keepFiltersForUser(*container(), FilteredList::interviews, read(currentUserProvider)) || !m_started)
        return;
    const QSignalBlocker blocker(m_appBar->searchField());
    m_appBar->searchField()->clear();
    m_appBar->setSearching(false);
}

void InterviewsListScreen::rebuild() {
    // Runs only on the first rebuild: it applies the current user's filters, follows later user
    // changes, and puts the stored search back into the app bar.
    if (!m_started) {
        resetFiltersForUser();
        listen(currentUserProvider,
               [this](const std::optional<kit::backend::User>&) { resetFiltersForUser(); });
        restoreSearch(m_appBar, this, interviewSearchQueryProvider);
        m_started = true;
    }
    placeFloatingButton();

    // Watching both providers makes any change of outcome filters or search text trigger another
    // rebuild.
    const QSet<QString> outcomes = watch(interviewOutcomeFiltersProvider);
    const QString search = watch(interviewSearchQueryProvider);
    m_all->setSelected(outcomes.isEmpty());
    for (VorlinChip* chip : m_outcomeChips)
        chip->setSelected(outcomes.contains(chip->property("outcome").toString()));
    m_chips->setVisible(!m_calendarShown);
    m_viewToggle->setIconName(m_calendarShown ? QStringLiteral("list") : QStringLiteral("calendar_today"));
    m_viewToggle->setToolTip(m_calendarShown ? QStringLiteral("List view") : QStringLiteral("Calendar view"));

    const AsyncValue<QList<ListedInterview>> interviews = watch(allInterviewsProvider);
    buildWhileLoading(this, !interviews.hasValue() && !interviews.hasError(), [this] { ensureContent(); });
    if (interviews.hasError()) {
        m_page->showError(interviews.errorText());
        return;
    }
    if (!interviews.hasValue()) {
        m_page->showLoading();
        return;
    }
    ensureContent();
    const QList<ListedInterview>& fetched = interviews.value();
    // The shared list is copied again only for a new fetch. That happens when the data pointer or
    // the size differs from the held one. Filter, search or calendar rebuilds keep the same list,
    // so views holding it see the same source.
    if (!m_index || m_index->constData() != fetched.constData() || m_index->size() != fetched.size())
        m_index = std::make_shared<const QList<ListedInterview>>(fetched);
    // A single `now` is shared by every row in this rebuild, so the past flags stay consistent
    // with one another.
    const QDateTime now = QDateTime::currentDateTime();
    // The calendar gets the whole fetch, with no outcome or search filtering; the chips are hidden
    // while it is shown.
    if (m_calendarShown) {
        m_page->showPage(calendarView());
        m_calendar->present(m_index, m_focused, m_selected, now);
        return;
    }
    std::vector<int> rows = filterInterviews(*m_index, outcomes, search);
    // These are taken before `rows` is moved into the model. For example, 3 matches out of 10
    // fetched gives shown = 3 and total = 10.
    const int shown = static_cast<int>(rows.size());
    const int total = static_cast<int>(fetched.size());
    presentKeepingPlace(m_list, InterviewListModel::IdRole,
                        [&] { m_list->interviews()->present(m_index, std::move(rows), now); });
    m_page->showRows(shown, total);
}

// Adds the outcome if it is absent and removes it if present; setting the new set triggers a
// rebuild through the watch.
void InterviewsListScreen::toggleOutcome(const QString& outcome) {
    QSet<QString> outcomes = read(interviewOutcomeFiltersProvider);
    if (outcomes.contains(outcome))
        outcomes.remove(outcome);
    else
        outcomes.insert(outcome);
    notifier(interviewOutcomeFiltersProvider)->set(outcomes);
}

void InterviewsListScreen::setCalendarShown(bool shown) {
    m_calendarShown = shown;
    requestRebuild();
}

// The form runs detached and may resume after this screen or its container is gone, so both are
// held as guarded pointers and checked first. `onSaved` checks the container again because a save
// can finish later still.
void InterviewsListScreen::showForm(std::optional<QJsonObject> existing) {
    QPointer<InterviewsListScreen> self(this);
    QPointer<kit::state::ProviderContainer> container(this->container());
    kit::async::runDetached(
        [self, container, existing]() -> QCoro::Task<void> {
            if (!self || !container)
                co_return;
            std::function<void()> onSaved = [container] {
                if (container)
                    container->invalidate(allInterviewsProvider);
            };
            QWidget* anchor = self.data();
            kit::state::ProviderContainer* scope = container.data();
            co_await showInterviewFormPickingCompany(anchor, scope, existing, onSaved);
        },
        QStringLiteral("Interviews: interview form"));
}

// Puts the button 16 px in from the right and bottom edges. Raising it keeps it above the page.
// This runs on every rebuild and every resize.
void InterviewsListScreen::placeFloatingButton() {
    const QSize size = m_addButton->sizeHint();
    m_addButton->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                             size.height());
    m_addButton->raise();
}

void InterviewsListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeFloatingButton();
}

// The widget is opaque-painted, so every paint must fill its whole rect with the canvas colour.
void InterviewsListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
