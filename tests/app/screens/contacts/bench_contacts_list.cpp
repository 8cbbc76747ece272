// The contacts list against its bare floor (see list_bench.h for what is measured and how to run it):
//   QT_QPA_PLATFORM=offscreen bench_contacts_list [rows] [runs]
// The contacts spread over five roles, five family names and 40 job titles, each with an e-mail; the
// keystroke types or removes "1" in the search, the filter change toggles the "Employee" role chip.

#include "await_task.h"
#include "list_bench.h"
#include "repositories/contact_repository.h"

#include "models/contact.h"
#include "screens/contacts/contacts_list_screen.h"
#include "widgets/painted_list.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

void seed(AppFixture& app, int count) {
    const QStringList roles{"external_recruiter", "internal_recruiter", "hiring_manager", "employee",
                            "other"};
    const QStringList families{"Smith", "Okafor", "Lee", "Novak", "Silva"};
    for (int first = 0; first < count; first += 1000) {
        QJsonArray rows;
        for (int i = first; i < std::min(count, first + 1000); ++i) {
            rows.append(QJsonObject{{"user_id", app.user().id},
                                    {"name", QStringLiteral("Contact %1 %2").arg(i).arg(families[i % 5])},
                                    {"email", QStringLiteral("contact%1@example.com").arg(i)},
                                    {"role", roles[i % 5]},
                                    {"job_title", QStringLiteral("Title %1").arg(i % 40)}});
        }
        const auto response = app.api().sendJson("POST", "/rest/v1/contacts", app.user().accessToken, rows,
                                                 {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the contacts failed: " + response.body.toStdString());
    }
}

vorlin::ContactsListScreen* screenOf(QWidget* page) {
    return qobject_cast<vorlin::ContactsListScreen*>(page);
}

} // namespace

int main(int argc, char** argv) {
    list_bench::ListUnderTest list;
    list.name = QStringLiteral("contacts");
    list.location = QStringLiteral("/contacts");
    list.rowsQuery = QStringLiteral("contacts?select=*&order=name.asc.nullslast");
    // The name and e-mail the search reads, the stored role the chip filters on, and the job title.
    list.floorRows = [](const QByteArray& body) {
        std::vector<list_bench::FloorRow> rows;
        for (const vorlin::Contact& contact : vorlin::Contact::listFromJson(body))
            rows.push_back(list_bench::FloorRow{contact.name, contact.email.value_or(QString()),
                                                contact.role.value_or(QString()),
                                                contact.jobTitle.value_or(QString()), contact});
        return rows;
    };
    list.floorFilterStatus = QStringLiteral("employee");
    list.seed = seed;
    list.loaded = [](QWidget* page) {
        // Looked up, so that the check does not make the rows' part of the page before the page does.
        auto* list = findNamed<vorlin::PaintedListView>(screenOf(page), QStringLiteral("contactsList"));
        return list && list->rows()->rowCount() > 0;
    };
    list.openSearch = [](QWidget* page) { return screenOf(page)->searchField(); };
    list.filterChip = [](QWidget* page) {
        return list_bench::chipLabelled(page, QStringLiteral("Employee"));
    };
    list.view = [](QWidget* page) -> QAbstractItemView* { return screenOf(page)->list(); };
    list.shownRows = [](QWidget* page) {
        return static_cast<int>(screenOf(page)->list()->rows()->rowCount());
    };
    list.read = [](kit::backend::BackendClient* client) {
        return list_bench::heldRows(awaitTask(vorlin::ContactRepository(client).fetchListedContacts()));
    };
    return list_bench::run(argc, argv, list);
}
