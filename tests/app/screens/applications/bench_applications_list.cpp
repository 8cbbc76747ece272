// The applications list against its bare floor (see list_bench.h for what is measured and how to run
// it):
//   QT_QPA_PLATFORM=offscreen bench_applications_list [rows] [runs]
// The applications spread over 50 companies, four statuses and three sources, applied on days before
// today; the list has no search, and the filter change toggles the "Rejected" chip.

#include "await_task.h"
#include "bench_support.h"
#include "list_bench.h"
#include "repositories/application_repository.h"

#include "screens/applications/applications_list_screen.h"
#include "widgets/painted_list.h"

#include <QJsonArray>

namespace {

vorlin::ApplicationsListScreen* screenOf(QWidget* page) {
    return qobject_cast<vorlin::ApplicationsListScreen*>(page);
}

} // namespace

int main(int argc, char** argv) {
    list_bench::ListUnderTest list;
    list.name = QStringLiteral("applications");
    list.location = QStringLiteral("/applications");
    list.rowsQuery = QStringLiteral("applications?select=*,companies(name)&order=applied_at.desc.nullslast");
    list.floorRow = [](const QJsonObject& row) {
        return list_bench::FloorRow{
            row.value("role_title").toString(), row.value("companies").toObject().value("name").toString(),
            row.value("status").toString(), row.value("applied_at").toString().left(10), row};
    };
    list.floorFilterStatus = QStringLiteral("rejected");
    list.seed = [](AppFixture& app, int count) {
        const QJsonArray ids = storeCompanies(app, 50);
        const QStringList statuses{"submitted", "acknowledged", "rejected", "in_progress"};
        const QStringList sources{"linkedin", "company_site", "referral"};
        list_bench::storeRows(app, QStringLiteral("applications"), count, [&](int i) {
            return QJsonObject{{"company_id", ids[i % 50].toObject()["id"]},
                               {"role_title", QStringLiteral("Engineer %1").arg(i)},
                               {"status", statuses[i % 4]},
                               {"source", sources[i % 3]},
                               {"applied_at", localStamp(-static_cast<qint64>(i) * 3600)}};
        });
    };
    list.loaded = [](QWidget* page) {
        // Looked up, so that the check does not make the rows' part of the page before the page does.
        auto* list = findNamed<vorlin::PaintedListView>(screenOf(page), QStringLiteral("applicationsList"));
        return list && list->rows()->rowCount() > 0;
    };
    list.filterChip = [](QWidget* page) {
        return list_bench::chipLabelled(page, QStringLiteral("Rejected"));
    };
    list.view = [](QWidget* page) -> QAbstractItemView* { return screenOf(page)->list(); };
    list.shownRows = [](QWidget* page) { return screenOf(page)->list()->rows()->rowCount(); };
    list.read = [](kit::backend::BackendClient* client) {
        return list_bench::heldRows(
            awaitTask(vorlin::ApplicationRepository(client).fetchListedApplications()));
    };
    return list_bench::run(argc, argv, list);
}
