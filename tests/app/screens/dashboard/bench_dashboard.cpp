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
    storeDashboardDataSet(app.api(), app.user());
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
