// Times the contacts list with 5,000 contacts in the whole application against the local backend:
//   QT_QPA_PLATFORM=offscreen bench_contacts_list [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's
//   env file, as scripts/local-backend writes it)
// The floor is a bare QListView (uniform rows) over a plain vector of the same names and roles, put through
// the same steps first: each search keystroke filters the vector by substring, each chip change by role, and
// the view is laid out and repainted. Then a fresh user with 5,000 contacts opens the list, and `runs` times
// each (default 60) one search keystroke and one role chip change are timed from the input to the
// repainted list. Prints each median beside the floor's, the ratios, and the resident memory with the
// list shown beside the memory with the bare view shown.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/contacts/contacts_list_screen.h"
#include "widgets/painted_list.h"
#include "widgets/vorlin_chip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

constexpr int kContacts = 5000;
const QStringList kRoles{"external_recruiter", "internal_recruiter", "hiring_manager", "employee", "other"};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString nameOf(int i) {
    return QStringLiteral("Contact %1 %2")
        .arg(i)
        .arg(QStringList{"Smith", "Okafor", "Lee", "Novak", "Silva"}[i % 5]);
}

void seed(AppFixture& app) {
    for (int chunk = 0; chunk < kContacts / 1000; ++chunk) {
        QJsonArray rows;
        for (int j = 0; j < 1000; ++j) {
            const int i = chunk * 1000 + j;
            rows.append(QJsonObject{{"user_id", app.user().id},
                                    {"name", nameOf(i)},
                                    {"email", QStringLiteral("contact%1@example.com").arg(i)},
                                    {"role", kRoles[i % 5]},
                                    {"job_title", QStringLiteral("Title %1").arg(i % 40)}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/contacts", app.user().accessToken, rows,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the contacts failed: " + response.body.toStdString());
    }
}

struct Medians {
    double keystroke;
    double chip;
};

// The bare view over a plain vector, through the same steps.
Medians floorRun(int runs, qint64* residentShown) {
    std::vector<QString> names;
    std::vector<QString> roles;
    for (int i = 0; i < kContacts; ++i) {
        names.push_back(nameOf(i).toLower());
        roles.push_back(kRoles[i % 5]);
    }
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(1180, 800);
    view.show();
    QString query;
    bool roleChosen = false;
    auto apply = [&] {
        QStringList shown;
        for (size_t i = 0; i < names.size(); ++i)
            if ((!roleChosen || roles[i] == QLatin1String("employee")) && names[i].contains(query))
                shown << names[i];
        model.setStringList(shown);
        view.doItemsLayout();
        view.viewport()->repaint();
    };
    apply();
    *residentShown = residentKiB();
    std::vector<double> keystrokes, chips;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        query = i % 2 == 0 ? QStringLiteral("1") : QString();
        apply();
        keystrokes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        timer.restart();
        roleChosen = !roleChosen;
        apply();
        chips.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    return {median(keystrokes), median(chips)};
}

double settle(vorlin::ContactsListScreen* screen, QElapsedTimer& timer) {
    screen->rebuildNow();
    screen->list()->doItemsLayout();
    screen->list()->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int run(int runs) {
    QTextStream out(stdout);
    qint64 floorResident = 0;
    const Medians floor = floorRun(runs, &floorResident);

    AppFixture app(QStringLiteral("bench-contacts"), QSize(1180, 800));
    seed(app);
    app.start(QStringLiteral("/contacts"));
    vorlin::ContactsListScreen* screen = nullptr;
    waitFor(
        [&] {
            screen = qobject_cast<vorlin::ContactsListScreen*>(app.currentPage());
            return screen && screen->list()->rows()->rowCount() > 0;
        },
        60000);
    if (!screen)
        throw std::runtime_error("the contacts list did not load");
    vorlin::VorlinChip* employee = nullptr;
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == QLatin1String("Employee"))
            employee = chip;

    std::vector<double> keystrokes, chips;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(screen->searchField(), i % 2 == 0 ? Qt::Key_1 : Qt::Key_Backspace);
        keystrokes.push_back(settle(screen, timer));
        QCoreApplication::processEvents();

        timer.restart();
        employee->click();
        chips.push_back(settle(screen, timer));
        QCoreApplication::processEvents();
    }
    const qint64 rss = residentKiB();
    auto line = [&](const char* what, const std::vector<double>& values, double floorMedian) {
        const double m = median(values);
        out << what << ": median " << m << " ms, floor " << floorMedian << " ms, ratio "
            << (floorMedian > 0 ? m / floorMedian : 0) << "\n";
    };
    out << "contacts: " << kContacts << ", runs: " << runs << "\n";
    line("search keystroke", keystrokes, floor.keystroke);
    line("chip change     ", chips, floor.chip);
    out << "resident memory with the list shown: " << rss / 1024.0 << " MB, floor " << floorResident / 1024.0
        << " MB, ratio " << (floorResident > 0 ? double(rss) / double(floorResident) : 0) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    try {
        return run(runs);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "bench_contacts_list: " << e.what() << "\n";
        return 1;
    }
}
