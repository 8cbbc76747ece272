// The REST service's limits on what one request may cost: the size of a select and the time a statement
// may run, answered as the hosted service answers them.
#include "backend_api.h"
#include "memory_use.h"
#include "own_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <optional>

using namespace test_support;

namespace {

// The shared backend's folder, which holds the PostgreSQL cluster's path and the JWT secret.
QDir sharedFolder() {
    return QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).dir();
}

QString clusterSocket() {
    QFile pgbase(sharedFolder().filePath("pgbase"));
    if (!pgbase.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(pgbase.readAll().trimmed()) + "/sock";
}

// A connection of the server's own role to the shared cluster, not opened yet.
QSqlDatabase clusterDatabase(const QString& connection) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
    db.setHostName(clusterSocket());
    db.setPort(5432);
    db.setDatabaseName("postgres");
    db.setUserName("authenticator");
    return db;
}

} // namespace

class TestLocalBackendLimits : public QObject {
    Q_OBJECT

    std::optional<BackendApi> m_api;
    TestUser m_user;

    const BackendApi& api() const { return *m_api; }

private Q_SLOTS:
    void initTestCase() {
        try {
            m_api.emplace();
            m_user = api().signUpAndSignIn(uniqueEmail("limits"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void aSelectOfMoreColumnsThanTheTableHasIsRefused_data() {
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("refused");
        QTest::newRow("6,000 columns") << QStringList(6000, "id").join(',') << true;
        QTest::newRow("every column twice") << "*,*" << true;
        QTest::newRow("every column and one more") << "*,id" << true;
        QStringList embeds;
        for (int i = 0; i < 100; ++i)
            embeds << "e" + QString::number(i) + ":applications(id)";
        QTest::newRow("100 embeddings") << "id," + embeds.join(',') << true;
        QTest::newRow("every column") << "*" << false;
        QTest::newRow("every column and an embedding") << "*,applications(id)" << false;
        QTest::newRow("two columns") << "id,name" << false;
    }
    void aSelectOfMoreColumnsThanTheTableHasIsRefused() {
        QFETCH(QString, select);
        QFETCH(bool, refused);
        // as a client sends it: commas, colons and parentheses need no escape in a query
        const HttpResponse r = api().send("GET", "/rest/v1/companies?select=" + select, m_user.accessToken);
        if (!refused) {
            QCOMPARE(r.status, 200);
            return;
        }
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST100"));
        QCOMPARE(r.object().value("message").toString(),
                 QString("The select asks for more columns than 'companies' has"));
    }

    void theFileSizeLimitIsAFlag() {
        OwnServer own;
        const QString failed = own.start({"--file-size-limit", "1000"});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const TestUser user = own.api().signUpAndSignIn(uniqueEmail("limits-files"));
        const QString folder = "/storage/v1/object/documents/attachments/company/" + user.id + "/";
        const auto upload = [&](const QString& name, qsizetype size) {
            return own.api().send("POST", folder + name, user.accessToken, QByteArray(size, 'x'),
                                  {{"Content-Type", "application/octet-stream"}});
        };
        QCOMPARE(upload("fits.bin", 1000).status, 200);
        const HttpResponse refused = upload("past.bin", 1001);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.object().value("message").toString(),
                 QString("The object exceeded the maximum allowed size"));
    }

    // A statement kept waiting (here for a lock) is cancelled at the caller's limit, anonymous callers
    // sooner than signed-in ones, and answered as PostgREST answers it.
    void statementsRunUnderTheLimitOfTheirRole() {
        OwnServer own;
        const QString failed = own.start({"--statement-timeout", "1000", "--anon-statement-timeout", "300"});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const TestUser user = own.api().signUpAndSignIn(uniqueEmail("limits-timeout"));
        const QString target = "/rest/v1/interview_answers?select=id&limit=1";
        QCOMPARE(own.api().send("GET", target, user.accessToken).status, 200);

        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase db = clusterDatabase(connection);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery lock(db);
            QVERIFY(db.transaction());
            QVERIFY2(lock.exec("SET LOCAL ROLE authenticated"), qPrintable(lock.lastError().text()));
            QVERIFY2(lock.exec("LOCK TABLE public.interview_answers IN ACCESS EXCLUSIVE MODE"),
                     qPrintable(lock.lastError().text()));

            const auto timedOut = [&](const QByteArray& token, qint64 least, qint64 most) {
                QElapsedTimer timer;
                timer.start();
                const HttpResponse r = own.api().send("GET", target, token);
                const qint64 took = timer.elapsed();
                QCOMPARE(r.status, 500);
                QCOMPARE(r.object().value("code").toString(), QString("57014"));
                QCOMPARE(r.object().value("message").toString(),
                         QString("canceling statement due to statement timeout"));
                QVERIFY2(took >= least && took < most, qPrintable(QString::number(took)));
            };
            // short limits: the lock holds back every reader of the table meanwhile
            timedOut(QByteArray(), 280, 950);
            timedOut(user.accessToken, 980, 6000);
            QVERIFY(db.rollback());
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        QCOMPARE(own.api().send("GET", target, user.accessToken).status, 200);
    }

    // A read whose embedded rows alone are past the result's cap is refused, and the rows stay in the
    // database: the server neither builds the answer nor keeps what it read.
    void anEmbeddingPastTheCapIsRefusedWithoutBeingBuilt() {
        OwnServer own;
        const QString failed = own.start({});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const TestUser user = own.api().signUpAndSignIn(uniqueEmail("limits-embed"));
        const QString company =
            own.api().insertRow("companies", user.accessToken, {{"name", "Large"}}).value("id").toString();
        QVERIFY(!company.isEmpty());
        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase db = clusterDatabase(connection);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QVERIFY(db.transaction());
            {
                QSqlQuery fill(db);
                QVERIFY2(fill.exec("SET LOCAL ROLE service_role"), qPrintable(fill.lastError().text()));
                // about 80 MB of JSON in one company's embedded items, from little on disk: a control
                // character is six bytes in JSON, and a long run of it compresses well
                fill.prepare("INSERT INTO public.action_items (user_id, company_id, title) "
                             "SELECT ?::uuid, ?::uuid, repeat(chr(1), 100000) FROM generate_series(1, 140)");
                fill.addBindValue(user.id);
                fill.addBindValue(company);
                QVERIFY2(fill.exec(), qPrintable(fill.lastError().text()));
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);

        const qint64 pid = own.processId();
        const qint64 baseline = residentBytesOf(pid);
        QVERIFY(baseline > 0);
        qint64 peak = baseline;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytesOf(pid)); });
        sampler.start(10);
        const HttpResponse r = own.api().send(
            "GET", "/rest/v1/companies?select=id,action_items(*)&id=eq." + company, user.accessToken);
        sampler.stop();
        QCOMPARE(r.status, 413);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST000"));
        const qint64 after = residentBytesOf(pid);
        qInfo("the server grew by %lld KB at most, %lld KB after", (peak - baseline) / 1024,
              (after - baseline) / 1024);
        QVERIFY2(peak - baseline < (32LL << 20), QByteArray::number(peak - baseline).constData());
        QVERIFY2(after - baseline < (16LL << 20), QByteArray::number(after - baseline).constData());
        // a read of the company alone is answered
        const HttpResponse alone =
            own.api().send("GET", "/rest/v1/companies?select=id,name&id=eq." + company, user.accessToken);
        QCOMPARE(alone.status, 200);
        QCOMPARE(own.api().send("DELETE", "/rest/v1/companies?id=eq." + company, user.accessToken).status,
                 204);
    }
};

QTEST_GUILESS_MAIN(TestLocalBackendLimits)
#include "test_local_backend_limits.moc"
