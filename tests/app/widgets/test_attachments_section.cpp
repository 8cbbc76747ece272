// The attachments section through its widget against the local backend: listing, adding, opening and
// deleting a company's files, and what it shows when something fails.
#include "backend_session.h"
#include "recording_proxy.h"

#include "core/app_theme.h"
#include "providers/auth_providers.h"
#include "repositories/attachment_repository.h"
#include "widgets/attachments_section.h"
#include "widgets/load_failure.h"
#include "widgets/styled_text.h"

#include <http_client.h>
#include <platform/fakes.h>
#include <platform/opened_files.h>
#include <state/state.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

using namespace vorlin;
using kit::platform::PickedFile;

namespace {

// A picked file with no path, whose size and bytes come from `bytes`, as when the picker has read
// the file whole.
PickedFile file(const QString& name, const QByteArray& bytes) {
    return PickedFile{name, QString(), bytes.size(), bytes};
}

// Lower-case version-4 UUID text, to match the random part of a storage key.
const QString uuid = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

} // namespace

// Members are shared by all tests; init and cleanup renew them, so every test starts with fresh
// fakes, user and company.
class TestAttachmentsSection : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    test_support::BackendApi api;
    QString companyId;
    // A client other than the session's, aimed at an unreachable address or through a recording
    // proxy; cleanup releases it after the widgets that use it.
    std::unique_ptr<kit::backend::BackendClient> deadClient;
    // Overrides the client provider for the section being shown.
    std::unique_ptr<kit::state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // QPointer so a test can see the section destroyed along with its window.
    QPointer<AttachmentsSection> section;

    void showSection(kit::backend::BackendClient* client) {
        // The section reads its backend client from this container, so the client passed here
        // decides where every request goes.
        container = std::make_unique<kit::state::ProviderContainer>(
            std::vector<kit::state::Override>{supabaseClientProvider.overrideWithValue(client)});
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* scope = new kit::state::ProviderScope(container.get());
        // Created with no parent; the scope and then the layout make the window its owner.
        section = new AttachmentsSection(QStringLiteral("company"), companyId);
        scope->setChild(section);
        layout->addWidget(scope);
        // Keeps the section at the top of the window rather than stretched to fill it.
        layout->addStretch();
        window->resize(480, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    QList<QWidget*> tiles() const {
        QList<QWidget*> result = section->findChildren<QWidget*>(QStringLiteral("attachmentTile"));
        // Hidden tiles are left out, so a tile hidden but not yet deleted does not count.
        result.erase(std::remove_if(result.begin(), result.end(), [](QWidget* w) { return !w->isVisible(); }),
                     result.end());
        // Sorted by y, so index 0 is the tile shown highest.
        std::sort(result.begin(), result.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return result;
    }
    static QString nameOf(QWidget* tile) {
        return tile->findChild<StyledText*>(QStringLiteral("attachmentName"))->text();
    }
    static QString subtitleOf(QWidget* tile) {
        return tile->findChild<StyledText*>(QStringLiteral("attachmentSubtitle"))->text();
    }
    static QString iconOf(QWidget* tile) {
        return tile->findChild<QWidget*>(QStringLiteral("attachmentIcon"))->property("iconName").toString();
    }
    void click(QWidget* tile, const char* button) {
        QTest::mouseClick(tile->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    void add(const PickedFile& picked) {
        // The fake picker hands back `picked` on the next pick, which the Add click then asks for.
        fakes.filePicker->nextPick = {picked};
        QTest::mouseClick(section->findChild<QAbstractButton*>(QStringLiteral("attachmentsAdd")),
                          Qt::LeftButton);
    }
    QJsonArray storedRows() const {
        // Reads the backend directly, newest first, as the section lists them.
        return api.selectRows(QStringLiteral("attachments"),
                              QStringLiteral("record_id=eq.%1&order=created_at.desc").arg(companyId),
                              session.token());
    }
    // `size` is a QJsonValue so a row can store null; created_at is sent only when given,
    // otherwise the backend supplies it.
    QJsonObject insertRow(const QString& name, const QJsonValue& size, const QString& path,
                          const QString& createdAt = {}) {
        QJsonObject row{{QStringLiteral("record_type"), QStringLiteral("company")},
                        {QStringLiteral("record_id"), companyId},
                        {QStringLiteral("file_name"), name},
                        {QStringLiteral("file_url"), path},
                        {QStringLiteral("file_size"), size}};
        if (!createdAt.isEmpty())
            row.insert(QStringLiteral("created_at"), createdAt);
        return api.insertRow(QStringLiteral("attachments"), session.token(), row);
    }
    // The text of the snack bar currently shown in the window; empty when none is shown.
    QString snack() const { return kit::ui::shownSnackBarText(window.get()); }

    // The bytes of the `n`th file handed to the desktop (1-based), once it is handed over; what is wrong
    // instead when it is not a private file named as the user's own, or when a link went to another
    // process's command line.
    QByteArray openedFile(int n, const QString& userName) {
        QStringList& files = fakes.linkOpener->filesOpened;
        // Waits up to 10 s; a text in place of bytes makes the QCOMPARE failure say what went
        // wrong.
        if (!QTest::qWaitFor([&] { return files.size() >= n; }, 10000))
            return "no file opened";
        // Any link handed over fails the check, even when a file was opened too.
        if (!fakes.linkOpener->opened.isEmpty())
            return "a link was opened: " + fakes.linkOpener->opened.first().toEncoded();
        const QFileInfo info(files.at(n - 1));
        // The file must sit in the folder that OpenedFiles keeps.
        if (!kit::platform::OpenedFiles::holds(info.filePath()))
            return "not a private file: " + info.filePath().toUtf8();
        // Named after the user's own file name, made safe for the file system, not after the
        // storage key.
        if (info.fileName() != kit::platform::OpenedFiles::safeFileName(userName))
            return "named " + info.fileName().toUtf8();
        // Keeps every Qt permission flag, so any group or other bit makes the compare below fail.
        constexpr auto all = QFile::Permissions(0x7777);
        // Read and write for the owner only, with no execute bit.
        if ((info.permissions() & all) !=
            (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser))
            return "the file is not the user's alone";
        // The folder holding it is open to the owner only: read, write and execute.
        if ((QFileInfo(info.absolutePath()).permissions() & all) !=
            (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
             QFile::ExeUser))
            return "the folder is not the user's alone";
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return "unreadable";
        return file.readAll();
    }
    // `key` with each segment encoded once, as any other client of the storage service sends it.
    static QString encodedKey(const QString& key) {
        // Slashes stay as separators while characters inside each segment are encoded.
        QStringList segments;
        for (const QString& segment : key.split(QLatin1Char('/')))
            segments << QString::fromLatin1(test_support::encodeComponent(segment));
        return segments.join(QLatin1Char('/'));
    }
    // Whether the owner can still fetch the object at `key`.
    bool stored(const QString& key) const {
        // 200 only while the object at `key` still exists and the owner may read it.
        return api.send("GET", "/storage/v1/object/authenticated/documents/" + encodedKey(key),
                        session.token())
                   .status == 200;
    }
    // What a link that the service signs for `key` serves: its status, as a hosted project's storage
    // checks it.
    int signedLinkStatus(const QString& key) const {
        // Asks the service to sign `key` for 60 seconds.
        const test_support::HttpResponse signedReply =
            api.sendJson("POST", "/storage/v1/object/sign/documents/" + encodedKey(key), session.token(),
                         QJsonObject{{QStringLiteral("expiresIn"), 60}});
        const QString address =
            api.env().url + "/storage/v1" +
            QUrl(signedReply.object().value("signedURL").toString()).toString(QUrl::FullyEncoded);
        // StrictMode refuses an address that would need repairing, so a key that cannot travel in
        // a link shows up as a failed request rather than a rewritten one.
        return test_support::sendRequestSync("GET", QUrl(address, QUrl::StrictMode)).status;
    }
    bool loaded() const {
        // Loading has ended once its progress bar is hidden.
        return !section->findChild<QProgressBar*>(QStringLiteral("attachmentsLoading"))->isVisible();
    }

private slots:
    // Light theme for every test, matching the colour checks.
    void initTestCase() { applyTheme(*qApp, VorlinColors::light()); }

    // Each test gets fresh fakes, a new user and a new company, so rows never carry over between
    // tests.
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("attachments"));
        companyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        api.insertRow(QStringLiteral("companies"), session.token(),
                      {{QStringLiteral("id"), companyId}, {QStringLiteral("name"), QStringLiteral("Acme")}});
    }
    // Widgets go before the container they read from, and the container before the client it
    // points at.
    void cleanup() {
        window.reset();
        container.reset();
        deadClient.reset();
        session = {};
    }

    void loadsThenShowsEmpty() {
        showSection(session.client.get());
        // Loading is still running right after the section is shown.
        QVERIFY(!loaded());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        auto* empty = section->findChild<StyledText*>(QStringLiteral("attachmentsEmpty"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No attachments."));
        // The empty message uses the muted ink3 colour.
        QCOMPARE(empty->currentColor(), VorlinColors::light().ink3());
        QVERIFY(tiles().isEmpty());
        QVERIFY(!section->findChild<QWidget*>(QStringLiteral("attachmentsError"))->isVisible());
    }

    void failedLoadShowsTheError() {
        // No backend answers at this address, so the load fails.
        deadClient = clientOf(QStringLiteral("http://127.0.0.1:9"), api.env().anonKey);
        showSection(deadClient.get());
        auto* error = section->findChild<LoadFailure*>(QStringLiteral("attachmentsError"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
        QVERIFY(error->text().startsWith(QStringLiteral("Error: ")));
        // "Error: " is 7 characters, so a longer text carries an actual message.
        QVERIFY(error->text().size() > 7);
        QVERIFY(!section->findChild<QWidget*>(QStringLiteral("attachmentsEmpty"))->isVisible());
        // Adding stays possible.
        QVERIFY(section->findChild<QAbstractButton*>(QStringLiteral("attachmentsAdd"))->isEnabled());
    }

    void listsStoredRowsNewestFirst() {
        // Inserted first yet listed second, because it was created earlier; its null size leaves
        // the size out of its subtitle.
        insertRow(QStringLiteral("old.txt"), QJsonValue::Null,
                  QStringLiteral("attachments/company/x/old.txt"),
                  QStringLiteral("2025-03-01T10:00:00+00:00"));
        // 1536 bytes is 1536 / 1024 = 1.5, shown as "1.5 KB".
        insertRow(QStringLiteral("new.csv"), 1536, QStringLiteral("attachments/company/x/new.csv"),
                  QStringLiteral("2025-03-02T12:00:00+00:00"));
        showSection(session.client.get());
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 2, 10000);
        QCOMPARE(nameOf(tiles()[0]), QStringLiteral("new.csv"));
        QCOMPARE(subtitleOf(tiles()[0]), QString::fromUtf8("Mar 2, 2025 \u2022 1.5 KB"));
        QCOMPARE(nameOf(tiles()[1]), QStringLiteral("old.txt"));
        QCOMPARE(subtitleOf(tiles()[1]), QStringLiteral("Mar 1, 2025"));
        // The stored type decides the icon; these rows have none.
        QCOMPARE(iconOf(tiles()[0]), QStringLiteral("insert_drive_file"));
    }

    void addUploadsAndRecordsTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime"); // empty: none
        QTest::addColumn<QString>("icon");
        // The extension's case does not matter: ".PDF" is still a PDF.
        QTest::newRow("pdf in upper case") << "Report.PDF"
                                           << "application/pdf"
                                           << "picture_as_pdf";
        QTest::newRow("docx") << "a.docx"
                              << "application/msword"
                              << "description";
        // No extension means no MIME type: the row stores null and the tile gets the generic icon.
        QTest::newRow("no dot") << "notes"
                                << ""
                                << "insert_drive_file";
        QTest::newRow("spaces and signs") << "Offer letter #2 (final)+.png"
                                          << "image/png"
                                          << "image";
        QTest::newRow("umlaut") << "Lebenslauf_Müller.pdf"
                                << "application/pdf"
                                << "picture_as_pdf";
        QTest::newRow("japanese") << "履歴書.pdf"
                                  << "application/pdf"
                                  << "picture_as_pdf";
        QTest::newRow("hash and brackets") << "offer #2 [final].pdf"
                                           << "application/pdf"
                                           << "picture_as_pdf";
        // Names with commas, plus signs, accents, ampersands and other signs, each as its own row
        // named after the file.
        for (const char* name : {"CV, final.pdf", "C++ résumé.pdf", "Cover letter & CV.pdf", "a=b;c:d@e$.pdf",
                                 "what?.pdf", "ok (1).pdf"})
            QTest::newRow(name) << QString::fromUtf8(name) << "application/pdf"
                                << "picture_as_pdf";
    }
    void addUploadsAndRecordsTheFile() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, icon);
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // 19 bytes, which the subtitle shows as "19 B".
        const QByteArray bytes("%PDF-1.4 some bytes");
        add(file(name, bytes));
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        // One pick per click, for a single file, with its bytes read.
        QCOMPARE(fakes.filePicker->pickCalls.size(), 1);
        QVERIFY(!fakes.filePicker->pickCalls[0].allowMultiple);
        QVERIFY(fakes.filePicker->pickCalls[0].withData);
        QCOMPARE(nameOf(tiles()[0]), name);
        QCOMPARE(iconOf(tiles()[0]), icon);
        QVERIFY(subtitleOf(tiles()[0]).endsWith(QString::fromUtf8(" \u2022 19 B")));
        QVERIFY(snack().isEmpty());

        const QJsonObject row = storedRows().first().toObject();
        QCOMPARE(row.value(QStringLiteral("record_type")).toString(), QStringLiteral("company"));
        QCOMPARE(row.value(QStringLiteral("file_name")).toString(), name);
        QCOMPARE(row.value(QStringLiteral("file_size")).toInteger(), bytes.size());
        QCOMPARE(row.value(QStringLiteral("mime_type")).toString(), mime);
        // Without a type the row holds null, not an empty string.
        QCOMPARE(row.value(QStringLiteral("mime_type")).isNull(), mime.isEmpty());
        QCOMPARE(row.value(QStringLiteral("user_id")).toString(), session.userId());
        const QString path = row.value(QStringLiteral("file_url")).toString();
        // The key is record type, company id, a fresh UUID, an underscore, then the safe form of
        // the name.
        const QRegularExpression shape(
            QStringLiteral("^attachments/company/%1/(%2)_(.*)$").arg(companyId, uuid));
        const QRegularExpressionMatch match = shape.match(path);
        QVERIFY2(match.hasMatch(), qPrintable(path));
        QCOMPARE(match.captured(2), AttachmentRepository::safeObjectName(name));
        // The UUID in the key is not the row's id.
        QVERIFY(match.captured(1) != row.value(QStringLiteral("id")).toString());

        // the key is one that a hosted project's storage signs
        QCOMPARE(signedLinkStatus(path), 200);

        // Opening hands the downloaded bytes to the desktop as a file of the user's own name.
        click(tiles()[0], "attachmentOpen");
        // The opened file holds exactly the uploaded bytes.
        QCOMPARE(openedFile(1, name), bytes);
        QVERIFY(snack().isEmpty());

        // and deleted again
        click(tiles()[0], "attachmentDelete");
        QTRY_VERIFY_WITH_TIMEOUT(tiles().isEmpty(), 10000);
        QVERIFY(storedRows().isEmpty());
        QVERIFY(!stored(path));
    }

    // Rows written before keys were made safe name the user's file as it was; they open and delete,
    // even those whose keys no hosted storage signs.
    void aFileUnderAnOlderKeyOpensAndDeletes() {
        // The key carries the user's name unaltered: spaces, a comma and parentheses.
        const QString key = QStringLiteral("attachments/company/%1/%2_Offer letter, old (1).pdf")
                                .arg(companyId, QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Stored straight through the API under that key, with no row yet.
        QCOMPARE(api.send("POST", "/storage/v1/object/documents/" + encodedKey(key), session.token(),
                          "old bytes", {{"Content-Type", "application/pdf"}})
                     .status,
                 200);
        const QString name = QStringLiteral("Offer letter, old (1).pdf");
        insertRow(name, 9, key);
        // The service will not sign this key, so opening it must work without a signed link.
        QCOMPARE(signedLinkStatus(key), 400);
        showSection(session.client.get());
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        QCOMPARE(nameOf(tiles()[0]), name);
        click(tiles()[0], "attachmentOpen");
        QCOMPARE(openedFile(1, name), QByteArray("old bytes"));
        click(tiles()[0], "attachmentDelete");
        QTRY_VERIFY_WITH_TIMEOUT(tiles().isEmpty(), 10000);
        QVERIFY(storedRows().isEmpty());
        QVERIFY(!stored(key));
        QVERIFY(snack().isEmpty());
    }

    void sameNameTwiceGivesTwoFiles() {
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        add(file(QStringLiteral("cv.pdf"), "first"));
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        add(file(QStringLiteral("cv.pdf"), "second"));
        // The second upload gets its own tile rather than replacing the first.
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 2, 10000);
        const QJsonArray rows = storedRows();
        QCOMPARE(rows.size(), 2);
        // The two rows point at different keys, so neither upload overwrote the other.
        QVERIFY(rows[0].toObject().value(QStringLiteral("file_url")) !=
                rows[1].toObject().value(QStringLiteral("file_url")));
        // Newest first: the second upload opens the second file; both open side by side.
        click(tiles()[0], "attachmentOpen");
        QCOMPARE(openedFile(1, QStringLiteral("cv.pdf")), QByteArray("second"));
        click(tiles()[1], "attachmentOpen");
        QCOMPARE(openedFile(2, QStringLiteral("cv.pdf")), QByteArray("first"));
        // After the second open the first opened file still holds "second", so two files of the
        // same name are kept side by side.
        QFile first(fakes.linkOpener->filesOpened.first());
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("second"));
    }

    void cancelledPickChangesNothing() {
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // An empty pick stands for a cancelled picker.
        fakes.filePicker->nextPick.clear();
        QTest::mouseClick(section->findChild<QAbstractButton*>(QStringLiteral("attachmentsAdd")),
                          Qt::LeftButton);
        QTRY_COMPARE(fakes.filePicker->pickCalls.size(), 1);
        QVERIFY(snack().isEmpty());
        QVERIFY(tiles().isEmpty());
        // Nothing reaches the backend, and no message is shown.
        QVERIFY(storedRows().isEmpty());
    }

    void fileWithoutBytesIsRefused_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        // One byte past the limit, with no bytes read, is refused as too large.
        QTest::newRow("too large") << AttachmentsSection::maxFileBytes + 1
                                   << "Upload failed: big.bin is larger than 50 MB.";
        // Within the limit but without bytes, the file counts as unreadable.
        QTest::newRow("unreadable") << qint64(10) << "Upload failed: Couldn't read big.bin.";
    }

    // A file past the server's limit is refused here: nothing goes to storage.
    void aFileLargerThanTheServersLimitIsRefusedBeforeUpload_data() {
        QTest::addColumn<bool>("withBytes");
        QTest::newRow("read whole") << true;
        QTest::newRow("left unread by the picker") << false;
    }
    void aFileLargerThanTheServersLimitIsRefusedBeforeUpload() {
        QFETCH(bool, withBytes);
        // 50 × 1024 × 1024 bytes.
        QCOMPARE(AttachmentsSection::maxFileBytes, qint64(50) * 1024 * 1024);
        // Every request goes through the proxy, so the test can count what reached the backend.
        RecordingProxy proxy(api.env().url);
        deadClient = clientOf(proxy.url(), api.env().anonKey);
        // The proxied client signs in as the session's user.
        awaitTask(deadClient->auth().signInWithPassword(session.user.email, session.user.password));
        showSection(deadClient.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // 51 MB, one MB over the limit.
        const qint64 size = 51LL * 1024 * 1024;
        add(PickedFile{QStringLiteral("Lebenslauf_Müller.pdf"), QStringLiteral("/tmp/cv.pdf"), size,
                       withBytes ? std::optional<QByteArray>(QByteArray(size, 'x')) : std::nullopt});
        QTRY_COMPARE(snack(), QStringLiteral("Upload failed: Lebenslauf_Müller.pdf is larger than 50 MB."));
        // Gives a stray upload 200 ms to reach the proxy before counting.
        QTest::qWait(200);
        // Neither the file nor a row was sent.
        QCOMPARE(proxy.count("POST", "/storage/"), 0);
        QCOMPARE(proxy.count("POST", "/rest/v1/attachments"), 0);
        QVERIFY(storedRows().isEmpty());
        QVERIFY(tiles().isEmpty());
    }
    void fileWithoutBytesIsRefused() {
        QFETCH(qint64, size);
        QFETCH(QString, message);
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        add(PickedFile{QStringLiteral("big.bin"), QStringLiteral("/tmp/big.bin"), size, std::nullopt});
        QTRY_COMPARE(snack(), message);
        // The picker is told to read no more than the limit, so a larger file arrives without
        // bytes.
        QCOMPARE(fakes.filePicker->pickCalls.first().maxDataBytes, AttachmentsSection::maxFileBytes);
        QVERIFY(storedRows().isEmpty());
        QVERIFY(tiles().isEmpty());
    }

    void failedUploadIsReported() {
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // Signed out, so the upload is refused.
        awaitTask(session.client->auth().signOut());
        add(file(QStringLiteral("cv.pdf"), "bytes"));
        QTRY_VERIFY_WITH_TIMEOUT(!snack().isEmpty(), 10000);
        QVERIFY2(snack().startsWith(QStringLiteral("Upload failed: ")), qPrintable(snack()));
        // The prefix is followed by the reason the upload failed.
        QVERIFY(snack().size() > QStringLiteral("Upload failed: ").size());
        QVERIFY(tiles().isEmpty());
    }

    void openFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // All three failures end in the same message.
        QTest::newRow("opener throws") << "throws"
                                       << "Couldn't open that file.";
        QTest::newRow("opener refuses") << "refuses"
                                        << "Couldn't open that file.";
        QTest::newRow("no stored file") << "missing"
                                        << "Couldn't open that file.";
    }
    void openFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // A row whose key names no stored object.
        if (failure == QLatin1String("missing"))
            insertRow(QStringLiteral("gone.pdf"), 3,
                      QStringLiteral("attachments/company/%1/gone.pdf").arg(companyId));
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // The other two cases need a file that downloads.
        if (failure != QLatin1String("missing")) {
            add(file(QStringLiteral("cv.pdf"), "bytes"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        fakes.linkOpener->throws = failure == QLatin1String("throws");
        fakes.linkOpener->refuse = failure == QLatin1String("refuses");
        click(tiles()[0], "attachmentOpen");
        QTRY_COMPARE_WITH_TIMEOUT(snack(), message, 10000);
        // A missing object fails before the desktop opener is reached; the opener cases reached it
        // once.
        QCOMPARE(fakes.linkOpener->filesOpened.size(), failure == QLatin1String("missing") ? 0 : 1);
        // The download bar is hidden again after a failure.
        QVERIFY(!section->findChild<QProgressBar*>(QStringLiteral("attachmentOpening"))->isVisible());
    }

    // A progress bar shows while the file comes, by its share once the answer names its length; a
    // download that ends after the section is gone opens nothing.
    void openingShowsItsProgress_data() {
        QTest::addColumn<bool>("stalled"); // half the body, then silence
        QTest::newRow("held back") << false;
        QTest::newRow("half arrived") << true;
    }
    void openingShowsItsProgress() {
        QFETCH(bool, stalled);
        RecordingProxy proxy(api.env().url);
        // Downloads of stored objects, as opposed to listing or uploading.
        const auto isDownload = [](const ProxiedRequest& r) {
            return r.method == "GET" && r.path.startsWith("/storage/v1/object/authenticated/");
        };
        // Without a stall the download is held back whole, so no length is known yet.
        proxy.hold = [&](const ProxiedRequest& r) { return !stalled && isDownload(r); };
        proxy.fault = [&](const ProxiedRequest& r) -> std::optional<WireFault> {
            if (stalled && isDownload(r))
                return WireFault{WireFault::Stall, 10};
            return std::nullopt;
        };
        deadClient = clientOf(proxy.url(), api.env().anonKey);
        awaitTask(deadClient->auth().signInWithPassword(session.user.email, session.user.password));
        showSection(deadClient.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // A 20-byte body: stalled halfway, the bar shows 500 of 1000.
        add(file(QStringLiteral("cv.pdf"), "twenty bytes of a cv"));
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        auto* bar = section->findChild<QProgressBar*>(QStringLiteral("attachmentOpening"));
        QVERIFY(!bar->isVisible());
        click(tiles()[0], "attachmentOpen");
        // The bar appears once the download starts.
        QTRY_VERIFY(bar->isVisible());
        if (stalled) {
            QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 500, 10000);
            QCOMPARE(bar->maximum(), 1000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(proxy.heldCount(), 1, 10000);
            QCOMPARE(bar->maximum(), 0); // busy: nothing known yet
        }
        // Closing the window destroys the section while the download is still pending.
        window.reset();
        QVERIFY(section.isNull());
        // Lets the held download finish with no section left to take it.
        proxy.release();
        QTest::qWait(300);
        // 300 ms later the desktop has still been handed nothing.
        QVERIFY(fakes.linkOpener->filesOpened.isEmpty());
    }

    void deleteRemovesTheFileAndTheRow() {
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        add(file(QStringLiteral("cv.pdf"), "remove me"));
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        // Opening first shows a file can still be deleted after it has been opened.
        click(tiles()[0], "attachmentOpen");
        QCOMPARE(openedFile(1, QStringLiteral("cv.pdf")), QByteArray("remove me"));
        const QString key = storedRows().first().toObject().value(QStringLiteral("file_url")).toString();

        click(tiles()[0], "attachmentDelete");
        QTRY_VERIFY_WITH_TIMEOUT(tiles().isEmpty(), 10000);
        // With the last tile gone the empty message returns.
        QVERIFY(section->findChild<QWidget*>(QStringLiteral("attachmentsEmpty"))->isVisible());
        QVERIFY(storedRows().isEmpty());
        QVERIFY(!stored(key));
        QVERIFY(snack().isEmpty());
    }

    void refusedDeleteShowsItsTextAndKeepsTheRow_data() {
        QTest::addColumn<QByteArray>("refused");
        // The storage removal or the row removal is refused.
        QTest::newRow("stored file") << QByteArray("/storage/v1/object/documents");
        QTest::newRow("row") << QByteArray("/rest/v1/attachments");
    }
    void refusedDeleteShowsItsTextAndKeepsTheRow() {
        QFETCH(QByteArray, refused);
        RecordingProxy proxy(api.env().url);
        // Any DELETE under the refused path gets a 500 with a message the snack must carry.
        proxy.intercept = [refused](const ProxiedRequest& request) -> std::optional<CannedReply> {
            if (request.method == "DELETE" && request.path.startsWith(refused))
                return CannedReply{500, R"({"message":"Injected failure"})"};
            return std::nullopt;
        };
        deadClient = clientOf(proxy.url(), api.env().anonKey);
        awaitTask(deadClient->auth().signInWithPassword(session.user.email, session.user.password));
        showSection(deadClient.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        add(file(QStringLiteral("cv.pdf"), "kept"));
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        click(tiles()[0], "attachmentDelete");
        QTRY_VERIFY_WITH_TIMEOUT(!snack().isEmpty(), 10000);
        QVERIFY2(snack().startsWith(QStringLiteral("Failed to delete attachment: ")), qPrintable(snack()));
        QVERIFY(snack().contains(QStringLiteral("Injected failure")));
        // After a refused delete the tile and its row both remain.
        QCOMPARE(tiles().size(), 1);
        QCOMPARE(storedRows().size(), 1);
        // A refused removal of the file leaves the row, so nothing is left without one.
        if (refused.startsWith("/storage"))
            QCOMPARE(proxy.count("DELETE", "/rest/v1/attachments"), 0);
    }

    // Run again under zones west and east of UTC (see CMakeLists.txt).
    void uploadDateIsTheLocalDay_data() {
        QTest::addColumn<QTime>("localTime");
        QTest::newRow("23:30") << QTime(23, 30);
        QTest::newRow("00:30") << QTime(0, 30);
    }
    void uploadDateIsTheLocalDay() {
        QFETCH(QTime, localTime);
        // This local time, stored as UTC; east or west of UTC that falls on the day before or
        // after.
        const QDateTime added(QDate(2025, 3, 1), localTime);
        insertRow(QStringLiteral("cv.pdf"), 3, QStringLiteral("attachments/company/%1/cv.pdf").arg(companyId),
                  added.toUTC().toString(Qt::ISODateWithMs));
        showSection(session.client.get());
        QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), 1, 10000);
        // The subtitle shows the local day, not the UTC one.
        QCOMPARE(subtitleOf(tiles()[0]), QStringLiteral("Mar 1, 2025 \u2022 3 B"));
    }

    void uploadEndingAfterTheSectionIsGoneStands() {
        showSection(session.client.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        add(file(QStringLiteral("late.pdf"), "late"));
        // The window and section go while the upload is still running.
        window.reset();
        // The upload still finishes and its row is stored.
        QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 1, 10000);
        QVERIFY(section.isNull());
    }
};

// Creates the QApplication the widgets need and runs every private slot as a test.
QTEST_MAIN(TestAttachmentsSection)

#include "test_attachments_section.moc"
