// The offers list against its bare floor (see list_bench.h for what is measured and how to run it):
//   QT_QPA_PLATFORM=offscreen bench_offers_list [rows] [runs]
// The offers spread over 50 companies and four statuses, with salaries and deadlines on both sides of
// today; the list has neither a search nor chips, so it has the first load, the scroll and the memory.

#include "await_task.h"
#include "bench_support.h"
#include "list_bench.h"
#include "repositories/offer_repository.h"

#include "screens/offers/offers_list_screen.h"
#include "widgets/painted_list.h"

#include <QJsonArray>

namespace {

vorlin::OffersListScreen* screenOf(QWidget* page) {
    return qobject_cast<vorlin::OffersListScreen*>(page);
}

} // namespace

int main(int argc, char** argv) {
    list_bench::ListUnderTest list;
    list.name = QStringLiteral("offers");
    list.location = QStringLiteral("/offers");
    list.rowsQuery = QStringLiteral("offers?select=*,companies(name)&order=created_at.desc.nullslast");
    list.floorRow = [](const QJsonObject& row) {
        return list_bench::FloorRow{row.value("companies").toObject().value("name").toString(),
                                    row.value("role_title").toString(), row.value("status").toString(),
                                    row.value("deadline").toString().left(10), row};
    };
    list.seed = [](AppFixture& app, int count) {
        const QJsonArray ids = storeCompanies(app, 50);
        const QStringList statuses{"pending", "negotiating", "accepted", "declined"};
        list_bench::storeRows(app, QStringLiteral("offers"), count, [&](int i) {
            return QJsonObject{{"company_id", ids[i % 50].toObject()["id"]},
                               {"role_title", QStringLiteral("Engineer %1").arg(i)},
                               {"status", statuses[i % 4]},
                               {"base_salary", 90000 + (i % 40) * 1000},
                               {"bonus", i % 3 == 0 ? QJsonValue(5000) : QJsonValue()},
                               {"deadline", localStamp(static_cast<qint64>(i - count / 2) * 3600)},
                               {"created_at", localStamp(-i)}};
        });
    };
    list.loaded = [](QWidget* page) {
        // Looked up, so that the check does not make the rows' part of the page before the page does.
        auto* list = findNamed<vorlin::PaintedListView>(screenOf(page), QStringLiteral("offersList"));
        return list && list->rows()->rowCount() > 0;
    };
    list.view = [](QWidget* page) -> QAbstractItemView* { return screenOf(page)->list(); };
    list.shownRows = [](QWidget* page) { return screenOf(page)->list()->rows()->rowCount(); };
    list.read = [](kit::backend::BackendClient* client) {
        return list_bench::heldRows(awaitTask(vorlin::OfferRepository(client).fetchListedOffers()));
    };
    return list_bench::run(argc, argv, list);
}
