// The actions list against its bare floor (see list_bench.h for what is measured and how to run it):
//   QT_QPA_PLATFORM=offscreen bench_actions_list [rows] [runs]
// The actions spread over 50 companies (every seventh without one), three priorities and due dates
// on both sides of today; the keystroke types or removes "1" in the search, the filter change toggles
// the "Overdue" chip.

#include "await_task.h"
#include "bench_support.h"
#include "list_bench.h"
#include "repositories/action_repository.h"

#include "screens/actions/action_list_view.h"
#include "screens/actions/actions_list_screen.h"
#include "widget_helpers.h"

#include <QDateTime>
#include <QJsonArray>

#include <stdexcept>

namespace {

void seed(AppFixture& app, int count) {
    const QJsonArray ids = storeCompanies(app, 50);
    const QStringList priorities{"low", "medium", "high"};
    for (int first = 0; first < count; first += 1000) {
        QJsonArray rows;
        for (int i = first; i < std::min(count, first + 1000); ++i) {
            rows.append(QJsonObject{
                {"user_id", app.user().id},
                {"company_id", i % 7 == 0 ? QJsonValue() : ids[i % 50].toObject()["id"]},
                {"title", QStringLiteral("Follow up %1 with the team").arg(i)},
                {"priority", priorities[i % 3]},
                {"due_date", i % 11 == 0 ? QJsonValue() : QJsonValue(localStamp((i - count / 2) * 3600))},
                {"completed", i % 4 == 0},
                {"created_at", localStamp(-i)}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/action_items", app.user().accessToken,
                                                 rows, {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the actions failed: " + response.body.toStdString());
    }
}

vorlin::ActionsListScreen* screenOf(QWidget* page) {
    return qobject_cast<vorlin::ActionsListScreen*>(page);
}

} // namespace

int main(int argc, char** argv) {
    const QString now = localStamp();
    list_bench::ListUnderTest list;
    list.name = QStringLiteral("actions");
    list.location = QStringLiteral("/actions");
    list.rowsQuery = QStringLiteral("action_items?select=*,companies(name)&order=due_date.asc.nullslast");
    list.floorRow = [now](const QJsonObject& row) {
        const QString due = row.value("due_date").toString();
        const bool done = row.value("completed").toBool();
        const QString status = done ? QStringLiteral("Done")
                                    : (!due.isEmpty() && due < now ? QStringLiteral("Overdue") : QString());
        const QString company = row.value("companies").toObject().value("name").toString();
        return list_bench::FloorRow{row.value("title").toString(), company, status, due.left(10),
                                    vorlin::ActionWithCompany{vorlin::ActionItem::fromJson(row), company}};
    };
    list.floorFilterStatus = QStringLiteral("Overdue");
    list.seed = seed;
    list.loaded = [](QWidget* page) {
        // Looked up, so that the check does not make the rows' part of the page before the page does.
        auto* list = findNamed<vorlin::ActionListView>(screenOf(page), QStringLiteral("actionsList"));
        return list && list->actions()->rowCount() > 0;
    };
    list.openSearch = [](QWidget* page) {
        click(findNamed<QWidget>(page, QStringLiteral("appBarSearchToggle")));
        return findNamed<QLineEdit>(page, QStringLiteral("appBarSearch"));
    };
    list.filterChip = [](QWidget* page) { return list_bench::chipLabelled(page, QStringLiteral("Overdue")); };
    list.view = [](QWidget* page) -> QAbstractItemView* { return screenOf(page)->list(); };
    list.shownRows = [](QWidget* page) { return screenOf(page)->list()->actions()->rowCount(); };
    list.read = [](kit::backend::BackendClient* client) {
        return list_bench::heldRows(
            awaitTask(vorlin::ActionRepository(client).fetchAllActionItems(client->currentUser()->id)));
    };
    return list_bench::run(argc, argv, list);
}
