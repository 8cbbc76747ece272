// The companies list against its bare floor (see list_bench.h for what is measured and how to run it):
//   QT_QPA_PLATFORM=offscreen bench_companies_list [rows] [runs]
// The rows spread over seven statuses, six industries and seven places; the keystroke types or removes
// "1" in the search, the filter change toggles the "Applied" chip.

#include "await_task.h"
#include "list_bench.h"
#include "list_helpers.h"
#include "repositories/company_repository.h"

#include "models/company.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

// Rows are stored 1,000 per POST. The different moduli keep the fields from repeating in step. For
// example, i = 8 gives "Company 8 Lisbon", Healthcare, Toronto, Applied, interest 4. Smaller i
// gets the later timestamps.
void seed(AppFixture& app, int count) {
    const QStringList statuses{"Interested",     "Applied",  "In Contact", "Interviewing",
                               "Offer Received", "Rejected", "Closed"};
    const QStringList industries{"Software", "Fintech", "Healthcare", "Retail", "Academia", "Energy"};
    const QStringList cities{"Berlin", "Lisbon", "Toronto", "Remote", "Oslo", "Austin", "Caracas"};
    for (int first = 0; first < count; first += 1000) {
        QJsonArray rows;
        for (int i = first; i < std::min(count, first + 1000); ++i) {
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
        // Prefer return=minimal asks for no rows back. Any status other than 201 ends the run with
        // the body in the message.
        const auto response = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, rows,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the companies failed: " + response.body.toStdString());
    }
}

// Null when the page is not the companies screen. The lambdas below pass that result straight on.
vorlin::CompaniesListScreen* screenOf(QWidget* page) {
    return qobject_cast<vorlin::CompaniesListScreen*>(page);
}

} // namespace

int main(int argc, char** argv) {
    list_bench::ListUnderTest list;
    list.name = QStringLiteral("companies");
    list.location = QStringLiteral("/companies");
    list.rowsQuery = QStringLiteral("companies?select=*&order=updated_at.desc.nullslast");
    // Builds the reference rows from the raw response. Industry and location are joined by " · "
    // only when both are present; otherwise whichever one exists is used, or nothing. For example,
    // "Software · Berlin", or just "Software".
    list.floorRows = [](const QByteArray& body) {
        std::vector<list_bench::FloorRow> rows;
        for (const vorlin::Company& company : vorlin::Company::listFromJson(body)) {
            const QString industry = company.industry.value_or(QString());
            const QString location = company.location.value_or(QString());
            rows.push_back(list_bench::FloorRow{
                company.name,
                industry.isEmpty() || location.isEmpty() ? industry + location
                                                         : industry + QStringLiteral(" \u00b7 ") + location,
                company.status.value_or(QString()), company.updatedAt.date().toString(Qt::ISODate), company});
        }
        return rows;
    };
    // The status the floor filters on is the same one the "Applied" chip toggles.
    list.floorFilterStatus = QStringLiteral("Applied");
    list.seed = seed;
    // The list counts as loaded once the screen's body shows the content page rather than another
    // state.
    list.loaded = [](QWidget* page) {
        auto* screen = screenOf(page);
        return screen && bodyPage(screen) == QLatin1String("companiesContent");
    };
    // Clicks the search button first, because the search field is looked up only after that. The
    // field may be null if it never appears.
    list.openSearch = [](QWidget* page) {
        click(findNamed<QWidget>(page, QStringLiteral("searchButton")));
        return findNamed<QLineEdit>(page, QStringLiteral("companySearchField"));
    };
    list.filterChip = [](QWidget* page) { return list_bench::chipLabelled(page, QStringLiteral("Applied")); };
    list.view = [](QWidget* page) -> QAbstractItemView* { return companiesList(screenOf(page)); };
    list.shownRows = [](QWidget* page) {
        return static_cast<int>(companiesList(screenOf(page))->model()->rowCount());
    };
    // Reads through the same repository call the screen uses, with no widgets involved.
    list.read = [](kit::backend::BackendClient* client) {
        return list_bench::heldRows(awaitTask(
            vorlin::CompanyRepository(client, std::make_shared<vorlin::AttachmentRepository>(client))
                .fetchCompanies()));
    };
    return list_bench::run(argc, argv, list);
}
