/*
 * Loads the dashboard's figures and lists for the signed-in user: stats, overdue actions, upcoming
 * interviews and recent activity. Each provider watches the current user and its repositories,
 * then calls a free fetch function with dashboardNow(), which reads the clock dates:: holds.
 * fetchDashboardAhead starts all four before the page exists and sets a shared flag that the page
 * takes once with takeFetchedAhead. dashboardSettled waits for all four and ignores their
 * failures.
 */
#include "providers/dashboard_providers.h"

#include "core/dates.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "repositories/repository_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <utility>

namespace vorlin {

using kit::state::Ref;

namespace {

constexpr qint64 kDaySeconds = 24 * 60 * 60;
constexpr qint64 kWeekSeconds = 7 * kDaySeconds;

// Due dates are compared as local wall-clock text and interview times as UTC text, both written by
// dates::toIso.
QString localText(const QDateTime& time) {
    return dates::toIso(time.toLocalTime());
}

QString utcText(const QDateTime& time) {
    return dates::toIso(time.toUTC());
}

std::optional<QString> embeddedCompanyName(const QJsonObject& row) {
    // A missing or non-object `companies` reads as an empty object, so a missing, null or
    // non-string name all give none.
    const QJsonValue name = row.value(QLatin1String("companies")).toObject().value(QLatin1String("name"));
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}

} // namespace

QDateTime dashboardNow() {
    return dates::now();
}

void setDashboardClock(std::function<QDateTime()> clock) {
    dates::setClock(std::move(clock));
}

QCoro::Task<DashboardStats> fetchDashboardStats(DashboardRepositories repositories, QString userId,
                                                QDateTime now) {
    const QDateTime local = now.toLocalTime();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. On a Wednesday at 14:30 local, two days
    // are taken off, giving Monday 14:30, and the window ends the next Monday at 14:30, keeping
    // the time of day of `now`.
    const QDateTime weekStart = local.addSecs(-(local.date().dayOfWeek() - 1) * kDaySeconds);
    const QDateTime weekEnd = weekStart.addSecs(kWeekSeconds);

    // The four reads go out together: the figures wait for the slowest, not for their sum. Every
    // figure is the server's count.
    QCoro::Task<StatusCounts> statusCounts =
        repositories.companies->countStatuses(userId, DashboardStats::shownStatuses(), false);
    QCoro::Task<qint64> interviewsCount =
        repositories.interviews->countInterviewsBetween(userId, utcText(weekStart), utcText(weekEnd));
    QCoro::Task<qint64> overdueCount = repositories.actions->countOverdueActions(userId, localText(local));
    QCoro::Task<qint64> offersCount = repositories.offers->countPendingOffers(userId);

    DashboardStats stats;
    stats.countsByStatus = co_await statusCounts;
    stats.interviewsThisWeek = int(co_await interviewsCount);
    stats.overdueActions = int(co_await overdueCount);
    stats.pendingOffers = int(co_await offersCount);
    co_return stats;
}

QCoro::Task<QList<OverdueAction>> fetchOverdueActions(std::shared_ptr<ActionRepository> actions,
                                                      QString userId, QDateTime now) {
    // `now` is written as local time text here, as in the stats, so due dates are compared the
    // same way in both.
    const QList<QJsonObject> rows = co_await actions->fetchOverdueActions(userId, localText(now), 10);
    QList<OverdueAction> overdue;
    for (const QJsonObject& row : rows) {
        overdue.append(
            {ActionItem::fromJson(row), embeddedCompanyName(row).value_or(QStringLiteral("\u2014"))});
    }
    co_return overdue;
}

QCoro::Task<QList<Interview>> fetchUpcomingInterviews(std::shared_ptr<InterviewRepository> interviews,
                                                      QString userId, QDateTime now) {
    const QList<QJsonObject> rows = co_await interviews->fetchUpcomingInterviews(userId, utcText(now), 3);
    QList<Interview> upcoming;
    // Each row is a copy, so adding `company_name` leaves the fetched list alone; the name comes
    // from the embedded company or is JSON null.
    for (QJsonObject row : rows) {
        const auto name = embeddedCompanyName(row);
        row.insert(QStringLiteral("company_name"), name ? QJsonValue(*name) : QJsonValue());
        upcoming.append(Interview::fromJson(row));
    }
    co_return upcoming;
}

QCoro::Task<QList<ActivityLog>> fetchRecentActivity(std::shared_ptr<CompanyRepository> companies,
                                                    QString userId) {
    co_return co_await companies->fetchRecentActivity(userId, 5);
}

const kit::state::FutureProvider<DashboardStats> dashboardStatsProvider{
    [](Ref& ref) -> QCoro::Task<DashboardStats> {
        const auto user = ref.watch(currentUserProvider);
        // Watching the user runs this again when the signed-in user changes; with nobody signed in
        // it returns default stats without touching any repository.
        if (!user)
            co_return DashboardStats{};
        // A tick of the dashboard's own refreshes the overdue list first, then the figures.
        refreshOnWrites(
            ref, {QStringLiteral("companies"), QStringLiteral("interviews"), QStringLiteral("offers")});
        // The order matches the struct's fields: companies, actions, interviews, offers.
        DashboardRepositories repositories{
            ref.watch(companyRepositoryProvider), ref.watch(actionRepositoryProvider),
            ref.watch(interviewRepositoryProvider), ref.watch(offerRepositoryProvider)};
        co_return co_await fetchDashboardStats(std::move(repositories), user->id, dashboardNow());
    },
    {.name = "dashboardStats"}};

const kit::state::FutureProvider<QList<OverdueAction>> overdueActionsProvider{
    [](Ref& ref) -> QCoro::Task<QList<OverdueAction>> {
        const auto user = ref.watch(currentUserProvider);
        if (!user)
            co_return QList<OverdueAction>{};
        refreshOnWrites(ref, {QStringLiteral("companies")});
        const std::shared_ptr<ActionRepository> actions = ref.watch(actionRepositoryProvider);
        co_return co_await fetchOverdueActions(actions, user->id, dashboardNow());
    },
    {.name = "overdueActions"}};

const kit::state::FutureProvider<QList<Interview>> upcomingInterviewsProvider{
    [](Ref& ref) -> QCoro::Task<QList<Interview>> {
        const auto user = ref.watch(currentUserProvider);
        if (!user)
            co_return QList<Interview>{};
        refreshOnWrites(ref, {QStringLiteral("interviews"), QStringLiteral("companies")});
        const std::shared_ptr<InterviewRepository> interviews = ref.watch(interviewRepositoryProvider);
        co_return co_await fetchUpcomingInterviews(interviews, user->id, dashboardNow());
    },
    {.name = "upcomingInterviews"}};

const kit::state::FutureProvider<QList<ActivityLog>> recentActivityProvider{
    [](Ref& ref) -> QCoro::Task<QList<ActivityLog>> {
        const auto user = ref.watch(currentUserProvider);
        if (!user)
            co_return QList<ActivityLog>{};
        refreshOnWrites(ref, {QStringLiteral("activity_log"), QStringLiteral("companies"),
                              QStringLiteral("action_items"), QStringLiteral("applications"),
                              QStringLiteral("attachments"), QStringLiteral("interviews"),
                              QStringLiteral("offers")});
        const std::shared_ptr<CompanyRepository> companies = ref.watch(companyRepositoryProvider);
        co_return co_await fetchRecentActivity(companies, user->id);
    },
    {.name = "recentActivity"}};

namespace {
// The flag lives behind a shared pointer, so every read hands out the same mutable bool, and
// changing it notifies no one.
const kit::state::Provider<std::shared_ptr<bool>> fetchedAheadProvider{
    [](Ref&) { return std::make_shared<bool>(false); }, {.name = "dashboardFetchedAhead"}};
} // namespace

// Reading each provider starts its fetch; the flag is set only after all four are asked for.
void fetchDashboardAhead(kit::state::ProviderContainer& providers) {
    providers.read(dashboardStatsProvider);
    providers.read(overdueActionsProvider);
    providers.read(upcomingInterviewsProvider);
    providers.read(recentActivityProvider);
    *providers.read(fetchedAheadProvider) = true;
}

void endFetchAhead(kit::state::ProviderContainer& providers) {
    *providers.read(fetchedAheadProvider) = false;
}

bool takeFetchedAhead(kit::state::ProviderContainer& providers) {
    const std::shared_ptr<bool> ahead = providers.read(fetchedAheadProvider);
    // std::exchange returns the flag and clears it in one step, so only the first call after
    // fetchDashboardAhead answers true.
    return std::exchange(*ahead, false);
}

QCoro::Task<void> dashboardSettled(kit::state::ProviderContainer& providers) {
    // A failed read is settled too: the page shows its error.
    auto settled = []<typename T>(QCoro::Task<T> read) -> QCoro::Task<void> {
        // Any exception ends this wait quietly, so one failed read does not stop the others from
        // being awaited.
        try {
            co_await std::move(read);
        } catch (...) {
        }
    };
    // All four are asked for before the first wait: the container is not touched after it.
    QCoro::Task<void> stats = settled(providers.future(dashboardStatsProvider));
    QCoro::Task<void> overdue = settled(providers.future(overdueActionsProvider));
    QCoro::Task<void> upcoming = settled(providers.future(upcomingInterviewsProvider));
    QCoro::Task<void> activity = settled(providers.future(recentActivityProvider));
    // The four are already running, so awaiting them in turn takes about as long as the slowest.
    co_await std::move(stats);
    co_await std::move(overdue);
    co_await std::move(upcoming);
    co_await std::move(activity);
}

} // namespace vorlin
