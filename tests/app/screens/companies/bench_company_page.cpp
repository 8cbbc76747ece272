// A company's page against bare floors measured in the same run: the whole application against the
// local backend (its client talking to the backend itself), and a floor window whose plain QListView
// shows the same rows after the same requests, updating one row where the page changes one.
//   QT_QPA_PLATFORM=offscreen bench_company_page [runs]   (default 10)
// VORLIN_LOCAL_BACKEND_ENV names the backend's env file, as scripts/local-backend writes it.
// Companies of 30, 300 and 1,000 actions (each with 100 interviews) give the tick, the Actions tab
// shown for the first time and again, the Interviews tab of 100 and a key typed in Notes; companies of
// 30, 300 and 1,000 interviews give the Interviews tab at those sizes. Every step is timed from the
// input to the list painted, and printed as its median beside the floor's, with the ratio.

#include "bench_support.h"
#include "widget_helpers.h"

#include "core/dates.h"
#include "screens/companies/company_detail_screen.h"
#include "widgets/row_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// Tab-bar indices passed to setCurrentIndex. The overview tab is where leave parks the page
// between timed showings.
constexpr int kOverviewTab = 0;
constexpr int kActionsTab = 2;
constexpr int kInterviewsTab = 3;
constexpr int kNotesTab = 7;

// The posted layouts and updates done, then the area painted.
void paint(QWidget* area) {
    // Flushes queued layout and update events first, so the synchronous repaint draws the final
    // layout within the timed span.
    QCoreApplication::sendPostedEvents();
    area->repaint();
}

// Stores the rows 1,000 per request and stops at the first response that is not 201.
void post(AppFixture& app, const QString& table, const QJsonArray& rows) {
    for (qsizetype first = 0; first < rows.size(); first += 1000) {
        QJsonArray chunk;
        for (qsizetype i = first; i < std::min(rows.size(), first + 1000); ++i)
            chunk.append(rows[i]);
        const auto response = app.api().sendJson("POST", "/rest/v1/" + table, app.user().accessToken, chunk,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing " + table.toStdString() +
                                     " failed: " + response.body.toStdString());
    }
}

// Of the actions, every third has a description, priorities cycle low, medium, high, and every
// fifth has no due date. The rest fall around now: for 30 actions, i = 1 is 14 hours before and i
// = 29 is 14 hours after. Every fourth action is completed, outcomes cycle, and every seventh
// interview is unscheduled.
QString storeCompany(AppFixture& app, const QString& name, int actions, int interviews) {
    const QString id = app.insertCompany({{"name", name}})["id"].toString();
    const QStringList priorities{"low", "medium", "high"};
    QJsonArray rows;
    for (int i = 0; i < actions; ++i)
        rows.append(QJsonObject{
            {"user_id", app.user().id},
            {"company_id", id},
            {"title", QStringLiteral("Follow up %1 with the team").arg(i)},
            {"description",
             i % 3 == 0 ? QJsonValue(QStringLiteral("Ask about the next round")) : QJsonValue()},
            {"priority", priorities[i % 3]},
            {"due_date", i % 5 == 0 ? QJsonValue() : QJsonValue(localStamp((i - actions / 2) * 3600))},
            {"completed", i % 4 == 0},
            {"created_at", localStamp(-i)}});
    post(app, QStringLiteral("action_items"), rows);
    const QStringList outcomes{"pending", "passed", "failed"};
    // Emptied so the interviews batch does not carry the action rows along with it.
    rows = {};
    for (int i = 0; i < interviews; ++i)
        rows.append(
            QJsonObject{{"user_id", app.user().id},
                        {"company_id", id},
                        {"round", QStringLiteral("Round %1").arg(i)},
                        {"format", "Video"},
                        {"outcome", outcomes[i % 3]},
                        {"scheduled_at", i % 7 == 0 ? QJsonValue() : QJsonValue(localStamp(i * 3600))},
                        {"created_at", localStamp(-i)}});
    post(app, QStringLiteral("interviews"), rows);
    return id;
}

// ---- The floor: a window with a plain list view over the rows' texts, and a plain editor.

class Floor : public QWidget {
public:
    // The notes editor sits at the top, capped at 120 px. List views are added below it later, one
    // per showRows.
    Floor(AppFixture& app, QSize size)
        : m_app(app) {
        resize(size);
        m_column = new QVBoxLayout(this);
        notes = new QPlainTextEdit(this);
        notes->setMaximumHeight(120);
        m_column->addWidget(notes);
    }

    // Sends the same headers the app's client needs and blocks until the reply finishes. A network
    // error throws. The unique_ptr deletes the reply on every path.
    QByteArray send(const QByteArray& method, const QString& query, const QByteArray& body = {},
                    const QByteArray& prefer = {}) {
        QNetworkRequest request(m_app.api().url(QStringLiteral("/rest/v1/") + query));
        if (!prefer.isEmpty())
            request.setRawHeader("Prefer", prefer);
        request.setRawHeader("apikey", m_app.api().env().anonKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + m_app.user().accessToken);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, body));
        waitUntil([&] { return reply->isFinished(); }, "the floor's request did not finish");
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error("the floor's request failed: " + reply->errorString().toStdString());
        return reply->readAll();
    }

    // A new list view over the rows of `query`, each its `title` and `detail`, as a tab made anew.
    void showRows(const QString& query, const QString& title, const QString& detail) {
        // The previous view is deleted and a new one built, so each showing includes the view's
        // creation. On the first call, deleting the null pointer does nothing.
        delete view;
        view = new QListView(this);
        m_column->addWidget(view, 1);
        model.clear();
        const QJsonArray rows = QJsonDocument::fromJson(send("GET", query)).array();
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            // Title and detail go on two lines. Rows without "completed", such as interviews, come
            // out unchecked. The id is kept in UserRole for tick to find the row.
            auto* item = new QStandardItem(row.value(title).toString() + QLatin1Char('\n') +
                                           row.value(detail).toString());
            item->setCheckable(true);
            item->setCheckState(row.value("completed").toBool() ? Qt::Checked : Qt::Unchecked);
            item->setData(row.value("id").toString(), Qt::UserRole);
            model.appendRow(item);
        }
        // The model is attached only after it is filled.
        view->setModel(&model);
        view->show();
        paint(view->viewport());
    }

    // The same write as a tick, then the one row updated from the row its PATCH returns.
    void tick(const QString& id, bool completed) {
        // Now as completed_at on ticking, null on unticking.
        const QJsonObject values{{"completed", completed},
                                 {"completed_at", completed ? QJsonValue(localStamp()) : QJsonValue()}};
        // return=representation makes the PATCH answer with the updated rows, and those rows are
        // what the model is set from.
        const QJsonArray rows =
            QJsonDocument::fromJson(send("PATCH", "action_items?select=*&id=eq." + id,
                                         QJsonDocument(values).toJson(QJsonDocument::Compact),
                                         "return=representation"))
                .array();
        // Only rows whose id matches are applied, each through a linear scan of the model.
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            if (row.value("id").toString() != id)
                continue;
            for (int i = 0; i < model.rowCount(); ++i)
                if (model.item(i)->data(Qt::UserRole).toString() == id)
                    model.item(i)->setCheckState(row.value("completed").toBool() ? Qt::Checked
                                                                                 : Qt::Unchecked);
        }
        paint(view->viewport());
    }

    static QString actionsQuery(const QString& companyId) {
        return "action_items?select=*&company_id=eq." + companyId + "&order=created_at.desc";
    }
    // Unlike actionsQuery, it filters by the user as well as the company and joins the company's
    // name.
    QString interviewsQuery(const QString& companyId) const {
        return "interviews?select=*,companies(name)&user_id=eq." + m_app.user().id + "&company_id=eq." +
               companyId + "&order=scheduled_at.desc";
    }

    // Public so runAll can reach the view, the model and the editor directly.
    QListView* view = nullptr;
    QStandardItemModel model;
    QPlainTextEdit* notes;

private:
    // The fixture must outlive the floor.
    AppFixture& m_app;
    QVBoxLayout* m_column;
    // The floor's own network manager, separate from the app's client.
    QNetworkAccessManager m_network;
};

// ---- The page

class Page {
public:
    // Navigates, then polls until the router's current page is the company screen with its detail
    // view visible. The screen pointer is refreshed on each poll.
    Page(AppFixture& app, const QString& companyId)
        : m_app(app) {
        app.router()->go("/companies/" + companyId);
        waitUntil(
            [&] {
                m_screen = qobject_cast<vorlin::CompanyDetailScreen*>(app.currentPage());
                auto* view = m_screen ? findNamed<QWidget>(m_screen, "companyDetailView") : nullptr;
                return view && view->isVisible();
            },
            "the company page did not open");
        m_tabs = findNamed<QTabBar>(m_screen, "companyTabs");
    }

    // Leaves the shown tab for the overview, and lets its rows' provider go.
    void leave() {
        m_tabs->setCurrentIndex(kOverviewTab);
        QTest::qWait(30);
    }

    // Shows the tab whose rows are in "<name>List" and times it to its rows painted.
    double show(int index, const QString& name) {
        // The time runs from the tab change until the named list is visible with at least one row
        // and painted, so it includes the fetch and the rows built. A tab with no rows would never
        // pass the wait.
        QElapsedTimer timer;
        timer.start();
        m_tabs->setCurrentIndex(index);
        vorlin::RowList* rows = nullptr;
        waitUntil(
            [&] {
                rows = findNamed<vorlin::RowList>(m_screen, name + "List");
                return rows && rows->isVisible() && rows->rowCount() > 0;
            },
            "the tab did not show its rows");
        paint(rows->viewport());
        return msSince(timer);
    }

    vorlin::RowList* list(const QString& name) const {
        return findNamed<vorlin::RowList>(m_screen, name + "List");
    }
    vorlin::CompanyDetailScreen* screen() const { return m_screen; }

private:
    AppFixture& m_app;
    vorlin::CompanyDetailScreen* m_screen = nullptr;
    QTabBar* m_tabs = nullptr;
};

// Null when the list has no row widget for that id.
QAbstractButton* checkboxOf(vorlin::RowList* list, const QString& id) {
    QWidget* row = list->rowWidget(id);
    return row ? row->findChild<QAbstractButton*>("actionCheckbox") : nullptr;
}

// A pending action whose row is in view.
QString pendingInView(vorlin::RowList* list) {
    // Finds the first unchecked row that reaches more than 120 px below the top of the visible
    // area and starts before its bottom edge. The row's key comes from the row key property.
    // Throws when no such row exists.
    for (QWidget* row : list->madeRows()) {
        auto* box = row->findChild<QAbstractButton*>("actionCheckbox");
        if (box && !box->isChecked() && row->y() + row->height() > list->verticalScrollBar()->value() + 120 &&
            row->y() < list->verticalScrollBar()->value() + list->viewport()->height())
            return row->property(vorlin::RowList::rowKeyProperty).toString();
    }
    throw std::runtime_error("no pending action in view");
}

void printStep(QTextStream& out, const QString& what, const std::vector<double>& app,
               const std::vector<double>& floor) {
    // A floor median of zero prints a ratio of 0 rather than dividing by zero. The flush makes
    // each line appear as soon as its step ends.
    const double shown = median(app);
    const double bare = median(floor);
    out << what << ": " << QString::number(shown, 'f', 2) << " ms, floor " << QString::number(bare, 'f', 2)
        << " ms, ratio " << QString::number(bare > 0 ? shown / bare : 0, 'f', 2) << "\n";
    out.flush();
}

int runAll(int runs) {
    QTextStream out(stdout);
    const QSize size(1180, 800);
    // Direct: per the file's opening, the client talks to the backend itself.
    AppFixture app(QStringLiteral("bench-company-page"),
                   AppFixture::Options{.windowSize = size, .direct = true});
    // Each size gets two companies: one with that many actions plus 100 interviews, and one with
    // only that many interviews.
    const std::vector<int> sizes{30, 300, 1000};
    std::vector<QString> actionCompanies;
    std::vector<QString> interviewCompanies;
    for (int n : sizes) {
        actionCompanies.push_back(storeCompany(app, QStringLiteral("Actions %1").arg(n), n, 100));
        interviewCompanies.push_back(storeCompany(app, QStringLiteral("Interviews %1").arg(n), 0, n));
    }
    app.start(QStringLiteral("/companies"));
    Floor floor(app, size);
    floor.show();
    if (!QTest::qWaitForWindowExposed(&floor))
        throw std::runtime_error("the floor's window was not shown");
    // The floor's network manager makes its first request uncounted, as the client made its own.
    floor.showRows(Floor::actionsQuery(actionCompanies[0]), "title", "priority");

    // The "again" timings at 300 and 1,000 are kept for the last line. The n = 30 pass also writes
    // actionsAt1000, but the n = 1,000 pass overwrites it.
    std::vector<double> actionsAt300;
    std::vector<double> actionsAt1000;
    for (size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        const QString companyId = actionCompanies[s];
        Page page(app, companyId);
        // The app's first showing is timed once, so its median is that single value.
        std::vector<double> first{page.show(kActionsTab, "actions")};
        std::vector<double> floorFirst;
        // Untimed, so the floor has already fetched this company once. Run 0's floor time then
        // counts as its first showing and the later runs as showings again.
        floor.showRows(Floor::actionsQuery(companyId), "title", "priority");
        std::vector<double> again;
        std::vector<double> floorAgain;
        for (int run = 0; run < runs; ++run) {
            // Leaving to the overview first makes the next show an actual tab change.
            page.leave();
            again.push_back(page.show(kActionsTab, "actions"));
            QElapsedTimer timer;
            timer.start();
            floor.showRows(Floor::actionsQuery(companyId), "title", "priority");
            (run == 0 ? floorFirst : floorAgain).push_back(msSince(timer));
        }
        printStep(out, QStringLiteral("%1 actions: first showing of the Actions tab").arg(n), first,
                  floorFirst);
        printStep(out, QStringLiteral("%1 actions: showing the Actions tab again").arg(n), again, floorAgain);
        (n == 300 ? actionsAt300 : actionsAt1000) = again;

        // A tick and its undoing, each from the click to the row shown as stored.
        vorlin::RowList* list = page.list("actions");
        std::vector<double> ticks;
        std::vector<double> floorTicks;
        for (int run = 0; run < runs; ++run) {
            // Each run picks a pending row in view. The tick and its undoing leave it pending
            // again, so the next run can find one.
            const QString id = pendingInView(list);
            for (bool completed : {true, false}) {
                // The checkbox is looked up again by id for each click, and again while waiting
                // for the new state.
                QAbstractButton* box = checkboxOf(list, id);
                QElapsedTimer timer;
                timer.start();
                QTest::mouseClick(box, Qt::LeftButton);
                waitUntil(
                    [&] {
                        QAbstractButton* shown = checkboxOf(list, id);
                        return shown && shown->isChecked() == completed;
                    },
                    "the tick was not shown");
                paint(list->viewport());
                ticks.push_back(msSince(timer));
                timer.restart();
                // The floor's PATCH is timed separately, right after the app's row shows the
                // stored state.
                floor.tick(id, completed);
                floorTicks.push_back(msSince(timer));
            }
        }
        printStep(out, QStringLiteral("%1 actions: tick an action, click to row shown").arg(n), ticks,
                  floorTicks);

        page.leave();
        std::vector<double> interviews;
        std::vector<double> floorInterviews;
        // Here every floor run is timed, including its first fetch for this company.
        for (int run = 0; run < runs; ++run) {
            interviews.push_back(page.show(kInterviewsTab, "interviews"));
            page.leave();
            QElapsedTimer timer;
            timer.start();
            floor.showRows(floor.interviewsQuery(companyId), "round", "scheduled_at");
            floorInterviews.push_back(msSince(timer));
        }
        printStep(out, QStringLiteral("%1 actions: Interviews tab (100 interviews)").arg(n), interviews,
                  floorInterviews);

        QTabBar* tabs = findNamed<QTabBar>(page.screen(), "companyTabs");
        tabs->setCurrentIndex(kNotesTab);
        QPlainTextEdit* notes = nullptr;
        waitUntil(
            [&] {
                notes = findNamed<QPlainTextEdit>(page.screen(), "notesField");
                return notes && notes->isVisible();
            },
            "the notes did not show");
        notes->setFocus();
        floor.notes->setFocus();
        std::vector<double> keys;
        std::vector<double> floorKeys;
        for (int run = 0; run < runs; ++run) {
            // A and Backspace alternate, so an even number of runs leaves the text as it was. With
            // 10 runs there are 5 of each.
            const Qt::Key key = run % 2 == 0 ? Qt::Key_A : Qt::Key_Backspace;
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(notes, key);
            paint(notes->viewport());
            keys.push_back(msSince(timer));
            timer.restart();
            QTest::keyClick(floor.notes, key);
            paint(floor.notes->viewport());
            floorKeys.push_back(msSince(timer));
        }
        printStep(out, QStringLiteral("%1 actions: typing in Notes, one key").arg(n), keys, floorKeys);
        // Leaves the Notes tab before this page is dropped and the next company opens.
        page.leave();
    }

    // Nothing untimed comes first here, so the floor's run 0 is its first query for each company.
    for (size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        const QString companyId = interviewCompanies[s];
        Page page(app, companyId);
        std::vector<double> first{page.show(kInterviewsTab, "interviews")};
        std::vector<double> floorFirst;
        std::vector<double> again;
        std::vector<double> floorAgain;
        for (int run = 0; run < runs; ++run) {
            page.leave();
            again.push_back(page.show(kInterviewsTab, "interviews"));
            QElapsedTimer timer;
            timer.start();
            floor.showRows(floor.interviewsQuery(companyId), "round", "scheduled_at");
            (run == 0 ? floorFirst : floorAgain).push_back(msSince(timer));
        }
        printStep(out, QStringLiteral("%1 interviews: first showing of the Interviews tab").arg(n), first,
                  floorFirst);
        printStep(out, QStringLiteral("%1 interviews: showing the Interviews tab again").arg(n), again,
                  floorAgain);
    }
    // For example, 12 ms at 1,000 rows against 6 ms at 300 prints 2.00.
    out << "Actions tab shown again, 1,000 rows beside 300: ratio "
        << QString::number(median(actionsAt1000) / median(actionsAt300), 'f', 2) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the program does before its first read.
    vorlin::dates::readLocalZoneOnce();
    // A count that is not a number, or is below 1, becomes 1; with no argument it is 10.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    // The runs argument benchMain passes to the lambda is ignored; the count taken from argv[1] is
    // used instead.
    return benchMain(argc, argv, "bench_company_page", [runs](int) { return runAll(runs); });
}
