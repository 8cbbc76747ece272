// The table service of the local backend, over the wire: queries, writes, embedding, single rows, paging
// as PostgREST pages (at most 1,000 rows, limit/offset and Range, Content-Range, counts, 206, HEAD), and
// the refusal of bad requests.
#include "backend_api.h"
#include "own_server.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <optional>

using namespace test_support;

namespace {

// How a row of the refusal table authenticates. Forged and ForgedService are signed with a key
// other than this backend's secret. Expired is signed with the real secret but its expiry has
// already passed. User, NoApiKey and BadApiKey all send the signed-in user's own token; the last
// two change only the apikey header, in badRequestsAreRefusedAndChangeNothing.
enum class Credentials { User, Forged, ForgedService, Expired, NoApiKey, BadApiKey };

// A fresh random UUID without braces, so a filter such as id=eq.<uuid> is well formed yet matches
// no stored row.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Quotes a value as one item of an in.(...) list. Backslashes are doubled before quotes are
// escaped; the other order would double the backslashes added for the quotes. Example: say "hi"
// becomes "say \"hi\"", and back\slash becomes "back\\slash".
QString inItem(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

// Registering these types lets QTest::addColumn and QFETCH carry Credentials and Headers through
// the data tables.
Q_DECLARE_METATYPE(Credentials)
Q_DECLARE_METATYPE(Headers)

class TestLocalBackendRest : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    // Signed in once in initTestCase and shared by every test that doesn't make a user of its own.
    TestUser m_user;
    // A company inserted at the start. Bad requests aim at it and must leave it as it was, and
    // singleRowRequestsNeedExactlyOneRow compares a fresh read with it field by field, so no test
    // may change it.
    QJsonObject m_canary;

    // Dereferences the optional unchecked; it holds a value only after initTestCase has emplaced
    // it.
    const BackendApi& api() const { return *m_api; }
    QByteArray token() const { return m_user.accessToken; }
    QString me() const { return m_user.id; }
    QJsonArray rows(const QString& table, const QString& query) const {
        return api().selectRows(table, query, token());
    }

    // Builds the bearer token for a case. The claims copy a real user token (sub, role, aud, an
    // expiry an hour ahead), so the only fault in each case is the signature or the expiry, and
    // the server must tell them apart: PGRST301 for a bad signature, PGRST303 for an expired
    // token.
    QByteArray tokenFor(Credentials c) const {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonObject claims{
            {"sub", me()}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", now + 3600}};
        switch (c) {
        case Credentials::Forged:
            return makeJwt(claims, "not-the-secret-of-this-backend-at-all");
        case Credentials::ForgedService:
            // Claims service_role with no sub, signed with the wrong key, so the elevated role
            // must not get past the signature check.
            return makeJwt({{"role", "service_role"}, {"exp", now + 3600}},
                           "not-the-secret-of-this-backend-at-all");
        case Credentials::Expired: {
            QJsonObject old = claims;
            // Five seconds in the past, with the backend's real secret, so the signature checks
            // out and only the expiry fails.
            old.insert("exp", now - 5);
            return makeJwt(old, api().env().jwtSecret.toUtf8());
        }
        // User, NoApiKey and BadApiKey all reach here and send the valid token.
        default:
            return token();
        }
    }

private Q_SLOTS:
    // Constructing BackendApi, signing up and inserting may throw; the catch turns that into
    // QFAIL, so the whole case stops with the exception's message instead of crashing.
    void initTestCase() {
        try {
            m_api.emplace();
            m_user = api().signUpAndSignIn(uniqueEmail("rest"));
            m_canary = api().insertRow("companies", token(), {{"name", "Canary"}, {"status", "Applied"}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Each row sends one request and names the expected status plus a key and value expected in
    // the JSON answer. Paths may hold {company} and {me}, which the test method fills in.
    void badRequestsAreRefusedAndChangeNothing_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Credentials>("credentials");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const auto c = Credentials::User;
        // One body shared by the updates whose only fault is in the filter or the credentials.
        const QByteArray rename = R"({"name":"Renamed"})";
        // {company}: the canary company's id, {me}: the user's id
        QTest::newRow("unknown table")
            << QByteArray("GET") << "/rest/v1/nope" << QByteArray() << c << 404 << "code"
            << "PGRST205";
        QTest::newRow("unknown column in select")
            << QByteArray("GET") << "/rest/v1/companies?select=id,nope" << QByteArray() << c << 400 << "code"
            << "42703";
        QTest::newRow("unknown column in filter")
            << QByteArray("GET") << "/rest/v1/companies?nope=eq.1" << QByteArray() << c << 400 << "code"
            << "42703";
        QTest::newRow("unknown column in order")
            << QByteArray("GET") << "/rest/v1/companies?order=nope.desc" << QByteArray() << c << 400 << "code"
            << "42703";
        QTest::newRow("unknown embedded table") << QByteArray("GET") << "/rest/v1/companies?select=*,nope(*)"
                                                << QByteArray() << c << 400 << "code"
                                                << "PGRST200";
        QTest::newRow("filter without operator")
            << QByteArray("GET") << "/rest/v1/companies?name=Canary" << QByteArray() << c << 400 << "code"
            << "PGRST100";
        // %22 is a double quote, so the list opens a quoted item and never closes it or the
        // parenthesis.
        QTest::newRow("unclosed in list")
            << QByteArray("GET") << "/rest/v1/companies?id=in.(%22a" << QByteArray() << c << 400 << "code"
            << "PGRST100";
        QTest::newRow("malformed order") << QByteArray("GET") << "/rest/v1/companies?order=name.sideways"
                                         << QByteArray() << c << 400 << "code"
                                         << "PGRST100";
        // The id column holds UUIDs, so the text is rejected with PostgreSQL's
        // invalid-text-representation code.
        QTest::newRow("value of the wrong type") << QByteArray("GET") << "/rest/v1/companies?id=eq.not-a-uuid"
                                                 << QByteArray() << c << 400 << "code"
                                                 << "22P02";
        QTest::newRow("update of an unknown column")
            << QByteArray("PATCH") << "/rest/v1/companies?id=eq.{company}" << QByteArray(R"({"nope":1})") << c
            << 400 << "code"
            << "PGRST204";
        // A filter value with no operator, like name=Canary above, is malformed in an update too.
        QTest::newRow("update with malformed filter")
            << QByteArray("PATCH") << "/rest/v1/companies?id={company}" << rename << c << 400 << "code"
            << "PGRST100";
        QTest::newRow("update with unknown filter column")
            << QByteArray("PATCH") << "/rest/v1/companies?nope=eq.{company}" << rename << c << 400 << "code"
            << "42703";
        QTest::newRow("update with bad value type")
            << QByteArray("PATCH") << "/rest/v1/companies?id=eq.{company}"
            << QByteArray(R"({"interest_level":"high"})") << c << 400 << "code"
            << "22P02";
        // in. must be followed by a parenthesised list.
        QTest::newRow("delete with malformed filter")
            << QByteArray("DELETE") << "/rest/v1/companies?id=in.{company}" << QByteArray() << c << 400
            << "code"
            << "PGRST100";
        QTest::newRow("delete with unknown filter column")
            << QByteArray("DELETE") << "/rest/v1/companies?nope=eq.{company}" << QByteArray() << c << 400
            << "code"
            << "42703";
        QTest::newRow("insert into unknown table")
            << QByteArray("POST") << "/rest/v1/nope" << QByteArray(R"({"name":"x"})") << c << 404 << "code"
            << "PGRST205";
        QTest::newRow("insert of an unknown column")
            << QByteArray("POST") << "/rest/v1/companies" << QByteArray(R"({"name":"x","nope":1})") << c
            << 400 << "code"
            << "PGRST204";
        QTest::newRow("insert of invalid json")
            << QByteArray("POST") << "/rest/v1/companies" << QByteArray("{\"name\":") << c << 400 << "code"
            << "PGRST102";
        // All rows of a bulk insert must carry the same keys.
        QTest::newRow("insert of rows with different keys")
            << QByteArray("POST") << "/rest/v1/companies" << QByteArray(R"([{"name":"x"},{"notes":"y"}])")
            << c << 400 << "code"
            << "PGRST102";
        // A user_id other than the caller's is refused with PostgreSQL's insufficient-privilege
        // code and status 403.
        QTest::newRow("insert for another user")
            << QByteArray("POST") << "/rest/v1/companies"
            << QByteArray(R"({"name":"x","user_id":"00000000-0000-4000-8000-000000000001"})") << c << 403
            << "code"
            << "42501";
        QTest::newRow("read with forged token") << QByteArray("GET") << "/rest/v1/companies?id=eq.{company}"
                                                << QByteArray() << Credentials::Forged << 401 << "code"
                                                << "PGRST301";
        QTest::newRow("update with forged token")
            << QByteArray("PATCH") << "/rest/v1/companies?id=eq.{company}" << rename << Credentials::Forged
            << 401 << "code"
            << "PGRST301";
        QTest::newRow("update with forged service token")
            << QByteArray("PATCH") << "/rest/v1/companies?id=eq.{company}" << rename
            << Credentials::ForgedService << 401 << "code"
            << "PGRST301";
        QTest::newRow("delete with expired token")
            << QByteArray("DELETE") << "/rest/v1/companies?id=eq.{company}" << QByteArray()
            << Credentials::Expired << 401 << "code"
            << "PGRST303";
        // NoApiKey sends an empty apikey header, BadApiKey an anon-role token signed with the
        // wrong key; both are answered by message text rather than a code.
        QTest::newRow("read without api key") << QByteArray("GET") << "/rest/v1/companies" << QByteArray()
                                              << Credentials::NoApiKey << 401 << "message"
                                              << "No API key found in request";
        QTest::newRow("update with invalid api key")
            << QByteArray("PATCH") << "/rest/v1/companies?id=eq.{company}" << rename << Credentials::BadApiKey
            << 401 << "message"
            << "Invalid API key";
        QTest::newRow("unknown function")
            << QByteArray("POST") << "/rest/v1/rpc/nope" << QByteArray("{}") << c << 404 << "code"
            << "PGRST202";
        // %2F encodes a slash, so the decoded key climbs out of the user's folder with ../..; the
        // storage rows expect InvalidKey under "error".
        QTest::newRow("storage key with parent segment")
            << QByteArray("POST") << "/storage/v1/object/documents/{me}%2F..%2F..%2Fx.txt" << QByteArray("x")
            << c << 400 << "error"
            << "InvalidKey";
        QTest::newRow("storage key with empty segment")
            << QByteArray("POST") << "/storage/v1/object/documents/{me}%2F%2Fx.txt" << QByteArray("x") << c
            << 400 << "error"
            << "InvalidKey";
        QTest::newRow("storage key with control character")
            << QByteArray("POST") << "/storage/v1/object/documents/{me}/a%0Ab.txt" << QByteArray("x") << c
            << 400 << "error"
            << "InvalidKey";
        QTest::newRow("storage key with backslash")
            << QByteArray("POST") << "/storage/v1/object/documents/{me}/..%5Cx.txt" << QByteArray("x") << c
            << 400 << "error"
            << "InvalidKey";
        // Storage answers a bad token with HTTP 400 and a statusCode of "403" in the body.
        QTest::newRow("storage upload with forged token")
            << QByteArray("POST") << "/storage/v1/object/documents/{me}/forged.txt" << QByteArray("x")
            << Credentials::Forged << 400 << "statusCode"
            << "403";
        QTest::newRow("storage upload with expired token")
            << QByteArray("POST") << "/storage/v1/object/documents/{me}/forged.txt" << QByteArray("x")
            << Credentials::Expired << 400 << "statusCode"
            << "403";
        // The auth service names a bad or expired token bad_jwt, with status 403.
        QTest::newRow("user with forged token") << QByteArray("GET") << "/auth/v1/user" << QByteArray()
                                                << Credentials::Forged << 403 << "error_code"
                                                << "bad_jwt";
        QTest::newRow("user with expired token") << QByteArray("GET") << "/auth/v1/user" << QByteArray()
                                                 << Credentials::Expired << 403 << "error_code"
                                                 << "bad_jwt";
        QTest::newRow("logout with forged token")
            << QByteArray("POST") << "/auth/v1/logout?scope=local" << QByteArray() << Credentials::Forged
            << 403 << "error_code"
            << "bad_jwt";
        // A plain user token may not change the admin settings.
        QTest::newRow("settings with user token")
            << QByteArray("PUT") << "/auth/v1/admin/settings" << QByteArray(R"({"mailer_autoconfirm":false})")
            << c << 403 << "error_code"
            << "not_admin";
        QTest::newRow("unknown route")
            << QByteArray("GET") << "/nope/v1/x" << QByteArray() << c << 404 << "message"
            << "no Route matched with those values";
    }
    // The guarantee checked is that nothing changes: the user's companies, read in created_at
    // order so the two reads compare, must be identical after the request. The user's real token
    // must still be accepted, so a forged logout can't end the session, and no forged.txt may have
    // been stored.
    void badRequestsAreRefusedAndChangeNothing() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(Credentials, credentials);
        QFETCH(int, status);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString myCompanies = "select=*&order=created_at.asc&user_id=eq." + me();
        const QJsonArray before = rows("companies", myCompanies);

        Headers headers{{"Content-Type", "application/json"}, {"Prefer", "return=representation"}};
        // Only these two cases add an apikey header; every other row sends just the content type
        // and Prefer.
        if (credentials == Credentials::NoApiKey)
            headers.emplaceBack("apikey", "");
        if (credentials == Credentials::BadApiKey)
            headers.emplaceBack("apikey",
                                makeJwt({{"role", "anon"}}, "not-the-secret-of-this-backend-at-all"));
        // path is the fetched copy, so filling in the placeholders leaves the data table
        // untouched.
        path.replace("{company}", m_canary.value("id").toString()).replace("{me}", me());
        const HttpResponse r = api().send(method, path, tokenFor(credentials), body, headers);
        QCOMPARE(r.status, status);
        // toVariant().toString() compares a JSON number or string as text, so the expected values
        // can all be written as strings.
        QCOMPARE(r.object().value(key).toVariant().toString(), value);

        QCOMPARE(rows("companies", myCompanies), before);
        QCOMPARE(api().send("GET", "/auth/v1/user", token()).status, 200);
        // Asking for a signed URL of forged.txt gives statusCode "404" only if no rejected upload
        // stored it.
        const HttpResponse sign =
            api().sendJson("POST", "/storage/v1/object/sign/documents/" + me() + "/forged.txt", token(),
                           QJsonObject{{"expiresIn", 60}});
        QCOMPARE(sign.object().value("statusCode").toString(), QString("404"));
    }

    // Values holding characters that mean something in a URL (+, &, =, #, %) or in a PostgREST
    // filter (comma, parentheses, dot, *, quotes, backslash, a leading "in."), an already encoded
    // %2B, and non-ASCII text, including characters outside the Basic Multilingual Plane.
    void filterValuesRoundTrip_data() {
        QTest::addColumn<QString>("value");
        for (const char* v : {"a+b", "a&b=c", "a,b", "(a)", "x#y", "100%", "say \"hi\"", "back\\slash",
                              "it's", "a.b", "ü é", "in.(x)", "*", "%2B", "why?", "$1 ?", "😀 ♥ 𝄞"})
            QTest::newRow(v) << QString::fromUtf8(v);
    }
    // Inserts the name "rt <value>" and must find exactly that row three ways: by eq with the name
    // URL-encoded, as one item of an in list beside a decoy, and by its absence from a neq filter.
    void filterValuesRoundTrip() {
        QFETCH(QString, value);
        const QString name = QStringLiteral("rt ") + value;
        api().insertRow("companies", token(), {{"name", name}});
        const QJsonArray expected{QJsonObject{{"name", name}}};
        QCOMPARE(rows("companies", "select=name&name=eq." + encodeComponent(name)), expected);
        // For the value a,b the list is ("rt a,b","rt other, (x)"). The decoy's comma and
        // parentheses would split or close the list if quoting failed.
        const QString list = u'(' + inItem(name) + QStringLiteral(",") + inItem("rt other, (x)") + u')';
        QCOMPARE(rows("companies", "select=name&name=in." + encodeComponent(list)), expected);
        // like.rt* uses * as its wildcard, so the read covers rows of earlier data rows too. Only
        // the inserted row must be missing from it.
        QCOMPARE(rows("companies", "select=name&name=neq." + encodeComponent(name) + "&name=like.rt*")
                     .contains(expected.first()),
                 false);
    }

    // A time without a zone must come back as written and match an eq filter on the same text.
    // Times given in UTC and at +02:00 must both land on 14:30:00.250 UTC, and the range filters
    // prove millisecond precision: 16:30:00.251+02:00 is 14:30:00.251Z, one millisecond past both
    // rows.
    void timestampsComeBackUnchanged() {
        const QString local = "2026-01-02T03:04:05.123";
        const QJsonObject company = api().insertRow(
            "companies", token(), {{"name", "Timed"}, {"created_at", local}, {"updated_at", local}});
        QCOMPARE(company.value("created_at").toString(), local);
        QCOMPARE(
            rows("companies", "select=id&created_at=eq." + local + "&id=eq." + company.value("id").toString())
                .size(),
            1);

        const QDateTime moment(QDate(2026, 3, 5), QTime(14, 30, 0, 250), Qt::UTC);
        const QString companyId = company.value("id").toString();
        const QJsonObject utc = api().insertRow(
            "interviews", token(), {{"company_id", companyId}, {"scheduled_at", "2026-03-05T14:30:00.250Z"}});
        // Comparing parsed QDateTime values, not strings, lets the server answer in any offset as
        // long as the instant is the same.
        QCOMPARE(QDateTime::fromString(utc.value("scheduled_at").toString(), Qt::ISODateWithMs), moment);
        const QJsonObject offset =
            api().insertRow("interviews", token(),
                            {{"company_id", companyId}, {"scheduled_at", "2026-03-05T16:30:00.250+02:00"}});
        QCOMPARE(QDateTime::fromString(offset.value("scheduled_at").toString(), Qt::ISODateWithMs), moment);

        const QString mine = "&company_id=eq." + companyId;
        QCOMPARE(rows("interviews",
                      "select=id&scheduled_at=gte." + encodeComponent("2026-03-05T14:30:00.250Z") + mine)
                     .size(),
                 2);
        // Both interviews sit exactly at the bound, so strictly greater matches none.
        QCOMPARE(rows("interviews",
                      "select=id&scheduled_at=gt." + encodeComponent("2026-03-05T14:30:00.250Z") + mine)
                     .size(),
                 0);
        QCOMPARE(rows("interviews",
                      "select=id&scheduled_at=lt." + encodeComponent("2026-03-05T16:30:00.251+02:00") + mine)
                     .size(),
                 2);
    }

    // Embedding covers each direction: many-to-one (an interview's company), both sides of a join
    // table, one-to-many under the alias talks (an array), and a null foreign key (JSON null).
    void embeddedRowsFollowForeignKeys() {
        const QJsonObject company = api().insertRow("companies", token(), {{"name", "Embedded Co"}});
        const QString companyId = company.value("id").toString();
        const QJsonObject contact = api().insertRow("contacts", token(), {{"name", "Kim"}});
        const QString contactId = contact.value("id").toString();
        api().insertRow("company_contacts", token(), {{"company_id", companyId}, {"contact_id", contactId}});
        const QJsonObject interview = api().insertRow("interviews", token(), {{"company_id", companyId}});
        // Inserted without company_id, so embedding its company gives null.
        const QJsonObject loose = api().insertRow("action_items", token(), {{"title", "No company"}});

        const QJsonArray withName =
            rows("interviews", "select=*,companies(name)&id=eq." + interview.value("id").toString());
        QCOMPARE(withName.size(), 1);
        // Only the asked-for column appears in the embedded object.
        QCOMPARE(withName[0].toObject().value("companies").toObject(),
                 (QJsonObject{{"name", "Embedded Co"}}));
        QCOMPARE(withName[0].toObject().value("id"), interview.value("id"));

        const QJsonArray links = rows("company_contacts", "select=*,contacts(*)&company_id=eq." + companyId);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0].toObject().value("contacts").toObject(), contact);
        const QJsonArray back = rows("company_contacts", "select=*,companies(*)&contact_id=eq." + contactId);
        QCOMPARE(back[0].toObject().value("companies").toObject(), company);

        const QJsonArray many = rows("companies", "select=id,talks:interviews(id)&id=eq." + companyId);
        QCOMPARE(many[0].toObject().value("talks").toArray(),
                 (QJsonArray{QJsonObject{{"id", interview.value("id")}}}));
        const QJsonArray none =
            rows("action_items", "select=title,companies(name)&id=eq." + loose.value("id").toString());
        QCOMPARE(none[0].toObject().value("companies"), QJsonValue(QJsonValue::Null));
    }

    // With the object Accept header, exactly one row is allowed. No row gives 406 PGRST116; one
    // row comes back as a bare object; a PATCH matching two rows gives 406 and changes neither.
    // Without the header, a PATCH answers 204 with an empty body.
    void singleRowRequestsNeedExactlyOneRow() {
        const Headers one{{"Accept", "application/vnd.pgrst.object+json"},
                          {"Prefer", "return=representation"}};
        const HttpResponse missing =
            api().send("GET", "/rest/v1/companies?id=eq." + newId(), token(), {}, one);
        QCOMPARE(missing.status, 406);
        QCOMPARE(missing.object().value("code").toString(), QString("PGRST116"));
        const HttpResponse found = api().send(
            "GET", "/rest/v1/companies?id=eq." + m_canary.value("id").toString(), token(), {}, one);
        QCOMPARE(found.status, 200);
        QCOMPARE(found.object(), m_canary);

        const QString a =
            api().insertRow("action_items", token(), {{"title", "first"}}).value("id").toString();
        const QString b =
            api().insertRow("action_items", token(), {{"title", "second"}}).value("id").toString();
        const QString both = "/rest/v1/action_items?id=in.(" + a + "," + b + ")";
        const HttpResponse two = api().sendJson("PATCH", both, token(), QJsonObject{{"title", "same"}}, one);
        QCOMPARE(two.status, 406);
        // order=title fixes the row order, first then second, so both rows must still hold their
        // original titles.
        QCOMPARE(rows("action_items", "select=title&order=title&id=in.(" + a + "," + b + ")"),
                 (QJsonArray{QJsonObject{{"title", "first"}}, QJsonObject{{"title", "second"}}}));
        const HttpResponse gone =
            api().send("DELETE", "/rest/v1/action_items?id=eq." + newId(), token(), {}, one);
        QCOMPARE(gone.status, 406);

        const HttpResponse plain = api().sendJson("PATCH", "/rest/v1/action_items?id=eq." + a, token(),
                                                  QJsonObject{{"completed", true}});
        QCOMPARE(plain.status, 204);
        QVERIFY(plain.body.isEmpty());
    }

    // merge-duplicates turns a conflicting insert into an update. The same link posted twice
    // leaves one row. A job_history row sent with only id, user_id and order_index keeps its other
    // columns. The last of several notification_settings values wins, while ignore-duplicates
    // keeps the stored one. A plain duplicate insert fails with 409 and 23505, PostgreSQL's
    // unique-violation code.
    void upsertsMergeDuplicates() {
        const Headers merge{{"Prefer", "resolution=merge-duplicates"}};
        const QString company =
            api().insertRow("companies", token(), {{"name", "Upsert Co"}}).value("id").toString();
        const QString interview =
            api().insertRow("interviews", token(), {{"company_id", company}}).value("id").toString();
        const QString contact =
            api().insertRow("contacts", token(), {{"name", "Lee"}}).value("id").toString();
        const QJsonObject link{{"interview_id", interview}, {"contact_id", contact}};
        QCOMPARE(api().sendJson("POST", "/rest/v1/interview_contacts", token(), link, merge).status, 201);
        QCOMPARE(api().sendJson("POST", "/rest/v1/interview_contacts", token(), link, merge).status, 201);
        QCOMPARE(rows("interview_contacts", "interview_id=eq." + interview).size(), 1);

        const QString job = newId();
        api().insertRow("job_history", token(),
                        {{"id", job}, {"company", "Old Co"}, {"title", "Dev"}, {"order_index", 0}});
        const QJsonArray reorder{QJsonObject{{"id", job}, {"user_id", me()}, {"order_index", 5}}};
        QCOMPARE(api().sendJson("POST", "/rest/v1/job_history", token(), reorder, merge).status, 201);
        const QJsonArray stored = rows("job_history", "select=company,title,order_index&id=eq." + job);
        QCOMPARE(stored,
                 (QJsonArray{QJsonObject{{"company", "Old Co"}, {"title", "Dev"}, {"order_index", 5}}}));

        // Two upserts on user_id. 22:30 is sent last, so it is the value expected to stay.
        for (const char* start : {"21:00", "22:30"}) {
            const HttpResponse r =
                api().sendJson("POST", "/rest/v1/notification_settings?on_conflict=user_id", token(),
                               QJsonObject{{"user_id", me()}, {"quiet_hours_start", start}}, merge);
            QCOMPARE(r.status, 201);
        }
        QCOMPARE(rows("notification_settings", "select=quiet_hours_start&user_id=eq." + me()),
                 (QJsonArray{QJsonObject{{"quiet_hours_start", "22:30"}}}));
        const HttpResponse ignored =
            api().sendJson("POST", "/rest/v1/notification_settings?on_conflict=user_id", token(),
                           QJsonObject{{"user_id", me()}, {"quiet_hours_start", "23:00"}},
                           {{"Prefer", "resolution=ignore-duplicates"}});
        QCOMPARE(ignored.status, 201);
        QCOMPARE(rows("notification_settings", "select=quiet_hours_start&user_id=eq." + me()),
                 (QJsonArray{QJsonObject{{"quiet_hours_start", "22:30"}}}));

        const HttpResponse plain = api().sendJson("POST", "/rest/v1/interview_contacts", token(), link);
        QCOMPARE(plain.status, 409);
        QCOMPARE(plain.object().value("code").toString(), QString("23505"));
    }

    void orderLimitAndOffset() {
        const QString company =
            api().insertRow("companies", token(), {{"name", "Order Co"}}).value("id").toString();
        const QString mine = "&company_id=eq." + company;
        // Four items: b and d due on 1 February, c due on 1 January, a with no due date. They
        // share a fresh company so the reads see only them.
        for (const auto& [title, due] :
             QList<std::pair<QString, QJsonValue>>{{"b", "2026-02-01T00:00:00.000"},
                                                   {"a", QJsonValue::Null},
                                                   {"c", "2026-01-01T00:00:00.000"},
                                                   {"d", "2026-02-01T00:00:00.000"}})
            api().insertRow("action_items", token(),
                            {{"title", title}, {"due_date", due}, {"company_id", company}});
        const auto titles = [&](const QString& query) {
            QStringList list;
            for (const QJsonValue& v : rows("action_items", "select=title&" + query + mine))
                list.append(v.toObject().value("title").toString());
            return list;
        };
        // Ascending puts nulls last unless told otherwise: c (January), then d before b (same
        // date, title descending), then a.
        QCOMPARE(titles("order=due_date.asc,title.desc"), (QStringList{"c", "d", "b", "a"}));
        // With nullsfirst the order is a, then c, then b and d by title ascending. With
        // desc.nullslast, the February items b and d come first, then c, then a.
        QCOMPARE(titles("order=due_date.asc.nullsfirst,title.asc"), (QStringList{"a", "c", "b", "d"}));
        QCOMPARE(titles("order=due_date.desc.nullslast,title.asc"), (QStringList{"b", "d", "c", "a"}));
        // Of a, b, c, d by title, offset 1 skips a and limit 2 keeps b and c.
        QCOMPARE(titles("order=title.asc&limit=2&offset=1"), (QStringList{"b", "c"}));
        QCOMPARE(titles("order=title.asc&due_date=is.null"), (QStringList{"a"}));
        // A null due date is never less than a time, so a is excluded and only c is left.
        QCOMPARE(titles("order=title.asc&due_date=lt.2026-02-01T00:00:00&completed=is.false"),
                 (QStringList{"c"}));
        // ilike ignores case, so *B* matches b.
        QCOMPARE(titles("order=title.asc&title=ilike.*B*"), (QStringList{"b"}));
    }

    // 31,000 nested opening parentheses, and an alias holding an encoded NUL. Each must be refused
    // as a malformed select, not crash or hang the server.
    void hostileSelectsAreRefusedAndTheServerServesOn_data() {
        QTest::addColumn<QString>("select");
        QTest::newRow("31,000 levels of embedding") << "a(" + QString("a(").repeated(31000);
        QTest::newRow("an alias with a NUL") << QString("a%00:id");
    }
    // After the refusal, an ordinary read of the canary must still answer, proving the server
    // serves on.
    void hostileSelectsAreRefusedAndTheServerServesOn() {
        QFETCH(QString, select);
        const HttpResponse r = api().send("GET", "/rest/v1/companies?select=" + select, token());
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST100"));
        QCOMPARE(
            api()
                .send("GET", "/rest/v1/companies?select=id&id=eq." + m_canary.value("id").toString(), token())
                .array()
                .size(),
            1);
    }

    // What PostgREST answers for a read of a table of 1,050 rows, under its 1,000-row cap.
    void pagesAnswerAsPostgrest_data() {
        // rows is -1 where the answer has no row array to check. firstName is the first row's
        // name, or empty.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QString>("firstName");
        const Headers none;
        const Headers count{{"Prefer", "count=exact"}};
        // A Range header in items, optionally asking for an exact count as well.
        const auto range = [](const QByteArray& r, bool counted = false) {
            Headers h{{"Range", r}, {"Range-Unit", "items"}};
            if (counted)
                h.append(std::pair<QByteArray, QByteArray>("Prefer", "count=exact"));
            return h;
        };
        const QByteArray get("GET");
        // The seeded names run "0000" to "1049", sorted by name, so a page's first name is its
        // offset padded to four digits. Without count=exact the total is "*"; with it, a page
        // short of the total answers 206.
        QTest::newRow("no limit: the cap")
            << get << "" << none << 200 << 1000 << QByteArray("0-999/*") << "0000";
        QTest::newRow("counted: partial")
            << get << "" << count << 206 << 1000 << QByteArray("0-999/1050") << "0000";
        QTest::newRow("a limit above the cap")
            << get << "limit=5000" << none << 200 << 1000 << QByteArray("0-999/*") << "0000";
        QTest::newRow("limit and offset")
            << get << "limit=10&offset=1000" << none << 200 << 10 << QByteArray("1000-1009/*") << "1000";
        QTest::newRow("limit and offset, counted")
            << get << "limit=10&offset=1000" << count << 206 << 10 << QByteArray("1000-1009/1050") << "1000";
        QTest::newRow("offset near the end")
            << get << "offset=1040" << count << 206 << 10 << QByteArray("1040-1049/1050") << "1040";
        // name=lt.1000 leaves exactly 1,000 rows, so the page holds all of them and answers 200
        // even when counted.
        QTest::newRow("everything counted")
            << get << "limit=1000&name=lt.1000" << count << 200 << 1000 << QByteArray("0-999/1000") << "0000";
        QTest::newRow("Range header")
            << get << "" << range("5-9") << 200 << 5 << QByteArray("5-9/*") << "0005";
        // An open Range from 1000 holds the last 50 rows, and with the count the page is partial,
        // so 206.
        QTest::newRow("open Range header")
            << get << "" << range("1000-", true) << 206 << 50 << QByteArray("1000-1049/1050") << "1000";
        // offset=8 within Range 5-9 leaves rows 8 and 9.
        QTest::newRow("Range with offset")
            << get << "offset=8" << range("5-9") << 200 << 2 << QByteArray("8-9/*") << "0008";
        QTest::newRow("offset past the rows")
            << get << "offset=1050" << none << 200 << 0 << QByteArray("*/*") << "";
        QTest::newRow("offset past the rows, counted")
            << get << "offset=1050" << count << 206 << 0 << QByteArray("*/1050") << "";
        QTest::newRow("no row matches, counted")
            << get << "name=eq.none" << count << 200 << 0 << QByteArray("*/0") << "";
        QTest::newRow("limit zero") << get << "limit=0" << none << 200 << 0 << QByteArray("*/*") << "";
        // An offset past the counted total, or a Range whose end precedes its start, is refused
        // with 416.
        QTest::newRow("offset beyond the count")
            << get << "offset=2000" << count << 416 << -1 << QByteArray() << "";
        QTest::newRow("reversed Range") << get << "" << range("9-5") << 416 << -1 << QByteArray() << "";
        // HEAD answers with headers only. Content-Range matches what the GET would carry.
        QTest::newRow("HEAD, counted")
            << QByteArray("HEAD") << "" << count << 206 << 0 << QByteArray("0-999/1050") << "";
        QTest::newRow("HEAD of one row")
            << QByteArray("HEAD") << "limit=1" << none << 200 << 0 << QByteArray("0-0/*") << "";
        QTest::newRow("HEAD of the last rows, counted")
            << QByteArray("HEAD") << "offset=1045" << count << 206 << 0 << QByteArray("1045-1049/1050") << "";
    }
    // The first data row seeds 1,050 companies once, for a user of its own, so these reads see
    // exactly those rows. The static keeps the user and its rows for the remaining data rows.
    void pagesAnswerAsPostgrest() {
        QFETCH(QByteArray, method);
        QFETCH(QString, query);
        QFETCH(Headers, headers);
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(QByteArray, contentRange);
        QFETCH(QString, firstName);
        static std::optional<TestUser> seeded;
        if (!seeded) {
            seeded = api().signUpAndSignIn(uniqueEmail("rest-pages"));
            QJsonArray all;
            for (int i = 0; i < 1050; ++i)
                all.append(QJsonObject{{"name", QString::number(i).rightJustified(4, u'0')}});
            const HttpResponse stored = api().sendJson("POST", "/rest/v1/companies", seeded->accessToken, all,
                                                       {{"Prefer", "return=minimal"}});
            QCOMPARE(stored.status, 201);
        }
        // Every row reads names in ascending order; a row's extra query is appended after an
        // ampersand.
        const HttpResponse r = api().send(method,
                                          "/rest/v1/companies?select=name&order=name.asc" +
                                              (query.isEmpty() ? QString() : "&" + query),
                                          seeded->accessToken, {}, headers);
        QCOMPARE(r.status, status);
        // A refused range has no Content-Range to check, only PGRST103.
        if (status == 416) {
            QCOMPARE(r.object().value("code").toString(), QString("PGRST103"));
            return;
        }
        QCOMPARE(r.header("content-range"), contentRange);
        // A HEAD must have an empty body, so there are no rows to count.
        if (method == "HEAD") {
            QVERIFY(r.body.isEmpty());
            return;
        }
        const QJsonArray answered = r.array();
        QCOMPARE(answered.size(), rows);
        if (rows > 0)
            QCOMPARE(answered.first().toObject().value("name").toString(), firstName);
    }

    // A project with a lower "Max rows": --max-rows caps every read at it.
    void theCapIsTheFlags() {
        OwnServer server;
        const QString failure = server.start({"--max-rows", "300"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const TestUser user = server.api().signUpAndSignIn(uniqueEmail("rest-cap"));
        QJsonArray all;
        for (int i = 0; i < 450; ++i)
            all.append(QJsonObject{{"name", QString::number(i).rightJustified(4, u'0')}});
        QCOMPARE(
            server.api()
                .sendJson("POST", "/rest/v1/companies", user.accessToken, all, {{"Prefer", "return=minimal"}})
                .status,
            201);
        const HttpResponse first =
            server.api().send("GET", "/rest/v1/companies?select=name&order=name.asc&limit=1000",
                              user.accessToken, {}, {{"Prefer", "count=exact"}});
        QCOMPARE(first.status, 206);
        QCOMPARE(first.array().size(), 300);
        QCOMPARE(first.header("content-range"), QByteArray("0-299/450"));
        const HttpResponse rest = server.api().send(
            "GET", "/rest/v1/companies?select=name&order=name.asc&offset=300", user.accessToken);
        QCOMPARE(rest.array().size(), 150);
        QCOMPARE(rest.header("content-range"), QByteArray("300-449/*"));
    }

    // With 1,000,000-character notes, rows is 67,108,864 / 1,000,000 + 2 = 67 + 2 = 69, so a
    // select of every row is about 69 MB of notes, past the 64 MB cap, and must be refused with
    // 413. A user of its own keeps other companies out; three of the rows still come back
    // normally.
    void oversizedResultsAreRefused() {
        const TestUser user = api().signUpAndSignIn(uniqueEmail("rest-large"));
        const QString notes(1000 * 1000, QLatin1Char('x')); // a row just under the body cap
        // A little past the 64 MB cap on a result.
        const qsizetype rows = 64 * 1024 * 1024 / notes.size() + 2;
        for (int i = 0; i < rows; ++i)
            api().sendJson("POST", "/rest/v1/companies", user.accessToken,
                           QJsonObject{{"name", QString::number(i)}, {"notes", notes}});
        const HttpResponse all = api().send("GET", "/rest/v1/companies?select=*", user.accessToken);
        QCOMPARE(all.status, 413);
        // The first 200 bytes of the body serve as the failure message.
        QVERIFY2(all.object().value("message").toString().contains("larger than 64 MB"), all.body.left(200));
        const HttpResponse some = api().send("GET", "/rest/v1/companies?select=*&limit=3", user.accessToken);
        QCOMPARE(some.status, 200);
        QCOMPARE(some.array().size(), 3);
    }
};

// Generates a main that runs the test slots without a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLocalBackendRest)
#include "test_local_backend_rest.moc"
