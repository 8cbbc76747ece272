// Times the interviews list and its calendar with 5,000 interviews in the whole application against the
// local backend:
//   QT_QPA_PLATFORM=offscreen bench_interviews_list [runs]   (VORLIN_LOCAL_BACKEND_ENV names the
//   backend's env file, as scripts/local-backend writes it)
// Signs up a fresh user, stores 5,000 interviews over 50 companies, opens the list and then, `runs` times
// each (default 60), types one search keystroke, toggles one outcome chip and (on the calendar) moves
// one month, timing each from the input to the repainted view. Each floor is a bare QListView over a
// plain vector of texts doing the same step (filter the vector, reset the model, repaint). Prints the
// medians beside the floors, the ratios and the resident memory with the list and the calendar shown.

#include "bench_support.h"
#include "interviews_helpers.h"

#include "screens/interviews/interview_calendar_view.h"
#include "screens/interviews/interview_list_view.h"
#include "widgets/vorlin_chip.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

constexpr int kInterviews = 5000;
const QStringList kOutcomes{"pending", "completed", "advanced", "rejected", "offer"};
const QStringList kRounds{"Phone Screen", "Intro Call", "Technical", "Hiring Manager", "Onsite", "Final"};
const QStringList kFormats{"phone", "video", "onsite", "async"};

QDateTime momentOf(int i) {
    return QDateTime::currentDateTime().addSecs(static_cast<qint64>(i - kInterviews / 2) * 5 * 3600);
}

void seed(AppFixture& app) {
    const QJsonArray ids = storeCompanies(app, 50);
    for (int chunk = 0; chunk < kInterviews / 1000; ++chunk) {
        QJsonArray rows;
        for (int j = 0; j < 1000; ++j) {
            const int i = chunk * 1000 + j;
            rows.append(
                QJsonObject{{"user_id", app.user().id},
                            {"company_id", ids[i % 50].toObject()["id"]},
                            {"round", kRounds[i % 6]},
                            {"format", kFormats[i % 4]},
                            {"outcome", i % 9 == 0 ? QJsonValue() : QJsonValue(kOutcomes[i % 5])},
                            {"notes", i % 3 == 0 ? QJsonValue(QStringLiteral("Notes on interview %1.").arg(i))
                                                 : QJsonValue()},
                            {"scheduled_at", i % 13 == 0 ? QJsonValue() : QJsonValue(utcText(momentOf(i)))}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/interviews", app.user().accessToken, rows,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the interviews failed: " + response.body.toStdString());
    }
}

// The floor: a plain vector shown through a bare model and list.
struct Plain {
    QString text;
    QString outcome;
    QDate day;
};

class PlainModel : public QAbstractListModel {
public:
    void show(std::vector<const Plain*> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(m_rows[static_cast<size_t>(index.row())]->text)
                                       : QVariant();
    }

private:
    std::vector<const Plain*> m_rows;
};

template <class Keep>
double plainStep(const std::vector<Plain>& all, PlainModel& model, QListView& view, Keep keep) {
    QElapsedTimer timer;
    timer.start();
    std::vector<const Plain*> rows;
    for (const Plain& p : all)
        if (keep(p))
            rows.push_back(&p);
    model.show(std::move(rows));
    view.doItemsLayout();
    view.viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double settle(vorlin::InterviewsListScreen* screen, QWidget* shown, QElapsedTimer& timer) {
    screen->rebuildNow();
    if (auto* list = qobject_cast<QListView*>(shown))
        list->doItemsLayout();
    shown->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int run(int runs) {
    QTextStream out(stdout);
    AppFixture app(QStringLiteral("bench-interviews"), QSize(1180, 800));
    seed(app);
    app.start(QStringLiteral("/interviews"));
    vorlin::InterviewsListScreen* screen = nullptr;
    waitFor(
        [&] {
            screen = qobject_cast<vorlin::InterviewsListScreen*>(app.currentPage());
            return screen && screen->list()->interviews()->rowCount() > 0;
        },
        60000);
    if (!screen)
        throw std::runtime_error("the interviews list did not load");
    click(findNamed<QWidget>(screen, QStringLiteral("appBarSearchToggle")));
    auto* field = findNamed<QLineEdit>(screen, QStringLiteral("appBarSearch"));
    vorlin::VorlinChip* rejected = nullptr;
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == QLatin1String("Rejected"))
            rejected = chip;

    std::vector<Plain> plain;
    for (int i = 0; i < kInterviews; ++i)
        plain.push_back({QStringLiteral("Company %1 %2 %3").arg(i % 50).arg(kRounds[i % 6], kFormats[i % 4]),
                         kOutcomes[i % 5], momentOf(i).date()});
    PlainModel plainModel;
    QListView plainView;
    plainView.setModel(&plainModel);
    plainView.resize(1000, 600);
    plainView.show();
    plainModel.show({});

    std::vector<double> keystrokes, keystrokeFloors, chips, chipFloors, months, monthFloors;
    QString typed;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, i % 2 == 0 ? Qt::Key_1 : Qt::Key_Backspace);
        keystrokes.push_back(settle(screen, screen->list(), timer));
        typed = i % 2 == 0 ? QStringLiteral("1") : QString();
        keystrokeFloors.push_back(
            plainStep(plain, plainModel, plainView, [&](const Plain& p) { return p.text.contains(typed); }));
        QCoreApplication::processEvents();

        timer.restart();
        rejected->click();
        chips.push_back(settle(screen, screen->list(), timer));
        const bool chosen = i % 2 == 0;
        chipFloors.push_back(plainStep(plain, plainModel, plainView, [&](const Plain& p) {
            return !chosen || p.outcome == QLatin1String("rejected");
        }));
        QCoreApplication::processEvents();
    }
    const qint64 listRss = residentKiB();

    click(findNamed<QWidget>(screen, QStringLiteral("interviewsViewToggle")));
    waitFor([&] { return screen->calendarView()->isVisible(); });
    QCalendarWidget* calendar = screen->calendarView()->calendar();
    QDate month = QDate::currentDate();
    for (int i = 0; i < runs; ++i) {
        month = month.addMonths(i % 2 == 0 ? 1 : -1);
        QElapsedTimer timer;
        timer.start();
        calendar->setCurrentPage(month.year(), month.month());
        months.push_back(settle(screen, screen->calendarView(), timer));
        const QDate first(month.year(), month.month(), 1);
        monthFloors.push_back(plainStep(plain, plainModel, plainView, [&](const Plain& p) {
            return p.day.year() == first.year() && p.day.month() == first.month();
        }));
        QCoreApplication::processEvents();
    }
    const qint64 calendarRss = residentKiB();

    auto line = [&](const char* what, const std::vector<double>& values, const std::vector<double>& floors) {
        const double m = median(values);
        const double f = median(floors);
        out << what << ": median " << m << " ms, floor " << f << " ms, ratio " << (f > 0 ? m / f : 0) << "\n";
    };
    out << "interviews: " << kInterviews << ", runs: " << runs << "\n";
    line("search keystroke    ", keystrokes, keystrokeFloors);
    line("chip change         ", chips, chipFloors);
    line("calendar month      ", months, monthFloors);
    out << "resident memory with the list shown: " << listRss / 1024.0 << " MB\n";
    out << "resident memory with the calendar shown: " << calendarRss / 1024.0 << " MB\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, "bench_interviews_list", run);
}
