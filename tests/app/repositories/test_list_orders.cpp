// Each list's rows, read in several pages, come in the list's order, rows of equal order by their id,
// against the local backend.

#include "backend_session.h"

#include "repositories/action_repository.h"
#include "repositories/application_repository.h"
#include "repositories/company_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/interview_repository.h"
#include "repositories/offer_repository.h"

#include <platform/fakes.h>

#include <QJsonArray>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <functional>

using namespace vorlin;

namespace {

// More rows than two of the server's pages.
constexpr int kRows = 2300;

// Each value is one data row of listsComeInTheirOrder. orderOf maps it to its table and sort rule.
enum class List { companies, contacts, actions, interviews, applications, offers };

// One list's expected sort. When nullable is set, about one row in seven is seeded with a null
// value, and the expected order puts those rows last.
struct Order {
    QString table;
    QString column;
    bool ascending;
    bool nullable; // some rows have no value
};

// The direction matches the data-row names: contacts and actions ascending, the rest latest first.
// The trailing return is reached only for a value outside the enum.
Order orderOf(List list) {
    switch (list) {
    case List::companies:
        return {"companies", "updated_at", false, false};
    case List::contacts:
        return {"contacts", "name", true, false};
    case List::actions:
        return {"action_items", "due_date", true, true};
    case List::interviews:
        return {"interviews", "scheduled_at", false, true};
    case List::applications:
        return {"applications", "applied_at", false, true};
    case List::offers:
        return {"offers", "created_at", false, false};
    }
    return {};
}

// Maps records to ids through the given accessor and keeps their order.
template <class T, class Id> QStringList idsOf(const QList<T>& records, Id id) {
    QStringList ids;
    for (const T& record : records)
        ids << id(record);
    return ids;
}

} // namespace

// Lets QTest::addColumn<List> and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(List)

class TestListOrders : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("list-orders"));
    }
    void cleanup() { session = {}; }

    void listsComeInTheirOrder_data() {
        QTest::addColumn<List>("list");
        QTest::newRow("companies, latest update first") << List::companies;
        QTest::newRow("contacts by name") << List::contacts;
        QTest::newRow("actions, first due first, undated last") << List::actions;
        QTest::newRow("interviews, latest first, unscheduled last") << List::interviews;
        QTest::newRow("applications, latest first, undated last") << List::applications;
        QTest::newRow("offers, latest first") << List::offers;
    }
    void listsComeInTheirOrder() {
        QFETCH(List, list);
        const Order order = orderOf(list);
        kit::backend::BackendClient* client = session.client.get();
        QString company;
        // Lists other than companies and contacts get one company row first. Every seeded row
        // points to it through company_id.
        if (list != List::companies && list != List::contacts) {
            company = QUuid::createUuid().toString(QUuid::WithoutBraces);
            awaitTask(
                client->from("companies").insert(QJsonObject{{"id", company}, {"name", "Acme"}}).execute());
        }
        // three values, and no value, spread over every page: the pages go by id
        struct Seed {
            QString id;
            QJsonValue value;
        };
        std::vector<Seed> seeds;
        QJsonArray rows;
        // Values cycle on i % 3. For example, i = 4 gives "Ada" for contacts or
        // "2030-01-02T10:00:00" otherwise. In nullable lists every i divisible by 7 stays null: 0,
        // 7, 14, ... 2296, which is 329 rows.
        for (int i = 0; i < kRows; ++i) {
            Seed seed{QUuid::createUuid().toString(QUuid::WithoutBraces), QJsonValue::Null};
            if (!order.nullable || i % 7 != 0)
                seed.value = list == List::contacts
                                 ? QJsonValue(QStringList{"Bo", "Ada", "Cy"}.at(i % 3))
                                 : QJsonValue(QString("2030-01-0%1T10:00:00").arg(1 + i % 3));
            // Companies also need a name, here "Co". Contacts sort by name, so the seeded value is
            // their name.
            QJsonObject row{{"id", seed.id}, {order.column, seed.value}};
            if (list == List::companies || list == List::contacts)
                row.insert("name", list == List::contacts ? seed.value : QJsonValue("Co"));
            else
                row.insert("company_id", company);
            if (list == List::actions)
                row.insert("title", "Call");
            if (list == List::applications)
                row.insert("role_title", "Engineer");
            rows.append(row);
            seeds.push_back(seed);
        }
        // All 2300 rows go in a single insert request.
        awaitTask(client->from(order.table).insert(rows).execute());

        // Builds the expected order locally. Nulls go last in either direction, then values are
        // compared as strings in the list's direction, then ties are broken by ascending id. The
        // dates share one format, so comparing them as strings matches comparing them in time.
        std::sort(seeds.begin(), seeds.end(), [&](const Seed& a, const Seed& b) {
            if (a.value.isNull() != b.value.isNull())
                return b.value.isNull();
            const QString x = a.value.toString();
            const QString y = b.value.toString();
            if (x != y)
                return order.ascending ? x < y : x > y;
            return a.id < b.id;
        });
        QStringList expected;
        for (const Seed& seed : seeds)
            expected << seed.id;

        QStringList shown;
        // Each list is read through its own repository call. Only the ids are compared.
        switch (list) {
        case List::companies:
            shown = idsOf(awaitTask(repositoryOver<CompanyRepository>(client).fetchCompanies()),
                          [](const Company& c) { return c.id; });
            break;
        case List::contacts:
            shown = idsOf(awaitTask(ContactRepository(client).fetchListedContacts()),
                          [](const ListedContact& c) { return c.contact.id; });
            break;
        case List::actions:
            shown = idsOf(awaitTask(ActionRepository(client).fetchAllActionItems(session.userId())),
                          [](const ActionWithCompany& a) { return a.action.id; });
            break;
        case List::interviews:
            shown = idsOf(awaitTask(InterviewRepository(client).fetchListedInterviews()),
                          [](const ListedInterview& i) { return i.id; });
            break;
        case List::applications:
            shown = idsOf(awaitTask(ApplicationRepository(client).fetchListedApplications()),
                          [](const ListedApplication& a) { return a.id; });
            break;
        case List::offers:
            shown = idsOf(awaitTask(OfferRepository(client).fetchListedOffers()),
                          [](const ListedOffer& o) { return o.id; });
            break;
        }
        // The sizes are compared first, so a dropped or repeated page shows as a count mismatch
        // before the full comparison.
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
    }
};

QTEST_GUILESS_MAIN(TestListOrders)
#include "test_list_orders.moc"
