// The activity entries the backend writes as a user works, through the local backend's REST service:
// one per event, none for a retried insert or an update that changes nothing, none left by a company's
// delete, and none that another user can see.
#include "backend_api.h"

#include <QTest>
#include <QUuid>

#include <optional>

using namespace test_support;

namespace {

// Ids are chosen on the client as bare UUID text, so a row can be named before the server has
// answered.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One expected activity row, compared field by field with type, description, related_record_type
// and related_record_id.
struct Entry {
    QString type;
    QString description;
    QString relatedType;
    QString relatedId;
};

} // namespace

class TestActivityLog : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    // One user for the whole class. Each test makes its own companies and filters entries by
    // company id, so tests do not see each other's entries.
    TestUser m_user;

    const BackendApi& api() const { return *m_api; }

    // Reads activity rows oldest first. An empty query gives every row the token may read, and an
    // empty token means the class's user; e.g. "company_id=eq.X" becomes
    // "select=*&order=occurred_at.asc&company_id=eq.X".
    QJsonArray entries(const QString& query, const QByteArray& token = {}) const {
        const QString all = QStringLiteral("select=*&order=occurred_at.asc");
        return api().selectRows("activity_log", query.isEmpty() ? all : all + "&" + query,
                                token.isEmpty() ? m_user.accessToken : token);
    }
    // The changed rows are asked back, so exactly one row proves the id matched a row the user may
    // update. An update that changes nothing still returns its row.
    void patch(const QString& table, const QString& id, const QJsonObject& values) const {
        const auto response =
            api().sendJson("PATCH", "/rest/v1/" + table + "?id=eq." + id, m_user.accessToken, values,
                           {{"Prefer", "return=representation"}});
        QCOMPARE(response.status, 200);
        QCOMPARE(response.array().size(), 1);
    }
    // Inserts under a fresh id and returns the stored row; the insert alone writes an "Added as
    // <status>" entry.
    QJsonObject company(const QString& name, const QString& status) const {
        return api().insertRow("companies", m_user.accessToken,
                               {{"id", newId()}, {"name", name}, {"status", status}});
    }

private Q_SLOTS:
    void initTestCase() {
        m_api.emplace();
        m_user = api().signUpAndSignIn(uniqueEmail("activity"));
    }

    // Entries come back ordered by occurred_at, so `expected` lists the events in the order they
    // are caused. Sizes are compared first, so any extra entry fails the test.
    void eachEventWritesOneEntry() {
        const QString acme = company("Acme", "Interested")["id"].toString();
        QList<Entry> expected{{"Status Change", "Added as Interested", "company", acme}};
        patch("companies", acme, {{"status", "Applied"}});
        // A status change is described as old → new; here Interested becomes Applied.
        expected.append({"Status Change", "Interested → Applied", "company", acme});
        // Neither the same status again nor another column is an event.
        patch("companies", acme, {{"status", "Applied"}, {"name", "Acme Corp"}});

        // An application writes an entry related to itself, yet it is still found by its company's
        // id.
        const QString application = api()
                                        .insertRow("applications", m_user.accessToken,
                                                   {{"company_id", acme}, {"role_title", "Engineer"}})["id"]
                                        .toString();
        expected.append({"Application", "Application added: Engineer", "application", application});
        const QString interview = api()
                                      .insertRow("interviews", m_user.accessToken,
                                                 {{"company_id", acme},
                                                  {"round", "Technical"},
                                                  {"outcome", "pending"},
                                                  {"scheduled_at", "2026-03-05T14:30:00.000Z"}})["id"]
                                      .toString();
        expected.append({"Interview", "Interview added: Technical", "interview", interview});
        patch("interviews", interview, {{"outcome", "advanced"}});
        // The stored outcome "advanced" appears capitalised in the description.
        expected.append({"Interview", "Interview outcome: Advanced", "interview", interview});
        // Repeating the same outcome with only a notes change writes nothing, like the repeated
        // status above.
        patch("interviews", interview, {{"outcome", "advanced"}, {"notes", "Went well"}});
        const QString offer =
            api()
                .insertRow("offers", m_user.accessToken, {{"company_id", acme}, {"status", "pending"}})["id"]
                .toString();
        expected.append({"Offer", "Offer added", "offer", offer});
        // Adding an action item writes no entry. Only completing it does, and completing it a
        // second time below writes none.
        const QString action = api()
                                   .insertRow("action_items", m_user.accessToken,
                                              {{"company_id", acme}, {"title", "Send thanks"}})["id"]
                                   .toString();
        patch("action_items", action, {{"completed", true}});
        expected.append({"Action", "Completed: Send thanks", "action_item", action});
        patch("action_items", action, {{"completed", true}});
        // An attachment on the company, named by record_type and record_id, writes a Document
        // entry related to the attachment itself.
        const QString attachment =
            api()
                .insertRow("attachments", m_user.accessToken,
                           {{"record_type", "company"},
                            {"record_id", acme},
                            {"file_name", "offer.pdf"},
                            {"file_url", "attachments/company/" + acme + "/offer.pdf"}})["id"]
                .toString();
        expected.append({"Document", "Document added: offer.pdf", "attachment", attachment});

        // Every entry above carries the company's id, including those of its application,
        // interview, offer, action item and attachment.
        const QJsonArray rows = entries("company_id=eq." + acme);
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            QCOMPARE(row["type"].toString(), expected[i].type);
            QCOMPARE(row["description"].toString(), expected[i].description);
            QCOMPARE(row["related_record_type"].toString(), expected[i].relatedType);
            QCOMPARE(row["related_record_id"].toString(), expected[i].relatedId);
            QCOMPARE(row["user_id"].toString(), m_user.id);
            // Entries the server writes carry no source or annotation.
            QVERIFY(row["source"].isNull());
            QVERIFY(row["annotation"].isNull());
            QVERIFY(!row["occurred_at"].toString().isEmpty());
        }
    }

    // The two conflict resolutions a Prefer header can ask of the REST service. With either one, a
    // retried insert must not be logged again.
    void anInsertMeetingItsStoredIdWritesNoSecondEntry_data() {
        QTest::addColumn<QString>("resolution");
        QTest::newRow("ignored") << "resolution=ignore-duplicates";
        QTest::newRow("merged") << "resolution=merge-duplicates";
    }
    void anInsertMeetingItsStoredIdWritesNoSecondEntry() {
        QFETCH(QString, resolution);
        const QString id = newId();
        const QJsonObject row{{"id", id}, {"name", "Once"}, {"status", "Interested"}};
        // The same row is posted twice with on_conflict=id. The second post conflicts and is
        // ignored or merged, and both posts answer 201.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto response =
                api().sendJson("POST", "/rest/v1/companies?on_conflict=id", m_user.accessToken, row,
                               {{"Prefer", "return=minimal," + resolution.toUtf8()}});
            QCOMPARE(response.status, 201);
        }
        // The retry's update with the same values.
        patch("companies", id, {{"name", "Once"}, {"status", "Interested"}});
        // Only the first insert's entry exists, so neither the retry nor an update with identical
        // values counts as an event.
        QCOMPARE(entries("company_id=eq." + id).size(), 1);
    }

    void deletingACompanyLeavesNoEntries() {
        const QString acme = company("Gone Co", "Applied")["id"].toString();
        const QString application = api()
                                        .insertRow("applications", m_user.accessToken,
                                                   {{"company_id", acme}, {"role_title", "Dev"}})["id"]
                                        .toString();
        for (int i = 0; i < 2; ++i)
            api().insertRow("interviews", m_user.accessToken,
                            {{"company_id", acme},
                             {"application_id", application},
                             {"outcome", "pending"},
                             {"scheduled_at", "2026-03-05T14:30:00.000Z"}});
        api().insertRow("offers", m_user.accessToken, {{"company_id", acme}});
        // One company, one application, two interviews and one offer give 5 entries, each naming
        // the company.
        QCOMPARE(entries("company_id=eq." + acme).size(), 5);

        const auto removed = api().send("DELETE", "/rest/v1/companies?id=eq." + acme, m_user.accessToken, {},
                                        {{"Prefer", "return=representation"}});
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.array().size(), 1);
        // The delete takes with it the company's entries and those of its children.
        QCOMPARE(entries("company_id=eq." + acme).size(), 0);
        // The application's entries are gone as well, even when looked up by the related record.
        QCOMPARE(entries("related_record_id=eq." + application).size(), 0);
        // The interviews themselves were removed along with the company.
        QCOMPARE(api().selectRows("interviews", "company_id=eq." + acme, m_user.accessToken).size(), 0);
    }

    void anotherUserSeesAndWritesNone() {
        const QString acme = company("Mine", "Interested")["id"].toString();
        const TestUser other = api().signUpAndSignIn(uniqueEmail("activity-other"));
        QCOMPARE(entries("company_id=eq." + acme, other.accessToken).size(), 0);
        // The other user has no companies yet, so even without a filter they see no entry.
        QCOMPARE(entries({}, other.accessToken).size(), 0);
        // The other user's update reaches no row and so writes no entry.
        const auto response =
            api().sendJson("PATCH", "/rest/v1/companies?id=eq." + acme, other.accessToken,
                           QJsonObject{{"status", "Applied"}}, {{"Prefer", "return=representation"}});
        QCOMPARE(response.status, 200);
        // The update reaches no row, so it answers 200 with an empty array, and the owner still
        // has only the insert's entry.
        QCOMPARE(response.array().size(), 0);
        QCOMPARE(entries("company_id=eq." + acme).size(), 1);
        // Nor can an insert of theirs name the company.
        const auto refused =
            api().sendJson("POST", "/rest/v1/interviews", other.accessToken,
                           QJsonObject{{"company_id", acme}, {"scheduled_at", "2026-03-05T14:30:00.000Z"}});
        // Either refusal status is accepted; the answer's body is printed when neither comes.
        QVERIFY2(refused.status == 403 || refused.status == 401, refused.body.constData());
        QCOMPARE(entries("company_id=eq." + acme).size(), 1);
        // Their own company gets their own entry.
        const auto theirs = api().insertRow("companies", other.accessToken, {{"name", "Theirs"}});
        // A company inserted without a status still gets its single entry, visible to its owner.
        QCOMPARE(entries("company_id=eq." + theirs["id"].toString(), other.accessToken).size(), 1);
        // The class's user cannot see the other user's entry.
        QCOMPARE(entries("company_id=eq." + theirs["id"].toString()).size(), 0);
    }
};

QTEST_MAIN(TestActivityLog)
#include "test_activity_log.moc"
