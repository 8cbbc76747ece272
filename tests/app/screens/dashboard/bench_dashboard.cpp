// Times the dashboard's first paint with its figures in the whole application against the local backend,
// and the dashboard's figures and analytics' figures alone at 1,000 and 10,000 companies:
//   QT_QPA_PLATFORM=offscreen bench_dashboard [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's env
//   file, as scripts/local-backend writes it)
// First paint: signs up a fresh user, stores 1,000 companies and 2,000 actions, then `runs` times
// (default 15) starts the application anew (it opens on the dashboard) and times it until the figures
// and the three sections show and are painted. The floor, alternating with it run by run, is a plain
// window made anew that makes the dashboard's reads the plainest way (each figure a count by the
// server, all sent together, the sections' rows beside them) and paints their answers in labels.
// Figures: for each size a fresh user with that many companies, twice as many actions, a fifth as many
// interviews and a twentieth as many offers; the dashboard's figures and analytics' figures as the
// program reads them, each beside a floor that counts every figure on the server (HEAD with
// `Prefer: count=exact`, all sent at once) and reads the outcomes in keyset pages, run by run in turn.
// Prints each figure, its floor and the ratio (medians).

#include "app_fixture.h"
#include "bench_support.h"
#include "dashboard_floor.h"
#include "dashboard_helpers.h"
#include "widget_helpers.h"

#include "await_task.h"

#include "providers/dashboard_providers.h"
#include "providers/repository_providers.h"
#include "screens/analytics/analytics_data.h"
#include "screens/dashboard/dashboard_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Interviews (over four outcomes and none, around this week) and offers for the figure runs.
void storeFigureExtras(AppFixture& app, int companies) {
    const QString company =
        app.insertCompany({{"name", "Extras"}, {"status", "Interviewing"}}).value("id").toString();
    const QList<QJsonValue> outcomes{"pending", "advanced", "rejected", "offer", QJsonValue()};
    const auto store = [&](const char* table, int count, const std::function<QJsonObject(int)>& row) {
        for (int start = 0; start < count; start += 1000) {
            QJsonArray rows;
            for (int i = start; i < std::min(count, start + 1000); ++i) {
                QJsonObject values = row(i);
                values.insert("user_id", app.user().id);
                values.insert("company_id", company);
                rows.append(values);
            }
            const auto stored =
                app.api().sendJson("POST", QStringLiteral("/rest/v1/") + table, app.user().accessToken, rows,
                                   {{"Prefer", "return=minimal"}});
            if (stored.status != 201)
                throw std::runtime_error("storing failed: " + stored.body.toStdString());
        }
    };
    store("interviews", companies / 5, [&](int i) {
        return QJsonObject{
            {"outcome", outcomes[i % 5]},
            {"scheduled_at",
             QDateTime::currentDateTimeUtc().addSecs((i % 14 - 7) * 86400).toString(Qt::ISODateWithMs)}};
    });
    store("offers", companies / 20, [](int i) {
        return QJsonObject{{"status", i % 2 ? "pending" : "accepted"}};
    });
}

// Runs the floor's counts (and pages) to their end.
dashboard_floor::Counts::Result floorCounts(dashboard_floor::Counts& floor, const QList<QUrl>& counts,
                                            const std::optional<QUrl>& paged) {
    std::optional<dashboard_floor::Counts::Result> result;
    floor.run(counts, paged, QStringLiteral("outcome"), QStringLiteral("pending"),
              [&](const dashboard_floor::Counts::Result& r) { result = r; });
    waitUntil([&] { return result.has_value(); }, "the floor's counts did not end");
    return *result;
}

void figures(QTextStream& out, int companies, int runs) {
    AppFixture app(QStringLiteral("bench-figures"),
                   AppFixture::Options{.windowSize = QSize(1180, 800), .direct = true});
    storeDashboardDataSet(app.api(), app.user(), companies);
    storeFigureExtras(app, companies);
    QNetworkAccessManager network;
    dashboard_floor::Counts floor(network, app.api().env().anonKey.toUtf8(), app.user().accessToken);
    const AnalyticsReads analytics = analyticsReads(app.api().env().url, app.user().id);
    std::vector<double> dashboard, dashboardFloor, insights, insightsFloor;
    kit::state::ProviderContainer& providers = *app.container();
    const vorlin::DashboardRepositories repositories{
        providers.read(vorlin::companyRepositoryProvider), providers.read(vorlin::actionRepositoryProvider),
        providers.read(vorlin::interviewRepositoryProvider), providers.read(vorlin::offerRepositoryProvider)};
    // one of each first, to open the connections
    for (int i = -1; i < runs; ++i) {
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer timer;
        timer.start();
        const vorlin::DashboardStats stats =
            awaitTask(vorlin::fetchDashboardStats(repositories, app.user().id, now));
        const double program = msSince(timer);
        timer.restart();
        const auto counted = floorCounts(
            floor, dashboardReads(app.api().env().url, app.user().id, now).mid(0, 5), std::nullopt);
        const double bare = msSince(timer);
        if (counted.counts != QList<int>{stats.countFor("Interviewing"), stats.countFor("In Contact"),
                                         stats.interviewsThisWeek, stats.overdueActions, stats.pendingOffers})
            throw std::runtime_error("the dashboard's figures and the floor's differ");

        timer.restart();
        const vorlin::AnalyticsData data =
            awaitTask(vorlin::fetchAnalytics(repositories.companies, repositories.interviews, app.user().id));
        const double programAnalytics = msSince(timer);
        timer.restart();
        const auto funnel = floorCounts(floor, analytics.counts, analytics.outcomes);
        const double bareAnalytics = msSince(timer);
        if (funnel.counts.value(0) - funnel.counts.value(1) != data.applied() ||
            funnel.counts.value(2) != data.countFor("Applied") ||
            funnel.values.size() != data.outcomeCounts.size())
            throw std::runtime_error("analytics' figures and the floor's differ");
        if (i < 0)
            continue;
        dashboard.push_back(program);
        dashboardFloor.push_back(bare);
        insights.push_back(programAnalytics);
        insightsFloor.push_back(bareAnalytics);
    }
    const auto line = [&](const char* what, const std::vector<double>& figure,
                          const std::vector<double>& bare) {
        out << what << " at " << companies << " companies: median " << median(figure)
            << " ms; floor (every figure counted by the server, sent together) " << median(bare)
            << " ms; ratio " << median(figure) / median(bare) << "\n";
    };
    line("dashboard figures", dashboard, dashboardFloor);
    line("analytics figures", insights, insightsFloor);
    out.flush();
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
    const double dashboard = median(dashboards);
    const double floor = median(floors);
    out << "companies: 1000, actions: 2000, runs: " << runs << "\n";
    out << "dashboard first paint: median " << dashboard
        << " ms; floor (a plain window counting each figure on the server and painting the answers) " << floor
        << " ms; ratio " << (floor > 0 ? dashboard / floor : 0) << "\n";
    out.flush();
    for (const int companies : {1000, 10000})
        figures(out, companies, runs);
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
