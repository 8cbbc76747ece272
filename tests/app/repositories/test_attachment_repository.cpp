// AttachmentRepository: object paths, the storage bucket and the `attachments` rows against the local
// backend.

#include "backend_session.h"
#include "recording_proxy.h"
#include "stub_server.h"

#include "repositories/attachment_repository.h"

#include <backend/backend_exception.h>
#include <platform/fakes.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <stdexcept>

using namespace vorlin;

namespace {

// A random UUID without braces, for ids of rows, records and paths.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray fetch(const QString& address) {
    // StrictMode refuses a malformed address instead of silently repairing it.
    const auto reply = test_support::sendRequestSync("GET", QUrl(address, QUrl::StrictMode));
    // Any status other than 200 becomes the text "HTTP <status>", so a failed comparison shows the
    // status instead of an error body.
    return reply.status == 200 ? reply.body : QByteArray("HTTP ") + QByteArray::number(reply.status);
}

// Each segment encoded once, as any other client of the storage service would.
QString encodedPath(const QString& path) {
    // Slashes stay separators; only the text between them is encoded.
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/')))
        segments << QString::fromLatin1(test_support::encodeComponent(segment));
    return segments.join(QLatin1Char('/'));
}

} // namespace

// init signs in a new user per test function, with a repository over that user's client. Some
// tests reach the backend API directly, a stub server or a recording proxy instead.
class TestAttachmentRepository : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    std::unique_ptr<AttachmentRepository> repository;

    // A company of this user; attachments may only name one of the caller's own.
    QString newCompany() {
        // The id doubles as the name, so each company gets a distinct name. It is inserted with
        // the user's own token, so the row belongs to this user.
        const QString id = newId();
        test_support::BackendApi().insertRow(QStringLiteral("companies"), session.token(),
                                             {{QStringLiteral("id"), id}, {QStringLiteral("name"), id}});
        return id;
    }

    // A row no client of the application writes, put in place past row security.
    void insertForeignTypeRow(const QString& recordId) {
        const test_support::BackendApi api;
        // The service key is what lets this row bypass row security. Its record type, contact,
        // must be left out of the company listing.
        api.insertRow(QStringLiteral("attachments"), api.env().serviceKey.toUtf8(),
                      {{QStringLiteral("user_id"), session.userId()},
                       {QStringLiteral("record_type"), QStringLiteral("contact")},
                       {QStringLiteral("record_id"), recordId},
                       {QStringLiteral("file_name"), QStringLiteral("contact.txt")},
                       {QStringLiteral("file_url"), QStringLiteral("attachments/contact/x")}});
    }

    // Uploads the bytes under a fresh object path, then records the row that points at it. This is
    // the two-step path that addAttachment otherwise takes in one call.
    Attachment attach(const QString& recordId, const QString& fileName, const QByteArray& bytes) {
        const QString recordType = QStringLiteral("company");
        const QString path = AttachmentRepository::objectPathFor(recordId, fileName);
        const QString stored = awaitTask(repository->uploadFile(bytes, QStringLiteral("text/plain"), path));
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("record_type"), recordType},
                           {QStringLiteral("record_id"), recordId},
                           {QStringLiteral("file_name"), fileName},
                           {QStringLiteral("file_url"), stored},
                           {QStringLiteral("file_size"), bytes.size()},
                           {QStringLiteral("mime_type"), QStringLiteral("text/plain")}};
        const Attachment attachment = awaitTask(repository->createAttachment(values));
        // Throws instead of using QVERIFY, because the test macros return on failure and this
        // function must return an Attachment.
        if (values.value(QStringLiteral("user_id")).toString() != session.userId() || stored != path)
            throw std::runtime_error("the owner was not stamped or the path changed");
        return attachment;
    }

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("attachments"));
        repository = std::make_unique<AttachmentRepository>(session.client.get());
    }
    void cleanup() {
        // The repository goes first because it points at the client the session owns.
        repository.reset();
        session = {};
    }

    void safeObjectName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "Offer letter.pdf"
                               << "Offer letter.pdf";
        QTest::newRow("umlaut") << "Lebenslauf_Müller.pdf"
                                << "Lebenslauf_Muller.pdf";
        // With no ASCII letters left the base becomes "file", and the extension is kept.
        QTest::newRow("japanese") << "履歴書.pdf"
                                  << "file.pdf";
        QTest::newRow("hash and brackets") << "offer #2 [final].pdf"
                                           << "offer _2 _final.pdf";
        QTest::newRow("slash") << "2024/notes.txt"
                               << "2024_notes.txt";
        QTest::newRow("percent") << "100% done.txt"
                                 << "100_ done.txt";
        QTest::newRow("signs a hosted storage takes but does not sign")
            << "a+b&c,(d)$e=f@g;h:i?j!k*l'm-n.txt"
            << "a_b_c_(d)_e_f_g_h_i_j!k*l'm-n.txt";
        QTest::newRow("comma") << "CV, final.pdf"
                               << "CV_ final.pdf";
        QTest::newRow("plus and accents") << "C++ résumé.pdf"
                                          << "C_ resume.pdf";
        QTest::newRow("ampersand") << "Cover letter & CV.pdf"
                                   << "Cover letter _ CV.pdf";
        QTest::newRow("signs at the end") << "a=b;c:d@e$.pdf"
                                          << "a_b_c_d_e.pdf";
        QTest::newRow("question mark") << "what?.pdf"
                                       << "what.pdf";
        QTest::newRow("brackets") << "ok (1).pdf"
                                  << "ok (1).pdf";
        QTest::newRow("no extension") << "notes"
                                      << "notes";
        QTest::newRow("a non-ASCII extension") << "a.pdfé"
                                               << "a.pdfe";
        QTest::newRow("an extension of signs") << "a.p#f"
                                               << "a.p_f";
        // A name that is only an extension loses its dot and keeps the letters.
        QTest::newRow("only an extension") << ".pdf"
                                           << "pdf";
        QTest::newRow("nothing") << ""
                                 << "file";
        // A tab and a NUL character are each replaced with an underscore.
        QTest::newRow("control characters") << QString("a\tb") + QChar(0) + "c.txt"
                                            << "a_b_c.txt";
        // An overlong base is cut while the extension is kept whole, so the result stays within
        // maxObjectNameLength.
        QTest::newRow("long") << QString(300, QLatin1Char('x')) + ".docx"
                              << QString(95, QLatin1Char('x')) + ".docx";
        QTest::newRow("long japanese") << QString(300, QChar(0x5c65)) + ".pdf"
                                       << "file.pdf";
    }
    void safeObjectName() {
        QFETCH(QString, fileName);
        QFETCH(QString, safe);
        const QString name = AttachmentRepository::safeObjectName(fileName);
        QCOMPARE(name, safe);
        QVERIFY(name.size() <= AttachmentRepository::maxObjectNameLength);
        // The only characters allowed in a name: ASCII letters and digits, underscore, dot, !, *,
        // ', parentheses, space and hyphen.
        static const QRegularExpression signable(QStringLiteral("^[A-Za-z0-9_.!*'() -]+$"));
        QVERIFY2(signable.match(name).hasMatch(), qPrintable(name));
    }

    // A project that answers two rows (and two objects) at a time: deleting a record's attachments still
    // lists every object and reads every row, so no file is left behind.
    void deletionReadsEveryShortPage() {
        StubServer stub;
        QStringList removed;
        // Fakes three endpoints, each holding five items and answering two per request: the object
        // listing, the attachment rows and the object removal.
        stub.handler = [&removed](const StubRequest& r) -> std::optional<StubReply> {
            if (r.is("POST", "/storage/v1/object/list/documents")) {
                // Pages by offset. Offsets 0, 2 and 4 give f0 to f4, and offset 6 gives an empty
                // page.
                const int offset = r.json().value("offset").toInt();
                QJsonArray entries;
                for (int i = offset; i < std::min(offset + 2, 5); ++i)
                    entries.append(
                        QJsonObject{{"name", QString("f%1").arg(i)}, {"id", QString("o%1").arg(i)}});
                return StubReply::json(200, entries);
            }
            if (r.is("GET", "/rest/v1/attachments")) {
                const QString after = r.param("id");
                // Pages by id: with no filter it starts at a0. Otherwise it drops the first four
                // characters of the id filter and resumes one past the number left, so a filter
                // ending in a1 starts at a2.
                const int from = after.isEmpty() ? 0 : after.mid(4).toInt() + 1;
                QJsonArray rows;
                for (int i = from; i < std::min(from + 2, 5); ++i)
                    rows.append(QJsonObject{{"id", QString("a%1").arg(i)},
                                            {"file_url", QString("attachments/company/c1/g%1").arg(i)}});
                StubReply reply = StubReply::json(200, rows);
                const QByteArray total = r.header("prefer").contains("count=exact") ? "5" : "*";
                reply.headers.append({"Content-Range", rows.isEmpty()
                                                           ? "*/" + total
                                                           : QByteArray::number(from) + '-' +
                                                                 QByteArray::number(from + rows.size() - 1) +
                                                                 '/' + total});
                return reply;
            }
            if (r.is("DELETE", "/storage/v1/object/documents")) {
                for (const QJsonValue& path : r.json().value("prefixes").toArray())
                    removed << path.toString();
                return StubReply::json(200, QJsonArray());
            }
            return StubReply::json(200, QJsonArray());
        };
        // No one signs in, because the stub never checks a session. The anon key is only a
        // placeholder.
        auto client = clientOf(stub.url(), QStringLiteral("anon"));
        awaitTask(AttachmentRepository(client.get()).deleteAllOf(QStringLiteral("c1")));
        removed.sort();
        QStringList expected;
        for (int i = 0; i < 5; ++i)
            expected << QString("attachments/company/c1/f%1").arg(i)
                     << QString("attachments/company/c1/g%1").arg(i);
        expected.sort();
        QCOMPARE(removed, expected);
        // The rows come as a0 to a1, a2 to a3 and a4 alone. The short third page ends the reads,
        // and one more request deletes the rows.
        QCOMPARE(stub.requestsTo("/rest/v1/attachments").size(),
                 4); // three pages read, then the rows deleted
    }

    void objectPathKeepsTheName() {
        const QString path =
            AttachmentRepository::objectPathFor(QStringLiteral("c1"), QStringLiteral("Offer letter.pdf"));
        // The expected shape: the company folder of the record, then a version 4 UUID, an
        // underscore and the unchanged safe name.
        static const QRegularExpression shape(QStringLiteral(
            "^attachments/company/c1/"
            "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}_Offer letter\\.pdf$"));
        QVERIFY2(shape.match(path).hasMatch(), qPrintable(path));
        // A fresh UUID is drawn on every call, so the same record and name never map to the same
        // path twice.
        QVERIFY(path != AttachmentRepository::objectPathFor(QStringLiteral("c1"),
                                                            QStringLiteral("Offer letter.pdf")));
    }

    void storagePathFor_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("bucket");
        // An empty path marks a row for which storagePathFor must throw std::invalid_argument.
        QTest::addColumn<QString>("path"); // empty: fails
        const QString base = QStringLiteral("https://x.example/storage/v1/object/public/");
        QTest::newRow("a path") << "attachments/company/c1/u_a.pdf"
                                << "documents"
                                << "attachments/company/c1/u_a.pdf";
        QTest::newRow("public address") << base + "documents/attachments/company/c1/u_a%20b.pdf"
                                        << "documents"
                                        << "attachments/company/c1/u_a b.pdf";
        // The expected path shows each escape decoded, including the escaped slash and a two-byte
        // UTF-8 letter, while the plus sign is kept as a plus.
        QTest::newRow("escapes and UTF-8") << base + "documents/a/u_%3F%23%25%2F%C3%A9+.txt"
                                           << "documents"
                                           << "a/u_?#%/é+.txt";
        // An address into another bucket than the one asked for is returned unchanged.
        QTest::newRow("another bucket") << base + "documents/a/u_a%20b.pdf"
                                        << "avatars" << base + "documents/a/u_a%20b.pdf";
        QTest::newRow("malformed escape") << base + "documents/a/u_%zz.pdf"
                                          << "documents" << QString();
        QTest::newRow("cut escape") << base + "documents/a/u_%4"
                                    << "documents" << QString();
        QTest::newRow("no UTF-8") << base + "documents/a/u_%C3.pdf"
                                  << "documents" << QString();
        // Without the public-object prefix the text is taken as a path already and left as is,
        // stray percent sign included.
        QTest::newRow("escape without the marker") << "a/u_%zz.pdf"
                                                   << "documents"
                                                   << "a/u_%zz.pdf";
    }
    void storagePathFor() {
        QFETCH(QString, address);
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        if (path.isEmpty())
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     AttachmentRepository::storagePathFor(address, bucket));
        else
            QCOMPARE(AttachmentRepository::storagePathFor(address, bucket), path);
    }

    void uploadedNameServesItsBytes_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "Offer letter.pdf";
        QTest::newRow("slash") << "2024/notes.txt";
        QTest::newRow("question mark") << "what?.txt";
        QTest::newRow("hash") << "item #3.txt";
        // A name that already contains an escape sequence must still be stored as typed, not
        // decoded on upload.
        QTest::newRow("percent") << "100%25 done %.txt";
        QTest::newRow("all of them") << "a/b?c#d%e+f&g,(h).txt";
        QTest::newRow("UTF-8") << "Lebenslauf Jürgen.txt";
        QTest::newRow("umlaut") << "Lebenslauf_Müller.pdf";
        QTest::newRow("japanese") << "履歴書.pdf";
        QTest::newRow("hash and brackets") << "offer #2 [final].pdf";
    }
    void uploadedNameServesItsBytes() {
        QFETCH(QString, fileName);
        // Each row gets a new company, so rows of different names never share a record.
        const QString companyId = newCompany();
        const QByteArray bytes = "bytes of " + fileName.toUtf8();
        const Attachment attachment = attach(companyId, fileName, bytes);
        // The row keeps the name as given, while only the stored object path uses the safe name.
        QCOMPARE(attachment.fileName, fileName);
        QVERIFY2(
            attachment.fileUrl.endsWith(QLatin1Char('_') + AttachmentRepository::safeObjectName(fileName)),
            qPrintable(attachment.fileUrl));

        // The recorded path downloads the uploaded bytes.
        QCOMPARE(awaitTask(repository->downloadFile(attachment.fileUrl)), bytes);

        // The key the service holds is the recorded path itself, as another client names it, and a
        // link signed for it opens under the hosted signing rules.
        const test_support::BackendApi api;
        const auto signedReply =
            api.sendJson("POST", "/storage/v1/object/sign/documents/" + encodedPath(attachment.fileUrl),
                         session.token(), QJsonObject{{QStringLiteral("expiresIn"), 60}});
        QCOMPARE(signedReply.status, 200);
        QCOMPARE(fetch(api.env().url + "/storage/v1" +
                       QUrl(signedReply.object().value("signedURL").toString()).toString(QUrl::FullyEncoded)),
                 bytes);

        const QString publicAddress =
            api.env().url + "/storage/v1/object/public/documents/" + encodedPath(attachment.fileUrl);
        // Without a bucket argument a public address is resolved to the recorded path, and
        // downloadFile accepts that address as well.
        QCOMPARE(AttachmentRepository::storagePathFor(publicAddress), attachment.fileUrl);
        QCOMPARE(awaitTask(repository->downloadFile(publicAddress)), bytes);
    }

    void uploadDoesNotOverwrite() {
        const QString path = AttachmentRepository::objectPathFor(newId(), QStringLiteral("a.txt"));
        awaitTask(repository->uploadFile("first", std::nullopt, path));
        // A second upload to a taken path fails instead of replacing the object, and the first
        // bytes stay.
        QVERIFY(
            failsWith<kit::backend::BackendException>(repository->uploadFile("second", std::nullopt, path)));
        QCOMPARE(awaitTask(repository->downloadFile(path)), QByteArray("first"));
    }

    // Past the server's limit the upload fails with the service's words, and nothing is stored.
    void anUploadPastTheServersLimitFailsInItsWords() {
        const QString path = AttachmentRepository::objectPathFor(newId(), QStringLiteral("big.bin"));
        try {
            // 50 MiB and one byte: the message compared is the storage service's own, passed
            // through unchanged.
            awaitTask(repository->uploadFile(QByteArray(50 * 1024 * 1024 + 1, 'x'), std::nullopt, path));
            QFAIL("the upload was stored");
        } catch (const kit::backend::BackendException& e) {
            QCOMPARE(e.message(), QStringLiteral("The object exceeded the maximum allowed size"));
        }
        // The failed upload left no object at the path, so downloading it fails.
        QVERIFY(failsWith<kit::backend::BackendException>(repository->downloadFile(path)));
    }

    void listsTheCompanysFilesNewestFirst() {
        const QString companyId = newCompany();
        const Attachment first = attach(companyId, QStringLiteral("one.txt"), "1");
        const Attachment second = attach(companyId, QStringLiteral("two.txt"), "2");
        // A row of another record type on the same record id, and an attachment of another
        // company, must both stay out of the listing.
        insertForeignTypeRow(companyId);
        attach(newCompany(), QStringLiteral("other.txt"), "4");
        QCOMPARE(second.userId, session.userId());
        // Listing is newest first, so the second attachment leads.
        QCOMPARE(awaitTask(repository->fetchAttachments(companyId)), (QList<Attachment>{second, first}));
    }

    void addAttachmentStoresTheFileAndItsRow() {
        const QString companyId = newCompany();
        const QString id = newId();
        // addAttachment uploads and records in one call. It derives the MIME type from the
        // extension regardless of case, and records the fileSize it is given.
        const Attachment attachment = awaitTask(repository->addAttachment({.id = id,
                                                                           .recordId = companyId,
                                                                           .fileName = "Report.PDF",
                                                                           .bytes = "pdf bytes",
                                                                           .fileSize = 9}));
        QCOMPARE(attachment.id, id);
        QCOMPARE(attachment.recordId, companyId);
        QCOMPARE(attachment.fileName, QStringLiteral("Report.PDF"));
        QCOMPARE(attachment.mimeType, std::optional<QString>(QStringLiteral("application/pdf")));
        QCOMPARE(attachment.fileSize, std::optional<qint64>(9));
        // The file lands in the company folder of the record it was added to.
        QVERIFY(attachment.fileUrl.startsWith(QStringLiteral("attachments/company/") + companyId + '/'));
        QCOMPARE(awaitTask(repository->downloadFile(attachment.fileUrl)), QByteArray("pdf bytes"));
        QCOMPARE(awaitTask(repository->fetchAttachments(companyId)), QList<Attachment>{attachment});
    }

    void refusedRowTakesItsUploadAway() {
        // The proxy records every request that the proxied client makes, so the test can recover
        // the path of an upload whose row was refused.
        RecordingProxy proxy(test_support::BackendApi().env().url);
        SignedIn proxied{session.user, clientOf(proxy.url(), test_support::BackendApi().env().anonKey)};
        // The same user signs in again on the proxied client, so the direct repository can later
        // read what it stored.
        awaitTask(proxied.client->auth().signInWithPassword(session.user.email, session.user.password));
        AttachmentRepository through(proxied.client.get());
        // The row's record id is no UUID: the upload is taken, the row refused.
        QVERIFY(failsWith<kit::backend::BackendException>(through.addAttachment(
            {.id = newId(), .recordId = "not-a-uuid", .fileName = "a.txt", .bytes = "a", .fileSize = 1})));
        const QList<ProxiedRequest> uploads = proxy.matching("POST", "/storage/v1/object/documents/");
        // Exactly one upload went through before the row was refused.
        QCOMPARE(uploads.size(), 1);
        // The path comes from the recorded request, percent-decoded, because the refused row left
        // no record of it.
        const QString path = QUrl::fromPercentEncoding(
            uploads[0].path.mid(QByteArray("/storage/v1/object/documents/").size()));
        QVERIFY(path.startsWith(QStringLiteral("attachments/company/not-a-uuid/")));
        // Once the row is refused the upload is removed again, so the object at that path is gone.
        QVERIFY(failsWith<kit::backend::BackendException>(repository->downloadFile(path)));
    }

    void deleteRemovesTheStoredFileThenTheRow() {
        const QString companyId = newCompany();
        const Attachment attachment = attach(companyId, QStringLiteral("gone.txt"), "gone");
        QCOMPARE(awaitTask(repository->downloadFile(attachment.fileUrl)), QByteArray("gone"));
        // Deleting removes the stored object and the row, so afterwards both the listing and the
        // download come up empty.
        awaitTask(repository->deleteAttachment(attachment.id, attachment.fileUrl));
        QVERIFY(awaitTask(repository->fetchAttachments(companyId)).isEmpty());
        QVERIFY(failsWith<kit::backend::BackendException>(repository->downloadFile(attachment.fileUrl)));
        // An address outside the storage service is refused with std::invalid_argument before any
        // request is made.
        QVERIFY(failsWith<std::invalid_argument>(
            repository->downloadFile(QStringLiteral("https://files.example/cv.pdf"))));
    }

    void deleteWithoutAStoredObject_data() {
        QTest::addColumn<QString>("fileUrl");
        QTest::newRow("object already gone") << "attachments/company/c1/gone.txt";
        // Covers a path whose object was never uploaded and an address on another site. Deleting
        // either must still remove the row.
        QTest::newRow("address of another site") << "https://files.example/cv.pdf";
    }
    void deleteWithoutAStoredObject() {
        QFETCH(QString, fileUrl);
        const QString companyId = newCompany();
        QJsonObject values{{QStringLiteral("id"), newId()},
                           {QStringLiteral("record_type"), QStringLiteral("company")},
                           {QStringLiteral("record_id"), companyId},
                           {QStringLiteral("file_name"), QStringLiteral("cv.pdf")},
                           {QStringLiteral("file_url"), fileUrl}};
        // The row is created directly, so no object backs its file_url.
        const Attachment attachment = awaitTask(repository->createAttachment(values));
        awaitTask(repository->deleteAttachment(attachment.id, attachment.fileUrl));
        QVERIFY(awaitTask(repository->fetchAttachments(companyId)).isEmpty());
    }
};

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestAttachmentRepository)
#include "test_attachment_repository.moc"
