// Figures and activity shown on one screen after writes made on another, through the router in the whole
// application against the local backend: the dashboard and analytics fetch again each time they are
// shown, keeping what they showed until the new values arrive, and the backend's activity entries reach
// the company's Activity tab and the dashboard's "Recent Activity".
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "list_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "core/app_theme.h"
#include "screens/actions/action_list_view.h"
#include "screens/actions/actions_list_screen.h"
#include "screens/analytics/analytics_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/activity_timeline.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using vorlin::ActionsListScreen;
using vorlin::AnalyticsScreen;
using vorlin::DashboardScreen;

namespace {

int figureValue(DashboardScreen* screen, const QString& label) {
    QAbstractButton* button = figure(screen, label);
    return button ? button->property("figureValue").toInt() : -1;
}

void releaseAll(AppFixture& app) {
    app.proxy().hold = nullptr;
    while (app.proxy().heldCount() > 0) {
        app.proxy().release();
        QTest::qWait(5);
    }
}

// Adds a company through the companies list's dialog.
void addCompany(AppFixture& app, const QString& name, const QString& status) {
    app.router()->go("/companies");
    vorlin::CompaniesListScreen* list = openCompanies(app);
    click(findNamed<QWidget>(list, "addCompanyButton"));
    QWidget* card = waitForDialog(list);
    findNamed<QLineEdit>(card, "companyNameField")->setText(name);
    findNamed<QComboBox>(card, "companyStatusField")->setCurrentText(status);
    click(findNamed<QWidget>(card, "addCompanySave"));
    if (!waitForNoDialog(list))
        throw std::runtime_error("the add-company dialog stayed open");
}

int actionRow(ActionsListScreen* screen, const QString& title) {
    vorlin::ActionListModel* model = screen->list()->actions();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row).data().toString() == title)
            return row;
    return -1;
}

QString analyticsPage(AnalyticsScreen* screen) {
    return screen->findChild<QStackedWidget*>()->currentWidget()->objectName();
}

AnalyticsScreen* openAnalytics(AppFixture& app) {
    app.router()->go("/analytics");
    AnalyticsScreen* screen = nullptr;
    waitFor([&] {
        screen = qobject_cast<AnalyticsScreen*>(app.currentPage());
        return screen && analyticsPage(screen) == QLatin1String("analyticsBody");
    });
    if (!screen || analyticsPage(screen) != QLatin1String("analyticsBody"))
        throw std::runtime_error("the analytics figures did not show");
    return screen;
}

QString appliedCount(AnalyticsScreen* screen) {
    return findNamed<vorlin::StyledText>(screen, "appliedCount")->text();
}

} // namespace

class TestFiguresFollowWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dashboardShowsWritesMadeElsewhere() {
        AppFixture app(QStringLiteral("follow-dashboard"));
        insertAction(app, "Call Dana", QDateTime::currentDateTime().addDays(-1));
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList{"Call Dana"});
        QTRY_COMPARE(sectionPage(screen, "activitySection"), QString("dashboardEmptyCard"));
        QCOMPARE(figureValue(screen, "In Contact"), 0);

        addCompany(app, "Acme", "In Contact");
        screen = openDashboard(app);
        QTRY_COMPARE(figureValue(screen, "In Contact"), 1);
        QTRY_COMPARE(rowTitles(screen, "activitySection"), QStringList{"Added as In Contact"});

        // Ticked on the actions list pushed from the dashboard; the dashboard below is shown again.
        click(figure(screen, "Overdue"));
        QTRY_COMPARE(app.router()->currentLocation(), QString("/actions"));
        auto* actions = qobject_cast<ActionsListScreen*>(app.currentPage());
        QVERIFY(actions);
        QTRY_VERIFY(actionRow(actions, "Call Dana") >= 0);
        const int row = actionRow(actions, "Call Dana");
        QTest::mouseClick(actions->list()->viewport(), Qt::LeftButton, {},
                          actions->list()->checkboxRect(row).center());
        QTRY_VERIFY(app.rows("action_items", "select=completed")[0].toObject()["completed"].toBool());
        QTRY_COMPARE(app.proxy().outstanding(), 0);

        app.proxy().hold = [](const ProxiedRequest& r) { return r.method == "GET" || r.method == "HEAD"; };
        click(findNamed<QWidget>(actions, "appBarBack"));
        QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(screen));
        QTRY_VERIFY(app.proxy().heldCount() >= 4);
        // The blocks keep what they showed until the new values arrive.
        QCOMPARE(rowTitles(screen, "overdueSection"), QStringList{"Call Dana"});
        QCOMPARE(figureValue(screen, "Overdue"), 1);
        releaseAll(app);
        QTRY_COMPARE(figureValue(screen, "Overdue"), 0);
        QTRY_COMPARE(sectionPage(screen, "overdueSection"), QString("dashboardEmptyCard"));
        QTRY_COMPARE(rowTitles(screen, "activitySection"),
                     QStringList({"Completed: Call Dana", "Added as In Contact"}));
        QCOMPARE(figureValue(screen, "In Contact"), 1);
    }

    // Left and shown again before its reads have answered, the dashboard asks again and shows the new
    // answers; the earlier reads' late answers are dropped.
    void shownAgainWhileItsReadsAreOutAsksAgain() {
        AppFixture app(QStringLiteral("reask-dashboard"));
        insertCompanyNamed(app, "Acme", "In Contact");
        app.start(QStringLiteral("/companies"));
        openCompanies(app);
        // The figures' counts of the companies are kept back.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("HEAD", "/rest/v1/companies"); };
        app.router()->go("/dashboard");
        QTRY_COMPARE(app.proxy().heldCount(), 2);
        app.proxy().hold = nullptr;
        QTRY_COMPARE(app.proxy().outstanding(), 2);

        openCompanies(app);
        app.router()->go("/dashboard");
        auto* screen = qobject_cast<DashboardScreen*>(app.currentPage());
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(figureValue(screen, "In Contact"), 1, 20000);

        insertCompanyNamed(app, "Beta", "In Contact");
        releaseAll(app);
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        QTest::qWait(100);
        QCOMPARE(figureValue(screen, "In Contact"), 1);
    }

    // The start sends the dashboard's reads before its page is made; its first showing takes their
    // answers instead of asking again, and a later showing asks again.
    void signedInStartAsksForTheDashboardOnce() {
        AppFixture app(QStringLiteral("ahead-dashboard"));
        insertAction(app, "Call Dana", QDateTime::currentDateTime().addDays(-1));
        app.start();
        DashboardScreen* screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<DashboardScreen*>(app.currentPage())) &&
                    figure(screen, "Overdue"));
        QTRY_COMPARE(rowTitles(screen, "overdueSection"), QStringList{"Call Dana"});
        QTRY_COMPARE(sectionPage(screen, "activitySection"), QString("dashboardEmptyCard"));
        QTRY_COMPARE(sectionPage(screen, "upcomingSection"), QString("dashboardEmptyCard"));
        QCOMPARE(app.proxy().count("GET", "/rest/v1/companies"), 0);
        QCOMPARE(app.proxy().count("HEAD", "/rest/v1/companies"), 2);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/activity_log"), 1);
        // the statuses, the week's interviews and the overdue actions are counted by the server
        QCOMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 1);
        QCOMPARE(app.proxy().count("HEAD", "/rest/v1/interviews"), 1);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/action_items"), 1);
        QCOMPARE(app.proxy().count("HEAD", "/rest/v1/action_items"), 1);

        app.router()->go("/companies");
        QTRY_COMPARE(app.router()->currentLocation(), QString("/companies"));
        screen = openDashboard(app);
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/activity_log"), 2);
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/action_items"), 2);
        QTRY_COMPARE(app.proxy().count("HEAD", "/rest/v1/action_items"), 2);
    }

    // A signed-in start sets the style sheet only after the dashboard's first frame: the dashboard and the
    // shell around it, scrolled, are drawn the same before it and with it.
    void dashboardIsDrawnTheSameBeforeTheStyleSheet() {
        AppFixture app(QStringLiteral("sheetless-dashboard"), QSize(1100, 600));
        for (int i = 0; i < 8; ++i)
            insertAction(app, QStringLiteral("Call %1").arg(i), QDateTime::currentDateTime().addDays(-1 - i));
        app.insertCompany({{"name", "Acme"}, {"status", "Applied"}});
        qApp->setStyleSheet(QString());
        // The start's hold, which its first frame releases, and this test's own.
        vorlin::holdStyleSheet();
        vorlin::holdStyleSheet();
        app.start();
        DashboardScreen* screen = openDashboard(app);
        QTRY_COMPARE(rowTitles(screen, "overdueSection").size(), 8);
        QTRY_COMPARE(rowTitles(screen, "activitySection"), QStringList{"Added as Applied"});
        auto* page = findNamed<QScrollArea>(screen, "dashboardScroll");
        QVERIFY(page && page->verticalScrollBar()->isVisible());
        page->verticalScrollBar()->setValue(40);
        // The start's own hold ends at the first input at the latest.
        QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), page->viewport()->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(page->viewport(), &tip);
        QTest::qWait(20);
        QVERIFY(qApp->styleSheet().isEmpty());
        const QImage before = app.window()->grab().toImage();

        vorlin::releaseStyleSheet();
        QVERIFY(!qApp->styleSheet().isEmpty());
        QTest::qWait(20);
        const QImage with = app.window()->grab().toImage();
        QVERIFY(before == with);
    }

    // Answers that do not come soon do not hold the window back: it shows the dashboard loading, and the
    // style sheet is set at the first key pressed, before the key is handled.
    void slowAnswersShowTheWindowLoading() {
        AppFixture app(QStringLiteral("slow-dashboard"));
        app.proxy().hold = [](const ProxiedRequest& r) { return r.method == "GET" || r.method == "HEAD"; };
        qApp->setStyleSheet(QString());
        vorlin::holdStyleSheet();
        QElapsedTimer clock;
        clock.start();
        app.start();
        QVERIFY(clock.elapsed() < 2000);
        auto* screen = qobject_cast<DashboardScreen*>(app.currentPage());
        QVERIFY(screen);
        QVERIFY(findNamed<QWidget>(screen, "statsLoading")->isVisible());
        QVERIFY(qApp->styleSheet().isEmpty());
        QTest::keyClick(app.window(), Qt::Key_Shift);
        QVERIFY(!qApp->styleSheet().isEmpty());
        releaseAll(app);
        QTRY_VERIFY(figure(screen, "Overdue"));
    }

    void analyticsFetchesAgainOnEachVisit() {
        AppFixture app(QStringLiteral("follow-analytics"));
        app.insertCompany({{"name", "Acme"}, {"status", "Applied"}});
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        QCOMPARE(appliedCount(screen), QString("1"));

        addCompany(app, "Beta", "Applied");
        app.proxy().hold = [](const ProxiedRequest& r) {
            return r.is("GET", "/rest/v1/interviews") &&
                   r.param("select") == QLatin1String("outcome,created_at,id");
        };
        screen = openAnalytics(app);
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        // The last figures stay until the new ones arrive.
        QCOMPARE(appliedCount(screen), QString("1"));
        releaseAll(app);
        QTRY_COMPARE(appliedCount(screen), QString("2"));
    }

    void activityShowsOnTheCompanyAndTheDashboard() {
        AppFixture app(QStringLiteral("follow-activity"));
        const QString acme = app.insertCompany({{"name", "Acme"}, {"status", "Interested"}})["id"].toString();
        const auto changed = app.api().sendJson("PATCH", "/rest/v1/companies?id=eq." + acme,
                                                app.user().accessToken, QJsonObject{{"status", "Applied"}});
        QVERIFY2(changed.status == 204 || changed.status == 200, changed.body.constData());
        app.insertRow("applications", {{"company_id", acme}, {"role_title", "Engineer"}});
        app.insertRow("interviews", {{"company_id", acme},
                                     {"round", "Technical"},
                                     {"outcome", "pending"},
                                     {"scheduled_at", utcText(QDateTime::currentDateTime().addDays(3))}});
        app.insertRow("offers", {{"company_id", acme}, {"role_title", "Engineer"}});
        const QStringList expected{"Offer added: Engineer", "Interview added: Technical",
                                   "Application added: Engineer", "Interested \u2192 Applied",
                                   "Added as Interested"};

        app.start(QStringLiteral("/companies"));
        vorlin::CompanyDetailScreen* page = openCompanyPage(app, QStringLiteral("Acme"));
        QVERIFY(showCompanyTab(page, QStringLiteral("Activity")));
        auto* timeline = findNamed<vorlin::ActivityTimeline>(page, "activityTimeline");
        QTRY_VERIFY(timeline && timeline->entries().size() == expected.size());
        QStringList shown;
        for (const vorlin::ActivityLog& entry : timeline->entries())
            shown << entry.description.value_or(QString());
        QCOMPARE(shown, expected);

        DashboardScreen* dashboard = openDashboard(app);
        QTRY_COMPARE(rowTitles(dashboard, "activitySection"), expected);
    }
};

QTEST_MAIN(TestFiguresFollowWrites)
#include "test_figures_follow_writes.moc"
