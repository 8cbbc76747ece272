// Times the dashboard's first paint with its figures in the whole application against the local backend:
//   QT_QPA_PLATFORM=offscreen bench_dashboard [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's env
//   file, as scripts/local-backend writes it)
// Signs up a fresh user, stores 1,000 companies and 2,000 actions, then `runs` times (default 15) starts
// the application anew (it opens on the dashboard) and times it until the figures and the three sections
// show and are painted. The floor is the companies list's first load of the same
// 1,000 companies, measured the same way in the same run. Prints both medians and the ratio.

#include "app_fixture.h"
#include "bench_support.h"
#include "dashboard_helpers.h"
#include "widget_helpers.h"

#include "screens/companies/companies_list_screen.h"
#include "screens/dashboard/dashboard_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStackedWidget>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

void seed(AppFixture& app) {
    const QStringList statuses{"Interested", "Applied", "In Contact", "Interviewing", "Offer Received"};
    QJsonArray companies;
    for (int i = 0; i < 1000; ++i)
        companies.append(QJsonObject{{"user_id", app.user().id},
                                     {"name", QStringLiteral("Company %1").arg(i)},
                                     {"status", statuses[i % 5]},
                                     {"created_at", localStamp()},
                                     {"updated_at", localStamp(-i)}});
    const auto stored = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, companies,
                                           {{"Prefer", "return=representation"}});
    if (stored.status != 201)
        throw std::runtime_error("storing the companies failed: " + stored.body.toStdString());
    const QJsonArray ids = stored.array();
    for (int chunk = 0; chunk < 2; ++chunk) {
        QJsonArray rows;
        for (int j = 0; j < 1000; ++j) {
            const int i = chunk * 1000 + j;
            rows.append(QJsonObject{{"user_id", app.user().id},
                                    {"company_id", ids[i % 1000].toObject()["id"]},
                                    {"title", QStringLiteral("Action %1").arg(i)},
                                    {"due_date", localStamp((i - 1000) * 600)},
                                    {"completed", i % 3 == 0},
                                    {"created_at", localStamp()}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/action_items", app.user().accessToken,
                                                 rows, {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the actions failed: " + response.body.toStdString());
    }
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
    AppFixture app(QStringLiteral("bench-dashboard"), QSize(1180, 800));
    seed(app);
    std::vector<double> dashboards, companies;
    for (int i = 0; i < runs; ++i) {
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

        timer.restart();
        app.router()->go(QStringLiteral("/companies"));
        vorlin::CompaniesListScreen* list = nullptr;
        waitFor(
            [&] {
                list = qobject_cast<vorlin::CompaniesListScreen*>(app.currentPage());
                auto* view = list ? findNamed<QListView>(list, QStringLiteral("companiesList")) : nullptr;
                return view && view->model()->rowCount() == 1000;
            },
            60000);
        list->repaint();
        companies.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const double dashboard = median(dashboards);
    const double floor = median(companies);
    out << "companies: 1000, actions: 2000, runs: " << runs << "\n";
    out << "dashboard first paint: median " << dashboard << " ms, companies list first load (floor) " << floor
        << " ms, ratio " << (floor > 0 ? dashboard / floor : 0) << "\n";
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
