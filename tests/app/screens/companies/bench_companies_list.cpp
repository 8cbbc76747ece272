// Times the companies list with 5,000 companies in the whole application against the local backend:
//   QT_QPA_PLATFORM=offscreen bench_companies_list [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's
//   env file, as scripts/local-backend writes it)
// Signs up a fresh user, stores 5,000 companies, opens the list and then, `runs` times each (default 60),
// types one search keystroke and toggles one status chip, timing each from the input to the repainted
// list. Prints the medians, the 95th percentiles and the resident memory with the list shown.

#include "app_fixture.h"
#include "bench_support.h"
#include "list_helpers.h"

#include "widgets/vorlin_chip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

constexpr int kCompanies = 5000;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(rank, values.size() - 1)];
}

void seed(AppFixture& app) {
    const QStringList statuses{"Interested",     "Applied",  "In Contact", "Interviewing",
                               "Offer Received", "Rejected", "Closed"};
    const QStringList industries{"Software", "Fintech", "Healthcare", "Retail", "Academia", "Energy"};
    const QStringList cities{"Berlin", "Lisbon", "Toronto", "Remote", "Oslo", "Austin", "Caracas"};
    for (int chunk = 0; chunk < kCompanies / 1000; ++chunk) {
        QJsonArray rows;
        for (int j = 0; j < 1000; ++j) {
            const int i = chunk * 1000 + j;
            rows.append(QJsonObject{{"user_id", app.user().id},
                                    {"name", QStringLiteral("Company %1 %2").arg(i).arg(cities[i % 7])},
                                    {"industry", industries[i % 6]},
                                    {"location", cities[(i / 3) % 7]},
                                    {"status", statuses[i % 7]},
                                    {"interest_level", i % 5 + 1},
                                    {"notes", QStringLiteral("Notes about company %1.").arg(i)},
                                    {"created_at", localStamp(-i * 60)},
                                    {"updated_at", localStamp(-i * 37)}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, rows,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the companies failed: " + response.body.toStdString());
    }
}

// From the input to the list laid out and painted again.
double settle(vorlin::CompaniesListScreen* screen, QElapsedTimer& timer) {
    screen->rebuildNow();
    QListView* list = companiesList(screen);
    list->doItemsLayout();
    list->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int run(int runs) {
    QTextStream out(stdout);
    AppFixture app(QStringLiteral("bench-list"), QSize(1180, 800));
    seed(app);
    app.start();
    QElapsedTimer load;
    load.start();
    vorlin::CompaniesListScreen* screen = openCompanies(app);
    const double loadMs = static_cast<double>(load.elapsed());
    if (shownNames(screen).size() != kCompanies)
        throw std::runtime_error("the list does not show every company");

    click(findNamed<QWidget>(screen, "searchButton"));
    auto* field = findNamed<QLineEdit>(screen, "companySearchField");
    vorlin::VorlinChip* applied = nullptr;
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == QLatin1String("Applied"))
            applied = chip;

    std::vector<double> keystrokes;
    std::vector<double> filters;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (i % 2 == 0)
            QTest::keyClick(field, '1');
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        keystrokes.push_back(settle(screen, timer));
        QCoreApplication::processEvents();

        timer.restart();
        applied->click();
        filters.push_back(settle(screen, timer));
        QCoreApplication::processEvents();
    }
    const qint64 rss = residentKiB();
    out << "companies: " << kCompanies << ", runs: " << runs << ", first load: " << loadMs << " ms\n";
    out << "search keystroke: median " << percentile(keystrokes, 0.5) << " ms, p95 "
        << percentile(keystrokes, 0.95) << " ms\n";
    out << "filter change:    median " << percentile(filters, 0.5) << " ms, p95 " << percentile(filters, 0.95)
        << " ms\n";
    out << "resident memory with the list shown: " << rss / 1024.0 << " MB\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, "bench_companies_list", run);
}
