// The whole application against the local backend through a proxy that spoils answers as a failing
// network does: no failure shows as an empty success, no retry stores a second row, and a session
// survives a lost answer.
#include "app_fixture.h"
#include "list_helpers.h"
#include "widget_helpers.h"

#include "repositories/company_repository.h"
#include "screens/companies/companies_list_screen.h"
#include "widgets/styled_text.h"

#include <await_task.h>

#include <backend/backend_exception.h>

#include <QTest>
#include <QUuid>

using namespace std::chrono_literals;
using vorlin::CompaniesListScreen;

namespace {

// Walks every StyledText below root, nested ones included because findChildren searches
// recursively by default, and returns true at the first visible label whose text contains the
// given string anywhere. A hidden label never counts, so a leftover "0 companies" label that is
// not shown does not match.
bool showsText(const QWidget* root, const QString& text) {
    for (const auto* label : root->findChildren<vorlin::StyledText*>()) {
        if (label->isVisible() && label->text().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestWireFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fault kind is stored as an int and cast back to WireFault::Kind in the test. bodyBytes
    // is the second WireFault value: with CutBody, 0 cuts the answer before its body and 40 cuts
    // it partway through the body.
    void aCutOrStalledListReadShowsTheFailure_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bodyBytes");
        QTest::newRow("cut before the body") << int(WireFault::CutBody) << 0;
        QTest::newRow("cut inside the body") << int(WireFault::CutBody) << 40;
        QTest::newRow("stalled") << int(WireFault::Stall) << 0;
    }
    void aCutOrStalledListReadShowsTheFailure() {
        QFETCH(int, kind);
        QFETCH(int, bodyBytes);
        AppFixture app(QStringLiteral("faults-list"), QSize(1100, 760), 800ms);
        for (const char* name : {"Acme", "Brightly", "Cobalt", "Delta"})
            app.insertCompany({{"name", name}});
        // The lambda below captures spoil by reference and reads it on each request. Setting it to
        // false later lets the retry's list read pass unharmed.
        bool spoil = true;
        // Only the companies list GET is spoiled. Any other request gets std::nullopt, which means
        // no fault, so sign-in and other traffic behave normally.
        app.proxy().fault = [&](const ProxiedRequest& r) -> std::optional<WireFault> {
            if (spoil && r.is("GET", "/rest/v1/companies"))
                return WireFault{WireFault::Kind(kind), bodyBytes};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        app.router()->go("/companies");
        auto* screen = qobject_cast<CompaniesListScreen*>(app.currentPage());
        QVERIFY(screen);
        // For the stalled row, the client has to give up on its own within this 5000 ms wait, or
        // the screen never reaches its failure page.
        QTRY_COMPARE_WITH_TIMEOUT(bodyPage(screen), QStringLiteral("companiesFailure"), 5000);
        // An empty success would read "0 companies". That text must not be visible while the
        // failure page is shown.
        QVERIFY(!showsText(screen, QStringLiteral("0 companies")));

        spoil = false;
        click(findNamed<QWidget>(screen, "companiesRetry"));
        // Once spoil is cleared, the retry button has to load the real list: all four inserted
        // companies, not a cached empty result.
        QTRY_COMPARE(bodyPage(screen), QStringLiteral("companiesContent"));
        QCOMPARE(shownNames(screen).size(), 4);
    }

    void aDroppedInsertAndItsRetryStoreOneRow() {
        AppFixture app(QStringLiteral("faults-insert"));
        // The post-increment makes only the first POST (when dropped is still 0) lose its
        // connection. Every later POST, including any resend, passes.
        int dropped = 0;
        app.proxy().fault = [&](const ProxiedRequest& r) -> std::optional<WireFault> {
            if (r.is("POST", "/rest/v1/companies") && dropped++ == 0)
                return WireFault{WireFault::DropConnection, 0};
            return std::nullopt;
        };
        vorlin::CompanyRepository repository(app.client(),
                                             std::make_shared<vorlin::AttachmentRepository>(app.client()));
        // The id is made on the client, so the first attempt and the retry carry the same key. A
        // second stored row would therefore be a true duplicate, not a new record.
        QJsonObject values{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"name", "Once"}};
        // The network may resend the insert by itself, or report the failure.
        try {
            // Both outcomes are accepted here: success if the network resent the insert, or a
            // BackendException. That exception must be a network error, not any other backend
            // refusal.
            awaitTask(repository.createCompany(values));
        } catch (const kit::backend::BackendException& e) {
            QVERIFY2(e.isNetworkError(), qPrintable(e.message()));
        }
        // The count is polled, so a row stored by a late resend is waited for. Exactly one row
        // must exist either way.
        QTRY_COMPARE(app.rows("companies", "select=id").size(), 1);
        // The user's retry with the same dialog.
        const vorlin::Company stored = awaitTask(repository.createCompany(values));
        QCOMPARE(stored.id, values.value("id").toString());
        QCOMPARE(stored.name, QStringLiteral("Once"));
        QCOMPARE(app.rows("companies", "select=id").size(), 1);
        // At least two POSTs: the dropped one plus the user's retry, and more if the network also
        // resent the first.
        QVERIFY(app.proxy().count("POST", "/rest/v1/companies") >= 2);
    }

    void anExpiredTokenIsRefreshedAndTheReadSentOnce() {
        AppFixture app(QStringLiteral("faults-token"));
        app.insertCompany({{"name", "Acme"}});
        int refused = 0;
        // intercept answers without reaching the backend. The first companies GET gets a canned
        // 401 with an expired-token body; later reads go through.
        app.proxy().intercept = [&](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/companies") && refused++ == 0)
                return CannedReply{401, R"({"code":"PGRST303","message":"JWT expired"})"};
            return std::nullopt;
        };
        // The token is captured before the app starts, so the last read's Authorization header can
        // be compared against it.
        const QString before = app.client()->currentSession()->accessToken;
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QTRY_COMPARE(bodyPage(screen), QStringLiteral("companiesContent"));
        QCOMPARE(shownNames(screen), QStringList{"Acme"});
        // One 401 must cause exactly one token refresh.
        QCOMPARE(app.proxy().count("POST", "/auth/v1/token"), 1);
        const auto reads = app.proxy().matching("GET", "/rest/v1/companies");
        // Two reads: the refused one and one resend with the new token. A repeated retry would
        // show up as three.
        QCOMPARE(reads.size(), 2);
        QVERIFY(reads.last().header("Authorization") != "Bearer " + before.toUtf8());
    }

    void aLostRefreshAnswerKeepsTheUserSignedIn() {
        AppFixture app(QStringLiteral("faults-refresh"));
        int dropped = 0;
        // The first POST to the token endpoint loses its connection; later ones pass.
        app.proxy().fault = [&](const ProxiedRequest& r) -> std::optional<WireFault> {
            if (r.is("POST", "/auth/v1/token") && dropped++ == 0)
                return WireFault{WireFault::DropConnection, 0};
            return std::nullopt;
        };
        auto* client = app.client();
        const auto refresh = [client]() -> QCoro::Task<void> { co_await client->auth().refreshSession(); };
        // If the first refresh throws, the failure was reported rather than resent, and the user's
        // next refresh must succeed. If it did not throw, the network resent it. Either way two
        // token POSTs are recorded.
        if (taskThrows(refresh())) // reported, not resent: the user's next refresh
            QVERIFY(!taskThrows(refresh()));
        // The lost answer must not sign the user out: a session is still there.
        QVERIFY(client->currentSession());
        QCOMPARE(app.proxy().count("POST", "/auth/v1/token"), 2);
        // The kept session must still work for a table read, and a further refresh must succeed
        // after it.
        QVERIFY(!taskThrows([client]() -> QCoro::Task<void> {
            co_await client->from(QStringLiteral("companies")).select().execute();
        }()));
        QVERIFY(!taskThrows(refresh()));
        QVERIFY(client->currentSession());
    }
};

QTEST_MAIN(TestWireFaults)
#include "test_wire_faults.moc"
