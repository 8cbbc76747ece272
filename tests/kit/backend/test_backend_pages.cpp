// Reads page by page against a server that pages as PostgREST does: keyset pages on the key, the
// server's own page size taken from its first answer, the end found at an empty or a counted short
// page, a failing page failing the read, the caller's order applied once all pages are in, and counts
// asked of the server.

#include "await_task.h"
#include "stub_server.h"

#include <backend/backend_client.h>
#include <backend/backend_exception.h>
#include <backend/query_builder.h>
#include <net/http.h>
#include <platform/fakes.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace kit::backend;

namespace {

const QString kAnon = QStringLiteral("anon-key");

// A table of `rows` rows with ids "r00000", "r00001", ... and a `rank` that runs backwards, answered at
// most `maxRows` rows at a time.
struct PagedTable {
    int rows = 0;
    int maxRows = 1000;
    bool counts = true; // answers `Prefer: count=exact` with the total
    int failAt = -1;    // the request (from 0) answered 500
    QString note = {};  // when set, each row holds it as a text and in an embedded row with an id of its own
    // How the second request's page is spoilt, or how the table changes while it is read.
    enum Spoil {
        None,
        ShortPage,     // 100 rows dropped, its range as before
        Overlap,       // starts with the last 100 rows of the page before
        RepeatedPage,  // the first page again
        OutOfOrder,    // two rows swapped
        RowGoneOnce,   // a row is deleted after the first page was counted
        CountDrifting, // every count is one more than the rows there are
    } spoil = None;

    static QString idOf(int i) { return QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0')); }

    StubReply answer(const StubRequest& r, int index) const {
        if (index == failAt)
            return StubReply::json(
                500,
                QJsonObject{{"message", "canceling statement due to statement timeout"}, {"code", "57014"}});
        int from = 0;
        const QString after = r.param(QStringLiteral("id"));
        if (after.startsWith(QLatin1String("gt.")))
            from = after.mid(4).toInt() + 1;
        const int limit =
            r.param(QStringLiteral("limit")).isEmpty() ? rows : r.param(QStringLiteral("limit")).toInt();
        // the deleted row is the last one
        const int rows = spoil == RowGoneOnce && index > 0 ? this->rows - 1 : this->rows;
        const bool spoilt = index == 1;
        if (spoilt && spoil == Overlap)
            from -= 100;
        if (spoilt && spoil == RepeatedPage)
            from = 0;
        const int count = std::max(0, std::min({limit, maxRows, rows - from}));
        QList<int> numbers;
        for (int i = from; i < from + count; ++i)
            numbers << i;
        if (spoilt && spoil == ShortPage)
            numbers.remove(200, 100);
        if (spoilt && spoil == OutOfOrder)
            numbers.swapItemsAt(10, 11);
        QJsonArray page;
        for (const int i : std::as_const(numbers)) {
            QJsonObject row{{"id", idOf(i)}, {"rank", rows - i}};
            if (!note.isEmpty()) {
                // keys come in their sorted order: the embedded row, with its own id, comes first
                row.insert("company", QJsonObject{{"id", "c-" + idOf(i)}, {"name", note}});
                row.insert("note", note);
            }
            page.append(row);
        }
        const bool counted = counts && r.header("prefer").contains("count=exact");
        const int counts = rows - from + (spoil == CountDrifting ? 1 : 0);
        const QByteArray total = counted ? QByteArray::number(counts) : QByteArray("*");
        StubReply reply = StubReply::json(counted && count < rows - from ? 206 : 200, page);
        reply.headers.append({"Content-Range", count == 0 ? "*/" + total
                                                          : QByteArray::number(0) + '-' +
                                                                QByteArray::number(count - 1) + '/' + total});
        if (r.method == "HEAD")
            reply.body.clear();
        return reply;
    }
};

QCoro::Task<void> waitFor(std::shared_ptr<RequestLeft> left, std::chrono::milliseconds atMost) {
    co_await left->told(atMost);
}

} // namespace

Q_DECLARE_METATYPE(PagedTable)

class TestBackendPages : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    std::unique_ptr<StubServer> stub;

    void serve(const PagedTable& table) {
        stub->handler = [table, this](const StubRequest& r) -> std::optional<StubReply> {
            return table.answer(r, int(stub->requests.size()) - 1);
        };
    }

private Q_SLOTS:
    void init() {
        fakes = kit::platform::installFakes();
        stub = std::make_unique<StubServer>();
    }
    void cleanup() { stub.reset(); }

    void everyPageIsRead_data() {
        QTest::addColumn<PagedTable>("table");
        QTest::addColumn<QList<int>>("limits"); // the limit each request asked for
        QTest::newRow("none") << PagedTable{0} << QList<int>{1000};
        QTest::newRow("one short page") << PagedTable{500} << QList<int>{1000};
        QTest::newRow("a short last page") << PagedTable{2500} << QList<int>{1000, 1000, 1000};
        QTest::newRow("full pages, then an empty one") << PagedTable{2000} << QList<int>{1000, 1000, 1000};
        QTest::newRow("a project with 500 rows a read")
            << PagedTable{1200, 500} << QList<int>{1000, 500, 500};
        QTest::newRow("a server that counts, 1,000 rows a read")
            << PagedTable{1000} << QList<int>{1000, 1000};
    }
    void everyPageIsRead() {
        QFETCH(PagedTable, table);
        QFETCH(QList<int>, limits);
        serve(table);
        BackendClient client(stub->url(), kAnon);
        const QJsonArray rows =
            awaitTask(client.from("companies").select("rank").eq("user_id", "u").executeAll());
        QCOMPARE(rows.size(), table.rows);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).toObject().value("id").toString(), PagedTable::idOf(i));
        QList<int> asked;
        QString after;
        for (const StubRequest& r : stub->requests) {
            asked << r.param("limit").toInt();
            QVERIFY2(r.param("offset").isEmpty(), r.target.constData());
            QCOMPARE(r.param("order"), QString("id.asc"));
            QCOMPARE(r.param("select"), QString("rank,id"));
            QCOMPARE(r.param("user_id"), QString("eq.u"));
            QCOMPARE(r.param("id"), after.isEmpty() ? QString() : "gt." + after);
            QCOMPARE(r.header("prefer").contains("count=exact"), &r == &stub->requests.first());
            // the next page starts after the last id of this one
            const QJsonArray page = QJsonDocument::fromJson(table.answer(r, -2).body).array();
            if (!page.isEmpty())
                after = page.last().toObject().value("id").toString();
        }
        QCOMPARE(asked, limits);
    }

    // A server that pages in no way the reader knows ends the read at its first short page, and one that
    // answers the same page again fails it instead of looping.
    void aServerThatDoesNotPageEndsTheRead() {
        PagedTable uncounted{1200, 500, false};
        serve(uncounted);
        BackendClient client(stub->url(), kAnon);
        QCOMPARE(awaitTask(client.from("companies").select().executeAll()).size(), 500);
        QCOMPARE(stub->requests.size(), 1);

        stub->requests.clear();
        stub->handler = [](const StubRequest&) -> std::optional<StubReply> {
            QJsonArray page;
            for (int i = 0; i < 1000; ++i)
                page.append(QJsonObject{{"id", PagedTable::idOf(i)}});
            return StubReply::json(200, page);
        };
        try {
            awaitTask(client.from("companies").select().executeAll());
            QFAIL("the read passed");
        } catch (const BackendException& e) {
            QCOMPARE(e.message(), QString("The server's answer could not be read."));
        }
        QCOMPARE(stub->requests.size(), 2);
    }

    void theCallersOrderIsAppliedAfterAllPages() {
        serve(PagedTable{2300});
        BackendClient client(stub->url(), kAnon);
        // the read outlives the builder it was made from
        QCoro::Task<QJsonArray> read =
            client.from("companies").select("*").order("rank", {.ascending = true}).executeAll();
        const QJsonArray rows = awaitTask(std::move(read));
        QCOMPARE(rows.size(), 2300);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).toObject().value("rank").toInt(), i + 1);
    }

    // The server works on each next page while the one before is read: its request has left first. It
    // starts after the last row's id, found from the answer's end whatever the row's texts hold.
    void theNextPageLeavesBeforeAPageIsRead_data() {
        QTest::addColumn<QString>("note");
        QTest::newRow("plain rows") << QString();
        QTest::newRow("brackets in a text") << QString("}]{[ \"id\": \"zz\" }");
        QTest::newRow("quotes in a text") << QString("say \"hi\", {\"id\":\"r99999\"}");
        QTest::newRow("a text ending in a backslash") << QString("C:\\");
        QTest::newRow("backslashes before a quote") << QString("\\\\\"\\");
    }
    void theNextPageLeavesBeforeAPageIsRead() {
        QFETCH(QString, note);
        PagedTable table{2500};
        table.note = note;
        serve(table);
        BackendClient client(stub->url(), kAnon);
        auto* network = client.findChild<kit::net::Client*>();
        QVERIFY(network);
        QList<bool> nextLeft;
        awaitTask(client.from("companies")
                      .select("rank")
                      .readPages([] {},
                                 [&](QByteArray page) {
                                     const QJsonArray rows = QJsonDocument::fromJson(page).array();
                                     const auto replies = network->findChildren<kit::net::Reply*>();
                                     nextLeft << std::any_of(
                                         replies.begin(), replies.end(), [](const kit::net::Reply* reply) {
                                             return !reply->isFinished() && reply->isRequestSent();
                                         });
                                     PageTaken taken;
                                     for (const QJsonValue& row : rows)
                                         taken.keys << row.toObject().value("id").toString();
                                     return taken;
                                 }));
        // the last page is short and counted: nothing follows it
        QCOMPARE(nextLeft, (QList<bool>{true, true, false}));
        QCOMPARE(stub->requests.size(), 3);
        QCOMPARE(stub->requests.at(1).param("id"), "gt." + PagedTable::idOf(999));
        QCOMPARE(stub->requests.at(2).param("id"), "gt." + PagedTable::idOf(1999));
    }

    // A request kept back (a connection being made again) holds the page for a while only.
    void aRequestThatDoesNotLeaveHoldsThePageBriefly() {
        const auto left = std::make_shared<RequestLeft>();
        QElapsedTimer waited;
        waited.start();
        awaitTask(waitFor(left, std::chrono::milliseconds(40)));
        QVERIFY(waited.elapsed() >= 35);
        QVERIFY(waited.elapsed() < 5000);
        // told later, it resumes nothing
        left->tell();
        QCoreApplication::processEvents();
        // told first, it does not wait
        waited.restart();
        awaitTask(waitFor(left, std::chrono::milliseconds(5000)));
        QVERIFY(waited.elapsed() < 1000);
    }

    void aFailingPageFailsTheRead() {
        PagedTable table{2500};
        table.failAt = 1;
        serve(table);
        BackendClient client(stub->url(), kAnon);
        try {
            awaitTask(client.from("companies").select().executeAll());
            QFAIL("the read passed");
        } catch (const BackendException& e) {
            QCOMPARE(e.status(), 500);
            QCOMPARE(e.message(), QString("canceling statement due to statement timeout"));
        }
        QCOMPARE(stub->requests.size(), 2);
    }

    // A page that does not add up, or rows that differ from the count, never end as a list of other rows:
    // the read fails, or, when the table changed once while it was read, reads the rows again.
    void aSpoiltAnswerFailsTheRead_data() {
        QTest::addColumn<int>("spoil");
        QTest::addColumn<int>("rows"); // the rows read, or -1 for the failure
        QTest::newRow("a short page with its range unchanged") << int(PagedTable::ShortPage) << -1;
        QTest::newRow("a page overlapping the one before") << int(PagedTable::Overlap) << -1;
        QTest::newRow("a repeated page") << int(PagedTable::RepeatedPage) << -1;
        QTest::newRow("keys out of order") << int(PagedTable::OutOfOrder) << -1;
        QTest::newRow("a count that changes once") << int(PagedTable::RowGoneOnce) << 2499;
        QTest::newRow("a count that keeps changing") << int(PagedTable::CountDrifting) << -1;
    }
    void aSpoiltAnswerFailsTheRead() {
        QFETCH(int, spoil);
        QFETCH(int, rows);
        PagedTable table{2500};
        table.spoil = PagedTable::Spoil(spoil);
        serve(table);
        BackendClient client(stub->url(), kAnon);
        // both readers: the rows as objects, and each page's bytes read by the caller
        for (const bool own : {false, true}) {
            stub->requests.clear();
            qsizetype read = 0;
            try {
                if (own) {
                    awaitTask(client.from("companies")
                                  .select("rank")
                                  .readPages([&] { read = 0; },
                                             [&](QByteArray page) {
                                                 PageTaken taken;
                                                 for (const QJsonValue& row :
                                                      QJsonDocument::fromJson(page).array())
                                                     taken.keys << row.toObject().value("id").toString();
                                                 read += taken.keys.size();
                                                 return taken;
                                             }));
                } else {
                    const QJsonArray all =
                        awaitTask(client.from("companies").select("rank").order("rank").executeAll());
                    read = all.size();
                    for (int i = 0; i < all.size(); ++i)
                        QCOMPARE(all.at(i).toObject().value("id").toString(), PagedTable::idOf(i));
                }
                QCOMPARE(read, qsizetype(rows));
            } catch (const BackendException& e) {
                QCOMPARE(rows, -1);
                QCOMPARE(e.message(), QString("The server's answer could not be read."));
            }
        }
    }

    void countsAreTheServers() {
        serve(PagedTable{4321});
        BackendClient client(stub->url(), kAnon);
        QCOMPARE(awaitTask(client.from("offers").eq("status", "pending").count()), qint64(4321));
        QCOMPARE(stub->requests.size(), 1);
        const StubRequest& r = stub->requests.first();
        QCOMPARE(r.method, QByteArray("HEAD"));
        QVERIFY(r.header("prefer").contains("count=exact"));
        QCOMPARE(r.param("status"), QString("eq.pending"));
    }
};

QTEST_GUILESS_MAIN(TestBackendPages)
#include "test_backend_pages.moc"
