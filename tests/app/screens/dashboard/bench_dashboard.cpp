// Times the dashboard's first paint with its figures in the whole application against the local backend:
//   QT_QPA_PLATFORM=offscreen bench_dashboard [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's env
//   file, as scripts/local-backend writes it)
// Signs up a fresh user, stores 1,000 companies and 2,000 actions, then `runs` times (default 15) starts
// the application anew (it opens on the dashboard) and times it until the figures and the three sections
// show and are painted. The floor, alternating with it run by run, is a plain window made anew that
// makes the dashboard's reads (the same requests and answers, straight to the backend as the program's
// client is here) and paints their answers in labels. Prints both medians and the ratio; then the four
// figures alone as the dashboard reads them (the statuses, three counts by the server) beside the same
// figures read as rows.

#include "app_fixture.h"
#include "bench_support.h"
#include "dashboard_floor.h"
#include "dashboard_helpers.h"
#include "widget_helpers.h"

#include "await_task.h"

#include "core/dates.h"
#include "providers/dashboard_providers.h"
#include "repositories/action_repository.h"
#include "repositories/company_repository.h"
#include "repositories/interview_repository.h"
#include "repositories/offer_repository.h"
#include "screens/dashboard/dashboard_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace {

// The dashboard's four figures read as rows, every row of each (in keyset pages), all sent together:
// what the figures cost without the server's counts. Returns the overdue count.
QCoro::Task<qsizetype> figuresFromRows(kit::backend::BackendClient* client, QString userId, QDateTime now,
                                       bool withStatuses = true) {
    const QDateTime local = now.toLocalTime();
    const QDateTime weekStart = local.addSecs(-(local.date().dayOfWeek() - 1) * 24 * 60 * 60);
    const QDateTime weekEnd = weekStart.addSecs(7 * 24 * 60 * 60);
    std::optional<QCoro::Task<QJsonArray>> statuses;
    if (withStatuses)
        statuses.emplace(client->from("companies").select("status").eq("user_id", userId).executeAll());
    auto week = client->from("interviews")
                    .select("id")
                    .eq("user_id", userId)
                    .gte("scheduled_at", vorlin::dates::toIso(weekStart.toUTC()))
                    .lt("scheduled_at", vorlin::dates::toIso(weekEnd.toUTC()))
                    .executeAll();
    auto overdue = client->from("action_items")
                       .select("id")
                       .eq("user_id", userId)
                       .eq("completed", false)
                       .lt("due_date", vorlin::dates::toIso(local))
                       .executeAll();
    auto offers =
        client->from("offers").select("id").eq("user_id", userId).eq("status", "pending").executeAll();
    if (statuses)
        co_await std::move(*statuses);
    co_await week;
    const QJsonArray late = co_await overdue;
    co_await offers;
    co_return late.size();
}

bool dashboardReady(vorlin::DashboardScreen* screen) {
    if (!figure(screen, QStringLiteral("Overdue")))
        return false;
    for (const char* section : {"upcomingSection", "overdueSection", "activitySection"})
        if (sectionPage(screen, QString::fromLatin1(section)) == QLatin1String("dashboardLoadingCard"))
            return false;
    return true;
}

int run(int runs) {
    QTextStream out(stdout);
    AppFixture app(QStringLiteral("bench-dashboard"),
                   AppFixture::Options{.windowSize = QSize(1180, 800), .direct = true});
    storeDashboardDataSet(app.api(), app.user());
    std::vector<double> dashboards, floors;
    for (int i = 0; i < runs; ++i) {
        {
            QElapsedTimer timer;
            timer.start();
            auto floor = std::make_unique<dashboard_floor::Window>(app.api().env().anonKey.toUtf8(),
                                                                   app.user().accessToken);
            floor->resize(1180, 800);
            floor->show();
            bool shown = false;
            floor->load(dashboardReads(app.api().env().url, app.user().id, QDateTime::currentDateTime()),
                        [&] { shown = true; });
            waitFor([&] { return shown; }, 60000);
            floors.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        // A new window with a new provider container: the dashboard's first visit of a run.
        QElapsedTimer timer;
        timer.start();
        app.start();
        vorlin::DashboardScreen* screen = nullptr;
        waitFor(
            [&] {
                screen = qobject_cast<vorlin::DashboardScreen*>(app.currentPage());
                return screen && dashboardReady(screen);
            },
            60000);
        screen->repaint();
        dashboards.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    // The figures alone: the server's counts (as the dashboard reads them) beside the same figures read
    // as rows, run by run in turn.
    std::vector<double> counted, fromRows, threeCounted, threeFromRows;
    for (int i = 0; i < runs; ++i) {
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer timer;
        timer.start();
        const vorlin::DashboardStats stats =
            awaitTask(vorlin::fetchDashboardStats(app.client(), app.user().id, now));
        counted.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const qsizetype overdue = awaitTask(figuresFromRows(app.client(), app.user().id, now));
        fromRows.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (overdue != stats.overdueActions)
            throw std::runtime_error("the counted and the read figures differ");
        // the three figures the server counts, alone
        timer.restart();
        auto week = vorlin::InterviewRepository(app.client())
                        .countInterviewsBetween(app.user().id, "2000-01-01", "2100-01-01");
        auto late = vorlin::ActionRepository(app.client())
                        .countOverdueActions(app.user().id, vorlin::dates::toIso(now));
        auto offers = vorlin::OfferRepository(app.client()).countPendingOffers(app.user().id);
        awaitTask(std::move(week));
        awaitTask(std::move(late));
        awaitTask(std::move(offers));
        threeCounted.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        awaitTask(figuresFromRows(app.client(), app.user().id, now, false));
        threeFromRows.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const double dashboard = median(dashboards);
    const double floor = median(floors);
    out << "companies: 1000, actions: 2000, runs: " << runs << "\n";
    out << "dashboard first paint: median " << dashboard
        << " ms; floor (a plain window making the same reads and painting their answers) " << floor
        << " ms; ratio " << (floor > 0 ? dashboard / floor : 0) << "\n";
    out << "dashboard figures: with server counts median " << median(counted) << " ms; from rows "
        << median(fromRows) << " ms; ratio " << median(counted) / median(fromRows) << "\n";
    out << "the three counted figures alone: server counts median " << median(threeCounted)
        << " ms; from rows " << median(threeFromRows) << " ms; ratio "
        << median(threeCounted) / median(threeFromRows) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    try {
        return run(runs);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "bench_dashboard: " << e.what() << "\n";
        return 1;
    }
}
