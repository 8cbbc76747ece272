#pragma once

#include "models/activity_log.h"
#include "models/dashboard_stats.h"
#include "models/interview.h"
#include "repositories/action_repository.h"
#include "repositories/company_repository.h"
#include "repositories/interview_repository.h"
#include "repositories/offer_repository.h"

#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vorlin {

// The dashboard's figures for one user at `now`. Due dates are compared with `now` as local time,
// interview times (stored in UTC) with `now` in UTC.

// The repositories the dashboard's figures are counted through.
struct DashboardRepositories {
    std::shared_ptr<CompanyRepository> companies;
    std::shared_ptr<ActionRepository> actions;
    std::shared_ptr<InterviewRepository> interviews;
    std::shared_ptr<OfferRepository> offers;
};

// The shown statuses' companies, interviews in the week window (from `now` less the days since Monday,
// for 7 days), overdue actions and pending offers, each counted by the server, all sent together.
QCoro::Task<DashboardStats> fetchDashboardStats(DashboardRepositories repositories, QString userId,
                                                QDateTime now);
// The ten oldest overdue actions with their company names.
QCoro::Task<QList<OverdueAction>> fetchOverdueActions(std::shared_ptr<ActionRepository> actions,
                                                      QString userId, QDateTime now);
// The next three interviews from `now` on, with `companyName` set.
QCoro::Task<QList<Interview>> fetchUpcomingInterviews(std::shared_ptr<InterviewRepository> interviews,
                                                      QString userId, QDateTime now);
// The five latest activity entries.
QCoro::Task<QList<ActivityLog>> fetchRecentActivity(std::shared_ptr<CompanyRepository> companies,
                                                    QString userId);

// The present moment the dashboard providers and the dashboard work with: dates::now().
QDateTime dashboardNow();
void setDashboardClock(std::function<QDateTime()> clock);

// Kept for the whole run and computed again when the signed-in user changes; empty values, without a
// request, when nobody is signed in.
extern const kit::state::FutureProvider<DashboardStats> dashboardStatsProvider;
extern const kit::state::FutureProvider<QList<OverdueAction>> overdueActionsProvider;
extern const kit::state::FutureProvider<QList<Interview>> upcomingInterviewsProvider;
extern const kit::state::FutureProvider<QList<ActivityLog>> recentActivityProvider;

// Sends the dashboard's reads before its page is built, so that their answers can come in while it is;
// the page's first showing then takes these values instead of asking again, until the first frame
// (`endFetchAhead`).
void fetchDashboardAhead(kit::state::ProviderContainer& providers);
void endFetchAhead(kit::state::ProviderContainer& providers);
// Whether the values were fetched ahead for this showing; answers once.
bool takeFetchedAhead(kit::state::ProviderContainer& providers);
// Done once each of the dashboard's reads is answered or has failed, or the container is gone.
QCoro::Task<void> dashboardSettled(kit::state::ProviderContainer& providers);

} // namespace vorlin
