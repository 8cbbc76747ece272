/*
 * The home screen. The constructor builds the app bar and a scrolling, pull-to-refresh page with
 * the date, the greeting, the figures, the needs-you card and three sections. rebuild then refills
 * them from four watched providers and the current user. The layout switches between one column
 * and two at wideMinWidth; both resizeEvent and rebuild go through arrange, which moves blocks
 * only when the width class changes. Rows are remade only when a watched list differs from the
 * copy kept in the m_shown fields, and the activity rows also when the minute changes. Navigation
 * and completing an action run as detached coroutines guarded by QPointer.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/dashboard_providers.h"
#include "providers/repository_providers.h"
#include "repositories/action_repository.h"
#include "screens/dashboard/dashboard_blocks.h"
#include "screens/dashboard/dashboard_rows.h"
#include "widgets/app_bar.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/initial_avatar.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_logo.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/keyboard.h>
#include <ui/refreshable_area.h>
#include <ui/write_action.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlin {

using dashboard::actionRow;
using dashboard::activityRow;
using dashboard::Figures;
using dashboard::interviewRow;
using dashboard::NeedsYouCard;
using dashboard::sameActions;
using dashboard::Section;
using dates::usLocale;
using kit::state::AsyncValue;

// The boundaries fall on whole hours: 0 to 4 is late, 5 to 11 morning, 12 to 16 afternoon and 17
// to 23 evening. For example, 16 gives "Good afternoon." and 17 gives "Good evening."
QString DashboardScreen::greetingFor(int hour) {
    if (hour < 5)
        return QStringLiteral("Working late.");
    if (hour < 12)
        return QStringLiteral("Good morning.");
    if (hour < 17)
        return QStringLiteral("Good afternoon.");
    return QStringLiteral("Good evening.");
}

DashboardScreen::DashboardScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(QString(), this);
    m_appBar->setBottomLine(true);
    m_appBar->setAutoBack(true);
    auto* brand = new QWidget;
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(10);
    brandRow->addWidget(new VorlinLogo(26, false, brand), 0, Qt::AlignVCenter);
    auto* name = new StyledText(QStringLiteral("Vorlin"), TextRole::TitleLarge, brand);
    name->setObjectName(QStringLiteral("dashboardTitle"));
    brandRow->addWidget(name, 0, Qt::AlignVCenter);
    brandRow->addStretch(1);
    m_appBar->setTitleWidget(brand);
    auto* settings = new IconButton(QStringLiteral("settings"), 22);
    settings->setObjectName(QStringLiteral("dashboardSettings"));
    settings->setToolTip(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [this] { open(QStringLiteral("/settings")); });
    m_appBar->addAction(settings);
    auto* avatarButton = new QPushButton;
    avatarButton->setObjectName(QStringLiteral("dashboardAvatar"));
    avatarButton->setFlat(true);
    avatarButton->setFixedSize(40, 40);
    avatarButton->setCursor(Qt::PointingHandCursor);
    avatarButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; min-width: 40px; "
                       "min-height: 40px; }"));
    // rebuild puts the InitialAvatar into this button through the layout below. The 4-pixel
    // margins leave 40-8 = 32 pixels, which is the avatar's size.
    m_avatarSlot = avatarButton;
    auto* avatarLayout = new QHBoxLayout(avatarButton);
    avatarLayout->setContentsMargins(4, 4, 4, 4);
    connect(avatarButton, &QAbstractButton::clicked, this, [this] { open(QStringLiteral("/profile")); });
    // Its own sheet takes the place of the theme's ring.
    kit::ui::addFocusRing(avatarButton, 20);
    m_appBar->addAction(avatarButton);
    column->addWidget(m_appBar);

    // The frame first, the content after: a widget moved into another parent once styled is styled
    // again, with all its children.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setSingleStep(24);
    // A refresh invalidates the four dashboard providers and not the current user. The task
    // returns as soon as it has invalidated them.
    m_refreshable = new kit::ui::RefreshableArea(
        m_scroll,
        [this]() -> QCoro::Task<void> {
            invalidate(dashboardStatsProvider);
            invalidate(recentActivityProvider);
            invalidate(upcomingInterviewsProvider);
            invalidate(overdueActionsProvider);
            co_return;
        },
        this);
    m_refreshable->setObjectName(QStringLiteral("dashboardRefreshable"));
    column->addWidget(m_refreshable, 1);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("dashboardPage"));
    m_page->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(16, 20, 16, 32);
    page->setSpacing(0);
    m_scroll->setWidget(m_page);

    m_date = new StyledText(QString(), TextRole::LabelSmall, m_page);
    m_date->setObjectName(QStringLiteral("dashboardDate"));
    m_date->setFamily(fonts::mono());
    m_date->setSize(11);
    m_date->setLetterSpacing(1.0);
    m_date->setColorToken(VorlinColors::faintToken);
    page->addWidget(m_date);
    page->addSpacing(6);
    m_greeting = new StyledText(QString(), TextRole::HeadlineMedium, m_page);
    m_greeting->setObjectName(QStringLiteral("dashboardGreeting"));
    {
        // The editorial text style from the theme is copied onto the greeting field by field.
        const TextStyle editorial = AppTheme::editorial(this);
        m_greeting->setFamily(editorial.family);
        m_greeting->setSize(editorial.size);
        m_greeting->setWeight(editorial.weight);
        m_greeting->setItalic(editorial.italic);
        m_greeting->setLetterSpacing(editorial.letterSpacing);
        m_greeting->setLineHeight(editorial.height);
        m_greeting->setColorToken(VorlinColors::inkToken);
    }
    page->addWidget(m_greeting);
    page->addSpacing(20);

    m_figures = new Figures(m_page);
    m_figures->onOpen = [this](const QString& route) { open(route); };
    page->addWidget(m_figures);
    page->addSpacing(24);

    auto* blocks = new QWidget(m_page);
    m_needsYou = new NeedsYouCard(blocks);
    // The route is read at click time, from the property that NeedsYouCard::present sets.
    connect(m_needsYou, &QAbstractButton::clicked, this,
            [this] { open(m_needsYou->property("route").toString()); });
    // The card stays hidden until present is given a count above zero.
    m_needsYou->hide();
    m_upcoming = new Section(
        QStringLiteral("upcomingSection"), QStringLiteral("Upcoming Interviews"),
        [this] { open(QStringLiteral("/interviews")); }, QStringLiteral("event_available"),
        QStringLiteral("Nothing scheduled \u2014 a quiet week so far."), blocks);
    m_overdue = new Section(
        QStringLiteral("overdueSection"), QStringLiteral("Overdue Actions"),
        [this] { open(QStringLiteral("/actions")); }, QStringLiteral("check_circle"),
        QStringLiteral("All caught up. Nothing overdue."), blocks);
    // The activity section gets an empty onViewAll.
    m_activity = new Section(
        QStringLiteral("activitySection"), QStringLiteral("Recent Activity"), {}, QStringLiteral("timeline"),
        QStringLiteral("No activity yet \u2014 add a company to start the map."), blocks);

    // Both arrangements sit in one column, and at any time only one of them holds the blocks:
    // either the narrow column, or the left and right columns.
    auto* blockColumn = new QVBoxLayout(blocks);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    m_narrowColumn = new QVBoxLayout;
    m_narrowColumn->setSpacing(24);
    blockColumn->addLayout(m_narrowColumn);
    m_wideColumns = new QHBoxLayout;
    m_wideColumns->setSpacing(24);
    m_leftColumn = new QVBoxLayout;
    m_leftColumn->setSpacing(24);
    m_rightColumn = new QVBoxLayout;
    m_rightColumn->setSpacing(24);
    m_wideColumns->addLayout(m_leftColumn, 3);
    m_wideColumns->addLayout(m_rightColumn, 2);
    blockColumn->addLayout(m_wideColumns);
    page->addWidget(blocks);
    page->addStretch(1);
    // Placing the blocks in the narrow column here, and setting m_arranged, means they are in a
    // layout before the first resize.
    arrange(false);
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::arrange(bool wide) {
    // The first call always arranges. After that, a call with the same width class does nothing.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    // Each block is removed from all three layouts, because removing a widget from a layout that
    // does not hold it does nothing. Blocks can then be re-added without being held twice.
    for (QWidget* block : QList<QWidget*>{m_needsYou, m_upcoming, m_overdue, m_activity}) {
        m_narrowColumn->removeWidget(block);
        m_leftColumn->removeWidget(block);
        m_rightColumn->removeWidget(block);
    }
    auto clearStretch = [](QVBoxLayout* layout) {
        // Only trailing spacer items are deleted. This keeps stretches from piling up over
        // repeated switches. The narrow column never gets a stretch, so it is not cleared.
        while (layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem())
            delete layout->takeAt(layout->count() - 1);
    };
    clearStretch(m_leftColumn);
    clearStretch(m_rightColumn);
    if (wide) {
        m_leftColumn->addWidget(m_upcoming);
        m_leftColumn->addWidget(m_activity);
        m_leftColumn->addStretch(1);
        m_rightColumn->addWidget(m_needsYou);
        m_rightColumn->addWidget(m_overdue);
        m_rightColumn->addStretch(1);
    } else {
        m_narrowColumn->addWidget(m_needsYou);
        m_narrowColumn->addWidget(m_upcoming);
        m_narrowColumn->addWidget(m_overdue);
        m_narrowColumn->addWidget(m_activity);
    }
    // The "wide" property is set on the screen to the current width class.
    setProperty("wide", wide);
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    const int available = width();
    // The side margin centres the content at most maxContentWidth wide, and is never less than 16.
    // A window 200 wider than maxContentWidth gives 100 on each side; any narrower window gives
    // 16.
    const int side = std::max(16, (available - maxContentWidth) / 2);
    m_page->layout()->setContentsMargins(side, 20, side, 32);
    const bool wide = available >= wideMinWidth;
    if (wide != m_wide || !m_arranged) {
        arrange(wide);
        // A rebuild is needed because Figures::present takes the wide flag to choose between the
        // tile strip and the card row.
        requestRebuild();
    }
}

void DashboardScreen::rebuild() {
    const AsyncValue<DashboardStats> stats = watch(dashboardStatsProvider);
    const AsyncValue<QList<ActivityLog>> activity = watch(recentActivityProvider);
    const AsyncValue<QList<Interview>> upcoming = watch(upcomingInterviewsProvider);
    const AsyncValue<QList<OverdueAction>> overdue = watch(overdueActionsProvider);
    const std::optional<kit::backend::User> user = watch(currentUserProvider);

    // The layout is arranged again from the current width, in case rebuild runs before any resize.
    arrange(width() >= wideMinWidth);
    // This one time drives the date line, the greeting, the count of today's interviews and the
    // activity rows' relative times.
    const QDateTime now = dashboardNow().toLocalTime();

    // The avatar is remade only when none exists or the initial changes. With no signed-in user,
    // an empty email is used.
    const QString initial = InitialAvatar::initialOf(user ? user->email : QString());
    if (!m_avatar || initial != m_avatarInitial) {
        delete m_avatar;
        m_avatar = new InitialAvatar(user ? user->email : QString(), 32, 14, m_avatarSlot);
        m_avatar->setObjectName(QStringLiteral("dashboardAvatarCircle"));
        // The avatar lets mouse events through, so clicks reach the button under it.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_avatarSlot->layout()->addWidget(m_avatar);
        m_avatarInitial = initial;
    }

    m_date->setText(usLocale().toString(now, QStringLiteral("dddd \u00B7 MMM d")).toUpper());
    m_greeting->setText(greetingFor(now.time().hour()));

    m_figures->present(stats, m_wide);

    // While loading or on error, the overdue count is 0.
    const int overdueCount = overdue.hasValue() ? static_cast<int>(overdue.value().size()) : 0;
    int todayCount = 0;
    // Interviews are counted as today by their local calendar date against now.
    if (upcoming.hasValue())
        for (const Interview& interview : upcoming.value())
            if (interview.scheduledAt.toLocalTime().date() == now.date())
                ++todayCount;
    m_needsYou->present(overdueCount, todayCount);

    // present returns true only for a non-empty value, and the && short-circuits, so value() is
    // read only then. The rows are remade only when the list differs from the copy kept from the
    // last build.
    if (m_upcoming->present(upcoming) && upcoming.value() != m_shownUpcoming) {
        m_shownUpcoming = upcoming.value();
        QList<QWidget*> rows;
        for (const Interview& interview : m_shownUpcoming)
            rows << interviewRow(interview);
        m_upcoming->setRows(rows);
    }
    if (m_overdue->present(overdue) && !sameActions(overdue.value(), m_shownOverdue)) {
        m_shownOverdue = overdue.value();
        QList<QWidget*> rows;
        for (const OverdueAction& action : m_shownOverdue)
            rows << actionRow(action, [this, id = action.action.id] { complete(id); });
        m_overdue->setRows(rows);
    }
    // The activity rows are also remade when the minute since the epoch changes, so their relative
    // times catch up on the next rebuild that comes at least a minute later.
    if (m_activity->present(activity) &&
        (activity.value() != m_shownActivity || m_activityMinute != now.toSecsSinceEpoch() / 60)) {
        m_shownActivity = activity.value();
        m_activityMinute = now.toSecsSinceEpoch() / 60;
        QList<QWidget*> rows;
        for (const ActivityLog& entry : m_shownActivity)
            rows << activityRow(entry, now);
        m_activity->setRows(rows);
    }
}

// The router is found from the widget tree. It is checked again inside the coroutine, since it may
// be gone by the time the coroutine runs.
void DashboardScreen::open(const QString& location) {
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    if (!router)
        return;
    kit::async::runDetached(
        [router, location]() -> QCoro::Task<void> {
            if (router)
                co_await router->push(location);
        },
        QStringLiteral("Dashboard: opening ") + location);
}

// Both the screen and the container are checked before the write and again after it. If runWrite
// reports that nothing was stored, nothing is invalidated. Invalidating overdue actions and stats
// makes the next rebuild see the new list, which sameActions finds different, so the rows are
// remade.
void DashboardScreen::complete(const QString& actionId) {
    QPointer<DashboardScreen> self(this);
    QPointer<kit::state::ProviderContainer> container(this->container());
    kit::async::runDetached(
        [self, container, actionId]() -> QCoro::Task<void> {
            if (!self || !container)
                co_return;
            const std::shared_ptr<ActionRepository> repository = container->read(actionRepositoryProvider);
            // The inner lambda captures by reference. repository and actionId live in the outer
            // coroutine's frame for as long as the write is awaited.
            const bool stored = co_await kit::ui::runWrite(self, [&]() -> QCoro::Task<void> {
                co_await repository->setCompleted(actionId, true, dates::now());
            });
            if (!stored || !self || !container)
                co_return;
            container->invalidate(overdueActionsProvider);
            container->invalidate(dashboardStatsProvider);
        },
        QStringLiteral("Dashboard: completing an action"));
}

void DashboardScreen::showEvent(QShowEvent* event) {
    // This runs only for a show the program makes, not a spontaneous one from the window system,
    // and is skipped when takeFetchedAhead reports the data already fetched. The exists check
    // means only providers that have already been created are invalidated.
    if (!event->spontaneous() && !takeFetchedAhead(*container())) {
        kit::state::ProviderContainer* providers = container();
        const auto refresh = [providers](const auto& provider) {
            // Also a value still being fetched: the answer to the earlier request is dropped.
            if (providers->exists(provider))
                providers->invalidate(provider);
        };
        refresh(dashboardStatsProvider);
        refresh(recentActivityProvider);
        refresh(upcomingInterviewsProvider);
        refresh(overdueActionsProvider);
    }
    ConsumerWidget::showEvent(event);
}

// The whole screen is filled with the canvas colour; the scroll viewport and the page do not fill
// their own backgrounds.
void DashboardScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
