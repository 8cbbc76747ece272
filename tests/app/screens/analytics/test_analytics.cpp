// The analytics screen through its widgets in the whole application against the local backend.
#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/analytics/analytics_data.h"
#include "screens/analytics/analytics_screen.h"
#include "widgets/load_failure.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTest>

using vorlin::AnalyticsScreen;

namespace {

// Declared ahead because openAnalytics uses it before its definition below.
QString shownPage(AnalyticsScreen* screen);

// Waits until the screen shows figures or a failure.
AnalyticsScreen* openAnalytics(AppFixture& app) {
    // Navigates, then polls until the current page is an AnalyticsScreen whose stacked widget has
    // moved to the body or the failure page, so callers never see the screen while it is still
    // loading.
    app.router()->go("/analytics");
    AnalyticsScreen* screen = nullptr;
    waitFor([&] {
        // The screen is looked up again on every poll, so after the wait it holds the page from
        // the last check, or null if the route never produced an AnalyticsScreen.
        screen = qobject_cast<AnalyticsScreen*>(app.currentPage());
        if (!screen)
            return false;
        const QString page = screen->findChild<QStackedWidget*>()->currentWidget()->objectName();
        return page == QLatin1String("analyticsBody") || page == QLatin1String("analyticsFailure");
    });
    // On a missing screen, the exception names the router's location and the class of whatever
    // page is current.
    if (!screen)
        throw std::runtime_error(
            "the analytics screen did not open: " + app.router()->currentLocation().toStdString() + " " +
            (app.currentPage() ? app.currentPage()->metaObject()->className() : "none"));
    // The same condition is checked again after the wait, so a screen stuck on another page ends
    // in an exception naming that page rather than returning.
    if (shownPage(screen) != QLatin1String("analyticsBody") &&
        shownPage(screen) != QLatin1String("analyticsFailure"))
        throw std::runtime_error("the analytics screen shows " + shownPage(screen).toStdString());
    return screen;
}

// Takes the first QStackedWidget under the screen and returns its current page's object name; this
// assumes the screen has such a widget with a current page.
QString shownPage(AnalyticsScreen* screen) {
    return screen->findChild<QStackedWidget*>()->currentWidget()->objectName();
}

QString textOf(QWidget* root, const QString& name) {
    return findNamed<vorlin::StyledText>(root, name)->text();
}

// Reads the chart's "barValues" property, which the tests compare as five doubles, one per drawn
// status.
QVariantList bars(AnalyticsScreen* screen) {
    return findNamed<QWidget>(screen, "pipelineChart")->property("barValues").toList();
}

double shownAxisTop(AnalyticsScreen* screen) {
    return findNamed<QWidget>(screen, "pipelineChart")->property("axisTop").toDouble();
}

// The height in pixels of the bar painted in `colour`, rounded top included (0 without one).
int barHeight(QWidget* chart, QRgb colour) {
    // Grabs the chart, then scans it row by row for pixels exactly equal to `colour`. The first
    // and last matching rows give the span in device pixels, which is divided by the device pixel
    // ratio. For example, rows 10 to 49 at a scale of 2 give 40 / 2 = 20.
    const QImage shot = chart->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    int first = -1;
    int last = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixel(x, y) == colour) {
                first = first < 0 ? y : first;
                last = y;
                // One match is enough to mark the row, so the rest of the row is skipped.
                break;
            }
        }
    }
    return first < 0 ? 0 : qRound((last - first + 1) / scale);
}

// Builds all `count` rows into one array and stores them with a single POST named "<status> <i>"
// under the fixture's user. Asking for a minimal return means success is 201 with no body, and any
// other status throws with the response body.
void insertCompanies(AppFixture& app, const QString& status, int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"user_id", app.user().id},
                                {"name", QString("%1 %2").arg(status).arg(i)},
                                {"status", status},
                                {"created_at", localStamp()},
                                {"updated_at", localStamp()}});
    const auto response = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, rows,
                                             {{"Prefer", "return=minimal"}});
    if (response.status != 201)
        throw std::runtime_error("storing companies failed: " + response.body.toStdString());
}

} // namespace

class TestAnalytics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no companies stored, every bar is 0 and the axis top is at its minimum of 5. The pie is
    // hidden in favour of the "no interview data" message.
    void noData() {
        AppFixture app("analytics-none");
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        QCOMPARE(shownPage(screen), QString("analyticsBody"));
        QCOMPARE(bars(screen), QVariantList({0.0, 0.0, 0.0, 0.0, 0.0}));
        QCOMPARE(shownAxisTop(screen), 5.0);
        QCOMPARE(textOf(screen, "responseRate"), QString("0%"));
        QCOMPARE(textOf(screen, "appliedCount"), QString("0"));
        QCOMPARE(textOf(screen, "heardBackCount"), QString("0"));
        QVERIFY(findNamed<QWidget>(screen, "noInterviewData")->isVisible());
        QVERIFY(!findNamed<QWidget>(screen, "outcomePie")->isVisible());
        QCOMPARE(textOf(screen, "noInterviewData"), QString("No interview data yet."));
    }

    // The company with a null status is stored too. With 2 heard back out of 3 applied, 2/3 =
    // 66.7% is shown rounded as "67%".
    void responseRate() {
        AppFixture app("analytics-rate");
        app.insertCompany({{"status", "Interested"}});
        app.insertCompany({{"status", "Applied"}});
        app.insertCompany({{"status", "Rejected"}});
        app.insertCompany({{"status", QJsonValue()}});
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        QCOMPARE(textOf(screen, "appliedCount"), QString("3"));
        QCOMPARE(textOf(screen, "heardBackCount"), QString("2"));
        QCOMPARE(textOf(screen, "responseRate"), QString("67%"));
        // Only the first five statuses are drawn.
        QCOMPARE(bars(screen), QVariantList({1.0, 1.0, 0.0, 0.0, 0.0}));
    }

    // The top is the largest count plus 2, at least 5: each bar's height is its count's share of the
    // plot, the tallest below its top, and the labels stay apart at any top.
    void axisTop_data() {
        // Each row pairs the largest count with its expected top, for example 3 + 2 = 5 and 10 + 2
        // = 12. The minimum of 5 is reached only by the first row.
        QTest::addColumn<int>("largest");
        QTest::addColumn<double>("top");
        QTest::newRow("3") << 3 << 5.0;
        QTest::newRow("10") << 10 << 12.0;
        QTest::newRow("98") << 98 << 100.0;
        QTest::newRow("150") << 150 << 152.0;
        QTest::newRow("300") << 300 << 302.0;
    }
    // Stores `largest` "In Contact" and `largest / 2` "Applied" companies, which land in the third
    // and second bars. With integer halving, 3 gives 1.
    void axisTop() {
        QFETCH(int, largest);
        QFETCH(double, top);
        AppFixture app("analytics-axis");
        const int half = largest / 2;
        insertCompanies(app, "In Contact", largest);
        insertCompanies(app, "Applied", half);
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        QCOMPARE(bars(screen), QVariantList({0.0, double(half), double(largest), 0.0, 0.0}));
        QCOMPARE(shownAxisTop(screen), top);

        auto* chart = findNamed<QWidget>(screen, "pipelineChart");
        // The plot's height: the chart's less 8 above and 20 for the labels below.
        const double plot = chart->height() - 28;
        // Within a pixel: the top edge is smoothed.
        const auto near = [&](QRgb colour, int count) {
            // The expected height is the count's share of the plot. For example, a 200-pixel plot
            // with count 10 and top 12 gives 166.7, and the measured height must be within 1 of
            // it.
            return std::abs(barHeight(chart, colour) - plot * count / top) <= 1.0;
        };
        // QTRY waits for the chart to be painted at its final size. On failure, the message
        // carries the measured height of the bar in this colour.
        QTRY_VERIFY2(near(0xFF0097A7, largest), qPrintable(QString::number(barHeight(chart, 0xFF0097A7))));
        QVERIFY2(near(0xFF7B1FA2, half), qPrintable(QString::number(barHeight(chart, 0xFF7B1FA2))));
        // The tallest bar must stay strictly below the plot's height, which holds as long as top
        // exceeds the largest count.
        QVERIFY(barHeight(chart, 0xFF0097A7) < plot);
        // Requires between 1 and 5 tick intervals. For a top of 12, an integer step must be at
        // least 3 (12 / 3 = 4) and at most 12.
        const int step = vorlin::funnelTickStep(top);
        QVERIFY2(top / step <= 5 && top / step >= 1, qPrintable(QString::number(step)));
    }

    // One company has three interviews, one with a null outcome, which is listed as "pending".
    // Each outcome is one of three, so every slice is titled 33%.
    void outcomes() {
        AppFixture app("analytics-outcomes");
        const QString acme = app.insertCompany({{"status", "Interviewing"}})["id"].toString();
        app.insertRow("interviews", {{"company_id", acme}, {"outcome", QJsonValue()}});
        app.insertRow("interviews", {{"company_id", acme}, {"outcome", "offer"}});
        app.insertRow("interviews", {{"company_id", acme}, {"outcome", "completed"}});
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        auto* pie = findNamed<QWidget>(screen, "outcomePie");
        QVERIFY(pie->isVisible());
        QCOMPARE(pie->property("sliceTitles").toStringList(), QStringList({"33%", "33%", "33%"}));
        QStringList legend;
        for (QWidget* entry :
             findNamed<QWidget>(screen, "outcomeLegend")->findChildren<QWidget*>("legendEntry")) {
            legend << entry->property("outcome").toString() + " " + textOf(entry, "legendCount");
            // One dot (the slice's colour) and nothing else in colour.
            QCOMPARE(entry->findChildren<QWidget*>("legendDot").size(), 1);
            QCOMPARE(entry->findChildren<vorlin::StatusBadge*>().size(), 0);
            // Counts runs of columns that contain any strongly saturated, nearly opaque pixel. The
            // dot forms one run, while grey text has low saturation and adds none. Any second
            // coloured element would make a second run.
            const QImage shot = entry->grab().toImage();
            int dots = 0;
            bool inDot = false;
            for (int x = 0; x < shot.width(); ++x) {
                bool coloured = false;
                for (int y = 0; y < shot.height() && !coloured; ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    coloured = c.saturation() > 60 && c.alpha() > 200;
                }
                if (coloured && !inDot)
                    ++dots;
                inDot = coloured;
            }
            QVERIFY2(dots <= 1, qPrintable(entry->property("outcome").toString()));
        }
        // The legend must list the outcomes in this order, each with its count.
        QCOMPARE(legend, QStringList({"pending 1", "offer 1", "completed 1"}));
    }

    // The reads go out together; any one failing shows the failure, never figures without it.
    void failingCountShowsTheFailure() {
        // Only the HEAD count for status Applied is answered by a default CannedReply from the
        // proxy; every other request reaches the backend.
        AppFixture app("analytics-count-fails");
        app.insertCompany({{"status", "Applied"}});
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("HEAD", "/rest/v1/companies") && r.param("status") == QLatin1String("eq.Applied"))
                return CannedReply{};
            return std::nullopt;
        };
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        QCOMPARE(shownPage(screen), QString("analyticsFailure"));
        // The interviews read must still have been sent even though the count failed, which shows
        // the reads are issued together rather than one after another.
        QVERIFY(app.proxy().count("GET", "/rest/v1/interviews") >= 1);
    }

    // While interview reads are intercepted, the screen shows the failure page with an "Error: "
    // message, and retrying keeps it there. Once the interception is removed, a retry shows the
    // figures.
    void failedVisitFetchesAgainNextTime() {
        AppFixture app("analytics-retry");
        app.insertCompany({{"status", "Applied"}});
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/interviews"))
                return CannedReply{};
            return std::nullopt;
        };
        app.start();
        AnalyticsScreen* screen = openAnalytics(app);
        QCOMPARE(shownPage(screen), QString("analyticsFailure"));
        QVERIFY(findNamed<vorlin::LoadFailure>(screen, "analyticsFailure")->text().startsWith("Error: "));
        click(findNamed<QAbstractButton>(screen, "analyticsRetry"));
        QTRY_COMPARE(shownPage(screen), QString("analyticsFailure"));

        // Retry once the figures can be read shows them.
        app.proxy().intercept = nullptr;
        click(findNamed<QAbstractButton>(screen, "analyticsRetry"));
        QTRY_COMPARE(shownPage(screen), QString("analyticsBody"));
        QCOMPARE(textOf(screen, "appliedCount"), QString("1"));
        app.router()->go("/dashboard");
        QTRY_VERIFY(!qobject_cast<AnalyticsScreen*>(app.currentPage()));
        // Clearing the recorded requests means later matching counts only what the next visit
        // sends.
        app.proxy().requests.clear();
        screen = openAnalytics(app);
        QCOMPARE(shownPage(screen), QString("analyticsBody"));
        QCOMPARE(textOf(screen, "appliedCount"), QString("1"));

        // Figures shown before are fetched again on a later visit too.
        app.router()->go("/dashboard");
        QTRY_VERIFY(!qobject_cast<AnalyticsScreen*>(app.currentPage()));
        app.proxy().requests.clear();
        // The second company is stored after leaving the screen, so seeing 2 proves that the
        // counts were fetched again rather than reused.
        app.insertCompany({{"status", "Applied"}});
        screen = openAnalytics(app);
        QTRY_COMPARE(textOf(screen, "appliedCount"), QString("2"));
        int outcomeReads = 0;
        for (const ProxiedRequest& r : app.proxy().matching("GET", "/rest/v1/interviews"))
            outcomeReads += r.param("select") == QLatin1String("outcome,created_at,id") ? 1 : 0;
        QCOMPARE(outcomeReads, 1);
    }
};

// Expands to a main function that runs every private slot as a test.
QTEST_MAIN(TestAnalytics)
#include "test_analytics.moc"
