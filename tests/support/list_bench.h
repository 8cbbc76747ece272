#pragma once

// One harness for the list benchmarks: the whole application against the local backend (its client
// talking to the backend itself, as the program's does), signed in as a fresh user, beside a bare floor
// measured in the same run. The floor is a page made anew for each load (a search field, a chip and a
// QListView with a plain delegate) over a vector of the same rows' four visible fields, fed by the same
// request and read by the list's own reader, filtered by a plain loop over texts folded once when read.
// Both take the same steps: the first load (from going to the page to its rows painted), a search
// keystroke (from the key event to the first frame painted with the new rows, as the window's own event
// loop gets there), a filter change (from the input to the list laid out and painted again), a scroll by
// one page (to the repaint), and the memory the shown list holds. Every figure is printed beside the
// floor's, with the ratio.
// The first load is the median of several: the floor makes its page and loads anew each time, after one
// request that is not counted (the list's client made its first requests at sign-in), and the list is
// visited each time in a new window with a new provider container, so each is a first visit. A user
// comes to a list from another page of the navigation shell, so the first load is timed from such a
// page; the visits from a page outside the shell, which make the shell as well, are printed apart. The
// memory is that of the first visit.
// The floor reads the rows as the list's client does: in keyset pages of 1,000 on `id`, over one kept
// connection, each next page asked for before the one before it is read; its client part starts at the
// last page's last byte. With `read` set, the list's read alone (its repository's) is timed beside that bare
// client reading the same pages, without and with the list's own reader; the records it hands over are let go
// after that, as a page lets them go when it closes, and that is timed on its own; then the same read
// at 25,000, 50,000 and 100,000 rows (each of a new user) is printed as ms per 1,000 rows.
// Most of a first load is the server's time and the transfer, which no client can shorten; so it is also
// printed as its client part: from the last byte of the rows' answer received (by the list's backend
// client, or the floor's request) to the rows painted. The targets for the first load's time are set on
// that part. The resident memory is read after the floor is freed, so it is the program's alone.
//   QT_QPA_PLATFORM=offscreen bench_<list> [rows] [runs]   (defaults 5,000 and 60)
// VORLIN_LOCAL_BACKEND_ENV names the backend's env file, as scripts/local-backend writes it.

#include "app_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonObject>
#include <QLineEdit>
#include <QString>
#include <QTextStream>

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace list_bench {

// The four fields a row shows, and the record the list keeps for it (so that the memory compared is
// what the list holds beyond its records).
struct FloorRow {
    QString title;
    QString subtitle;
    QString status;
    QString date;
    std::any record;
};

// What a list's read handed over: its records, held so that they are let go after the read was timed
// (a page keeps them while it is shown), and how many.
struct ReadRows {
    qsizetype count = 0;
    std::shared_ptr<const void> held;
};

template <class Records> ReadRows heldRows(Records records) {
    auto held = std::make_shared<const Records>(std::move(records));
    return ReadRows{qsizetype(held->size()), held};
}

// What a benchmark tells the harness about its list.
struct ListUnderTest {
    QString name;     // "companies", as printed
    QString location; // the list's page
    // The request the list makes for its rows (path and query under /rest/v1/), for the floor to make too.
    QString rowsQuery;
    // The floor's rows of the answer's bytes, read by the list's own reader (with the record the list
    // keeps for each). Unset for a list that reads the answer as a JSON document: the floor then does
    // too, each row through floorRow.
    std::function<std::vector<FloorRow>(const QByteArray& body)> floorRows;
    std::function<FloorRow(const QJsonObject&)> floorRow;
    // The status the floor's filter chip lets pass.
    QString floorFilterStatus;
    // Stores `rows` rows of the signed-in user.
    std::function<void(AppFixture&, int rows)> seed;
    // True once `page` shows its rows.
    std::function<bool(QWidget* page)> loaded;
    // Opens the search of `page` and gives its field; unset for a list without a search, which then
    // has no keystroke step.
    std::function<QLineEdit*(QWidget* page)> openSearch;
    // The filter chip toggled by the filter-change step; unset for a list without chips.
    std::function<QAbstractButton*(QWidget* page)> filterChip;
    std::function<QAbstractItemView*(QWidget* page)> view;
    // The rows shown now.
    std::function<int(QWidget* page)> shownRows;
    // The list's own read of its rows (its repository's, as its page calls it), to its records. Timed
    // beside a bare client reading the same keyset pages over one kept connection; letting the records
    // go is timed on its own.
    std::function<ReadRows(kit::backend::BackendClient* client)> read;
    // A further step, when set: run with the page still shown once the figures above are printed; it
    // measures itself beside its own floor and prints its lines to `out`.
    std::function<void(QWidget* page, int runs, QTextStream& out)> extraStep;
};

// Prints a step's median (and 95th percentile) beside its floor's, with the ratio.
void printSteps(QTextStream& out, const char* what, const std::vector<double>& app,
                const std::vector<double>& floor);

// Stores `count` rows of the signed-in user in `table`, `row(i)` giving the values of the i-th.
void storeRows(AppFixture& app, const QString& table, int count, const std::function<QJsonObject(int)>& row);

// The chip under `page` that shows `label`, or null.
QAbstractButton* chipLabelled(QWidget* page, const QString& label);

// Runs both sides and prints the figures; returns the process's exit code.
int run(int argc, char** argv, const ListUnderTest& list);

} // namespace list_bench
