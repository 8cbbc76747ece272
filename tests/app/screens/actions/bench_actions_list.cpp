// Times the actions list with 5,000 actions in the whole application against the local backend:
//   QT_QPA_PLATFORM=offscreen bench_actions_list [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's
//   env file, as scripts/local-backend writes it)
// Signs up a fresh user, stores 5,000 actions over 50 companies, opens the list and then, `runs` times
// each (default 60), types one search keystroke, toggles one chip and scrolls one page, timing each from
// the input to the repainted list. The floor is the same repaint without any input. Prints the medians
// beside the floor, the ratios and the resident memory with the list shown.

#include "app_fixture.h"
#include "bench_support.h"
#include "widget_helpers.h"

#include "screens/actions/action_list_view.h"
#include "screens/actions/actions_list_screen.h"
#include "widgets/vorlin_chip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

constexpr int kActions = 5000;

void seed(AppFixture& app) {
    const QJsonArray ids = storeCompanies(app, 50);
    const QStringList priorities{"low", "medium", "high"};
    for (int chunk = 0; chunk < kActions / 1000; ++chunk) {
        QJsonArray rows;
        for (int j = 0; j < 1000; ++j) {
            const int i = chunk * 1000 + j;
            rows.append(QJsonObject{
                {"user_id", app.user().id},
                {"company_id", i % 7 == 0 ? QJsonValue() : ids[i % 50].toObject()["id"]},
                {"title", QStringLiteral("Follow up %1 with the team").arg(i)},
                {"priority", priorities[i % 3]},
                {"due_date", i % 11 == 0 ? QJsonValue() : QJsonValue(localStamp((i - 2500) * 3600))},
                {"completed", i % 4 == 0},
                {"created_at", localStamp(-i)}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/action_items", app.user().accessToken,
                                                 rows, {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the actions failed: " + response.body.toStdString());
    }
}

double settle(vorlin::ActionsListScreen* screen, QElapsedTimer& timer) {
    screen->rebuildNow();
    screen->list()->doItemsLayout();
    screen->list()->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int run(int runs) {
    QTextStream out(stdout);
    AppFixture app(QStringLiteral("bench-actions"), QSize(1180, 800));
    seed(app);
    app.start();
    app.router()->go(QStringLiteral("/actions"));
    vorlin::ActionsListScreen* screen = nullptr;
    waitFor(
        [&] {
            screen = qobject_cast<vorlin::ActionsListScreen*>(app.currentPage());
            return screen && screen->list()->actions()->rowCount() > 0;
        },
        60000);
    if (!screen)
        throw std::runtime_error("the actions list did not load");
    click(findNamed<QWidget>(screen, QStringLiteral("appBarSearchToggle")));
    auto* field = findNamed<QLineEdit>(screen, QStringLiteral("appBarSearch"));
    vorlin::VorlinChip* overdue = nullptr;
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == QLatin1String("Overdue"))
            overdue = chip;
    QScrollBar* bar = screen->list()->verticalScrollBar();

    std::vector<double> floors, keystrokes, chips, scrolls;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        floors.push_back(settle(screen, timer));
        QCoreApplication::processEvents();

        timer.restart();
        QTest::keyClick(field, i % 2 == 0 ? Qt::Key_1 : Qt::Key_Backspace);
        keystrokes.push_back(settle(screen, timer));
        QCoreApplication::processEvents();

        timer.restart();
        overdue->click();
        chips.push_back(settle(screen, timer));
        QCoreApplication::processEvents();

        timer.restart();
        bar->setValue(i % 2 == 0 ? bar->value() + screen->list()->viewport()->height() : bar->value() / 2);
        screen->list()->viewport()->repaint();
        scrolls.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    const qint64 rss = residentKiB();
    const double floor = median(floors);
    auto line = [&](const char* what, const std::vector<double>& values) {
        const double m = median(values);
        out << what << ": median " << m << " ms, floor " << floor << " ms, ratio "
            << (floor > 0 ? m / floor : 0) << "\n";
    };
    out << "actions: " << kActions << ", runs: " << runs << "\n";
    line("search keystroke", keystrokes);
    line("chip change     ", chips);
    line("scroll one page ", scrolls);
    out << "resident memory with the list shown: " << rss / 1024.0 << " MB\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, "bench_actions_list", run);
}
