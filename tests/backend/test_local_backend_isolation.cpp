// What one user may reach through the local backend: user B can neither read, change, delete nor link
// user A's rows or stored objects, the anonymous key reaches no row, and delete_account() leaves nothing
// of the caller behind.
#include "backend_api.h"

#include <QDateTime>
#include <QTest>
#include <QUuid>

#include <optional>

using namespace test_support;

namespace {

// Random UUID without braces, so each run inserts rows whose ids match no row left by an earlier
// run or by the other user.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One row of every table, owned by `user`; returns, per table, the filter that names that row.
struct OwnedRows {
    // Ids that later tests need in order to build cross-user attempts, such as linking A's company
    // to B's contact; the remaining rows' ids live only inside their filters.
    QString company, contact, interview, question, job;
    QList<std::pair<QString, QString>> filters; // table, query naming the row
    // Keyed by table name: the row exactly as insertRow returned it, which the owner must still
    // read back unchanged after the other user's attempts.
    QHash<QString, QJsonObject> rows;
};

// Inserts one row into each of the twenty tables in kTables as `user`. Parents go in before the
// rows that carry their ids (companies and contacts before company_contacts, the application
// before its interview), so every reference points at a row of this same user. Only profiles and
// notification_settings carry a user column, and it holds the user's own id.
OwnedRows createEverywhere(const BackendApi& api, const TestUser& user) {
    OwnedRows o;
    const QByteArray t = user.accessToken;
    // Each call both keeps the returned row and appends its filter, so `rows` and `filters` always
    // cover the same tables, with filters in insertion order.
    const auto add = [&](const QString& table, const QJsonObject& row, const QString& filter) {
        o.rows.insert(table, api.insertRow(table, t, row));
        o.filters.append({table, filter});
    };
    o.company = newId();
    o.contact = newId();
    o.interview = newId();
    o.question = newId();
    o.job = newId();
    // Kept local: no test names the application directly, only its filter.
    const QString application = newId();
    add("companies", {{"id", o.company}, {"name", "A Co"}}, "id=eq." + o.company);
    add("contacts", {{"id", o.contact}, {"name", "Ann"}}, "id=eq." + o.contact);
    // Link tables have no id column, so the filter names the row by both key columns.
    add("company_contacts", {{"company_id", o.company}, {"contact_id", o.contact}},
        "company_id=eq." + o.company + "&contact_id=eq." + o.contact);
    add("applications", {{"id", application}, {"company_id", o.company}, {"role_title", "Dev"}},
        "id=eq." + application);
    add("interviews",
        {{"id", o.interview},
         {"company_id", o.company},
         {"application_id", application},
         {"scheduled_at", "2026-03-05T14:30:00.000Z"}},
        "id=eq." + o.interview);
    add("interview_contacts", {{"interview_id", o.interview}, {"contact_id", o.contact}},
        "interview_id=eq." + o.interview + "&contact_id=eq." + o.contact);
    const QString offer = newId(), action = newId(), activity = newId(), attachment = newId(),
                  education = newId(), skill = newId(), certification = newId(), volunteer = newId(),
                  resume = newId(), answer = newId();
    add("offers", {{"id", offer}, {"company_id", o.company}, {"base_salary", 95000.5}}, "id=eq." + offer);
    add("action_items", {{"id", action}, {"company_id", o.company}, {"title", "Follow up"}},
        "id=eq." + action);
    add("activity_log", {{"id", activity}, {"company_id", o.company}, {"type", "Note"}}, "id=eq." + activity);
    // The file_url uses the same attachments/company/<company id>/ layout that
    // otherUserCannotReachStoredObjects uploads under.
    add("attachments",
        {{"id", attachment},
         {"record_type", "company"},
         {"record_id", o.company},
         {"file_name", "a.pdf"},
         {"file_url", "attachments/company/" + o.company + "/u_a.pdf"}},
        "id=eq." + attachment);
    // Profiles and notification_settings hold one row per user, so both are filtered by the user's
    // own id rather than by a fresh id.
    add("profiles", {{"id", user.id}, {"email", user.email}, {"full_name", "Ann A"}}, "id=eq." + user.id);
    add("job_history", {{"id", o.job}, {"company", "Old Co"}, {"order_index", 0}}, "id=eq." + o.job);
    add("education", {{"id", education}, {"institution", "Uni"}}, "id=eq." + education);
    add("skills", {{"id", skill}, {"name", "C++"}}, "id=eq." + skill);
    add("certifications", {{"id", certification}, {"name", "Cert"}}, "id=eq." + certification);
    add("volunteer_work", {{"id", volunteer}, {"organization", "Org"}}, "id=eq." + volunteer);
    add("resumes", {{"id", resume}, {"title", "R"}, {"content", "# R"}}, "id=eq." + resume);
    add("interview_questions", {{"id", o.question}, {"prompt", "Why?"}}, "id=eq." + o.question);
    add("interview_answers", {{"id", answer}, {"question_id", o.question}, {"content", "Because."}},
        "id=eq." + answer);
    add("notification_settings", {{"user_id", user.id}, {"quiet_hours_start", "22:00"}},
        "user_id=eq." + user.id);
    return o;
}

// A column each table lets its owner change.
QJsonObject changeFor(const QString& table) {
    // One column per table, used as the PATCH body; for the two link tables it rewrites a key
    // column. Every table in kTables has an entry; an unknown name gets an empty object from
    // QHash::value.
    static const QHash<QString, QJsonObject> changes{
        {"companies", {{"name", "x"}}},
        {"contacts", {{"name", "x"}}},
        {"company_contacts", {{"company_id", "00000000-0000-4000-8000-000000000000"}}},
        {"applications", {{"role_title", "x"}}},
        {"interviews", {{"notes", "x"}}},
        {"interview_contacts", {{"contact_id", "00000000-0000-4000-8000-000000000000"}}},
        {"offers", {{"status", "x"}}},
        {"action_items", {{"completed", true}}},
        {"activity_log", {{"annotation", "x"}}},
        {"attachments", {{"file_name", "x"}}},
        {"profiles", {{"full_name", "x"}}},
        {"job_history", {{"order_index", 9}}},
        {"education", {{"degree", "x"}}},
        {"skills", {{"name", "x"}}},
        {"certifications", {{"issuer", "x"}}},
        {"volunteer_work", {{"role", "x"}}},
        {"resumes", {{"title", "x"}}},
        {"interview_questions", {{"prompt", "x"}}},
        {"interview_answers", {{"content", "x"}}},
        {"notification_settings", {{"sms_enabled", true}}},
    };
    return changes.value(table);
}

// The same twenty tables createEverywhere fills, in the same order; it drives the per-table test
// rows and the leftovers check after delete_account.
const QStringList kTables{"companies",
                          "contacts",
                          "company_contacts",
                          "applications",
                          "interviews",
                          "interview_contacts",
                          "offers",
                          "action_items",
                          "activity_log",
                          "attachments",
                          "profiles",
                          "job_history",
                          "education",
                          "skills",
                          "certifications",
                          "volunteer_work",
                          "resumes",
                          "interview_questions",
                          "interview_answers",
                          "notification_settings"};

} // namespace

// Qt runs the slots in declaration order. Users A and B and their rows are made once in
// initTestCase and shared by every test, while the account deletion uses a third user of its own,
// so A and B stay whole throughout.
class TestLocalBackendIsolation : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    TestUser m_a, m_b;
    // B's rows give the link tests parents that B does own, and let the deletion test confirm they
    // survive.
    OwnedRows m_rowsA, m_rowsB;

    // Precondition: initTestCase has emplaced m_api; this dereferences the optional as it is.
    const BackendApi& api() const { return *m_api; }
    // Linear search over A's filters; returns an empty string when the table is absent, which the
    // caller turns into a failure.
    QString filterOfA(const QString& table) const {
        for (const auto& [t, f] : m_rowsA.filters) {
            if (t == table)
                return f;
        }
        return {};
    }

private Q_SLOTS:
    // The emplace sits inside the try as well, so any exception from building the client, signing
    // up or inserting fails the run with its message.
    void initTestCase() {
        try {
            m_api.emplace();
            m_a = api().signUpAndSignIn(uniqueEmail("owner-a"));
            m_b = api().signUpAndSignIn(uniqueEmail("other-b"));
            m_rowsA = createEverywhere(api(), m_a);
            m_rowsB = createEverywhere(api(), m_b);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // One data row per table, named after the table.
    void otherUserReachesNoRowById_data() {
        QTest::addColumn<QString>("table");
        for (const QString& t : kTables)
            QTest::newRow(qPrintable(t)) << t;
    }
    // For each of A's rows, first B's token and then no token try GET, PATCH and DELETE with the
    // same filter; afterwards A must read back exactly the row insertRow returned.
    void otherUserReachesNoRowById() {
        QFETCH(QString, table);
        const QString filter = filterOfA(table);
        QVERIFY(!filter.isEmpty());
        const QString path = "/rest/v1/" + table + "?" + filter;
        // Asking for the representation makes PATCH and DELETE reply with the rows they touched,
        // so an empty array shows nothing matched, which a bare success status would not.
        const Headers back{{"Prefer", "return=representation"}};
        const QJsonArray none;

        // The empty QByteArray is the anonymous case, recognised below by isEmpty.
        for (const QByteArray& token : {m_b.accessToken, QByteArray()}) {
            const bool anonymous = token.isEmpty();
            const HttpResponse read = api().send("GET", path, token);
            const HttpResponse change = api().sendJson("PATCH", path, token, changeFor(table), back);
            const HttpResponse remove = api().send("DELETE", path, token, {}, back);
            if (anonymous) {
                // the anonymous role holds no privilege on any table
                QCOMPARE(read.status, 401);
                QCOMPARE(change.status, 401);
                QCOMPARE(remove.status, 401);
                // Only the read's error body is checked for the code; the write attempts are
                // checked by status alone.
                QCOMPARE(read.object().value("code").toString(), QString("42501"));
            } else {
                // For B all three requests succeed but match nothing: A's row is hidden from B
                // instead of the request being refused.
                QCOMPARE(read.status, 200);
                QCOMPARE(read.array(), none);
                QCOMPARE(change.status, 200);
                QCOMPARE(change.array(), none);
                QCOMPARE(remove.status, 200);
                QCOMPARE(remove.array(), none);
            }
        }
        // Compares the whole row as a one-element array, so a change to any column by B's PATCH or
        // an extra row would show.
        QCOMPARE(api().selectRows(table, filter, m_a.accessToken), QJsonArray{m_rowsA.rows.value(table)});
    }

    // Each case is a POST by B that must be refused. `row` is a QJsonValue so one case can send an
    // array body. `query` holds a Prefer resolution part, optionally followed by '&' and URL
    // parameters.
    void otherUserCannotLinkOrClaimRows_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonValue>("row");
        QTest::addColumn<QString>("query");     // empty: a plain insert
        QTest::addColumn<QStringList>("watch"); // what of A's must stay as it is, seen past row security
        const OwnedRows& A = m_rowsA;
        const OwnedRows& B = m_rowsB;
        const QString a = m_a.id;
        const QString merge = "resolution=merge-duplicates";
        const QStringList companyLinks{"company_id=eq." + A.company, "contact_id=eq." + A.contact};
        const QStringList interviewLinks{"interview_id=eq." + A.interview, "contact_id=eq." + A.contact};
        const QStringList atCompany{"user_id=eq." + a, "company_id=eq." + A.company};
        QTest::newRow("A's company with B's contact")
            << "company_contacts"
            << QJsonValue(QJsonObject{{"company_id", A.company}, {"contact_id", B.contact}}) << ""
            << companyLinks;
        QTest::newRow("B's company with A's contact")
            << "company_contacts"
            << QJsonValue(QJsonObject{{"company_id", B.company}, {"contact_id", A.contact}}) << ""
            << companyLinks;
        // This pair already exists as A's own link, so B would be adding a duplicate of A's row.
        QTest::newRow("A's company with A's contact")
            << "company_contacts"
            << QJsonValue(QJsonObject{{"company_id", A.company}, {"contact_id", A.contact}}) << ""
            << companyLinks;
        QTest::newRow("A's interview with B's contact")
            << "interview_contacts"
            << QJsonValue(QJsonObject{{"interview_id", A.interview}, {"contact_id", B.contact}}) << ""
            << interviewLinks;
        QTest::newRow("B's interview with A's contact")
            << "interview_contacts"
            << QJsonValue(QJsonObject{{"interview_id", B.interview}, {"contact_id", A.contact}}) << ""
            << interviewLinks;
        // Merge-duplicates on A's existing pair: B must not take A's link over through conflict
        // resolution.
        QTest::newRow("upsert of A's interview link")
            << "interview_contacts"
            << QJsonValue(QJsonObject{{"interview_id", A.interview}, {"contact_id", A.contact}}) << merge
            << interviewLinks;
        QTest::newRow("interview at A's company")
            << "interviews" << QJsonValue(QJsonObject{{"company_id", A.company}}) << "" << atCompany;
        QTest::newRow("application at A's company")
            << "applications" << QJsonValue(QJsonObject{{"company_id", A.company}}) << "" << atCompany;
        QTest::newRow("offer at A's company")
            << "offers" << QJsonValue(QJsonObject{{"company_id", A.company}}) << "" << atCompany;
        QTest::newRow("action at A's company")
            << "action_items" << QJsonValue(QJsonObject{{"company_id", A.company}, {"title", "x"}}) << ""
            << atCompany;
        QTest::newRow("activity at A's company")
            << "activity_log" << QJsonValue(QJsonObject{{"company_id", A.company}, {"type", "x"}}) << ""
            << atCompany;
        QTest::newRow("attachment at A's company")
            << "attachments"
            << QJsonValue(QJsonObject{{"record_type", "company"},
                                      {"record_id", A.company},
                                      {"file_name", "x"},
                                      {"file_url", "attachments/company/" + A.company + "/x"}})
            << "" << QStringList{"record_id=eq." + A.company};
        // The record is B's own contact, yet the insert must still be refused; the watch covers
        // every attachment row at that record.
        QTest::newRow("attachment at a record of another kind")
            << "attachments"
            << QJsonValue(QJsonObject{{"record_type", "contact"},
                                      {"record_id", B.contact},
                                      {"file_name", "x"},
                                      {"file_url", "attachments/contact/" + B.contact + "/x"}})
            << "" << QStringList{"record_id=eq." + B.contact};
        QTest::newRow("answer to A's question")
            << "interview_answers" << QJsonValue(QJsonObject{{"question_id", A.question}, {"content", "x"}})
            << "" << QStringList{"user_id=eq." + a, "question_id=eq." + A.question};
        // B sets user_id to A's id directly.
        QTest::newRow("company owned by A")
            << "companies" << QJsonValue(QJsonObject{{"user_id", a}, {"name", "x"}}) << ""
            << QStringList{"user_id=eq." + a};
        QTest::newRow("upsert of A's profile")
            << "profiles" << QJsonValue(QJsonObject{{"id", a}, {"email", "x"}, {"full_name", "x"}}) << merge
            << QStringList{"id=eq." + a};
        // Traced through the split below: the Prefer header becomes
        // "return=representation,resolution=merge-duplicates" and the path becomes
        // "/rest/v1/notification_settings?on_conflict=user_id".
        QTest::newRow("upsert of A's reminder settings")
            << "notification_settings" << QJsonValue(QJsonObject{{"user_id", a}, {"sms_enabled", true}})
            << merge + "&on_conflict=user_id" << QStringList{"user_id=eq." + a};
        // A one-element array upsert naming A's job id with B's user id: accepting it would move
        // A's job into B's list.
        QTest::newRow("reorder upsert taking A's job")
            << "job_history"
            << QJsonValue(QJsonArray{QJsonObject{{"id", A.job}, {"user_id", m_b.id}, {"order_index", 9}}})
            << merge << QStringList{"user_id=eq." + a, "id=eq." + A.job};
    }
    void otherUserCannotLinkOrClaimRows() {
        QFETCH(QString, table);
        QFETCH(QJsonValue, row);
        QFETCH(QString, query);
        QFETCH(QStringList, watch);
        // Snapshots are read with the service key, so the watched rows are seen regardless of
        // which user owns them.
        const QByteArray service = api().env().serviceKey.toUtf8();
        // Sort column for the snapshots: the link tables have no id, and notification_settings is
        // keyed by user_id. A fixed order lets equal contents compare equal.
        const QString order = table.endsWith("_contacts")        ? "contact_id"
                              : table == "notification_settings" ? "user_id"
                                                                 : "id";
        const auto snapshot = [&] {
            QList<QJsonArray> seen;
            for (const QString& q : watch)
                seen.append(api().selectRows(table, q + "&order=" + order, service));
            return seen;
        };
        const QList<QJsonArray> before = snapshot();
        QString prefer = "return=representation";
        QString path = "/rest/v1/" + table;
        // The part before the first '&' joins the Prefer header; anything after it becomes the
        // query string. An empty query leaves a plain insert.
        if (!query.isEmpty()) {
            prefer += "," + query.section('&', 0, 0);
            if (query.contains('&'))
                path += "?" + query.section('&', 1);
        }
        const HttpResponse r =
            api().sendJson("POST", path, m_b.accessToken, row, {{"Prefer", prefer.toUtf8()}});
        // Both the 403 status and the error code are pinned, not merely some failure.
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QString("42501"));
        // Every watched filter must return the same rows before and after, so no partial write
        // slipped through.
        QCOMPARE(snapshot(), before);
    }

    // A uploads an object under A's company folder. B and the anonymous key then try to download,
    // delete and overwrite it, and an anonymous upload elsewhere is tried. Finally A's own
    // download must return the original bytes and content type.
    void otherUserCannotReachStoredObjects() {
        // The random id keeps the key new on each run. The file name contains a space; after
        // encodeComponent, "%2F" is turned back into "/" so the slashes stay path separators while
        // other characters such as the space remain escaped.
        const QString key = "attachments/company/" + m_rowsA.company + "/" + newId() + "_Offer letter.pdf";
        const QString object =
            "/storage/v1/object/documents/" + QString::fromLatin1(encodeComponent(key).replace("%2F", "/"));
        const QString signPath = "/storage/v1/object/sign/documents/" +
                                 QString::fromLatin1(encodeComponent(key).replace("%2F", "/"));
        // x-upsert false makes the upload a create that must not replace an existing object.
        const Headers pdf{{"Content-Type", "application/pdf"}, {"x-upsert", "false"}};
        QCOMPARE(api().send("POST", object, m_a.accessToken, "A's bytes", pdf).status, 200);
        // Two steps: request a URL signed for 60 seconds with `token`; if signing fails, that
        // response is returned. Otherwise the signedURL is appended to the base URL plus
        // /storage/v1 and fetched without any token.
        const auto download = [&](const QByteArray& token) {
            const HttpResponse s = api().sendJson("POST", signPath, token, QJsonObject{{"expiresIn", 60}});
            if (s.status != 200)
                return s;
            return sendRequestSync(
                "GET",
                QUrl::fromEncoded(
                    (api().env().url + "/storage/v1" + s.object().value("signedURL").toString()).toUtf8()));
        };
        // Storage errors are compared by the statusCode string in the JSON body, not by the HTTP
        // status.
        const auto storageStatus = [](const HttpResponse& r) {
            return r.object().value("statusCode").toString();
        };

        // Both B and the anonymous key see "404": the object is reported as absent, not as
        // forbidden.
        QCOMPARE(storageStatus(download(m_b.accessToken)), QString("404"));
        QCOMPARE(storageStatus(download(QByteArray())), QString("404"));
        // A 200 reply with an empty array: B's delete by prefix matched nothing.
        const HttpResponse removed = api().sendJson("DELETE", "/storage/v1/object/documents", m_b.accessToken,
                                                    QJsonObject{{"prefixes", QJsonArray{key}}});
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.array(), QJsonArray());
        // Without upsert, B's upload collides with the existing key ("409"); with upsert, B is
        // refused outright ("403").
        QCOMPARE(storageStatus(api().send("POST", object, m_b.accessToken, "B's bytes", pdf)),
                 QString("409"));
        QCOMPARE(storageStatus(api().send("POST", object, m_b.accessToken, "B's bytes",
                                          {{"Content-Type", "application/pdf"}, {"x-upsert", "true"}})),
                 QString("403"));
        QCOMPARE(storageStatus(api().send("POST", "/storage/v1/object/documents/anon/x.txt", {}, "x")),
                 QString("403"));

        // Checked last, so it shows that none of the attempts above changed A's body or
        // Content-Type.
        const HttpResponse mine = download(m_a.accessToken);
        QCOMPARE(mine.status, 200);
        QCOMPARE(mine.body, QByteArray("A's bytes"));
        QCOMPARE(mine.header("Content-Type"), QByteArray("application/pdf"));
    }

    // A fresh user gets one row in every table, then calls delete_account. Afterwards none of its
    // rows, its owner columns or its links remain, its login and old token both fail, and B still
    // reads all of B's rows.
    void deleteAccountLeavesNoRowOfTheCaller() {
        const TestUser c = api().signUpAndSignIn(uniqueEmail("leaving"));
        const OwnedRows rows = createEverywhere(api(), c);
        // links between the caller's rows and rows of the caller only; B's rows stay
        const QByteArray service = api().env().serviceKey.toUtf8();
        // Each filter must first match exactly one row, so the emptiness checked after deletion is
        // not vacuous.
        for (const auto& [table, filter] : rows.filters)
            QCOMPARE(api().selectRows(table, filter, service).size(), 1);

        // With no token the call must be refused (401) before the real deletion runs.
        const HttpResponse anonymous =
            api().sendJson("POST", "/rest/v1/rpc/delete_account", {}, QJsonObject{});
        QCOMPARE(anonymous.status, 401);
        const HttpResponse deleted =
            api().sendJson("POST", "/rest/v1/rpc/delete_account", c.accessToken, QJsonObject{});
        QCOMPARE(deleted.status, 204);

        for (const auto& [table, filter] : rows.filters)
            QVERIFY2(api().selectRows(table, filter, service).isEmpty(), qPrintable(table));
        // Profiles are owned through id, every other table through user_id. The two link tables
        // are skipped here and checked by contact id below.
        for (const QString& table : kTables) {
            const QString owner = table == "profiles" ? "id" : "user_id";
            if (table == "company_contacts" || table == "interview_contacts")
                continue;
            QVERIFY2(api().selectRows(table, owner + "=eq." + c.id, service).isEmpty(), qPrintable(table));
        }
        QCOMPARE(api().selectRows("company_contacts", "contact_id=eq." + rows.contact, service),
                 QJsonArray());
        QCOMPARE(api().selectRows("interview_contacts", "contact_id=eq." + rows.contact, service),
                 QJsonArray());
        // The old password no longer signs in (400 with this message), and the old access token is
        // refused at /auth/v1/user with 403.
        const HttpResponse signIn = api().signIn(c.email, c.password);
        QCOMPARE(signIn.status, 400);
        QCOMPARE(signIn.object().value("msg").toString(), QString("Invalid login credentials"));
        QCOMPARE(api().send("GET", "/auth/v1/user", c.accessToken).status, 403);

        // Uses B's own token: each of B's rows must still be visible to B, so the deletion touched
        // only the caller.
        for (const auto& [table, filter] : m_rowsB.filters)
            QCOMPARE(api().selectRows(table, filter, m_b.accessToken).size(), 1);
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestLocalBackendIsolation)
#include "test_local_backend_isolation.moc"
