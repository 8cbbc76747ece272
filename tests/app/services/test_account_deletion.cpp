// Account deletion against the local backend, behind the recording proxy.

#include "backend_session.h"

#include "providers/auth_providers.h"
#include "providers/service_providers.h"
#include "repositories/attachment_repository.h"
#include "repositories/company_repository.h"
#include "repositories/profile_repository.h"
#include "services/account_deletion_service.h"

#include <backend/backend_exception.h>
#include <backend_api.h>
#include <platform/fakes.h>
#include <recording_proxy.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QUuid>

using namespace vorlin;

namespace {

// The service and both repositories share one client, so every request goes as the signed-in user
// through the recording proxy.
AccountDeletionService serviceOf(kit::backend::BackendClient* client) {
    return AccountDeletionService(client, std::make_shared<AttachmentRepository>(client),
                                  std::make_shared<ProfileRepository>(client));
}

// Random ids keep rows and object paths of separate runs and users apart.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The tests read a status of 200 as the object behind a signed URL still being readable, and
// anything else as it being gone.
int fetchStatus(const QString& address) {
    return test_support::sendRequestSync("GET", QUrl(address, QUrl::StrictMode)).status;
}

// The message expected when the storage removal fails; the injected reply's message appears at its
// end in parentheses.
const QString kStorageFailure = QStringLiteral(
    "Your files could not be deleted, so your account was left intact. Please try again, or use "
    "vorlin.app/delete-account and we will remove it for you. (Injected failure)");

} // namespace

class TestAccountDeletion : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    // Speaks to the backend directly, used for setup and for checks made with the service key.
    test_support::BackendApi api;
    // Sits between the client and the backend and records each request; `intercept` lets a test
    // answer chosen requests itself.
    std::unique_ptr<RecordingProxy> proxy;
    std::unique_ptr<kit::backend::BackendClient> client;
    test_support::TestUser user;

    // An object in "documents" and an attachment row that names it by `fileUrl` (the path when empty).
    QString storeFile(const QString& name, const QString& fileUrl = {}) {
        // Objects are stored under attachments/company/<company id>/<random id>_<name>, the folder
        // the deletion code clears.
        const QString companyId = companyOfUser();
        const QString path = QStringLiteral("attachments/company/%1/%2_%3").arg(companyId, newId(), name);
        awaitTask(client->storage(QStringLiteral("documents")).upload(path, "bytes of " + name.toUtf8()));
        // With no `fileUrl` given the row names the object by its path.
        addAttachmentRow(fileUrl.isEmpty() ? path : fileUrl);
        return path;
    }
    // The row is written with the user's own token and points at the user's company.
    void addAttachmentRow(const QString& fileUrl) {
        api.insertRow(QStringLiteral("attachments"), user.accessToken,
                      {{QStringLiteral("id"), newId()},
                       {QStringLiteral("user_id"), user.id},
                       {QStringLiteral("record_type"), QStringLiteral("company")},
                       {QStringLiteral("record_id"), companyOfUser()},
                       {QStringLiteral("file_name"), QStringLiteral("f.txt")},
                       {QStringLiteral("file_url"), fileUrl}});
    }
    // Cleared in init, so each test makes its own company on first use.
    QString m_companyId;
    // Creates one "Acme" company on first call and returns the id from the inserted row.
    QString companyOfUser() {
        if (m_companyId.isEmpty())
            m_companyId = api.insertRow(QStringLiteral("companies"), user.accessToken,
                                        {{QStringLiteral("id"), newId()},
                                         {QStringLiteral("user_id"), user.id},
                                         {QStringLiteral("name"), QStringLiteral("Acme")}})
                              .value(QStringLiteral("id"))
                              .toString();
        return m_companyId;
    }
    QString signedUrl(const QString& path) {
        return awaitTask(client->storage(QStringLiteral("documents")).createSignedUrl(path, 3600));
    }
    // Reads with the service key, so rows can be counted even after the user's account and session
    // are gone.
    int rowsOf(const QString& table) {
        return int(
            api.selectRows(table, QStringLiteral("user_id=eq.") + user.id, api.env().serviceKey.toUtf8())
                .size());
    }
    // Returns an empty string when deletion succeeds, the exception's message when it fails, and a
    // marker text if what() and message() disagree.
    QString failureOf(AccountDeleter& deleter) {
        try {
            awaitTask(deleter.deleteAccount());
        } catch (const AccountDeletionException& e) {
            if (QString::fromUtf8(e.what()) != e.message())
                return QStringLiteral("what() differs from the message");
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    // The client is signed in as a new user through the proxy; the recorded requests are cleared
    // last so setup traffic does not count in the tests.
    void init() {
        fakes = kit::platform::installFakes();
        proxy = std::make_unique<RecordingProxy>(api.env().url);
        client = clientOf(proxy->url(), api.env().anonKey);
        user = api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("deletion")));
        awaitTask(client->auth().signInWithPassword(user.email, user.password));
        m_companyId.clear();
        proxy->requests.clear();
    }
    // The client goes before the proxy it sends to.
    void cleanup() {
        client.reset();
        proxy.reset();
    }

    void removesFilesThenRowsThenSignsOut() {
        const QString first = storeFile(QStringLiteral("a.txt"));
        // The removal below must still list this path once, since the expected list holds it once.
        addAttachmentRow(first); // the same path twice
        // A row that names its object by the public address.
        const QString second = QStringLiteral("attachments/company/%1/x_b c.txt").arg(companyOfUser());
        awaitTask(client->storage(QStringLiteral("documents")).upload(second, "public"));
        // The public address with %20 must be turned back into the path with a space, the second
        // object.
        addAttachmentRow(api.env().url +
                         QStringLiteral("/storage/v1/object/public/documents/attachments/company/") +
                         companyOfUser() + QStringLiteral("/x_b%20c.txt"));
        // An address outside the backend names no stored object and must not appear among the
        // removed paths.
        addAttachmentRow(QStringLiteral("https://elsewhere.example/cv.pdf"));
        api.insertRow(
            QStringLiteral("resumes"), user.accessToken,
            {{QStringLiteral("user_id"), user.id}, {QStringLiteral("content"), QStringLiteral("# R")}});
        // Both objects are confirmed readable first, so a failed fetch afterwards shows they were
        // deleted.
        const QStringList urls{signedUrl(first), signedUrl(second)};
        for (const QString& url : urls)
            QCOMPARE(fetchStatus(url), 200);
        // Only the deletion's own requests are checked below.
        proxy->requests.clear();

        AccountDeletionService service = serviceOf(client.get());
        awaitTask(service.deleteAccount());

        const auto removals = proxy->matching("DELETE", "/storage/v1/object/documents");
        // One storage removal request carries every path.
        QCOMPARE(removals.size(), 1);
        QStringList removed;
        for (const QJsonValue& path :
             removals[0].json().toObject().value(QStringLiteral("prefixes")).toArray())
            removed << path.toString();
        removed.sort();
        QStringList expected{first, second};
        expected.sort();
        QCOMPARE(removed, expected);
        QCOMPARE(proxy->count("POST", "/rest/v1/rpc/delete_account"), 1);
        // Files first, then the account.
        qsizetype removalAt = -1, rpcAt = -1;
        // Keeps the last index of each kind; the removal must come before the procedure call.
        for (qsizetype i = 0; i < proxy->requests.size(); ++i) {
            if (proxy->requests[i].is("DELETE", "/storage/v1/object/documents"))
                removalAt = i;
            if (proxy->requests[i].is("POST", "/rest/v1/rpc/delete_account"))
                rpcAt = i;
        }
        QVERIFY(removalAt >= 0 && removalAt < rpcAt);
        for (const QString& url : urls)
            QVERIFY(fetchStatus(url) != 200);
        for (const char* table : {"attachments", "companies", "resumes"})
            QCOMPARE(rowsOf(QString::fromLatin1(table)), 0);
        // Deleting the account also ends the client's session.
        QVERIFY(!client->currentSession());
    }

    void removesObjectsNoRowNames() {
        // one with its row, one whose row was never written, one in a folder below, and a file of
        // another user in a folder of the same name
        const QString named = storeFile(QStringLiteral("named.txt"));
        const QString folder = AttachmentRepository::folderOf(companyOfUser());
        const QString orphan = folder + QStringLiteral("/") + newId() + QStringLiteral("_orphan.txt");
        const QString below = folder + QStringLiteral("/drafts/") + newId() + QStringLiteral("_below.txt");
        for (const QString& path : {orphan, below})
            awaitTask(client->storage(QStringLiteral("documents")).upload(path, "no row"));
        const test_support::TestUser other =
            api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("bystander")));
        const QString theirs = folder + QStringLiteral("/") + newId() + QStringLiteral("_theirs.txt");
        // Uploaded with the other user's token, bypassing the proxy, so it is not recorded.
        QCOMPARE(api.send("POST", QStringLiteral("/storage/v1/object/documents/") + theirs, other.accessToken,
                          "theirs", {{"Content-Type", "text/plain"}})
                     .status,
                 200);
        const QStringList urls{signedUrl(named), signedUrl(orphan), signedUrl(below)};
        const QString theirUrl =
            api.env().url + QStringLiteral("/storage/v1") +
            api.sendJson("POST", QStringLiteral("/storage/v1/object/sign/documents/") + theirs,
                         other.accessToken, QJsonObject{{QStringLiteral("expiresIn"), 3600}})
                .object()
                .value(QStringLiteral("signedURL"))
                .toString();
        QCOMPARE(fetchStatus(theirUrl), 200);

        AccountDeletionService service = serviceOf(client.get());
        awaitTask(service.deleteAccount());

        for (const QString& url : urls)
            QVERIFY(fetchStatus(url) != 200);
        QCOMPARE(fetchStatus(theirUrl), 200);
        // At least one listing for the company folder and one for the drafts folder below it.
        QVERIFY(proxy->count("POST", "/storage/v1/object/list/documents") >= 2);
    }

    void pagesThroughMoreAttachmentsThanOnePage() {
        // 1,002 rows, more than a page of a read and of a removal; the two real files are named by the
        // rows that sort last, in a folder of no company, so only the second page of rows reaches them
        const QString company = companyOfUser();
        // Ids of the first 1,000 rows are zero-prefixed and sort before the two late rows'
        // ffffffff ids.
        QJsonArray rows;
        const auto row = [&](const QString& id, const QString& fileUrl) {
            rows.append(QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("user_id"), user.id},
                                    {QStringLiteral("record_type"), QStringLiteral("company")},
                                    {QStringLiteral("record_id"), company},
                                    {QStringLiteral("file_name"), QStringLiteral("f.txt")},
                                    {QStringLiteral("file_url"), fileUrl}});
        };
        for (int i = 0; i < 1000; ++i)
            row(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                QStringLiteral("attachments/company/%1/gone-%2.txt").arg(company).arg(i));
        QStringList late;
        for (int i = 0; i < 2; ++i) {
            // Both late paths sit in a folder named by a random id, not the company, so listing
            // the company folder cannot find them; only reading the rows can.
            late << QStringLiteral("attachments/company/%1/%2_late.txt").arg(newId(), newId());
            awaitTask(client->storage(QStringLiteral("documents")).upload(late.last(), "late"));
            row(QStringLiteral("ffffffff-ffff-4fff-bfff-%1").arg(i, 12, 10, QLatin1Char('0')), late.last());
        }
        const test_support::HttpResponse inserted =
            api.sendJson("POST", QStringLiteral("/rest/v1/attachments"), user.accessToken, rows);
        // Shows the start of the backend's reply if the bulk insert fails.
        QVERIFY2(inserted.status / 100 == 2, inserted.body.left(200).constData());
        const QStringList urls{signedUrl(late[0]), signedUrl(late[1])};
        proxy->requests.clear();

        AccountDeletionService service = serviceOf(client.get());
        awaitTask(service.deleteAccount());

        // two pages of rows, the second short and confirmed by the count
        QCOMPARE(proxy->count("GET", "/rest/v1/attachments"), 2);
        QSet<QString> removed;
        for (const ProxiedRequest& removal : proxy->matching("DELETE", "/storage/v1/object/documents")) {
            const QJsonArray prefixes = removal.json().toObject().value(QStringLiteral("prefixes")).toArray();
            // No removal request may carry more than 1,000 paths.
            QVERIFY(prefixes.size() <= 1000);
            for (const QJsonValue& path : prefixes)
                removed.insert(path.toString());
        }
        // 1,000 paths of missing objects plus the two late ones give 1,002 distinct paths.
        QCOMPARE(removed.size(), 1002);
        for (const QString& url : urls)
            QVERIFY(fetchStatus(url) != 200);
        QCOMPARE(rowsOf(QStringLiteral("attachments")), 0);
    }

    // With no attachments the storage is never called, yet the account is still deleted and the
    // session ends.
    void withoutFilesTheStorageIsNotCalled() {
        AccountDeletionService service = serviceOf(client.get());
        awaitTask(service.deleteAccount());
        QCOMPARE(proxy->count("DELETE", "/storage/v1"), 0);
        QCOMPARE(proxy->count("POST", "/rest/v1/rpc/delete_account"), 1);
        QVERIFY(!client->currentSession());
    }

    // Each row fails one request; rpcSent and fileKept say whether the procedure was reached and
    // whether the stored file survived.
    void failures_data() {
        QTest::addColumn<QByteArray>("failMethod");
        QTest::addColumn<QByteArray>("failPath");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rpcSent");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("reading the rows") << QByteArray("GET") << QByteArray("/rest/v1/attachments") << true
                                          << "Could not check your uploaded files, so nothing was deleted. "
                                             "Please try again. (Injected failure)"
                                          << false << true;
        QTest::newRow("removing the files")
            << QByteArray("DELETE") << QByteArray("/storage/v1/object/documents") << true << kStorageFailure
            << false << true;
        QTest::newRow("the procedure after a removal")
            << QByteArray("POST") << QByteArray("/rest/v1/rpc/delete_account") << true
            << QStringLiteral(
                   "Your account could not be deleted. Your uploaded files were already removed; your "
                   "account and its other data are still there \u2014 please try again. (Injected "
                   "failure)")
            << true << false;
        QTest::newRow("the procedure without files")
            << QByteArray("POST") << QByteArray("/rest/v1/rpc/delete_account") << false
            << QStringLiteral(
                   "Your account could not be deleted. Nothing was removed \u2014 please try again. "
                   "(Injected failure)")
            << true << false;
    }
    void failures() {
        QFETCH(QByteArray, failMethod);
        QFETCH(QByteArray, failPath);
        QFETCH(bool, withFile);
        QFETCH(QString, message);
        QFETCH(bool, rpcSent);
        QFETCH(bool, fileKept);
        QString url;
        if (withFile)
            url = signedUrl(storeFile(QStringLiteral("kept.txt")));
        proxy->requests.clear();
        // A matching request gets a default canned reply instead of reaching the backend; every
        // other request passes through.
        proxy->intercept = [=](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is(failMethod, failPath))
                return CannedReply{};
            return std::nullopt;
        };
        AccountDeletionService service = serviceOf(client.get());
        QCOMPARE(failureOf(service), message);
        QCOMPARE(proxy->count("POST", "/rest/v1/rpc/delete_account"), rpcSent ? 1 : 0);
        if (withFile)
            QCOMPARE(fetchStatus(url) == 200, fileKept);
        // The account and its rows stay; the user is still signed in.
        QCOMPARE(rowsOf(QStringLiteral("companies")), withFile ? 1 : 0);
        QCOMPARE(rowsOf(QStringLiteral("attachments")), withFile ? 1 : 0);
        // A failed deletion never signs the user out.
        QVERIFY(client->currentSession());
    }

    // An upload whose row was never written goes with its company, as do those below its folder and
    // those the rows name; then the rows, then the company. Another company's file stays until the
    // account goes, and after that nothing of the user is left.
    void deletingACompanyRemovesAllItsFiles() {
        // named has a row; orphan and below are uploaded with none, below one folder deeper.
        const QString named = storeFile(QStringLiteral("named.txt"));
        const QString company = companyOfUser();
        const QString folder = AttachmentRepository::folderOf(company);
        const QString orphan = folder + QStringLiteral("/") + newId() + QStringLiteral("_orphan.txt");
        const QString below = folder + QStringLiteral("/drafts/") + newId() + QStringLiteral("_below.txt");
        const QString otherCompany = api.insertRow(QStringLiteral("companies"), user.accessToken,
                                                   {{QStringLiteral("id"), newId()},
                                                    {QStringLiteral("user_id"), user.id},
                                                    {QStringLiteral("name"), QStringLiteral("Beta")}})
                                         .value(QStringLiteral("id"))
                                         .toString();
        const QString kept = AttachmentRepository::folderOf(otherCompany) + QStringLiteral("/") + newId() +
                             QStringLiteral("_kept.txt");
        for (const QString& path : {orphan, below, kept})
            awaitTask(client->storage(QStringLiteral("documents")).upload(path, "no row"));
        const QStringList gone{signedUrl(named), signedUrl(orphan), signedUrl(below)};
        const QString keptUrl = signedUrl(kept);
        proxy->requests.clear();

        // Deletes only the first company, through the repository.
        awaitTask(repositoryOver<CompanyRepository>(client.get()).deleteCompany(company));

        for (const QString& url : gone)
            QVERIFY(fetchStatus(url) != 200);
        QCOMPARE(fetchStatus(keptUrl), 200);
        QCOMPARE(rowsOf(QStringLiteral("attachments")), 0);
        QCOMPARE(rowsOf(QStringLiteral("companies")), 1);
        // The files, then their rows, then the company.
        QStringList order;
        // Only DELETE requests are compared, in the order the proxy saw them.
        for (const ProxiedRequest& r : proxy->requests) {
            if (r.method == "DELETE")
                order << QString::fromLatin1(r.path);
        }
        QCOMPARE(order,
                 (QStringList{"/storage/v1/object/documents", "/rest/v1/attachments", "/rest/v1/companies"}));

        // Deleting the account then removes the file of the other company.
        awaitTask(serviceOf(client.get()).deleteAccount());
        QVERIFY(fetchStatus(keptUrl) != 200);
        // Listing with the service key shows nothing left in either company's folder.
        for (const QString& id : {company, otherCompany}) {
            const QJsonArray left =
                api.sendJson("POST", QStringLiteral("/storage/v1/object/list/documents"),
                             api.env().serviceKey.toUtf8(),
                             QJsonObject{{QStringLiteral("prefix"), AttachmentRepository::folderOf(id)}})
                    .array();
            QVERIFY2(left.isEmpty(), QJsonDocument(left).toJson().constData());
        }
    }

    // A company deleted by another client leaves its files (and maybe their rows); the account's
    // deletion still finds every one of them.
    void filesOfACompanyDeletedOverRestGoWithTheAccount_data() {
        // Whether the attachment rows survive the company's deletion over REST.
        QTest::addColumn<bool>("rowsKept");
        QTest::newRow("rows kept") << true;
        QTest::newRow("rows deleted too") << false;
    }
    void filesOfACompanyDeletedOverRestGoWithTheAccount() {
        QFETCH(bool, rowsKept);
        const QString company = companyOfUser();
        // Two files with rows, both in the company's folder.
        const QStringList paths{storeFile(QStringLiteral("Lebenslauf_Muller.pdf")),
                                storeFile(QStringLiteral("offer.pdf"))};
        const QStringList urls{signedUrl(paths[0]), signedUrl(paths[1])};
        QStringList deletions;
        // Rows go before the company when they are to be deleted too.
        if (!rowsKept)
            deletions << QStringLiteral("attachments?record_id=eq.") + company;
        deletions << QStringLiteral("companies?id=eq.") + company;
        for (const QString& deletion : deletions)
            QCOMPARE(api.send("DELETE", QStringLiteral("/rest/v1/") + deletion, user.accessToken).status,
                     204);
        QCOMPARE(rowsOf(QStringLiteral("companies")), 0);
        // Rows that outlive their company still count under the user.
        QCOMPARE(rowsOf(QStringLiteral("attachments")), rowsKept ? 2 : 0);
        for (const QString& url : urls)
            QCOMPARE(fetchStatus(url), 200);

        // Neither the company row nor, in the second case, the attachment rows remain to point at
        // these files.
        awaitTask(serviceOf(client.get()).deleteAccount());

        for (const QString& url : urls)
            QVERIFY(fetchStatus(url) != 200);
        const auto listed = [&](const QString& prefix) {
            return api
                .sendJson("POST", QStringLiteral("/storage/v1/object/list/documents"),
                          api.env().serviceKey.toUtf8(), QJsonObject{{QStringLiteral("prefix"), prefix}})
                .array();
        };
        const QJsonArray left = listed(AttachmentRepository::folderOf(company));
        QVERIFY2(left.isEmpty(), QJsonDocument(left).toJson().constData());
        // No folder named by the company is left under attachments/company.
        for (const QJsonValue& folder : listed(QStringLiteral("attachments/company")))
            QVERIFY(folder.toObject().value(QStringLiteral("name")).toString() != company);
    }

    // When its files cannot be removed, the company and its rows stay and the error passes on.
    void aCompanyWhoseFilesStayIsNotDeleted() {
        // Stores one file with its row in the user's company, then makes every storage removal
        // fail.
        const QString url = signedUrl(storeFile(QStringLiteral("kept.txt")));
        proxy->intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("DELETE", "/storage/v1/object/documents"))
                return CannedReply{};
            return std::nullopt;
        };
        proxy->requests.clear();
        try {
            awaitTask(repositoryOver<CompanyRepository>(client.get()).deleteCompany(companyOfUser()));
            QFAIL("the company was deleted with its files kept");
        } catch (const kit::backend::BackendException& e) {
            QCOMPARE(e.message(), QStringLiteral("Injected failure"));
        }
        // No REST deletion was sent, so rows and company stay.
        QCOMPARE(proxy->count("DELETE", "/rest/v1"), 0);
        QCOMPARE(fetchStatus(url), 200);
        QCOMPARE(rowsOf(QStringLiteral("companies")), 1);
        QCOMPARE(rowsOf(QStringLiteral("attachments")), 1);
    }

    // Signing out first makes the deletion fail before any request goes out.
    void signedOutSendsNothing() {
        awaitTask(client->auth().signOut());
        proxy->requests.clear();
        AccountDeletionService service = serviceOf(client.get());
        QCOMPARE(failureOf(service), QStringLiteral("You are not signed in. Sign in again and retry."));
        QCOMPARE(proxy->requests.size(), 0);
    }

    // The provider reads the process client set here.
    void providerGivesTheService() {
        setProcessBackendClient(client.get());
        kit::state::ProviderContainer container;
        const std::shared_ptr<AccountDeleter> deleter = container.read(accountDeletionServiceProvider);
        // The provider yields the concrete service type.
        QVERIFY(dynamic_cast<AccountDeletionService*>(deleter.get()));
        // A second read returns the same instance, so the container keeps it.
        QCOMPARE(container.read(accountDeletionServiceProvider), deleter);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestAccountDeletion)
#include "test_account_deletion.moc"
