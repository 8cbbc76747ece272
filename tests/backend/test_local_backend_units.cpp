// The parsers and checks of the local backend that need no database.
#include "body_limit.h"
#include "http_types.h"
#include "jwt.h"
#include "multipart.h"
#include "rest_query.h"
#include "storage_key.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace local_backend;

namespace {

// Runs f and returns the HTTP status carried by a thrown HttpError, or 0 when f returns normally;
// any other exception is not caught. The 0 lets table rows tell "accepted" apart from every error
// status.
int statusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const HttpError& e) {
        return e.reply().status;
    }
    return 0;
}

// Parses the HttpError reply body as JSON and returns its string "code" field. The result is empty
// when f does not throw, and also when the body is not a JSON object or has no "code", since Qt
// then yields an empty object and an undefined value.
QString codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const HttpError& e) {
        return QJsonDocument::fromJson(e.reply().body).object().value("code").toString();
    }
    return {};
}

} // namespace

// Each private slot is a QtTest case, and a slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same base name.
class TestLocalBackendUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs the raw in-list text, parentheses included, with the expected items. Quoting
    // keeps commas and parentheses inside one item, and a backslash escapes a quote or a
    // backslash. For example, the C++ literal in the escaped row becomes ("say \"hi\"","x\\y"),
    // which must give the items say "hi" and x\y.
    void inListItems_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("plain") << "(a,b)" << QStringList{"a", "b"};
        QTest::newRow("quoted comma and parens") << "(\"a,b\",\"(c)\",d)" << QStringList{"a,b", "(c)", "d"};
        QTest::newRow("escaped quote and backslash")
            << "(\"say \\\"hi\\\"\",\"x\\\\y\")" << QStringList{"say \"hi\"", "x\\y"};
        // "()" must give zero items, not one empty item, while the next row shows that a quoted ""
        // does give an empty item.
        QTest::newRow("empty list") << "()" << QStringList{};
        QTest::newRow("empty quoted item") << "(\"\",a)" << QStringList{"", "a"};
        // Percent and hash signs must come back unchanged, so parseInList does no URL decoding of
        // items.
        QTest::newRow("percent and hash") << "(\"100%\",\"#1\")" << QStringList{"100%", "#1"};
    }
    void inListItems() {
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        QCOMPARE(rest::parseInList(text), values);
    }

    // kind picks which parser receives text, and every row here must be refused.
    void malformedQueriesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no operator") << "filter"
                                     << "Acme";
        QTest::newRow("unknown operator") << "filter"
                                          << "equals.Acme";
        QTest::newRow("operator without value separator") << "filter"
                                                          << "eq";
        QTest::newRow("in without parens") << "filter"
                                           << "in.a,b";
        QTest::newRow("in unclosed quote") << "filter"
                                           << "in.(\"a,b)";
        QTest::newRow("in stray paren") << "filter"
                                        << "in.(a(b)";
        QTest::newRow("is with other word") << "filter"
                                            << "is.maybe";
        QTest::newRow("order bad direction") << "order"
                                             << "name.up";
        QTest::newRow("order nulls before direction") << "order"
                                                      << "name.nullslast.desc";
        QTest::newRow("select unclosed embed") << "select"
                                               << "*,companies(name";
        QTest::newRow("select empty name") << "select"
                                           << "id,,name";
        QTest::newRow("select nested too deep")
            << "select"
            << "a(" + QString("b(").repeated(8) + "c" + QString(")").repeated(9);
        // This gives 31001 unclosed openings, and the row expects a plain 400 refusal here as
        // well.
        QTest::newRow("select nested past the stack") << "select"
                                                      << "a(" + QString("a(").repeated(31000);
        // The string is built with QChar(0) because a C string literal would end at the NUL and
        // drop the rest of the text.
        QTest::newRow("select alias with a NUL") << "select" << QString("a") + QChar(0) + ":id";
        QTest::newRow("select name with a NUL") << "select" << QString("id,na") + QChar(0) + "me";
        QTest::newRow("limit negative") << "limit"
                                        << "-1";
        QTest::newRow("limit text") << "limit"
                                    << "ten";
    }
    void malformedQueriesAreRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // The lambda captures kind and text by reference and is run twice, once by each helper, so
        // the parser must refuse the same input the same way on both runs.
        const auto parse = [&] {
            if (kind == "filter")
                rest::parseFilter("name", text);
            else if (kind == "order")
                rest::parseOrder(text);
            else if (kind == "select")
                rest::parseSelect(text);
            else
                rest::parseCount("limit", text);
        };
        // Both the status and the JSON "code" of the error body are checked.
        QCOMPARE(statusOf(parse), 400);
        QCOMPARE(codeOf(parse), QString("PGRST100"));
    }

    void filtersOrdersAndSelectsParse() {
        // Only the first dot splits the operator from the value, so later dots and the '+' stay in
        // the value: "eq.a.b+c" gives Eq and "a.b+c". No '+'-to-space decoding happens at this
        // level.
        const rest::Filter f = rest::parseFilter("name", "eq.a.b+c");
        QCOMPARE(f.op, rest::Op::Eq);
        QCOMPARE(f.value, QString("a.b+c"));
        // The value of an is filter is normalised to lower case, so "NULL" becomes "null".
        QCOMPARE(rest::parseFilter("completed", "is.NULL").value, QString("null"));

        // Terms take the form column.direction.nulls, separated by commas. A bare "name" defaults
        // to ascending with Nulls::Default, and the refused "name.nullslast.desc" row shows that
        // the direction must come first.
        const QList<rest::OrderTerm> order = rest::parseOrder("due_date.desc.nullslast,name");
        QCOMPARE(order.size(), 2);
        QVERIFY(order[0].descending);
        QCOMPARE(order[0].nulls, rest::OrderTerm::Nulls::Last);
        QVERIFY(!order[1].descending);
        QCOMPARE(order[1].nulls, rest::OrderTerm::Nulls::Default);

        // Spaces after commas are tolerated. In "company:companies(...)" the part before the colon
        // is the alias: key() returns the alias, and name holds the embedded relation.
        const QList<rest::SelectItem> select =
            rest::parseSelect("*, company:companies(name, id), contacts(*)");
        QCOMPARE(select.size(), 3);
        QVERIFY(select[0].star);
        QVERIFY(select[1].embedded);
        QCOMPARE(select[1].key(), QString("company"));
        QCOMPARE(select[1].name, QString("companies"));
        // Eight levels of nesting, at the cap, still parse into a single top-level item.
        QCOMPARE(rest::parseSelect("a(" + QString("b(").repeated(7) + "c" + QString(")").repeated(8)).size(),
                 1);
        QCOMPARE(select[1].children.size(), 2);
        QVERIFY(select[2].children[0].star);
    }

    void queryStringsDecodeLikeWebServers() {
        // '+' decodes to a space and %2B to '+', so "a%2Bb+c" becomes "eq.a+b c". Escaped reserved
        // signs become literal characters, and "empty=" still gives a pair, with an empty value.
        const auto pairs = parseQueryString("name=eq.a%2Bb+c&x=%26%2C%28%29%23%25&empty=");
        QCOMPARE(pairs.size(), 3);
        QCOMPARE(pairs[0].second, QString("eq.a+b c"));
        QCOMPARE(pairs[1].second, QString("&,()#%"));
        QCOMPARE(pairs[2].second, QString());
    }

    // isValidObjectKey accepts any characters, including non-ASCII ones. It refuses ".", "..",
    // empty segments, leading and trailing slashes, backslashes, the control characters newline,
    // NUL and DEL, an empty key, and a key of 1025 characters.
    void objectKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("app path") << "attachments/company/c1/0b9c_Offer letter.pdf" << true;
        QTest::newRow("dots inside a name") << "a/notes..v2.txt" << true;
        QTest::newRow("unicode") << "a/Lebenslauf_Müller.pdf" << true;
        QTest::newRow("parent segment") << "a/../b" << false;
        QTest::newRow("only parent") << ".." << false;
        QTest::newRow("current segment") << "a/./b" << false;
        QTest::newRow("empty segment") << "a//b" << false;
        QTest::newRow("trailing slash") << "a/b/" << false;
        QTest::newRow("leading slash") << "/a" << false;
        QTest::newRow("backslash") << "a\\..\\b" << false;
        QTest::newRow("newline") << "a/b\nc" << false;
        QTest::newRow("nul") << QString("a/b") + QChar(0) << false;
        QTest::newRow("delete char") << QString("a/b") + QChar(0x7f) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("too long") << QString(1025, 'a') << false;
    }
    void objectKeys() {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(isValidObjectKey(key), valid);
    }

    // isAcceptedObjectName is stricter than isValidObjectKey: the umlaut key that passes there is
    // refused here. The rows show that ASCII letters and digits plus the signs in the "every
    // allowed sign" row pass, while non-ASCII letters, '#', brackets, '%' and tab fail.
    void newObjectNames_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("app path") << "attachments/company/c1/0b9c_Offer letter.pdf" << true;
        QTest::newRow("every allowed sign") << "a/_!.*'() &$=@;:+,?-.txt" << true;
        QTest::newRow("umlaut") << "a/Lebenslauf_Müller.pdf" << false;
        QTest::newRow("japanese") << "a/履歴書.pdf" << false;
        QTest::newRow("hash") << "a/offer #2.pdf" << false;
        QTest::newRow("brackets") << "a/offer [final].pdf" << false;
        QTest::newRow("percent") << "a/100%.pdf" << false;
        QTest::newRow("tab") << "a/b\tc" << false;
        QTest::newRow("parent segment") << "a/../b" << false;
        QTest::newRow("empty") << "" << false;
    }
    void newObjectNames() {
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptedObjectName(key), accepted);
    }

    // decodeUri follows JavaScript's decodeURI. Escapes of the reserved signs , + & = ; : @ $ ? #
    // / stay encoded with their case kept (as in "%2b"). All other escapes decode, including %25
    // to '%' and multi-byte UTF-8. Cut escapes, non-hex digits, cut UTF-8 and overlong UTF-8 give
    // nullopt.
    void pathsDecodeAsDecodeUriDoes_data() {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QString>("decoded");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray("documents/a/b.pdf") << "documents/a/b.pdf" << true;
        QTest::newRow("reserved escapes stay as sent") << QByteArray("a%2C%2b%26%3D%3B%3A%40%24%3F%23%2F")
                                                       << "a%2C%2b%26%3D%3B%3A%40%24%3F%23%2F" << true;
        QTest::newRow("others decoded")
            << QByteArray("a%20%28b%29%C3%A9%E5%B1%A5%25") << QString::fromUtf8("a (b)é履%") << true;
        QTest::newRow("bare reserved signs") << QByteArray("a,b+c") << "a,b+c" << true;
        QTest::newRow("cut escape") << QByteArray("a%2") << QString() << false;
        QTest::newRow("not hex") << QByteArray("a%zz") << QString() << false;
        QTest::newRow("cut UTF-8") << QByteArray("a%C3") << QString() << false;
        QTest::newRow("overlong UTF-8") << QByteArray("a%C0%AF") << QString() << false;
    }
    // The result is dereferenced only for valid rows, where a value must exist.
    void pathsDecodeAsDecodeUriDoes() {
        QFETCH(QByteArray, encoded);
        QFETCH(QString, decoded);
        QFETCH(bool, valid);
        const std::optional<QString> result = decodeUri(encoded);
        QCOMPARE(result.has_value(), valid);
        if (valid)
            QCOMPARE(*result, decoded);
    }

    // objectFilePath takes a bare hyphenated UUID and refuses braces, key-like paths, ".." and an
    // empty id with nullopt. A valid id maps to root + "/objects/" + id.
    void objectFilesAreNamedByTheirRowId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("uuid") << "3f2b8e4a-1c2d-4e5f-8a9b-0c1d2e3f4a5b" << true;
        QTest::newRow("braces") << "{3f2b8e4a-1c2d-4e5f-8a9b-0c1d2e3f4a5b}" << false;
        QTest::newRow("a key") << "attachments/company/x.txt" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("empty") << "" << false;
    }

    void objectFilesAreNamedByTheirRowId() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const auto path = objectFilePath("/data", id);
        QCOMPARE(path.has_value(), valid);
        if (valid)
            QCOMPARE(*path, "/data/objects/" + id);
    }

    void framingRefusesWhateverTheReads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status"); // 0: none
        // A single 70000-byte header line pushes the head past its cap, so this row expects 431.
        const QByteArray big = "GET /rest/v1/x HTTP/1.1\r\nX-Big: " + QByteArray(70000, 'a') + "\r\n\r\n";
        QTest::newRow("an oversized head") << big << 431;
        // The head totals 16 + 3 + (kMaxRequestHead - 20) + 4 = kMaxRequestHead + 3 bytes,
        // counting the final blank line, and it must not be refused.
        QTest::newRow("a head at the cap")
            << "GET / HTTP/1.1\r\nX: " + QByteArray(kMaxRequestHead - 20, 'a') + "\r\n\r\n"
            << 0;
        // The same Content-Length of 2000000 gets 413 under /rest/ but passes under /storage/.
        // Only the header is sent, so the refusal must come from the declared length before any
        // body arrives.
        QTest::newRow("a REST body past its cap")
            << QByteArray("POST /rest/v1/x HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n") << 413;
        QTest::newRow("an upload body under its cap")
            << QByteArray("POST /storage/v1/object/b/k HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n") << 0;
        // A chunked body has no declared length and gets 411, while an unparsable length such as
        // -1 gets 400.
        QTest::newRow("chunked") << QByteArray("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << 411;
        QTest::newRow("a bad length") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
        // The first request is complete with its 3 body bytes, so the framing must go on to the
        // pipelined second request and apply the limit to that one too.
        QTest::newRow("a second request past its cap")
            << QByteArray("POST /rest/v1/x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                          "POST /rest/v1/x HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n")
            << 413;
    }
    void framingRefusesWhateverTheReads() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        // The limit maps a request target to its maximum body size: 60 << 20 = 62914560 bytes
        // under /storage/ and 1 << 20 = 1048576 bytes elsewhere. The test length of 2000000 falls
        // between the two.
        const BodyLimit limit = [](QByteArrayView target) -> qint64 {
            return target.startsWith("/storage/") ? 60 << 20 : 1 << 20;
        };
        // Each input is fed whole, then in 1000-, 7- and 1-byte slices, each time to a fresh
        // framing, so the outcome must not depend on where reads split. std::min shortens the last
        // slice, and the inner loop stops at the first refusal.
        for (const qsizetype piece : {bytes.size(), qsizetype(1000), qsizetype(7), qsizetype(1)}) {
            RequestFraming framing(limit);
            std::optional<RequestFraming::Refusal> refusal;
            for (qsizetype at = 0; at < bytes.size() && !refusal; at += piece)
                refusal = framing.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            QCOMPARE(refusal ? refusal->status : 0, status);
        }
    }

    void formDataParts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("parts"); // -1: malformed
        // A part with an empty name and a filename still counts as a file part.
        const QByteArray file = "Content-Disposition: form-data; name=\"\"; filename=\"a.pdf\"\r\n"
                                "Content-Type: application/pdf\r\n\r\n";
        // Parts start with "--" plus the boundary and the body ends with "--b--". The CRLF after
        // the closing delimiter is optional, as the second row shows.
        QTest::newRow("one file") << "--b\r\n" + file + "x\r\n--b--\r\n" << 1;
        QTest::newRow("a field and a file")
            << "--b\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--b\r\n" + file +
                   "x\r\n--b--"
            << 2;
        // Bytes before the first delimiter are a preamble and are skipped.
        QTest::newRow("with a preamble") << "junk\r\n--b\r\n" + file + "x\r\n--b--" << 1;
        // A missing closing delimiter, a part without headers, a non-form-data disposition and a
        // body with no delimiter at all are each malformed.
        QTest::newRow("no closing delimiter") << "--b\r\n" + file + "x" << -1;
        QTest::newRow("a part without headers") << QByteArray("--b\r\n\r\nx\r\n--b--") << -1;
        QTest::newRow("not form-data")
            << QByteArray("--b\r\nContent-Disposition: attachment\r\n\r\nx\r\n--b--") << -1;
        QTest::newRow("no delimiter at all") << QByteArray("plain bytes") << -1;
    }
    void formDataParts() {
        QFETCH(QByteArray, body);
        QFETCH(int, parts);
        // The quoted boundary parameter comes back unquoted as "b". A non-multipart type, or a
        // multipart type without a boundary, gives nullopt.
        const auto boundary = formDataBoundary("multipart/form-data; boundary=\"b\"");
        QCOMPARE(boundary, std::optional<QByteArray>("b"));
        const auto read = parseFormData(body, *boundary);
        QCOMPARE(read ? int(read->size()) : -1, parts);
        // The last part's body excludes the CRLF before the next delimiter, so it is exactly "x".
        if (read && parts > 0)
            QCOMPARE(read->last().body, QByteArray("x"));
        QVERIFY(!formDataBoundary("application/pdf"));
        QVERIFY(!formDataBoundary("multipart/form-data"));
    }

    // Tokens are signed with a fixed secret and checked against a fixed now, so expiry does not
    // depend on the real clock.
    void tokens_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("status");
        const QByteArray secret = "a-secret-of-at-least-thirty-two-bytes";
        const qint64 now = 2000000000;
        const QByteArray good = jwt::sign({{"role", "authenticated"}, {"exp", now + 60}}, secret);
        QTest::newRow("valid") << good << int(jwt::Status::Ok);
        QTest::newRow("expired") << jwt::sign({{"exp", now - 1}}, secret) << int(jwt::Status::Expired);
        QTest::newRow("other secret") << jwt::sign({{"exp", now + 60}}, "another-secret-of-thirty-two-bytes!")
                                      << int(jwt::Status::BadSignature);
        // The tampered token keeps the original header and signature but swaps in re-encoded
        // claims with a different role, so the signature no longer matches.
        QByteArray tampered = good;
        const QList<QByteArray> parts = good.split('.');
        tampered = parts[0] + '.' + jwt::base64Url("{\"role\":\"service_role\",\"exp\":2000000060}") + '.' +
                   parts[2];
        QTest::newRow("tampered claims") << tampered << int(jwt::Status::BadSignature);
        // A header with alg "none" and an empty signature must be classed as Malformed, not as
        // BadSignature.
        QTest::newRow("alg none") << jwt::base64Url("{\"alg\":\"none\"}") + '.' + parts[1] + '.'
                                  << int(jwt::Status::Malformed);
        QTest::newRow("two parts") << parts[0] + '.' + parts[1] << int(jwt::Status::Malformed);
        QTest::newRow("garbage") << QByteArray("not a token") << int(jwt::Status::Malformed);
    }
    void tokens() {
        QFETCH(QByteArray, token);
        QFETCH(int, status);
        // verify uses the same secret and now as the rows. Its status is cast to int to match the
        // int column.
        QCOMPARE(int(jwt::verify(token, "a-secret-of-at-least-thirty-two-bytes", 2000000000).status), status);
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLocalBackendUnits)
#include "test_local_backend_units.moc"
