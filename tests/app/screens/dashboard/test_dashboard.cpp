// The dashboard through its widgets in the whole application against the local backend, with the
// dashboard's clock set to a fixed moment. Registered twice: also under a zone far from UTC.
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "widget_helpers.h"

#include "core/vorlin_colors.h"
#include "providers/dashboard_providers.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/initial_avatar.h"
#include "widgets/styled_text.h"

#include <ui/refreshable_area.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using vorlin::DashboardScreen;
using vorlin::StyledText;

namespace {

// A Wednesday afternoon in a week without a change of daylight saving time.
const QDate kToday(2026, 6, 3);
// Every test starts on this clock through init. It is a local time, so under the far-zone
// registration the same wall-clock moment lies at a different UTC instant.
const QDateTime kNow(kToday, QTime(15, 0));

// An empty string when the text is missing, so a comparison fails instead of dereferencing null.
QString textOf(QWidget* root, const QString& name) {
    auto* text = findNamed<StyledText>(root, name);
    return text ? text->text() : QString();
}

// Gives -1 while the figure is not shown, which keeps "not shown yet" apart from a real count of
// zero inside QTRY_COMPARE.
int figureValue(DashboardScreen* screen, const QString& label) {
    QAbstractButton* button = figure(screen, label);
    return button ? button->property("figureValue").toInt() : -1;
}

// Indices in the recorded requests of the first GET of `path` after position `from`.
qsizetype nextRequest(AppFixture& app, const QByteArray& method, const QByteArray& path, qsizetype from) {
    // The search starts after `from`, so the request at that index is never returned. It matches
    // any method given, and gives -1 when none follows.
    for (qsizetype i = from + 1; i < app.proxy().requests.size(); ++i)
        if (app.proxy().requests[i].is(method, path))
            return i;
    return -1;
}

// Searches from the start; the tests clear the recorded requests before clicking, so the first
// PATCH is the one the click sent.
qsizetype indexOfPatch(AppFixture& app) {
    for (qsizetype i = 0; i < app.proxy().requests.size(); ++i)
        if (app.proxy().requests[i].method == "PATCH")
            return i;
    return -1;
}

// The scroll range the page has, next to the one its content asks for: the blocks and the page's
// bottom margin past the viewport's height.
struct ScrollRange {
    // The scroll bar's maximum.
    int range;
    // How far the content reaches past the viewport, never below zero.
    int content;
};

// Example: blocks whose bottom edge is y=999 with a 24 pixel bottom margin end at 999 + 1 + 24 =
// 1024; in a 700 pixel viewport the content asks for a range of 324.
ScrollRange scrollRange(DashboardScreen* screen) {
    auto* scroll = findNamed<QScrollArea>(screen, "dashboardScroll");
    QWidget* page = scroll->widget();
    // The blocks' container is taken as the activity section's parent, whose bottom edge closes
    // the page's content.
    QWidget* blocks = findNamed<QWidget>(screen, "activitySection")->parentWidget();
    const int end = blocks->geometry().bottom() + 1 + page->layout()->contentsMargins().bottom();
    return {scroll->verticalScrollBar()->maximum(), std::max(0, end - scroll->viewport()->height())};
}

} // namespace

class TestDashboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the clock before each test's app starts; tests needing another moment set it again
    // before app.start().
    void init() {
        vorlin::setDashboardClock([] { return kNow; });
    }
    // An empty function is passed so no fixed clock carries over after the test.
    void cleanup() { vorlin::setDashboardClock({}); }

    void farZoneIsInEffect() {
        // Only the far-zone registration sets this variable; other runs skip.
        if (qgetenv("VORLIN_TEST_FAR_ZONE") != "1")
            QSKIP("runs under the far zone only");
        // A zero offset at kNow means the zone named by TZ did not take effect.
        QVERIFY2(kNow.offsetFromUtc() != 0, "the zone of TZ is not installed");
    }

    void greeting_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("greeting");
        // Boundaries checked: 4 is still "Working late", 5 begins the morning, 12 the afternoon
        // and 17 the evening, each with its neighbour in the same greeting.
        QTest::newRow("4") << 4 << "Working late.";
        QTest::newRow("5") << 5 << "Good morning.";
        QTest::newRow("11") << 11 << "Good morning.";
        QTest::newRow("12") << 12 << "Good afternoon.";
        QTest::newRow("16") << 16 << "Good afternoon.";
        QTest::newRow("17") << 17 << "Good evening.";
        QTest::newRow("23") << 23 << "Good evening.";
    }
    void greeting() {
        QFETCH(int, hour);
        QFETCH(QString, greeting);
        // Half past the hour, so each row sits inside its hour rather than on the boundary.
        const QDateTime at(kToday, QTime(hour, 30));
        vorlin::setDashboardClock([at] { return at; });
        AppFixture app("dash-greeting");
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QCOMPARE(textOf(screen, "dashboardGreeting"), greeting);
        // The date line comes from the fixed day, whatever the hour.
        QCOMPARE(textOf(screen, "dashboardDate"), QString("WEDNESDAY \u00B7 JUN 3"));
        // The avatar shows the e-mail's first character in upper case.
        auto* avatar = findNamed<vorlin::InitialAvatar>(screen, "dashboardAvatarCircle");
        QVERIFY(avatar);
        // Compares with the first character of the signed-up user's e-mail, upper-cased.
        QCOMPARE(avatar->initial(), app.user().email.left(1).toUpper());
        // The theme's button minimums do not squeeze the circle out of its button.
        QTRY_VERIFY(QRect(QPoint(), avatar->parentWidget()->size()).contains(avatar->geometry()));
    }

    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("759") << 759 << false;
        QTest::newRow("760") << 760 << true;
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        AppFixture app("dash-layout");
        app.start();
        DashboardScreen* screen = openDashboard(app);
        // The window is grown or shrunk by the gap between the screen's width and the one wanted,
        // up to three times, since one resize need not land exactly. Example: screen 1100 in a
        // 1180 window, wanted 760, so the window goes to 840.
        for (int attempt = 0; attempt < 3 && screen->width() != width; ++attempt) {
            app.window()->resize(app.window()->width() + width - screen->width(), 760);
            // For the first two attempts the condition holds at once through attempt < 2; only the
            // last attempt waits for the exact width.
            QTRY_VERIFY(screen->width() == width || attempt < 2);
        }
        QCOMPARE(screen->width(), width);
        // 759 is the widest narrow layout and 760 the narrowest wide one.
        QTRY_COMPARE(screen->isWide(), wide);
        QTRY_VERIFY(figure(screen, "Offers") && figure(screen, "Offers")->objectName() ==
                                                    (wide ? QString("statCard") : QString("statTile")));
        // In the narrow layout the figures are tiles of a fixed 116 pixel width.
        if (!wide)
            QCOMPARE(figure(screen, "Offers")->width(), 116);
        auto* upcoming = findNamed<QWidget>(screen, "upcomingSection");
        auto* overdue = findNamed<QWidget>(screen, "overdueSection");
        auto* activity = findNamed<QWidget>(screen, "activitySection");
        QTRY_VERIFY(upcoming->isVisible() && overdue->isVisible());
        if (wide) {
            // Interviews and activity on the left, three fifths wide; overdue actions on the right.
            QVERIFY(overdue->x() > upcoming->x() + upcoming->width() - 1);
            QCOMPARE(activity->x(), upcoming->x());
            // Checks the 3:2 split: widths 600 and 400 give 1200 on both sides. The tolerance is
            // 72 pixels.
            QVERIFY(std::abs(upcoming->width() * 2 - overdue->width() * 3) < 3 * 24);
        } else {
            QCOMPARE(overdue->x(), upcoming->x());
            QVERIFY(upcoming->y() < overdue->y() && overdue->y() < activity->y());
        }
    }

    void needsYou_data() {
        QTest::addColumn<int>("overdue");
        QTest::addColumn<int>("today");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("route");
        // With overdue actions the line names them first and the card leads to the actions list;
        // with only interviews today it leads to the interviews list.
        QTest::newRow("3 overdue, 1 today") << 3 << 1 << "3 overdue actions \u00B7 1 interview today"
                                            << "/actions";
        QTest::newRow("2 today") << 0 << 2 << "2 interviews today"
                                 << "/interviews";
        QTest::newRow("1 overdue") << 1 << 0 << "1 overdue action"
                                   << "/actions";
        QTest::newRow("none") << 0 << 0 << ""
                              << "";
    }
    void needsYou() {
        QFETCH(int, overdue);
        QFETCH(int, today);
        QFETCH(QString, line);
        QFETCH(QString, route);
        AppFixture app("dash-needs");
        const QString acme = insertCompanyNamed(app, "Acme", "Interviewing");
        // Due one, two, three days before now, all earlier than the clock.
        for (int i = 0; i < overdue; ++i)
            insertAction(app, QString("Late %1").arg(i), kNow.addDays(-1 - i), false, acme);
        // One hour apart from 16:00 on, so each is still today.
        for (int i = 0; i < today; ++i)
            insertInterview(app, acme, kNow.addSecs(3600 * (i + 1)));
        // Tomorrow's interview is listed but not counted as today.
        insertInterview(app, acme, kNow.addDays(1));
        app.start();
        DashboardScreen* screen = openDashboard(app);
        // Today's interviews plus tomorrow's one.
        QTRY_COMPARE(rowTitles(screen, "upcomingSection").size(), today + 1);
        QTRY_COMPARE(rowTitles(screen, "overdueSection").size(), overdue);
        auto* card = findNamed<QAbstractButton>(screen, "needsYouCard");
        // The card is shown only when something needs the user.
        QCOMPARE(card->isVisible(), overdue + today > 0);
        // With nothing due the Overdue figure reads "all clear" and has no alert.
        if (overdue + today == 0) {
            QCOMPARE(figure(screen, "Overdue")->property("figureCaption").toString(), QString("all clear"));
            QCOMPARE(figure(screen, "Overdue")->property("alert").toBool(), false);
            return;
        }
        QCOMPARE(textOf(card, "needsYouTotal"), QString::number(overdue + today));
        QCOMPARE(textOf(card, "needsYouLine"), line);
        click(card);
        QTRY_COMPARE(app.router()->currentLocation(), route);
        // Pops back to check the dashboard is the route beneath the list.
        app.router()->pop();
        QTRY_COMPARE(app.router()->currentLocation(), QString("/dashboard"));
    }

    void twelveOverdue() {
        AppFixture app("dash-twelve");
        // Zero-padded titles (Late 00 to Late 11) due from 20 to 9 days ago, so name order and due
        // order agree.
        for (int i = 0; i < 12; ++i)
            insertAction(app, QString("Late %1").arg(i, 2, 10, QChar('0')), kNow.addDays(-20 + i));
        app.start();
        DashboardScreen* screen = openDashboard(app);
        // The figure counts all twelve, while the section shows ten and the needs-you card follows
        // the ten it shows.
        QTRY_COMPARE(figureValue(screen, "Overdue"), 12);
        QAbstractButton* overdue = figure(screen, "Overdue");
        QCOMPARE(overdue->property("alert").toBool(), true);
        QCOMPARE(overdue->property("figureCaption").toString(), QString("need you now"));
        QTRY_COMPARE(rowTitles(screen, "overdueSection").size(), 10);
        // The oldest due comes first.
        QCOMPARE(rowTitles(screen, "overdueSection").first(), QString("Late 00"));
        QCOMPARE(textOf(screen, "needsYouTotal"), QString("10"));
        QCOMPARE(textOf(screen, "needsYouLine"), QString("10 overdue actions"));
        // Without a company the row names "—".
        QCOMPARE(textOf(findNamed<QWidget>(screen, "overdueActionRow"), "rowSubtitle"), QString("\u2014"));
    }

    void figures() {
        AppFixture app("dash-figures");
        // Two companies Interviewing and one In Contact; D has no status and counts in neither
        // figure.
        const QString a = insertCompanyNamed(app, "A", "Interviewing");
        insertCompanyNamed(app, "B", "Interviewing");
        insertCompanyNamed(app, "C", "In Contact");
        insertCompanyNamed(app, "D");
        // The week runs from Monday at the present time of day for seven days.
        const QDate monday = kToday.addDays(-2);
        // With the week opening Monday at 15:00 and closing seven days later at 15:00, the 14:59
        // Monday interview falls before it and next Monday's 15:00 one after it, leaving 2.
        insertInterview(app, a, QDateTime(monday, QTime(14, 59)));
        insertInterview(app, a, QDateTime(monday, QTime(15, 0)));
        insertInterview(app, a, QDateTime(monday.addDays(7), QTime(14, 59)));
        insertInterview(app, a, QDateTime(monday.addDays(7), QTime(15, 0)));
        // Only the pending offer counts, giving 1.
        app.insertRow("offers", {{"company_id", a}, {"status", "pending"}});
        app.insertRow("offers", {{"company_id", a}, {"status", "accepted"}});
        // A completed action and one due in two days are both not overdue, giving 0.
        insertAction(app, "Done late", kNow.addDays(-2), true, a);
        insertAction(app, "Later", kNow.addDays(2), false, a);
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(figureValue(screen, "Interviewing"), 2);
        QCOMPARE(figureValue(screen, "In Contact"), 1);
        QCOMPARE(figureValue(screen, "This Week"), 2);
        QCOMPARE(figureValue(screen, "Overdue"), 0);
        QCOMPARE(figureValue(screen, "Offers"), 1);
        QCOMPARE(figure(screen, "This Week")->property("figureCaption").toString(),
                 QString("interviews scheduled"));
        QTRY_COMPARE(sectionPage(screen, "overdueSection"), QString("dashboardEmptyCard"));
        QCOMPARE(textOf(findNamed<QWidget>(screen, "overdueSection"), "dashboardEmptyText"),
                 QString("All caught up. Nothing overdue."));
        // The latest five of the entries the backend wrote for those rows.
        QTRY_COMPARE(rowTitles(screen, "activitySection"),
                     QStringList({"Offer added", "Offer added", "Interview added", "Interview added",
                                  "Interview added"}));

        // The This Week figure opens the interviews list.
        click(figure(screen, "This Week"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/interviews"));
        app.router()->pop();
        QTRY_COMPARE(app.router()->currentLocation(), QString("/dashboard"));
    }

    void interviewAcrossMidnight() {
        // At 00:05 an interview at 23:30 is today, while 00:30 the next day is not, though both
        // are listed as upcoming.
        const QDateTime earlyToday(kToday, QTime(0, 5));
        vorlin::setDashboardClock([earlyToday] { return earlyToday; });
        AppFixture app("dash-midnight");
        const QString acme = insertCompanyNamed(app, "Acme");
        // Whitespace-only notes show no notes line; the video format shows a pill.
        insertInterview(app, acme, QDateTime(kToday, QTime(23, 30)), {{"format", "video"}, {"notes", "   "}});
        // Notes are shown trimmed.
        insertInterview(app, acme, QDateTime(kToday.addDays(1), QTime(0, 30)),
                        {{"notes", "  Bring the portfolio  "}});
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "upcomingSection"), QStringList({"Acme", "Acme"}));
        QCOMPARE(textOf(screen, "needsYouLine"), QString("1 interview today"));
        const QList<QWidget*> rows =
            findNamed<QWidget>(screen, "upcomingSection")->findChildren<QWidget*>("upcomingInterviewRow");
        QCOMPARE(rows.size(), 2);
        // Rows are in time order, each with its own day and 12-hour time.
        QCOMPARE(textOf(rows[0], "rowSubtitle"), QString("Wed, Jun 3 \u00B7 11:30 PM"));
        QVERIFY(findNamed<QWidget>(rows[0], "rowPill"));
        QVERIFY(!findNamed<QWidget>(rows[0], "rowNotes"));
        QCOMPARE(textOf(rows[1], "rowSubtitle"), QString("Thu, Jun 4 \u00B7 12:30 AM"));
        QVERIFY(!findNamed<QWidget>(rows[1], "rowPill"));
        QCOMPARE(textOf(rows[1], "rowNotes"), QString("Bring the portfolio"));
    }

    void tickCompletes() {
        AppFixture app("dash-tick");
        const QString acme = insertCompanyNamed(app, "Acme");
        // The action due two days ago comes above the one due yesterday.
        const QString id = insertAction(app, "Send thanks", kNow.addDays(-1), false, acme);
        insertAction(app, "Call back", kNow.addDays(-2), false, acme);
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"Call back", "Send thanks"}));
        QCOMPARE(textOf(findNamed<QWidget>(screen, "overdueActionRow"), "rowSubtitle"), QString("Acme"));
        // Cleared so the requests below are the tick's alone.
        app.proxy().requests.clear();
        QWidget* row = nullptr;
        for (QWidget* r : screen->findChildren<QWidget*>("overdueActionRow"))
            if (r->property("actionId").toString() == id)
                row = r;
        QVERIFY(row);
        // An empty result from focusRingFault is taken as a pass.
        QCOMPARE(focusRingFault(findNamed<QWidget>(row, "overdueCheckbox"), vorlin::tokens(row).ring()),
                 QString());
        click(findNamed<QWidget>(row, "overdueCheckbox"));
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"Call back"}));
        QTRY_COMPARE(figureValue(screen, "Overdue"), 1);

        const qsizetype patch = indexOfPatch(app);
        QVERIFY(patch >= 0);
        const ProxiedRequest& sent = app.proxy().requests[patch];
        QCOMPARE(sent.param("id"), "eq." + id);
        const QJsonObject body = sent.json().toObject();
        // Keys come back sorted; the PATCH sends exactly these two columns.
        QCOMPARE(body.keys(), QStringList({"completed", "completed_at"}));
        QCOMPARE(body["completed"].toBool(), true);
        // The completion time is the dashboard clock in its local text form.
        QCOMPARE(body["completed_at"].toString(), localText(kNow));
        // Then the overdue list, then the figures.
        const qsizetype list = nextRequest(app, "GET", "/rest/v1/action_items", patch);
        const qsizetype stats = nextRequest(app, "HEAD", "/rest/v1/companies", patch);
        // After the PATCH the overdue list is read again before the companies count for the
        // figures.
        QVERIFY(list > patch && stats > list);
        // The overdue list is read ten at a time, the same cap twelveOverdue shows.
        QCOMPARE(app.proxy().requests[list].param("limit"), QString("10"));
        // The stored row confirms the change reached the backend, not just the screen.
        QCOMPARE(app.rows("action_items", "id=eq." + id)[0].toObject()["completed"].toBool(), true);
    }

    void failedTickLeavesRow() {
        AppFixture app("dash-tick-fails");
        insertAction(app, "Send thanks", kNow.addDays(-1));
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"Send thanks"}));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            // A default CannedReply answers the PATCH with the failure whose text the snack bar
            // shows.
            if (r.method == "PATCH")
                return CannedReply{};
            return std::nullopt;
        };
        app.proxy().requests.clear();
        click(findNamed<QWidget>(screen, "overdueCheckbox"));
        // Waits for the one PATCH and for every reply to arrive before checking what followed.
        QTRY_COMPARE(app.proxy().count("PATCH", "/rest/v1/action_items"), 1);
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        // The user is told, as on the other tick paths.
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Error: Injected failure"));
        // The short wait leaves time for any reload to go out before the GET count is checked.
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/"), 0);
        // Row and figure stay as they were.
        QCOMPARE(rowTitles(screen, "overdueSection"), QStringList({"Send thanks"}));
        QCOMPARE(figureValue(screen, "Overdue"), 1);
    }

    void refreshKeepsContent() {
        AppFixture app("dash-refresh");
        const QString acme = insertCompanyNamed(app, "Acme", "Interviewing");
        insertAction(app, "First", kNow.addDays(-1), false, acme);
        // An activity entry two hours before the clock, beside the one the backend writes for the
        // company.
        app.insertRow(
            "activity_log",
            {{"company_id", acme}, {"type", "Email"}, {"occurred_at", utcText(kNow.addSecs(-7200))}});
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"First"}));
        QTRY_COMPARE(rowTitles(screen, "activitySection"), QStringList({"Added as Interviewing", "Email"}));
        // Stored after the first load, so only the refresh can bring it to the screen.
        insertAction(app, "Second", kNow.addDays(-3), false, acme);
        app.proxy().requests.clear();
        // Every GET and HEAD is held, leaving the refresh's reads pending.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.method == "GET" || r.method == "HEAD"; };
        QVERIFY(findNamed<kit::ui::RefreshableArea>(screen, "dashboardRefreshable")->refresh());
        // At least three held means several blocks have their reads in flight.
        QTRY_VERIFY(app.proxy().heldCount() >= 3);
        // Each block keeps what it showed while its reads are held.
        QCOMPARE(figureValue(screen, "Interviewing"), 1);
        QCOMPARE(rowTitles(screen, "overdueSection"), QStringList({"First"}));
        QCOMPARE(rowTitles(screen, "activitySection"), QStringList({"Added as Interviewing", "Email"}));
        // With no interviews the upcoming section keeps its empty card during the refresh too.
        QCOMPARE(sectionPage(screen, "upcomingSection"), QString("dashboardEmptyCard"));
        app.proxy().hold = nullptr;
        // Holding is switched off first so later reads pass; the loop releases held requests until
        // none is held or outstanding.
        while (app.proxy().heldCount() > 0 || app.proxy().outstanding() > 0) {
            app.proxy().release();
            QTest::qWait(5);
        }
        // Due three days ago, Second comes above First.
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"Second", "First"}));
        QTRY_COMPARE(figureValue(screen, "Overdue"), 2);
        // The figures' reads (they go out together: a count per shown status and three more), then
        // activity, upcoming and overdue.
        QList<QByteArray> paths;
        for (const auto& request : app.proxy().requests)
            paths << request.path;
        // Sorted so the check is on which paths were read, not the order they went out.
        std::sort(paths.begin(), paths.end());
        QCOMPARE(paths,
                 QList<QByteArray>({"/rest/v1/action_items", "/rest/v1/action_items", "/rest/v1/activity_log",
                                    "/rest/v1/companies", "/rest/v1/companies", "/rest/v1/interviews",
                                    "/rest/v1/interviews", "/rest/v1/offers"}));
    }

    // The figures' reads go out together: any one of them failing shows the figures' error, never
    // figures counted without it.
    // The statuses are read as rows; the other figures are counted by the server (HEAD, which answers
    // no body, so its failure is told by its status).
    void failingFigureReadShowsTheError_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("words");
        // Each row fails one HEAD count; the other figure reads go through.
        QTest::newRow("companies") << QByteArray("HEAD") << QByteArray("/rest/v1/companies")
                                   << "The server answered with status 500.";
        QTest::newRow("interviews this week") << QByteArray("HEAD") << QByteArray("/rest/v1/interviews")
                                              << "The server answered with status 500.";
        QTest::newRow("overdue actions") << QByteArray("HEAD") << QByteArray("/rest/v1/action_items")
                                         << "The server answered with status 500.";
        QTest::newRow("pending offers")
            << QByteArray("HEAD") << QByteArray("/rest/v1/offers") << "The server answered with status 500.";
    }
    void failingFigureReadShowsTheError() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QString, words);
        AppFixture app("dash-figure-error");
        insertAction(app, "First", kNow.addDays(-1));
        app.proxy().intercept = [method, path](const ProxiedRequest& r) -> std::optional<CannedReply> {
            // A default CannedReply is what produces the status 500 text the row expects.
            if (r.is(method, path))
                return CannedReply{};
            return std::nullopt;
        };
        app.start();
        app.router()->go("/dashboard");
        // openDashboard is not used because it throws when the figures never show.
        auto* screen = qobject_cast<DashboardScreen*>(app.currentPage());
        QVERIFY(screen);
        QTRY_VERIFY(findNamed<QWidget>(screen, "statsError")->isVisibleTo(screen));
        const QString error = textOf(findNamed<QWidget>(screen, "statsError"), "dashboardErrorText");
        QVERIFY2(error.contains(words), qPrintable(error));
        // No figure is shown beside the error.
        QVERIFY(!figure(screen, "Overdue"));
        // The other blocks stand on their own reads.
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"First"}));
    }

    void failingBlockShowsItsError() {
        AppFixture app("dash-error");
        insertAction(app, "First", kNow.addDays(-1));
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            // Only the activity read fails.
            if (r.is("GET", "/rest/v1/activity_log"))
                return CannedReply{};
            return std::nullopt;
        };
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(sectionPage(screen, "activitySection"), QString("sectionError"));
        const QString error = textOf(findNamed<QWidget>(screen, "activitySection"), "dashboardErrorText");
        // The section's text carries the failure without the "Error" prefix the snack bar uses.
        QVERIFY2(error.contains("Injected failure") && !error.startsWith("Error"), qPrintable(error));
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList({"First"}));
        QCOMPARE(figureValue(screen, "Overdue"), 1);
    }

    // The page ends at its content: it scrolls by what does not fit, and not at all when all of it
    // fits, from the first start on and after coming back from another page.
    void scrollsOnlyWhatDoesNotFit_data() {
        QTest::addColumn<QSize>("window");
        // The two taller windows fit the content; the 420 pixel one does not.
        QTest::newRow("tall, wide") << QSize(1400, 900);
        QTest::newRow("tall, narrow") << QSize(600, 1300);
        QTest::newRow("low, wide") << QSize(1400, 420);
    }
    void scrollsOnlyWhatDoesNotFit() {
        QFETCH(QSize, window);
        AppFixture app("dash-fits", window);
        const QString acme = insertCompanyNamed(app, "Acme", "Interviewing");
        insertInterview(app, acme, kNow.addSecs(3600), {{"format", "video"}, {"notes", "Systems design"}});
        insertInterview(app, acme, kNow.addDays(2));
        insertAction(app, "Send thanks", kNow.addDays(-1), false, acme);
        insertAction(app, "Call back", kNow.addDays(-2));
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "overdueSection").size(), 2);
        QTRY_COMPARE(rowTitles(screen, "upcomingSection").size(), 2);
        QTRY_COMPARE(rowTitles(screen, "activitySection").size(), 3);
        // The cut-off is tied to these rows: heights above 800 fit.
        const bool fits = window.height() > 800;
        // Retried because the range follows the layout once it settles.
        QTRY_COMPARE(scrollRange(screen).range, scrollRange(screen).content);
        QCOMPARE(scrollRange(screen).content == 0, fits);
        // Leaving and coming back checks that the range is measured again on return.
        click(figure(screen, "Interviewing"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/companies"));
        app.router()->pop();
        QTRY_COMPARE(app.router()->currentLocation(), QString("/dashboard"));
        QTRY_COMPARE(scrollRange(screen).range, scrollRange(screen).content);
        // At its top the page is pulled down to refresh, also when it does not scroll.
        auto* viewport = findNamed<QScrollArea>(screen, "dashboardScroll")->viewport();
        QSignalSpy refreshing(findNamed<kit::ui::RefreshableArea>(screen, "dashboardRefreshable"),
                              &kit::ui::RefreshableArea::refreshingChanged);
        // Two upward notches near the viewport's top edge, a pull-down with no scroll range to
        // use.
        for (int notch = 0; notch < 2; ++notch) {
            const QPointF at(viewport->width() / 2.0, 4);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        // The first change is to true, meaning a refresh started.
        QVERIFY(!refreshing.isEmpty());
        QCOMPARE(refreshing.first().first().toBool(), true);
    }

    void opensListsAndComesBack() {
        AppFixture app("dash-open");
        insertAction(app, "First", kNow.addDays(-1));
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(figureValue(screen, "Overdue"), 1);
        // The dashboard has no back button, or does not show one.
        QVERIFY(!findNamed<QWidget>(screen, "appBarBack") ||
                !findNamed<QWidget>(screen, "appBarBack")->isVisible());
        click(figure(screen, "Overdue"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/actions"));
        QWidget* actions = app.currentPage();
        QTRY_VERIFY(findNamed<QWidget>(actions, "appBarBack") &&
                    findNamed<QWidget>(actions, "appBarBack")->isVisible());
        click(findNamed<QWidget>(actions, "appBarBack"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/dashboard"));
        // The page coming back is the same screen object, not a new one.
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(screen));

        click(findNamed<QWidget>(screen, "dashboardAvatar"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/profile"));
        // Back on the dashboard before opening settings.
        app.router()->pop();
        click(findNamed<QWidget>(screen, "dashboardSettings"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/settings"));
    }
};

QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
