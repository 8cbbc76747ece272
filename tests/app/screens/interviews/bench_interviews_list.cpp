// The interviews list and its calendar against bare floors (see list_bench.h for what is measured and
// how to run it):
//   QT_QPA_PLATFORM=offscreen bench_interviews_list [rows] [runs]
// The interviews spread over 50 companies, six rounds, four formats and five outcomes (every ninth
// without one), five hours apart on both sides of now (every thirteenth unscheduled); the keystroke
// types or removes "1" in the search, the filter change toggles the "Rejected" outcome chip. Then the
// calendar moves one month forward or back, timed from the input to the repainted calendar, beside a
// bare QListView over a plain vector of the same rows that keeps those of the month and repaints.

#include "await_task.h"
#include "bench_support.h"
#include "interviews_helpers.h"
#include "list_bench.h"
#include "repositories/interview_repository.h"

#include "screens/interviews/interview_calendar_view.h"
#include "screens/interviews/interview_list_view.h"

#include <QAbstractListModel>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

const QStringList kOutcomes{"pending", "completed", "advanced", "rejected", "offer"};
const QStringList kRounds{"Phone Screen", "Intro Call", "Technical", "Hiring Manager", "Onsite", "Final"};
const QStringList kFormats{"phone", "video", "onsite", "async"};

QDateTime momentOf(int i, int count) {
    return QDateTime::currentDateTime().addSecs(static_cast<qint64>(i - count / 2) * 5 * 3600);
}

void seed(AppFixture& app, int count) {
    const QJsonArray ids = storeCompanies(app, 50);
    for (int first = 0; first < count; first += 1000) {
        QJsonArray rows;
        for (int i = first; i < std::min(count, first + 1000); ++i) {
            rows.append(QJsonObject{
                {"user_id", app.user().id},
                {"company_id", ids[i % 50].toObject()["id"]},
                {"round", kRounds[i % 6]},
                {"format", kFormats[i % 4]},
                {"outcome", i % 9 == 0 ? QJsonValue() : QJsonValue(kOutcomes[i % 5])},
                {"notes",
                 i % 3 == 0 ? QJsonValue(QStringLiteral("Notes on interview %1.").arg(i)) : QJsonValue()},
                {"scheduled_at", i % 13 == 0 ? QJsonValue() : QJsonValue(utcText(momentOf(i, count)))}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/interviews", app.user().accessToken, rows,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the interviews failed: " + response.body.toStdString());
    }
}

vorlin::InterviewsListScreen* screenOf(QWidget* page) {
    return qobject_cast<vorlin::InterviewsListScreen*>(page);
}

// The calendar's floor: a plain vector shown through a bare model and list.
struct Plain {
    QString text;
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

// `runs` month changes on the calendar, each beside the floor's; the rows are those `seed` stored.
void measureCalendar(QWidget* page, int runs, int count, QTextStream& out) {
    std::vector<Plain> plain;
    for (int i = 0; i < count; ++i)
        plain.push_back({QStringLiteral("Company %1 %2 %3").arg(i % 50).arg(kRounds[i % 6], kFormats[i % 4]),
                         momentOf(i, count).date()});
    PlainModel plainModel;
    QListView plainView;
    plainView.setModel(&plainModel);
    plainView.resize(1000, 600);
    plainView.show();
    if (!QTest::qWaitForWindowExposed(&plainView))
        throw std::runtime_error("the calendar's floor was not shown");

    auto* screen = screenOf(page);
    click(findNamed<QWidget>(screen, QStringLiteral("interviewsViewToggle")));
    if (!waitFor([&] { return screen->calendarView()->isVisible(); }))
        throw std::runtime_error("the calendar was not shown");
    QCalendarWidget* calendar = screen->calendarView()->calendar();
    std::vector<double> months, floors;
    QDate month = QDate::currentDate();
    for (int i = 0; i < runs; ++i) {
        month = month.addMonths(i % 2 == 0 ? 1 : -1);
        QElapsedTimer timer;
        timer.start();
        calendar->setCurrentPage(month.year(), month.month());
        screen->rebuildNow();
        screen->calendarView()->repaint();
        months.push_back(msSince(timer));

        timer.restart();
        std::vector<const Plain*> shown;
        for (const Plain& p : plain)
            if (p.day.year() == month.year() && p.day.month() == month.month())
                shown.push_back(&p);
        plainModel.show(std::move(shown));
        plainView.doItemsLayout();
        plainView.viewport()->repaint();
        floors.push_back(msSince(timer));
        QCoreApplication::processEvents();
    }
    list_bench::printSteps(out, "calendar month", months, floors);
    out << "resident memory with the calendar shown: " << QString::number(residentKiB() / 1024.0, 'f', 1)
        << " MiB\n";
}

} // namespace

int main(int argc, char** argv) {
    int stored = 0;
    list_bench::ListUnderTest list;
    list.name = QStringLiteral("interviews");
    list.location = QStringLiteral("/interviews");
    list.rowsQuery = QStringLiteral("interviews?select=*,companies(name)&order=scheduled_at.desc.nullslast");
    list.floorRow = [](const QJsonObject& row) {
        const QString outcome = row.value("outcome").toString();
        return list_bench::FloorRow{row.value("companies").toObject().value("name").toString(),
                                    row.value("round").toString() + QStringLiteral(" \u00b7 ") +
                                        row.value("format").toString(),
                                    outcome.isEmpty() ? QStringLiteral("pending") : outcome,
                                    row.value("scheduled_at").toString().left(10), row};
    };
    list.floorFilterStatus = QStringLiteral("rejected");
    list.seed = [&stored](AppFixture& app, int count) {
        seed(app, count);
        stored = count;
    };
    list.loaded = [](QWidget* page) {
        // Looked up, so that the check does not make the rows' part of the page before the page does.
        auto* list = findNamed<vorlin::InterviewListView>(screenOf(page), QStringLiteral("interviewsList"));
        return list && list->interviews()->rowCount() > 0;
    };
    list.openSearch = [](QWidget* page) {
        click(findNamed<QWidget>(page, QStringLiteral("appBarSearchToggle")));
        return findNamed<QLineEdit>(page, QStringLiteral("appBarSearch"));
    };
    list.filterChip = [](QWidget* page) {
        return list_bench::chipLabelled(page, QStringLiteral("Rejected"));
    };
    list.view = [](QWidget* page) -> QAbstractItemView* { return screenOf(page)->list(); };
    list.shownRows = [](QWidget* page) { return screenOf(page)->list()->interviews()->rowCount(); };
    list.extraStep = [&stored](QWidget* page, int runs, QTextStream& out) {
        measureCalendar(page, runs, stored, out);
    };
    list.read = [](kit::backend::BackendClient* client) {
        return list_bench::heldRows(awaitTask(vorlin::InterviewRepository(client).fetchListedInterviews()));
    };
    return list_bench::run(argc, argv, list);
}
