/*
 * Checks how the backend client turns queries, names, tokens, errors and settings into exactly the
 * bytes and values it uses, without contacting any server. Each query test builds a request with
 * `buildRequest` and compares its method, encoded target and headers. The encoding tests check
 * `percentEncode`, `encodeObjectPath`, `inListText` and `filterText` directly. The rest feed JSON
 * to `Session`, `BackendException` and `BackendConfig` and check what they keep, refuse or
 * compute, using fixed clocks so every expiry is a known number of seconds.
 */
#include <backend/backend_client.h>
#include <backend/backend_config.h>
#include <backend/backend_exception.h>
#include <backend/encoding.h>
#include <backend/pkce.h>
#include <backend/query_builder.h>
#include <backend/session.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

using namespace kit::backend;

using BuildQuery = std::function<void(QueryBuilder&)>;
// Lets `QFETCH` carry a lambda as a data column, so each query row can hold the builder calls it
// stands for.
Q_DECLARE_METATYPE(BuildQuery)

namespace {
// Drops scheme and host, so the expected targets in the data rows start at the path, for example
// "/rest/v1/interviews?select=%2A".
QByteArray pathAndQuery(const HttpRequest& r) {
    return r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}
// Header names match without regard to case, so asking for "Prefer" finds "prefer" as well.
QByteArray header(const HttpRequest& r, const QByteArray& name) {
    for (const auto& [k, v] : r.headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    // An absent header gives an empty array, so rows that expect no `Prefer` compare against
    // `QByteArray()`; a header sent with an empty value would look the same.
    return {};
}
} // namespace

class TestBackendWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void percentEncodesEverythingButUnreserved_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // Each row pairs a text with its expected bytes: every reserved or non-ASCII character
        // becomes %XX in upper-case hex, and only letters, digits and "-._~" pass through.
        QTest::newRow("plus") << "a+b" << QByteArray("a%2Bb");
        QTest::newRow("ampersand") << "a&b" << QByteArray("a%26b");
        QTest::newRow("comma") << "a,b" << QByteArray("a%2Cb");
        QTest::newRow("parentheses") << "(a)" << QByteArray("%28a%29");
        QTest::newRow("hash") << "a#b" << QByteArray("a%23b");
        QTest::newRow("question mark") << "a?b" << QByteArray("a%3Fb");
        QTest::newRow("percent") << "100%" << QByteArray("100%25");
        QTest::newRow("space") << "a b" << QByteArray("a%20b");
        QTest::newRow("double quote") << "\"a\"" << QByteArray("%22a%22");
        QTest::newRow("single quote") << "it's" << QByteArray("it%27s");
        QTest::newRow("equals and slash") << "a=b/c" << QByteArray("a%3Db%2Fc");
        // "ü" is two UTF-8 bytes and "€" is three, so they encode as %C3%BC and %E2%82%AC, with
        // the space as %20 and never "+".
        QTest::newRow("non-ASCII as UTF-8")
            << QString::fromUtf8("Zürich €") << QByteArray("Z%C3%BCrich%20%E2%82%AC");
        QTest::newRow("unreserved kept") << "Az09-._~" << QByteArray("Az09-._~");
    }
    void percentEncodesEverythingButUnreserved() {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(percentEncode(text), encoded);
        // What goes on the wire is what was encoded: QUrl must not re-normalise it.
        const QUrl url = QUrl::fromEncoded("http://h/p?x=eq." + encoded, QUrl::StrictMode);
        // Comparing the full string after a strict parse shows that QUrl neither decodes nor
        // re-cases any %XX the encoder produced.
        QCOMPARE(url.toEncoded(), QByteArray("http://h/p?x=eq." + encoded));
    }

    void objectPathsAreEncodedPerSegment() {
        // Slashes between segments are kept, while "?", "#", "%" and the space inside a name are
        // encoded, so a file name cannot start a query or a fragment.
        QCOMPARE(encodeObjectPath(QStringLiteral("attachments/company/c1/u_Offer letter?#%.pdf")),
                 QByteArray("attachments/company/c1/u_Offer%20letter%3F%23%25.pdf"));
    }

    void inListQuotesEveryValue() {
        // Every value is put in double quotes, the number 7 included; inner quotes and backslashes
        // get a backslash, so a comma inside "a,b" cannot split the list.
        QCOMPARE(inListText(
                     {QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("back\\slash"), 7}),
                 QStringLiteral(R"(("a,b","say \"hi\"","back\\slash","7"))"));
    }

    void filterTextKeepsIntegersWhole_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << QJsonValue(3) << "3";
        // One more than 2^53, a value a double cannot hold exactly; the expected text shows it is
        // printed from the integer, not rounded through a double.
        QTest::newRow("large qint64") << QJsonValue(qint64(9007199254740993)) << "9007199254740993";
        // An integral double prints without a fraction, so 5.0 filters as "5".
        QTest::newRow("integral double") << QJsonValue(5.0) << "5";
        QTest::newRow("fraction") << QJsonValue(0.1) << "0.1";
        QTest::newRow("bool") << QJsonValue(false) << "false";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "null";
        QTest::newRow("text") << QJsonValue(QStringLiteral("x y")) << "x y";
    }
    void filterTextKeepsIntegersWhole() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(filterText(value), text);
    }

    // Each row gives the builder calls, the HTTP method, the path and query, and the `Prefer`
    // header expected (empty for none).
    void queriesBuildTheServiceUrls_data() {
        using Build = BuildQuery;
        QTest::addColumn<Build>("build");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("prefer");
        QTest::newRow("select with embedded rows, filter, order, limit")
            << Build([](QueryBuilder& q) {
                   // Shows the defaults: `order` without options gives "desc.nullslast", and the
                   // select list's "*", "," and "()" are percent-encoded.
                   q.select(QStringLiteral("*, companies(name)"))
                       .eq(QStringLiteral("user_id"), QStringLiteral("u1"))
                       .order(QStringLiteral("created_at"))
                       .limit(10);
               })
            << QByteArray("GET")
            << QByteArray("/rest/v1/interviews?select=%2A%2Ccompanies%28name%29&user_id=eq.u1"
                          "&order=created_at.desc.nullslast&limit=10")
            << QByteArray();
        QTest::newRow("several orders with directions")
            << Build([](QueryBuilder& q) {
                   // Several `order` calls join into one `order` parameter, their comma encoded as
                   // %2C, in the order they were made.
                   q.select()
                       .order(QStringLiteral("order_index"), {.ascending = true})
                       .order(QStringLiteral("start_date"), {.ascending = false});
               })
            << QByteArray("GET")
            << QByteArray("/rest/v1/"
                          "interviews?select=%2A&order=order_index.asc.nullslast%2Cstart_date.desc.nullslast")
            << QByteArray();
        QTest::newRow("nulls first") << Build([](QueryBuilder& q) {
            q.select().order(QStringLiteral("name"), {.ascending = true, .nullsFirst = true});
        }) << QByteArray("GET") << QByteArray("/rest/v1/interviews?select=%2A&order=name.asc.nullsfirst")
                                     << QByteArray();
        QTest::newRow("every filter operator")
            << Build([](QueryBuilder& q) {
                   // Parameters appear in the order the filters were added; the value after "op."
                   // is percent-encoded, so the ":" in the timestamp becomes %3A and the `in` list
                   // arrives already quoted and encoded.
                   q.select(QStringLiteral("id"))
                       .neq(QStringLiteral("a"), 1)
                       .gt(QStringLiteral("b"), 2)
                       .gte(QStringLiteral("c"), QStringLiteral("2025-01-01T00:00:00Z"))
                       .lt(QStringLiteral("d"), 4.5)
                       .lte(QStringLiteral("e"), 5)
                       .like(QStringLiteral("f"), QStringLiteral("%x%"))
                       .ilike(QStringLiteral("g"), QStringLiteral("*y*"))
                       .in(QStringLiteral("h"), {QStringLiteral("p,q"), QStringLiteral("r")})
                       .is(QStringLiteral("i"), QJsonValue::Null)
                       .eq(QStringLiteral("j"), false);
               })
            << QByteArray("GET")
            << QByteArray(
                   "/rest/v1/interviews?select=id&a=neq.1&b=gt.2&c=gte.2025-01-01T00%3A00%3A00Z&d=lt.4.5"
                   "&e=lte.5&f=like.%25x%25&g=ilike.%2Ay%2A&h=in.%28%22p%2Cq%22%2C%22r%22%29&i=is.null&j=eq."
                   "false")
            << QByteArray();
        QTest::newRow("filter value with every special character")
            << Build([](QueryBuilder& q) {
                   q.select().eq(QStringLiteral("name"), QStringLiteral("A+B & C, (D) #1 100%"));
               })
            << QByteArray("GET")
            << QByteArray(
                   "/rest/v1/interviews?select=%2A&name=eq.A%2BB%20%26%20C%2C%20%28D%29%20%231%20100%25")
            << QByteArray();
        QTest::newRow("insert returning the row") << Build([](QueryBuilder& q) {
            // Adding `select()` after a write asks for the written rows back through
            // "return=representation".
            q.insert(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}).select();
        }) << QByteArray("POST") << QByteArray("/rest/v1/interviews?select=%2A")
                                                  << QByteArray("return=representation");
        QTest::newRow("upsert on a conflict target") << Build([](QueryBuilder& q) {
            // The conflict columns go into `on_conflict`, and an upsert always asks for
            // "resolution=merge-duplicates".
            q.upsert(QJsonObject{{QStringLiteral("interview_id"), QStringLiteral("i")}},
                     QStringLiteral("interview_id,contact_id"));
        }) << QByteArray("POST") << QByteArray("/rest/v1/interviews?on_conflict=interview_id%2Ccontact_id")
                                                     << QByteArray("resolution=merge-duplicates");
        // Upsert with `select()` joins both preferences with a comma, merging first.
        QTest::newRow("upsert returning rows")
            << Build([](QueryBuilder& q) { q.upsert(QJsonArray{QJsonObject{}}).select(); })
            << QByteArray("POST") << QByteArray("/rest/v1/interviews?select=%2A")
            << QByteArray("resolution=merge-duplicates,return=representation");
        QTest::newRow("update by id") << Build([](QueryBuilder& q) {
            // Update and delete send no `Prefer`, so they do not ask for the changed rows back.
            q.update(QJsonObject{{QStringLiteral("notes"), QStringLiteral("n")}})
                .eq(QStringLiteral("id"), QStringLiteral("x"));
        }) << QByteArray("PATCH") << QByteArray("/rest/v1/interviews?id=eq.x")
                                      << QByteArray();
        QTest::newRow("delete by two columns") << Build([](QueryBuilder& q) {
            q.del()
                .eq(QStringLiteral("interview_id"), QStringLiteral("i"))
                .eq(QStringLiteral("contact_id"), QStringLiteral("c"));
        }) << QByteArray("DELETE") << QByteArray("/rest/v1/interviews?interview_id=eq.i&contact_id=eq.c")
                                               << QByteArray();
    }
    void queriesBuildTheServiceUrls() {
        QFETCH(BuildQuery, build);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, prefer);
        // The address is never contacted: requests are only built, never sent.
        BackendClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"));
        QueryBuilder q = client.from(QStringLiteral("interviews"));
        build(q);
        const HttpRequest r = q.buildRequest();
        QCOMPARE(r.method, method);
        QCOMPARE(pathAndQuery(r), target);
        QCOMPARE(header(r, "Prefer"), prefer);
        // Every built query, whatever its method, asks for JSON.
        QCOMPARE(header(r, "Accept"), QByteArray("application/json"));
    }

    void singleAsksForOneObjectAndWritesKeepIntegers() {
        BackendClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"));
        // `buildRequest(true)` is the single-row form: it asks for one object instead of an array.
        const HttpRequest r = client.from(QStringLiteral("companies"))
                                  .insert(QJsonObject{{QStringLiteral("interest_level"), 3},
                                                      {QStringLiteral("big"), qint64(9007199254740993)},
                                                      {QStringLiteral("ratio"), 0.5}})
                                  .select()
                                  .buildRequest(true);
        QCOMPARE(header(r, "Accept"), QByteArray("application/vnd.pgrst.object+json"));
        QCOMPARE(header(r, "Content-Type"), QByteArray("application/json"));
        // QJsonObject writes keys in sorted order, and the integers appear without a decimal
        // point, the one above 2^53 exactly.
        QCOMPARE(r.body, QByteArray(R"({"big":9007199254740993,"interest_level":3,"ratio":0.5})"));
    }

    void namesThatAreNotIdentifiersAreRefused() {
        BackendClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"));
        // Each bad name throws `std::invalid_argument` as soon as it is passed, before any request
        // exists; "x.asc" is refused too, so a direction can only come through the order options.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, client.from(QStringLiteral("companies;drop")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 client.from(QStringLiteral("companies")).eq(QStringLiteral("a&b=c"), 1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 client.from(QStringLiteral("companies")).order(QStringLiteral("x.asc")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 client.from(QStringLiteral("companies")).select(QStringLiteral("a&b")));
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            client.from(QStringLiteral("companies")).upsert(QJsonObject{}, QStringLiteral("a;b")));
    }

    // A fixed verifier and its known S256 challenge; any change in hashing or base64url padding
    // would break the match.
    void pkceChallengeMatchesTheRfcExample() {
        QCOMPARE(pkce::challengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void pkceVerifiersAreFreshAndWellFormed() {
        // Base64url characters only, 43 to 128 of them.
        static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43,128}$"));
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i) {
            const QString v = pkce::generateVerifier();
            QVERIFY2(form.match(v).hasMatch(), qPrintable(v));
            seen.insert(v);
        }
        // Twenty distinct values from twenty calls show each verifier is freshly generated.
        QCOMPARE(seen.size(), 20);
    }

    // `valid` tells whether a session is expected; `expiresAt` is checked only for valid rows, so
    // invalid rows carry 0.
    void sessionJsonIsRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("expiresAt");
        const QByteArray user = R"("user":{"id":"u1","email":"a@b.c"})";
        QTest::newRow("token answer with expires_at")
            << QByteArray(
                   R"({"access_token":"a","refresh_token":"r","expires_in":3600,"expires_at":1700003600,)" +
                   user + "}")
            << true << qint64(1700003600);
        // Without `expires_at` the expiry counts from `now`: 1700000000.5 s plus 60 gives
        // 1700000060 once the half second is truncated.
        QTest::newRow("expires_in alone counts from now")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":60,)" + user + "}") << true
            << qint64(1700000060);
        // Rows from here on lack a required field, give one the wrong type, or hold an expiry out
        // of range; each must give no session rather than a partial one.
        QTest::newRow("no refresh token")
            << QByteArray(R"({"access_token":"a","expires_at":1,)" + user + "}") << false << qint64(0);
        QTest::newRow("no user") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":1})")
                                 << false << qint64(0);
        QTest::newRow("user without id")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":1,"user":{"email":"x"}})")
            << false << qint64(0);
        QTest::newRow("no expiry") << QByteArray(R"({"access_token":"a","refresh_token":"r",)" + user + "}")
                                   << false << qint64(0);
        QTest::newRow("token of the wrong type")
            << QByteArray(R"({"access_token":5,"refresh_token":"r","expires_at":1,)" + user + "}") << false
            << qint64(0);
        QTest::newRow("a huge expires_at")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":1e300,)" + user + "}")
            << false << qint64(0);
        QTest::newRow("a negative expires_at")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":-1e20,)" + user + "}")
            << false << qint64(0);
        QTest::newRow("an expires_at past year 9999")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":253402300800,)" + user +
                          "}")
            << false << qint64(0);
        QTest::newRow("a huge expires_in")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":1e16,)" + user + "}")
            << false << qint64(0);
        // A valid `expires_at` beside it does not rescue a huge `expires_in`; the session is still
        // refused.
        QTest::newRow("a huge expires_in beside expires_at")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":1e16,"expires_at":1,)" +
                          user + "}")
            << false << qint64(0);
    }
    void sessionJsonIsRead() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(qint64, expiresAt);
        // Half a second past a whole second, so the expected seconds also show truncation.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC);
        const auto session = Session::fromJson(QJsonDocument::fromJson(json).object(), now);
        QCOMPARE(session.has_value(), valid);
        if (!session)
            return;
        QCOMPARE(session->expiresAt.toSecsSinceEpoch(), expiresAt);
        QCOMPARE(session->user.id, QStringLiteral("u1"));
        QCOMPARE(session->user.email, QStringLiteral("a@b.c"));
        // Stored and read back, it is the same session.
        const auto again = Session::fromJson(session->toJson(), now.addDays(1));
        QVERIFY(again);
        QCOMPARE(again->accessToken, session->accessToken);
        QCOMPARE(again->refreshToken, session->refreshToken);
        QCOMPARE(again->expiresAt, session->expiresAt);
        QCOMPARE(again->user.raw, session->user.raw);
    }

    // A token answer lasts its `expires_in` from when it was asked for here, whatever the service's clock
    // says.
    void anAnswerLastsFromItsArrival_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expiresAt");
        const QByteArray user = R"("user":{"id":"u1","email":"a@b.c"})";
        // 1699996400 is 7200 s before `sent` plus 3600, yet the expiry is still 1700003600,
        // because `expires_in` wins over the service's `expires_at`.
        QTest::newRow("the service's clock two hours behind")
            << QByteArray(
                   R"({"access_token":"a","refresh_token":"r","expires_in":3600,"expires_at":1699996400,)" +
                   user + "}")
            << qint64(1700003600);
        QTest::newRow("the service's clock two hours ahead")
            << QByteArray(
                   R"({"access_token":"a","refresh_token":"r","expires_in":3600,"expires_at":1700010800,)" +
                   user + "}")
            << qint64(1700003600);
        // With no `expires_in`, the service's `expires_at` is taken as it is.
        QTest::newRow("expires_at alone")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":1700000100,)" + user + "}")
            << qint64(1700000100);
    }
    void anAnswerLastsFromItsArrival() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expiresAt);
        const QDateTime sent = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        const auto session = Session::fromAnswer(QJsonDocument::fromJson(json).object(), sent);
        QVERIFY(session);
        QCOMPARE(session->expiresAt.toSecsSinceEpoch(), expiresAt);
        // Every row leaves at least 100 s, so none is within 30 s of expiry at `sent`.
        QVERIFY(!session->expiresWithin(30, sent));
    }

    // Each row is a status and body in one of the services' error shapes, with the message and
    // code expected from it.
    void serviceErrorsKeepMessageStatusAndCode_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        // The code comes from `error_code`, not from the numeric `code`, and the message from
        // `msg`.
        QTest::newRow("auth msg")
            << 400
            << QByteArray(
                   R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})")
            << "Invalid login credentials"
            << "invalid_credentials";
        QTest::newRow("oauth style")
            << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Email not confirmed"})")
            << "Email not confirmed"
            << "invalid_grant";
        QTest::newRow("rest")
            << 406
            << QByteArray(
                   R"({"code":"PGRST116","details":"0 rows","hint":null,"message":"JSON object requested, multiple (or no) rows returned"})")
            << "JSON object requested, multiple (or no) rows returned"
            << "PGRST116";
        // Here `error` gives the code because `message` supplies the text; with `error` alone, as
        // in the next row, it becomes the message and the code stays empty.
        QTest::newRow("storage")
            << 404 << QByteArray(R"({"statusCode":"404","error":"not_found","message":"Object not found"})")
            << "Object not found"
            << "not_found";
        QTest::newRow("error alone") << 403 << QByteArray(R"({"error":"Forbidden"})") << "Forbidden"
                                     << "";
        // A body that is not JSON yields a generic message naming the status, and no code.
        QTest::newRow("not JSON") << 502 << QByteArray("<html>Bad gateway</html>")
                                  << "The server answered with status 502."
                                  << "";
    }
    void serviceErrorsKeepMessageStatusAndCode() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        const BackendException e = BackendException::fromResponse(status, body);
        QCOMPARE(e.message(), message);
        // `what()` must carry the same text, so code that catches std::exception still shows the
        // server's message.
        QCOMPARE(QString::fromStdString(e.what()), message);
        QCOMPARE(e.status(), status);
        QCOMPARE(e.code(), code);
        QVERIFY(!e.isNetworkError());
    }

    // `auth` picks the class whose name prefixes the line; `text` is the whole line `describe()`
    // must give.
    void oneLineHoldsMessageStatusAndCode_data() {
        QTest::addColumn<bool>("auth");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused sign-in") << true << 400 << "invalid_credentials"
                                         << "AuthException: Failed (status 400, code invalid_credentials)";
        QTest::newRow("no code") << false << 500 << ""
                                 << "BackendException: Failed (status 500)";
        // With status 0, the rows show "network failure" beside the codes network_error and
        // timeout, while an own code such as browser_not_opened is printed alone.
        QTest::newRow("refused connection") << true << 0 << "network_error"
                                            << "AuthException: Failed (network failure, code network_error)";
        QTest::newRow("timed out") << false << 0 << "timeout"
                                   << "BackendException: Failed (network failure, code timeout)";
        QTest::newRow("no answer, own code") << true << 0 << "browser_not_opened"
                                             << "AuthException: Failed (code browser_not_opened)";
    }
    void oneLineHoldsMessageStatusAndCode() {
        QFETCH(bool, auth);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, text);
        const QString message = QStringLiteral("Failed");
        if (auth)
            QCOMPARE(AuthException(message, status, code).describe(), text);
        else
            QCOMPARE(BackendException(message, status, code).describe(), text);
    }

    void configTakesEnvironmentOverrides() {
        // Both variables are cleared first so values left in the environment cannot change the
        // build defaults checked next.
        qunsetenv("VORLIN_BACKEND_URL");
        qunsetenv("VORLIN_BACKEND_ANON_KEY");
        auto c = BackendConfig::fromBuild(QStringLiteral("https://p.example"), QStringLiteral("k"));
        QCOMPARE(c.url, QStringLiteral("https://p.example"));
        QCOMPARE(c.anonKey, QStringLiteral("k"));
        qputenv("VORLIN_BACKEND_URL", "http://127.0.0.1:5555");
        // An empty key variable does not override: the build's "k" is kept, while the non-empty
        // URL variable replaces the build URL.
        qputenv("VORLIN_BACKEND_ANON_KEY", "");
        c = BackendConfig::fromBuild(QStringLiteral("https://p.example"), QStringLiteral("k"));
        QCOMPARE(c.url, QStringLiteral("http://127.0.0.1:5555"));
        QCOMPARE(c.anonKey, QStringLiteral("k"));
        // Removing the URL override keeps it from reaching later tests in the same process.
        qunsetenv("VORLIN_BACKEND_URL");
    }
};

QTEST_GUILESS_MAIN(TestBackendWire)
#include "test_backend_wire.moc"
