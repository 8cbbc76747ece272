// Renders the dashboard (wide and narrow, empty and with data), the actions list with its dialog and
// analytics (empty and with data) in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep the
// pictures as PNG files.
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "widget_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/actions/actions_list_screen.h"
#include "screens/analytics/analytics_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/vorlin_chip.h"

#include <QDir>
#include <QStackedWidget>
#include <QTest>

namespace {

// Warning and critical messages gathered while a row runs; each row clears it at its start, and it
// is cleared again after the drop-down pictures, so each QVERIFY2 check covers only the stretch
// before it.
QStringList g_warnings;
// The handler that was installed before this one; recordMessage passes every message on to it, and
// cleanupTestCase puts it back.
QtMessageHandler g_previous = nullptr;

// Keeps warnings and critical messages, except those that mention propagateSizeHints, and forwards
// every message, kept or not, to the previous handler.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        !message.contains(QLatin1String("propagateSizeHints")))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Five companies in different statuses, three interviews (two hours ahead, two days ahead, three
// days past), four actions with three open (two overdue, one ahead) and one done, a pending offer
// and two activity entries, all dated from the current time.
void seed(AppFixture& app) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString acme = insertCompanyNamed(app, "Acme Robotics", "Interviewing");
    const QString globex = insertCompanyNamed(app, "Globex", "In Contact");
    insertCompanyNamed(app, "Initech", "Applied");
    insertCompanyNamed(app, "Hooli", "Interested");
    insertCompanyNamed(app, "Umbrella Health", "Offer Received");
    insertInterview(app, acme, now.addSecs(3600 * 2),
                    {{"format", "video"}, {"notes", "Systems design with Priya"}});
    insertInterview(app, globex, now.addDays(2), {{"format", "onsite"}, {"outcome", "advanced"}});
    insertInterview(app, acme, now.addDays(-3), {{"format", "phone"}, {"outcome", "rejected"}});
    insertAction(app, "Send thank-you note", now.addDays(-2), false, acme, {{"priority", "high"}});
    insertAction(app, "Update portfolio link", now.addDays(-1), false, {}, {{"priority", "medium"}});
    insertAction(app, "Prepare questions", now.addDays(3), false, globex, {{"priority", "low"}});
    insertAction(app, "Research the team", now.addDays(-5), true, globex);
    app.insertRow("offers", {{"company_id", acme}, {"status", "pending"}});
    app.insertRow("activity_log", {{"company_id", acme},
                                   {"type", "Email"},
                                   {"description", "Sent a follow-up to the recruiter."},
                                   {"occurred_at", utcText(now.addSecs(-3 * 3600))}});
    app.insertRow("activity_log", {{"company_id", globex},
                                   {"type", "Status Change"},
                                   {"description", "Moved to In Contact."},
                                   {"occurred_at", utcText(now.addDays(-2))}});
}

} // namespace

class TestDashboardScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) {
        // False while any visible chip is still animating; QTRY_VERIFY polls it until every
        // visible chip has stopped.
        auto settled = [&app] {
            for (auto* chip : app.window()->findChildren<vorlin::VorlinChip*>())
                if (chip->isVisible() && chip->isAnimating())
                    return false;
            return true;
        };
        QTRY_VERIFY(settled());
        QTest::qWait(200); // the charts animate over 150 ms
        const QImage shot = app.window()->grab().toImage();
        QVERIFY(!shot.isNull());
        // Without VORLIN_SHOTS_DIR the grab is only checked to be non-null; with it, the folder is
        // created if needed and the save must succeed.
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(QDir(dir).filePath(name + ".png")));
        }
    }

    // The test expects 1180 wide to give the wide layout and 560 to give the narrow one, and waits
    // on isWide after each resize before grabbing; it ends back at 1180 so later screens start
    // wide.
    void shootDashboard(AppFixture& app, const QString& what, const QString& theme) {
        vorlin::DashboardScreen* screen = openDashboard(app);
        QTRY_VERIFY(dashboardReady(screen));
        app.window()->resize(1180, 820);
        QTRY_VERIFY(screen->isWide());
        save(app, "dashboard-wide-" + what + "-" + theme);
        app.window()->resize(560, 900);
        QTRY_VERIFY(!screen->isWide());
        save(app, "dashboard-narrow-" + what + "-" + theme);
        app.window()->resize(1180, 820);
    }

    // Ready once none of the three sections still shows the loading card; an empty card and rows
    // both count as ready.
    static bool dashboardReady(vorlin::DashboardScreen* screen) {
        for (const char* section : {"upcomingSection", "overdueSection", "activitySection"})
            if (sectionPage(screen, QString::fromLatin1(section)) == QLatin1String("dashboardLoadingCard"))
                return false;
        return true;
    }

    // Waits until the analytics screen is the current page and its first stacked widget shows
    // analyticsBody rather than a loading page.
    void shootAnalytics(AppFixture& app, const QString& name) {
        app.router()->go("/analytics");
        QTRY_VERIFY(qobject_cast<vorlin::AnalyticsScreen*>(app.currentPage()) &&
                    app.currentPage()->findChild<QStackedWidget*>()->currentWidget()->objectName() ==
                        QLatin1String("analyticsBody"));
        save(app, name);
    }

private Q_SLOTS:
    // Installed once for the whole test case, so every data row records through the same handler.
    void initTestCase() { g_previous = qInstallMessageHandler(recordMessage); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // Each row runs renders once, with the theme it names.
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        g_warnings.clear();
        {
            // Kept in its own block so this empty fixture is destroyed before the seeded one is
            // created.
            AppFixture app("shots-empty", QSize(1180, 820));
            app.fakes().preferences->values.insert("theme_mode", theme);
            app.start();
            // No picture is taken until the window's colour tokens match the chosen theme.
            QTRY_VERIFY(vorlin::tokens(app.window()) ==
                        (dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
            shootDashboard(app, "empty", theme);
            shootAnalytics(app, "analytics-empty-" + theme);
        }
        AppFixture app("shots-data", QSize(1180, 820));
        app.fakes().preferences->values.insert("theme_mode", theme);
        // Seeded before start, so the first loads already find the data.
        seed(app);
        app.start();
        QTRY_VERIFY(vorlin::tokens(app.window()) ==
                    (dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
        shootDashboard(app, "data", theme);

        app.router()->go("/actions");
        QTRY_VERIFY(qobject_cast<vorlin::ActionsListScreen*>(app.currentPage()));
        auto* actions = qobject_cast<vorlin::ActionsListScreen*>(app.currentPage());
        // Clicks every chip labelled All, so the list is not narrowed to one filter before the
        // picture.
        for (auto* chip : actions->findChildren<vorlin::VorlinChip*>())
            if (chip->label() == "All")
                click(chip);
        // The rows' part of the page is made while they load.
        auto results = [&] { return findNamed<QStackedWidget>(actions, "actionsBody"); };
        QTRY_VERIFY(results() && results()->currentWidget()->objectName() == QLatin1String("actionsRows"));
        save(app, "actions-" + theme);
        // The floating add button opens the dialog; the wait ends only when the company field
        // inside the top dialog is visible.
        click(findNamed<QWidget>(actions, "addActionFab"));
        QTRY_VERIFY(topDialog(actions) &&
                    findNamed<QWidget>(topDialog(actions), "actionCompanyField")->isVisible());
        save(app, "actions-dialog-" + theme);
        // Each drop-down opened shows all its entries. The offscreen platform warns of what it cannot do
        // with a popup, so what it says meanwhile is not counted.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
        QCOMPARE(pictureEachDropDown(app.window(), topDialog(actions), "actions-dialog-", theme),
                 QStringList());
        g_warnings.clear();
        // In a low window the card takes the window's height and the form scrolls inside it.
        const QSize wide = app.window()->size();
        app.window()->resize(1000, 600);
        // Waits for the window to reach 600 high and for the dialog to fit within that height.
        QTRY_COMPARE(topDialog(actions)->window()->height(), 600);
        QTRY_VERIFY(topDialog(actions)->height() <= 600);
        save(app, "actions-dialog-1000x600-" + theme);
        app.window()->resize(wide);
        // Escape closes the dialog, and the wait makes sure it is gone before analytics is opened.
        QTest::keyClick(topDialog(actions), Qt::Key_Escape);
        QTRY_VERIFY(!topDialog(actions));

        shootAnalytics(app, "analytics-" + theme);
        // Covers only the warnings raised since the clear after the drop-down pictures.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestDashboardScreenshots)
#include "test_dashboard_screenshots.moc"
