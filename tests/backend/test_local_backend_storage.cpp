// The storage service of the local backend over the wire: upload, signed URLs, removal and the limits
// on what a request may carry.
#include "backend_api.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

#include <optional>

using namespace test_support;

// QtTest runs the private slots in declaration order after initTestCase, which fills m_api and
// m_user once for every test. Most tests put a fresh UUID in front of their object names, so rows
// and repeated runs never reach a key that an earlier upload already holds.
class TestLocalBackendStorage : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    // The signed-in user shared by all tests: its id is the folder segment in path() and its
    // access token is what token() returns. It is set only in initTestCase.
    TestUser m_user;

    // Dereferences the optional without a check, so it may be called only after initTestCase has
    // emplaced the BackendApi.
    const BackendApi& api() const { return *m_api; }
    QByteArray token() const { return m_user.accessToken; }

    // An object path of this user with every segment percent-encoded.
    QString path(const QString& name) const {
        // Only the name goes through encodeComponent. The fixed prefix and the user id are joined
        // as they are, so callers pass a bare file name and get back a path ready to put into a
        // request URL.
        return "attachments/company/" + m_user.id + "/" + QString::fromLatin1(encodeComponent(name));
    }
    // Sends the bytes as the raw request body to the documents bucket. x-upsert decides whether an
    // existing key may be overwritten, and the cache-control value is what a later download
    // returns in its Cache-Control header.
    HttpResponse upload(const QString& encodedPath, const QByteArray& bytes, bool upsert = false,
                        const QByteArray& type = "application/pdf") const {
        return api().send("POST", "/storage/v1/object/documents/" + encodedPath, token(), bytes,
                          {{"Content-Type", type},
                           {"x-upsert", upsert ? "true" : "false"},
                           {"cache-control", "max-age=3600"}});
    }
    // Asks for a signed URL valid for expiresIn seconds. The signedURL in the reply is relative to
    // /storage/v1, which is why open() puts that prefix in front.
    HttpResponse sign(const QString& encodedPath, int expiresIn = 3600) const {
        return api().sendJson("POST", "/storage/v1/object/sign/documents/" + encodedPath, token(),
                              QJsonObject{{"expiresIn", expiresIn}});
    }
    // Sends no token, so access rests only on the token in the query. QUrl::fromEncoded keeps the
    // escapes exactly as given, so the server sees the path byte for byte as the signature service
    // issued it.
    HttpResponse open(const QString& signedUrl) const {
        return sendRequestSync("GET",
                               QUrl::fromEncoded((api().env().url + "/storage/v1" + signedUrl).toUtf8()));
    }

private Q_SLOTS:
    // Any exception from constructing the API or from signing up becomes a QFAIL. When
    // initTestCase fails, QtTest runs none of the test functions, so none of them meets an empty
    // m_api.
    void initTestCase() {
        try {
            m_api.emplace();
            m_user = api().signUpAndSignIn(uniqueEmail("storage"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Each row is a name that the key rules accept: a plain name, one with a blank, and one with
    // the marks the row title names.
    void uploadSignAndDownload_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "u_offer.pdf";
        QTest::newRow("blank") << "u_Offer letter.pdf";
        QTest::newRow("signs that every hosted storage signs") << "u_a(b)!c*d'e-f_g h.pdf";
    }
    // One key goes through its whole life here: the first upload, a signed download, an upload
    // refused without upsert, and an upsert that replaces both the bytes and the content type.
    void uploadSignAndDownload() {
        QFETCH(QString, name);
        // The UUID keeps each row on a new key. Reusing a key would make the first upload fail
        // with the conflict that this test expects only later.
        const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces) + name;
        const QString p = path(unique);
        const HttpResponse up = upload(p, "%PDF-1.4 bytes");
        QCOMPARE(up.status, 200);
        // The returned Key holds the bucket name and the decoded name, not the encoded path that
        // was sent, so the server decodes the path before storing.
        QCOMPARE(up.object().value("Key").toString(),
                 "documents/attachments/company/" + m_user.id + "/" + unique);

        const HttpResponse signedUrl = sign(p);
        QCOMPARE(signedUrl.status, 200);
        const QString url = signedUrl.object().value("signedURL").toString();
        QVERIFY(url.startsWith("/object/sign/documents/"));
        QVERIFY(url.contains("?token="));
        const HttpResponse file = open(url);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, QByteArray("%PDF-1.4 bytes"));
        QCOMPARE(file.header("Content-Type"), QByteArray("application/pdf"));
        QCOMPARE(file.header("Cache-Control"), QByteArray("max-age=3600"));

        // Without upsert the HTTP status is 400, while the body reports the conflict as the string
        // "409".
        const HttpResponse again = upload(p, "other bytes");
        QCOMPARE(again.status, 400);
        QCOMPARE(again.object().value("statusCode").toString(), QString("409"));
        QCOMPARE(again.object().value("message").toString(), QString("The resource already exists"));
        // The signed URL from before still serves the first bytes, which shows that the refused
        // upload changed nothing.
        QCOMPARE(open(url).body, QByteArray("%PDF-1.4 bytes"));
        // An upsert with a new type replaces both body and type. The object is signed afresh
        // before the check, and the new Content-Type comes back on download.
        QCOMPARE(upload(p, "replaced", true, "text/plain").status, 200);
        const HttpResponse replaced = open(sign(p).object().value("signedURL").toString());
        QCOMPARE(replaced.body, QByteArray("replaced"));
        QCOMPARE(replaced.header("Content-Type"), QByteArray("text/plain"));
    }

    // Names with characters outside the accepted set: non-ASCII letters, '#', brackets, '%' and a
    // tab.
    void newKeysOutsideTheHostedCharactersAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("umlaut") << "Lebenslauf_Müller.pdf";
        QTest::newRow("japanese") << "履歴書.pdf";
        QTest::newRow("hash and brackets") << "offer #2 [final].pdf";
        QTest::newRow("percent") << "100%.pdf";
        QTest::newRow("tab") << "a\tb.pdf";
    }
    // The error message carries the decoded key built on the next line, not the encoded path that
    // was sent.
    void newKeysOutsideTheHostedCharactersAreRefused() {
        QFETCH(QString, name);
        const QString key = "attachments/company/" + m_user.id + "/" + name;
        const HttpResponse up = upload(path(name), "%PDF-1.4 bytes");
        QCOMPARE(up.status, 400);
        QCOMPARE(up.object(), QJsonObject({{"statusCode", "400"},
                                           {"code", "InvalidKey"},
                                           {"error", "InvalidKey"},
                                           {"message", "Invalid key: " + key}}));
        // nothing stored: not found, or a key no object can have
        const QString signing = sign(path(name)).object().value("statusCode").toString();
        // Either answer shows that the refused upload stored nothing, so both are accepted.
        QVERIFY2(signing == "404" || signing == "400", qPrintable(signing));
    }

    // Signed over decodeURI of the path as sent, checked against the decoded path: the escapes that
    // decodeURI keeps (, + & = ; : @ $ ?) make a signature that never matches.
    void signaturesFollowTheHostedPathRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent"); // the name's segment as the request sends it
        QTest::addColumn<bool>("opens");
        // Each of the nine characters gives a row in which the name is sent fully encoded. The
        // escape stays in the signed path, so opens is false.
        for (const char* sign : {",", "+", "&", "=", ";", ":", "@", "$", "?"}) {
            const QString name = QStringLiteral("CV%1 final.pdf").arg(QLatin1String(sign));
            QTest::addRow("'%s' encoded", sign)
                << name << QString::fromLatin1(encodeComponent(name)) << false;
        }
        // None of these characters is one whose escape decodeURI keeps, so the signed path and the
        // decoded path agree and the URL opens.
        QTest::newRow("blank, brackets and marks")
            << "ok (1) !*'-_.pdf" << QString::fromLatin1(encodeComponent("ok (1) !*'-_.pdf")) << true;
        // The comma is sent unescaped, so there is no escape for decodeURI to keep and the
        // signature matches. The same character fails only when it is encoded.
        QTest::newRow("comma sent bare") << "a,b.pdf"
                                         << "a,b.pdf" << true;
    }
    // The test uploads under the encoded path and signs it, then checks whether the signed URL
    // opens as the row expects. The owner's download and the removal must work in every row.
    void signaturesFollowTheHostedPathRules() {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        QFETCH(bool, opens);
        // The trailing underscore separates the UUID from the row's segment. path() encodes only
        // the UUID part, and sent is appended already in its wire form.
        const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces) + "_";
        const QString encoded = path(unique) + sent;
        QCOMPARE(upload(encoded, "%PDF-1.4 signed").status, 200);
        const HttpResponse signedUrl = sign(encoded);
        QCOMPARE(signedUrl.status, 200);
        const QString url = signedUrl.object().value("signedURL").toString();
        const HttpResponse file = open(url);
        if (opens) {
            QCOMPARE(file.status, 200);
            QCOMPARE(file.body, QByteArray("%PDF-1.4 signed"));
        } else {
            // A failing URL still holds a percent escape, the one decodeURI left in place.
            QVERIFY(url.contains("%"));
            QCOMPARE(file.status, 400);
            QCOMPARE(file.object().value("code").toString(), QString("InvalidSignature"));
            QCOMPARE(file.object().value("message").toString(),
                     QString("The url do not match the signature"));
        }
        // the owner's own download opens every key, whatever its characters
        const HttpResponse own =
            api().send("GET", "/storage/v1/object/authenticated/documents/" + encoded, token());
        QCOMPARE(own.status, 200);
        QCOMPARE(own.body, QByteArray("%PDF-1.4 signed"));
        // The removal names the decoded key (unique + name). One removed entry shows that the
        // object sent encoded was stored under that decoded key, and it also clears the object
        // away.
        QCOMPARE(api()
                     .sendJson("DELETE", "/storage/v1/object/documents", token(),
                               QJsonObject{{"prefixes", QJsonArray{"attachments/company/" + m_user.id + "/" +
                                                                   unique + name}}})
                     .array()
                     .size(),
                 1);
    }

    // The owner's authenticated route serves the bytes. Another user and a request without a token
    // both get NoSuchKey, the same answer as for a missing object, while a malformed token gets
    // AccessDenied.
    void theOwnersDownloadServesOnlyWhatTheCallerMayRead() {
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_own.pdf");
        const QByteArray bytes = "%PDF-1.4 only mine";
        QCOMPARE(upload(p, bytes).status, 200);
        const QString route = "/storage/v1/object/authenticated/documents/" + p;
        const HttpResponse own = api().send("GET", route, token());
        QCOMPARE(own.status, 200);
        QCOMPARE(own.body, bytes);
        QCOMPARE(own.header("Content-Type"), QByteArray("application/pdf"));
        QCOMPARE(own.header("X-Content-Type-Options"), QByteArray("nosniff"));

        const TestUser other = api().signUpAndSignIn(uniqueEmail("storage-own"));
        // The second entry is an empty token, so the request goes out with no valid user.
        for (const QByteArray& as : {other.accessToken, QByteArray()}) {
            const HttpResponse refused = api().send("GET", route, as);
            QCOMPARE(refused.status, 400);
            QCOMPARE(refused.object().value("code").toString(), QString("NoSuchKey"));
            // The refusal must not leak any of the stored bytes in its body.
            QVERIFY(!refused.body.contains(bytes));
        }
        // A token that cannot be parsed is answered differently from a valid token of the wrong
        // user: the body carries 403 and AccessDenied instead of NoSuchKey.
        const HttpResponse forged = api().send("GET", route, "not.a.token");
        QCOMPARE(forged.status, 400);
        QCOMPARE(forged.object().value("statusCode").toString(), QString("403"));
        QCOMPARE(forged.object().value("code").toString(), QString("AccessDenied"));
        // a bucket called "authenticated" is still a bucket for an upload
        QCOMPARE(api()
                     .send("POST", "/storage/v1/object/authenticated/x.pdf", token(), "x",
                           {{"Content-Type", "application/pdf"}})
                     .object()
                     .value("code")
                     .toString(),
                 QString("NoSuchBucket"));
    }

    // Rows cover HEAD with no range, a range inside the object and a range past its end, on both
    // the owner's route and a signed URL, plus one GET with a range on a signed URL.
    void headAnswersTheWholeObjectWhateverTheRange_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<bool>("signedUrl");
        QTest::newRow("HEAD, owner") << QByteArray("HEAD") << QByteArray() << false;
        QTest::newRow("HEAD with a range, owner") << QByteArray("HEAD") << QByteArray("bytes=0-3") << false;
        QTest::newRow("HEAD with a range past the end, owner")
            << QByteArray("HEAD") << QByteArray("bytes=500-900") << false;
        QTest::newRow("HEAD with a range, signed") << QByteArray("HEAD") << QByteArray("bytes=2-") << true;
        QTest::newRow("GET with a range, signed") << QByteArray("GET") << QByteArray("bytes=0-3") << true;
    }
    // Every row expects a full 200 answer: the Range header is ignored. With the 21-byte body
    // below, "bytes=0-3" would select 4 bytes, yet Content-Length must stay 21 and no
    // Content-Range may appear.
    void headAnswersTheWholeObjectWhateverTheRange() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, range);
        QFETCH(bool, signedUrl);
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_head.pdf");
        const QByteArray bytes = "%PDF-1.4 twenty bytes";
        QCOMPARE(upload(p, bytes).status, 200);
        // A Range header is added only when the row has one, so the first row sends a plain HEAD.
        Headers headers;
        if (!range.isEmpty())
            headers.append({"Range", range});
        HttpResponse r;
        if (signedUrl) {
            const QString url = sign(p).object().value("signedURL").toString();
            r = sendRequestSync(method, QUrl::fromEncoded((api().env().url + "/storage/v1" + url).toUtf8()),
                                headers);
        } else {
            // The empty {} is the body. The owner's route needs the token, unlike the signed
            // branch above.
            r = api().send(method, "/storage/v1/object/authenticated/documents/" + p, token(), {}, headers);
        }
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Length"), QByteArray::number(bytes.size()));
        QVERIFY(r.header("Content-Range").isEmpty());
        // HEAD brings no body even though Content-Length says 21. GET brings all 21 bytes despite
        // its 4-byte range.
        QCOMPARE(r.body, method == "HEAD" ? QByteArray() : bytes);
    }

    // Stores 1501 objects in one folder and shows that a single list call returns at most 1500
    // entries, even when a larger limit is asked for.
    void aListAnswersAtMost1500EntriesPerCall() {
        const QString folder =
            "attachments/company/" + m_user.id + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        constexpr int stored = 1501;
        // Names are padded with zeros to four digits (0000.txt … 1500.txt), so name order equals
        // numeric order, and the last entry of a page can be predicted. QCOMPARE inside the loop
        // ends the test at the first failed upload.
        for (int i = 0; i < stored; ++i)
            QCOMPARE(api()
                         .send("POST",
                               "/storage/v1/object/documents/" + folder +
                                   QStringLiteral("/%1.txt").arg(i, 4, 10, QChar('0')),
                               token(), "x", {{"Content-Type", "text/plain"}})
                         .status,
                     200);
        // Posts prefix, limit and offset to the list route and returns the JSON array of entries.
        const auto page = [&](int limit, int offset) {
            return api()
                .sendJson("POST", "/storage/v1/object/list/documents", token(),
                          QJsonObject{{"prefix", folder}, {"limit", limit}, {"offset", offset}})
                .array();
        };
        // With limit 5000 the first page stops at 1500 entries, the last being 1499.txt.
        const QJsonArray first = page(5000, 0);
        QCOMPARE(first.size(), 1500);
        QCOMPARE(first.last().toObject().value("name").toString(), QString("1499.txt"));
        // Offset 1500 leaves only the 1501st object, 1500.txt.
        const QJsonArray rest = page(5000, 1500);
        QCOMPARE(rest.size(), 1);
        QCOMPARE(rest.first().toObject().value("name").toString(), QString("1500.txt"));
        // With a limit under the cap the usual arithmetic holds: 1501 − 1000 = 501 entries remain
        // after offset 1000, fewer than the asked-for 1000.
        QCOMPARE(page(1000, 1000).size(), 501);
    }

    // The download query parameter sets an attachment Content-Disposition. A given name is used as
    // it is, an empty value falls back to the key's last segment, and without the parameter no
    // such header is sent.
    void aDownloadIsSavedUnderTheNameItAsksFor() {
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_Lebenslauf_Muller.pdf");
        QCOMPARE(upload(p, "%PDF-1.4 cv").status, 200);
        const QString url = sign(p).object().value("signedURL").toString();
        const QString name = QString::fromUtf8("Lebenslauf_Müller #2.pdf");
        // The name is percent-encoded before it goes into the query, so '#' cannot start a
        // fragment and 'ü' travels as its UTF-8 bytes. The header must carry the same encoding in
        // filename*.
        const HttpResponse file =
            open(url + "&download=" + QString::fromLatin1(QUrl::toPercentEncoding(name)));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, QByteArray("%PDF-1.4 cv"));
        QCOMPARE(file.header("Content-Disposition"),
                 "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name));
        // without a name of its own, the key's last segment
        QCOMPARE(open(url + "&download=").header("Content-Disposition"),
                 "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(p.section('/', -1)));
        // Without the download parameter no Content-Disposition is sent, so a PDF is shown in
        // place.
        QVERIFY(open(url).header("Content-Disposition").isEmpty());
    }

    // The body is one byte over 50 MiB (52,428,801 bytes). The answer is a real 413, unlike most
    // refusals here, which travel as 400 with the code in the body.
    void anObjectPastTheFileSizeLimitIsRefused() {
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_big.bin");
        const HttpResponse refused =
            upload(p, QByteArray(50 * 1024 * 1024 + 1, 'x'), false, "application/octet-stream");
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.object().value("statusCode").toString(), QString("413"));
        QCOMPARE(refused.object().value("error").toString(), QString("Payload too large"));
        QCOMPARE(refused.object().value("message").toString(),
                 QString("The object exceeded the maximum allowed size"));
        QCOMPARE(sign(p).object().value("statusCode").toString(), QString("404"));
    }

    void controlCharactersInTheContentTypeAreRefused_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("form");
        // The explicit length of 12 keeps the NUL and the 'x' after it. The plain char-pointer
        // constructor would stop at the NUL and leave "text/plain".
        QTest::newRow("nul in the header") << QByteArray("text/plain\x00x", 12) << false;
        QTest::newRow("escape in the header") << QByteArray("text/plain\x1b") << false;
        QTest::newRow("nul in the form") << QByteArray("text/plain\x00x", 12) << true;
        // The literal is split so that the hex escape ends after 07. Written as one string,
        // "\x07ain" would read the 'a' as a further hex digit.
        QTest::newRow("bell in the form") << QByteArray("text/pl\x07"
                                                        "ain")
                                          << true;
    }
    // In one case the type travels in the part header of a multipart form, in the other in the
    // request header itself. Both must be refused with 400, and signing afterwards must find
    // nothing stored.
    void controlCharactersInTheContentTypeAreRefused() {
        QFETCH(QByteArray, type);
        QFETCH(bool, form);
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_typed.txt");
        if (form) {
            // A single file part with an empty field name and the file name "blob", whose part
            // header carries the row's type.
            const QByteArray boundary = "----vorlinFormBoundaryCtl";
            const QByteArray body = "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                                    "Content-Type: " +
                                    type + "\r\n\r\nbytes\r\n--" + boundary + "--\r\n";
            const HttpResponse r =
                api().send("POST", "/storage/v1/object/documents/" + p, token(), body,
                           {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
            QCOMPARE(r.status, 400);
            QCOMPARE(r.object().value("statusCode").toString(), QString("400"));
        } else {
            // sent as it is: an HTTP client library may refuse such a header
            QTcpSocket socket;
            // A raw socket sends the header bytes as they are; only the server's own parser judges
            // them.
            const QUrl base(api().env().url);
            socket.connectToHost(base.host(), quint16(base.port()));
            QVERIFY(socket.waitForConnected(5000));
            // A hand-built HTTP/1.1 request carrying the apikey and bearer headers. Content-Length
            // 5 matches the five-byte body "bytes", so the server reads a complete request.
            socket.write("POST /storage/v1/object/documents/" + p.toUtf8() +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + api().env().anonKey.toUtf8() +
                         "\r\nAuthorization: Bearer " + token() + "\r\nContent-Type: " + type +
                         "\r\nContent-Length: 5\r\n\r\nbytes");
            QByteArray answer;
            // The macro re-evaluates the expression, appending whatever has arrived, until the
            // blank line ending the response headers shows up or 5000 ms pass. It processes events
            // between tries.
            QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 5000);
            // Only the status line is checked. The whole answer is printed if it differs.
            QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
        }
        // Signing the key gives 404 in both cases, so nothing was stored.
        QCOMPARE(sign(p).object().value("statusCode").toString(), QString("404"));
    }

    // The account's deletion takes the objects the storage service still holds for the user, with their
    // files, whether or not the application removed them first.
    void deletingTheAccountRemovesItsObjects() {
        // Two new users: one whose account is deleted, and a bystander whose object in the same
        // folder must survive.
        const TestUser gone = api().signUpAndSignIn(uniqueEmail("storage-account"));
        const TestUser other = api().signUpAndSignIn(uniqueEmail("storage-bystander"));
        // Returns the Id from the upload reply. It is empty when the upload failed, which the
        // check below reports.
        const auto store = [&](const TestUser& owner, const QString& key) {
            const HttpResponse up = api().send("POST", "/storage/v1/object/documents/" + key,
                                               owner.accessToken, "bytes", {{"Content-Type", "text/plain"}});
            return up.object().value("Id").toString();
        };
        const QString folder = "attachments/company/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // One object lies in the shared folder and one under an "elsewhere-" prefix outside
        // attachments/company. Deletion has to find both.
        const QStringList ids{store(gone, folder + "/a.txt"), store(gone, "elsewhere-" + gone.id + "/b.txt")};
        const QString kept = store(other, folder + "/c.txt");
        // Object files are kept in data/objects beside the env file named by the environment
        // variable, one file per object Id.
        const QDir objects(
            QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).dir().filePath("data/objects"));
        for (const QString& id : ids + QStringList{kept})
            QVERIFY2(!id.isEmpty() && objects.exists(id), qPrintable(id));

        const HttpResponse deleted = api().send("POST", "/rest/v1/rpc/delete_account", gone.accessToken, "{}",
                                                {{"Content-Type", "application/json"}});
        // Any 2xx status is accepted; the body is printed otherwise.
        QVERIFY2(deleted.status / 100 == 2, deleted.body.constData());

        // The files of both of the deleted user's objects are gone. The bystander's file is
        // checked next and must still exist.
        for (const QString& id : ids)
            QVERIFY2(!objects.exists(id), qPrintable(id));
        QVERIFY(objects.exists(kept));
        // The listing uses the service key, because a user's own list shows only that caller's
        // objects (see the listing test).
        const QByteArray service = api().env().serviceKey.toUtf8();
        const auto listed = [&](const QString& prefix) {
            QStringList names;
            for (const QJsonValue& v : api()
                                           .sendJson("POST", "/storage/v1/object/list/documents", service,
                                                     QJsonObject{{"prefix", prefix}})
                                           .array())
                names << v.toObject().value("name").toString();
            return names;
        };
        // Only the bystander's c.txt is left in the shared folder.
        QCOMPARE(listed(folder), QStringList{"c.txt"});
        QCOMPARE(listed("elsewhere-" + gone.id), QStringList());
    }

    // Type matching ignores case and parameters. It refuses lists, types without a subtype,
    // unparseable values, unknown image types and anything outside the accepted few, so these are
    // sent as downloads.
    void onlyHarmlessTypesAreShownInPlace_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("html") << QByteArray("text/html") << false;
        QTest::newRow("html with charset") << QByteArray("Text/HTML; charset=utf-8") << false;
        QTest::newRow("svg") << QByteArray("image/svg+xml") << false;
        QTest::newRow("script") << QByteArray("application/javascript") << false;
        QTest::newRow("unknown") << QByteArray("application/octet-stream") << false;
        QTest::newRow("pdf") << QByteArray("application/pdf") << true;
        QTest::newRow("png") << QByteArray("image/png") << true;
        QTest::newRow("text") << QByteArray("text/plain; charset=utf-8") << true;
        QTest::newRow("upper case with a parameter") << QByteArray("IMAGE/PNG; charset=x") << true;
        QTest::newRow("jpeg") << QByteArray("image/jpeg") << true;
        QTest::newRow("a list hiding html") << QByteArray("image/png,text/html") << false;
        QTest::newRow("a list with a blank") << QByteArray("image/png, text/html") << false;
        QTest::newRow("a parameter hiding html") << QByteArray("image/png; x=a,text/html") << false;
        QTest::newRow("no subtype") << QByteArray("image/") << false;
        QTest::newRow("unparseable") << QByteArray("image png") << false;
        QTest::newRow("an unknown image") << QByteArray("image/x-anything") << false;
        QTest::newRow("docx")
            << QByteArray("application/vnd.openxmlformats-officedocument.wordprocessingml.document") << false;
    }
    // The body is script text and the name ends in .html, yet only the stored content type decides
    // whether the file is shown in place. nosniff is required in every row.
    void onlyHarmlessTypesAreShownInPlace() {
        QFETCH(QByteArray, type);
        QFETCH(bool, inPlace);
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + "_page (1).html";
        QCOMPARE(upload(path(name), "<script>alert(1)</script>", false, type).status, 200);
        const HttpResponse file = open(sign(path(name)).object().value("signedURL").toString());
        QCOMPARE(file.status, 200);
        QCOMPARE(file.header("X-Content-Type-Options"), QByteArray("nosniff"));
        // In-place rows have no Content-Disposition at all. Every other row must have one.
        QCOMPARE(file.header("Content-Disposition").isEmpty(), inPlace);
        if (!inPlace)
            QCOMPARE(file.header("Content-Disposition"),
                     "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name));
    }

    // After delete_account, the deleted user's token is refused for both writes and removals, with
    // 403 in the body and a message naming the missing user.
    void aDeletedUsersTokenWritesNothing() {
        const TestUser gone = api().signUpAndSignIn(uniqueEmail("storage-gone"));
        const QString folder = "attachments/company/" + gone.id + "/";
        const auto put = [&](const QString& name) {
            return api().send("POST", "/storage/v1/object/documents/" + folder + name, gone.accessToken, "x",
                              {{"Content-Type", "text/plain"}});
        };
        QCOMPARE(put("before.txt").status, 200);
        QCOMPARE(
            api().sendJson("POST", "/rest/v1/rpc/delete_account", gone.accessToken, QJsonObject()).status /
                100,
            2);
        const HttpResponse after = put("after.txt");
        QCOMPARE(after.status, 400);
        QCOMPARE(after.object().value("statusCode").toString(), QString("403"));
        QCOMPARE(after.object().value("message").toString(),
                 QString("The user of this token no longer exists"));
        const HttpResponse removal =
            api().sendJson("DELETE", "/storage/v1/object/documents", gone.accessToken,
                           QJsonObject{{"prefixes", QJsonArray{folder + "before.txt"}}});
        // The removal is refused in the same way as the upload. Only the statusCode is checked.
        QCOMPARE(removal.object().value("statusCode").toString(), QString("403"));
    }

    // Five objects of this user, two of them nested, plus one of another user in the same folder,
    // exercise folder entries, paging, ownership and search.
    void listingShowsAFolderOfTheCallersObjectsInPages() {
        const QString folder = "attachments/company/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const char* name : {"b.txt", "a.txt", "c.txt", "sub/deep.txt", "sub/deeper/x.txt"})
            QCOMPARE(api()
                         .send("POST", "/storage/v1/object/documents/" + folder + "/" + name, token(), "x",
                               {{"Content-Type", "text/plain"}})
                         .status,
                     200);
        const TestUser other = api().signUpAndSignIn(uniqueEmail("storage-list"));
        QCOMPARE(api()
                     .send("POST", "/storage/v1/object/documents/" + folder + "/theirs.txt",
                           other.accessToken, "x", {{"Content-Type", "text/plain"}})
                     .status,
                 200);
        // Appends "/" to entries whose id is null; these are the folder entries. The result can
        // then be compared as a plain name list.
        const auto list = [&](const QJsonObject& body, const QByteArray& as) {
            const HttpResponse r = api().sendJson("POST", "/storage/v1/object/list/documents", as, body);
            QStringList names;
            for (const QJsonValue& entry : r.array())
                names << entry.toObject().value("name").toString() +
                             (entry.toObject().value("id").isNull() ? "/" : "");
            return names;
        };
        // the folder below comes first, then the objects by name; another user's object is not shown
        QCOMPARE(list({{"prefix", folder}}, token()), QStringList({"sub/", "a.txt", "b.txt", "c.txt"}));
        // A trailing slash on the prefix lists the same folder. Offset 1 skips "sub/", and limit 2
        // keeps a.txt and b.txt.
        QCOMPARE(list({{"prefix", folder + "/"}, {"limit", 2}, {"offset", 1}}, token()),
                 QStringList({"a.txt", "b.txt"}));
        // Offset 4 lies past the four entries, so the page is empty, not an error.
        QCOMPARE(list({{"prefix", folder}, {"limit", 2}, {"offset", 4}}, token()), QStringList());
        // Inside sub the nested folder deeper/ comes before the object deep.txt.
        QCOMPARE(list({{"prefix", folder + "/sub"}}, token()), QStringList({"deeper/", "deep.txt"}));
        // The other user's token sees only its own object. With no token, nothing is listed.
        QCOMPARE(list({{"prefix", folder}}, other.accessToken), QStringList({"theirs.txt"}));
        QCOMPARE(list({{"prefix", folder}}, {}), QStringList());
        // Search "B" finds b.txt, so the search ignores case.
        QCOMPARE(list({{"prefix", folder}, {"search", "B"}}, token()), QStringList({"b.txt"}));
        // "_" matches no name. As a one-character wildcard it would match every one of them.
        QCOMPARE(list({{"prefix", folder}, {"search", "_"}}, token()), QStringList());

        const HttpResponse entry = api().sendJson("POST", "/storage/v1/object/list/documents", token(),
                                                  QJsonObject{{"prefix", folder}});
        // Index 1 is a.txt, because index 0 is the folder entry sub/ whose id is null.
        const QJsonObject file = entry.array().at(1).toObject();
        QVERIFY(!QUuid::fromString(file.value("id").toString()).isNull());
        // The one-byte body "x" is reported as size 1, and created_at ends in "Z", as a UTC time
        // should.
        QCOMPARE(file.value("metadata").toObject().value("size").toInt(), 1);
        QVERIFY(file.value("created_at").toString().endsWith("Z"));

        // A body without a prefix, a limit of 0, and a sortBy column that is not a plain column
        // name: each must be answered with 400.
        for (const QByteArray& bad :
             {QByteArray("{}"), QByteArray(R"({"prefix":"a","limit":0})"),
              QByteArray(R"({"prefix":"a","sortBy":{"column":"name; drop","order":"asc"}})")})
            QCOMPARE(api()
                         .send("POST", "/storage/v1/object/list/documents", token(), bad,
                               {{"Content-Type", "application/json"}})
                         .status,
                     400);
    }

    // The test moves a signature to another object's path and checks that it fails. It then checks
    // tokens that are expired or signed with the wrong secret, and the errors for a missing object
    // and an unknown bucket.
    void signedUrlsServeOnlyTheirObjectWhileValid() {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + "_a.pdf";
        const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces) + "_b.pdf";
        QCOMPARE(upload(path(name), "a").status, 200);
        QCOMPARE(upload(path(other), "b").status, 200);
        const QString url = sign(path(name)).object().value("signedURL").toString();
        // Everything after the first "?token=" is the signature token.
        const QString signature = url.section("?token=", 1);

        const HttpResponse swapped = open("/object/sign/documents/" + path(other) + "?token=" + signature);
        QCOMPARE(swapped.status, 400);
        QCOMPARE(swapped.object().value("message").toString(), QString("The url do not match the signature"));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString objectUrl = "documents/attachments/company/" + m_user.id + "/" + name;
        // Claims built like a real token: url is the bucket plus the decoded key, as upload
        // returns it in Key. It was issued 100 s ago and expired 10 s ago, so only the expiry
        // should fail.
        const QByteArray expired = makeJwt({{"url", objectUrl}, {"iat", now - 100}, {"exp", now - 10}},
                                           api().env().jwtSecret.toUtf8());
        const HttpResponse late = open("/object/sign/documents/" + path(name) + "?token=" + expired);
        QCOMPARE(late.status, 400);
        QCOMPARE(late.object().value("message").toString(), QString("jwt expired"));
        // Valid claims, but signed with a different secret, so the check fails on the signature
        // alone.
        const QByteArray forged =
            makeJwt({{"url", objectUrl}, {"exp", now + 60}}, "not-the-secret-of-this-backend-at-all");
        QCOMPARE(open("/object/sign/documents/" + path(name) + "?token=" + forged).status, 400);
        // The original URL still opens, so the failures above came from the tokens and not from
        // the object.
        QCOMPARE(open(url).body, QByteArray("a"));

        const HttpResponse missing = sign(path("never-uploaded.pdf"));
        QCOMPARE(missing.status, 400);
        // A missing object gets HTTP 400, with the 404 and NoSuchKey in the body.
        QCOMPARE(missing.object(), QJsonObject({{"statusCode", "404"},
                                                {"code", "NoSuchKey"},
                                                {"error", "not_found"},
                                                {"message", "Object not found"}}));
        const HttpResponse noBucket = api().send("POST", "/storage/v1/object/nope/x.pdf", token(), "x");
        QCOMPARE(noBucket.object().value("message").toString(), QString("Bucket not found"));
    }

    // Removal takes a list of prefixes. It returns only the objects actually removed, each by its
    // key without the bucket, and frees the key for a new upload without upsert.
    void removalReturnsTheRemovedObjects() {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + "_gone.pdf";
        QCOMPARE(upload(path(name), "bytes").status, 200);
        const QString url = sign(path(name)).object().value("signedURL").toString();
        const QString key = "attachments/company/" + m_user.id + "/" + name;
        const HttpResponse removed =
            api().sendJson("DELETE", "/storage/v1/object/documents", token(),
                           QJsonObject{{"prefixes", QJsonArray{key, key + ".missing"}}});
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.array().size(), 1);
        QCOMPARE(removed.array()[0].toObject().value("name").toString(), key);
        // The signed URL issued before the removal now answers with 404 in its body.
        QCOMPARE(open(url).object().value("statusCode").toString(), QString("404"));
        QCOMPARE(upload(path(name), "new bytes").status, 200);
    }

    void aFormUploadStoresTheFileItself() {
        // The file bytes hold a CRLF followed by a line that starts like a delimiter, a NUL and
        // 0xff, so only a parser that seeks the real boundary stores them unchanged. The explicit
        // length keeps everything after the NUL.
        const QByteArray bytes("%PDF-1.4\r\n--not-a-boundary\r\n\x00\xff binary tail", 43);
        const QByteArray boundary = "----vorlinFormBoundary7MA4YWxkTrZu0gW";
        // A cacheControl field of 3600 comes before the file part. It comes back as max-age=3600
        // on download.
        const QByteArray body = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
                                "--" +
                                boundary +
                                "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                                "Content-Type: application/pdf\r\n\r\n" +
                                bytes + "\r\n--" + boundary + "--\r\n";
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_form.pdf");
        const HttpResponse up = api().send("POST", "/storage/v1/object/documents/" + p, token(), body,
                                           {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
        QCOMPARE(up.status, 200);
        const HttpResponse file = open(sign(p).object().value("signedURL").toString());
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, bytes);
        QCOMPARE(file.header("Content-Type"), QByteArray("application/pdf"));
        QCOMPARE(file.header("Cache-Control"), QByteArray("max-age=3600"));

        // Cutting the last 10 bytes breaks the closing delimiter, so the form is incomplete and
        // must be refused. The key ends in an extra "x" so that it cannot touch the stored object.
        const HttpResponse broken = api().send(
            "POST", "/storage/v1/object/documents/" + p + "x", token(), body.left(body.size() - 10),
            {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
        QCOMPARE(broken.status, 400);
    }

    // Another user stores an object whose key is exactly "attachments", the first segment of
    // everyone's paths. This user's nested upload must still succeed, and the owner can still sign
    // and open that object.
    void anObjectNamedLikeAFolderBlocksNobody() {
        const TestUser other = api().signUpAndSignIn(uniqueEmail("storage-folder"));
        const HttpResponse blocker = api().send("POST", "/storage/v1/object/documents/attachments",
                                                other.accessToken, "mine", {{"Content-Type", "text/plain"}});
        QCOMPARE(blocker.status, 200);
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_after.txt");
        QCOMPARE(upload(p, "still works", false, "text/plain").status, 200);
        QCOMPARE(open(sign(p).object().value("signedURL").toString()).body, QByteArray("still works"));
        const HttpResponse own = api().sendJson("POST", "/storage/v1/object/sign/documents/attachments",
                                                other.accessToken, QJsonObject{{"expiresIn", 60}});
        QCOMPARE(open(own.object().value("signedURL").toString()).body, QByteArray("mine"));
    }

    // A lifetime far too large, a zero lifetime and a lifetime sent as a string: each must be
    // refused.
    void signingLifetimesOutOfRangeAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("huge") << QByteArray(R"({"expiresIn":1e300})");
        QTest::newRow("zero") << QByteArray(R"({"expiresIn":0})");
        QTest::newRow("text") << QByteArray(R"({"expiresIn":"60"})");
    }
    // After the refused body, the same object signs with 60 seconds, so the refusal depended only
    // on the lifetime.
    void signingLifetimesOutOfRangeAreRefused() {
        QFETCH(QByteArray, body);
        const QString p = path(QUuid::createUuid().toString(QUuid::WithoutBraces) + "_sign.txt");
        QCOMPARE(upload(p, "x", false, "text/plain").status, 200);
        const HttpResponse r = api().send("POST", "/storage/v1/object/sign/documents/" + p, token(), body,
                                          {{"Content-Type", "application/json"}});
        QCOMPARE(r.status, 400);
        QCOMPARE(sign(p, 60).status, 200);
    }

    // Only headers are sent, declaring 70,000,000 bytes. A 413 must arrive before any body does,
    // so the size is judged from Content-Length alone.
    void oversizedBodiesAreRefusedBeforeTheyArrive() {
        QTcpSocket socket;
        const QUrl base(api().env().url);
        socket.connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /storage/v1/object/documents/" + m_user.id.toUtf8() +
                     "/huge.bin HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + api().env().anonKey.toUtf8() +
                     "\r\nAuthorization: Bearer " + token() + "\r\nContent-Length: 70000000\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
        // The key here is the user id directly under the bucket. Signing it gives 404, so nothing
        // was stored.
        QCOMPARE(sign(m_user.id + "/huge.bin").object().value("statusCode").toString(), QString("404"));
    }

    void restBodiesAreCappedBelowStorageUploads_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("refused");
        // 2 << 20 is 2,097,152 bytes (2 MiB). The REST, RPC and auth routes refuse it, while a
        // storage upload of the same size is let through.
        QTest::newRow("a 2 MB insert") << QByteArray("/rest/v1/companies") << qint64(2 << 20) << true;
        QTest::newRow("a 2 MB call") << QByteArray("/rest/v1/rpc/delete_account") << qint64(2 << 20) << true;
        QTest::newRow("a 2 MB sign-up") << QByteArray("/auth/v1/signup") << qint64(2 << 20) << true;
        QTest::newRow("a 2 MB upload")
            << QByteArray("/storage/v1/object/documents/x/y.bin") << qint64(2 << 20) << false;
    }
    void restBodiesAreCappedBelowStorageUploads() {
        QFETCH(QByteArray, target);
        QFETCH(qint64, length);
        QFETCH(bool, refused);
        QTcpSocket socket;
        const QUrl base(api().env().url);
        socket.connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket.waitForConnected(5000));
        // Headers only, without Authorization, so the answer comes from the size check before any
        // user is looked at.
        socket.write("POST " + target +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + api().env().anonKey.toUtf8() +
                     "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n");
        QByteArray answer;
        if (refused) {
            QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 5000);
            QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
        } else {
            QTest::qWait(200); // the server waits for the body
            // Nothing has been read after 200 ms, so no early 413 was sent for the upload route.
            QVERIFY(socket.readAll().isEmpty());
        }
    }
};

// Provides main() with a QCoreApplication and no GUI. The .moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLocalBackendStorage)
#include "test_local_backend_storage.moc"
