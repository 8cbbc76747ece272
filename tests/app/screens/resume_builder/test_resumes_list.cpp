// The resumes list through its widgets, in the whole application against the local backend.

#include "resume_screen_helpers.h"

#include "screens/resume_builder/resume_edit_screen.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "widgets/load_failure.h"

#include <widget_helpers.h>

#include <ui/centered_message.h>
#include <ui/refreshable_area.h>

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <ctime>

using namespace vorlin;

namespace {

// Switches the process's time zone for its lifetime.
class ZoneGuard {
public:
    // tzset makes the C library read TZ again, so local-time conversions follow the new zone; the
    // former value is kept for the destructor.
    explicit ZoneGuard(const QByteArray& zone)
        : m_former(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        qputenv("TZ", m_former);
        tzset();
    }

private:
    QByteArray m_former;
};

// Both times are 23:30 UTC on 5 March, one hour before midnight, so a zone an hour east moves the
// date to 6 March.
Resume resume(const QJsonValue& role, const QJsonValue& company) {
    return Resume::fromJson({{"id", "r1"},
                             {"user_id", "u1"},
                             {"title", "T"},
                             {"target_role", role},
                             {"target_company", company},
                             {"created_at", "2026-03-05T23:30:00+00:00"},
                             {"updated_at", "2026-03-05T23:30:00+00:00"}});
}

// The rectangle is in the list viewport's coordinates, the same ones the mouse click uses.
QRect tileRect(ResumesListScreen* screen, int row) {
    auto* list = screen->findChild<QListView*>(QStringLiteral("resumesList"));
    return list->visualRect(list->model()->index(row, 0));
}

} // namespace

class TestResumesList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subtitle_data() {
        QTest::addColumn<QJsonValue>("role");
        QTest::addColumn<QJsonValue>("company");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("subtitle");
        // A null and an empty string are both left out of the subtitle, as the "empty texts" row
        // shows.
        const QJsonValue none(QJsonValue::Null);
        QTest::newRow("role and company")
            << QJsonValue("Data Engineer") << QJsonValue("Example Co") << QByteArray("UTC")
            << QStringLiteral("Data Engineer \u2022 @ Example Co \u2022 Mar 5, 2026");
        QTest::newRow("role only") << QJsonValue("Data Engineer") << none << QByteArray("UTC")
                                   << QStringLiteral("Data Engineer \u2022 Mar 5, 2026");
        QTest::newRow("company only") << none << QJsonValue("Example Co") << QByteArray("UTC")
                                      << QStringLiteral("@ Example Co \u2022 Mar 5, 2026");
        QTest::newRow("empty texts") << QJsonValue("") << QJsonValue("") << QByteArray("UTC")
                                     << "Mar 5, 2026";
        // Etc/GMT-1 is UTC+1 by the tz database's reversed sign, so 23:30 UTC becomes 00:30 on 6
        // March.
        QTest::newRow("neither, an hour east of UTC")
            << none << none << QByteArray("Etc/GMT-1") << "Mar 6, 2026";
    }
    void subtitle() {
        QFETCH(QJsonValue, role);
        QFETCH(QJsonValue, company);
        QFETCH(QByteArray, zone);
        QFETCH(QString, subtitle);
        // The guard lives until the end of the slot, so the zone applies during the call and is
        // restored afterwards.
        const ZoneGuard guard(zone);
        QCOMPARE(resumeSubtitle(resume(role, company)), subtitle);
    }

    void emptyList() {
        AppFixture app(QStringLiteral("resumes-empty"));
        app.start();
        ResumesListScreen* screen = openResumes(app);
        QCOMPARE(shownPage(screen, "resumesBody"), QStringLiteral("resumesEmpty"));
        auto* fab = findNamed<QPushButton>(screen, "newResumeFab");
        QVERIFY(fab && fab->isVisibleTo(app.window()));
        QCOMPARE(fab->text(), QStringLiteral("New resume"));
        const auto requests = app.proxy().matching("GET", "/rest/v1/resumes");
        QCOMPARE(requests.size(), 1);
        // The list request is filtered to the signed-in user's rows with an "eq." filter on
        // user_id.
        QCOMPARE(requests[0].param("user_id"), QStringLiteral("eq.") + app.user().id);
        // read in keyset pages on the id; the newest first is the client's order
        QCOMPARE(requests[0].param("order"), QStringLiteral("id.asc"));
        // No pull-to-refresh on the empty state.
        QVERIFY(!findNamed<QWidget>(screen, "resumesRefreshable")->isVisibleTo(app.window()));
    }

    void newestFirstAndATapOpensTheEditor() {
        AppFixture app(QStringLiteral("resumes-list"));
        insertResume(app, {{"title", "Older"}, {"created_at", "2026-01-02T10:00:00+00:00"}});
        const QString newer = insertResume(app, {{"title", "Newer"},
                                                 {"target_role", "Lead"},
                                                 {"created_at", "2026-02-03T10:00:00+00:00"}})
                                  .value("id")
                                  .toString();
        // The oldest resume has an empty title and is shown as an empty row, last.
        insertResume(app, {{"title", ""}, {"created_at", "2025-12-01T10:00:00+00:00"}});
        app.start();
        ResumesListScreen* screen = openResumes(app);
        // Rows are ordered by created_at, newest first, not by insertion order.
        QCOMPARE(shownTitles(screen), (QStringList{"Newer", "Older", ""}));
        QVERIFY(shownSubtitles(screen)[0].startsWith(QStringLiteral("Lead \u2022 ")));

        // A tap opens the editor above the list.
        QTest::mouseClick(screen->findChild<QListView*>("resumesList")->viewport(), Qt::LeftButton, {},
                          tileRect(screen, 0).center());
        QVERIFY(
            waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/resumes/") + newer; }));
        // The editor is pushed above the list, so the router can pop back to it.
        QVERIFY(app.router()->canPop());
    }

    void refreshKeepsTheRowsUntilTheNewList() {
        AppFixture app(QStringLiteral("resumes-refresh"));
        insertResume(app, {{"title", "First"}});
        app.start();
        ResumesListScreen* screen = openResumes(app);
        QCOMPARE(shownTitles(screen), QStringList{"First"});
        // The later created_at puts "Second" first once the list is read again.
        insertResume(app, {{"title", "Second"}, {"created_at", "2030-01-01T00:00:00+00:00"}});
        // Holding the GET keeps the refetch in flight while the rows are checked.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("GET", "/rest/v1/resumes"); };
        auto* area = findNamed<kit::ui::RefreshableArea>(screen, "resumesRefreshable");
        QVERIFY(area->refresh());
        QVERIFY(waitFor([&] { return app.proxy().heldCount() == 1; }));
        // The pull ends at once; the rows stay while the list is fetched again.
        QVERIFY(waitFor([&] { return !area->isRefreshing(); }));
        QCOMPARE(shownTitles(screen), QStringList{"First"});
        app.proxy().hold = nullptr;
        app.proxy().release();
        // After release the new list replaces the old rows, newest first.
        QVERIFY(waitFor([&] { return shownTitles(screen) == QStringList({"Second", "First"}); }));
    }

    void failureShowsItsTextAndTheButton() {
        AppFixture app(QStringLiteral("resumes-failure"));
        app.start();
        // Installed after start but before the list opens, so the list's own GET is the one
        // answered with 500.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/resumes"))
                return CannedReply{500, R"({"message":"boom"})"};
            return std::nullopt;
        };
        ResumesListScreen* screen = openResumes(app);
        QCOMPARE(shownPage(screen, "resumesBody"), QStringLiteral("resumesFailure"));
        auto* error = findNamed<vorlin::LoadFailure>(screen, "resumesFailure");
        // The shown text starts with "Error: " and includes the backend's message.
        QVERIFY2(error->text().startsWith(QStringLiteral("Error: ")) && error->text().contains("boom"),
                 qPrintable(error->text()));
        auto* fab = findNamed<QPushButton>(screen, "newResumeFab");
        // The new-resume button stays on a failed load and still leads to the builder route.
        QVERIFY(fab->isVisibleTo(app.window()));
        click(fab);
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/resumes/new"); }));
    }
};

QTEST_MAIN(TestResumesList)
#include "test_resumes_list.moc"
