// The companies per status as the dashboard, analytics and the companies list's chips show them, through
// the screens of the running application against the local backend: the three agree with each other and
// with the rows in the database, for statuses outside the pipeline, empty or missing too, and past one
// page of the backend's answers.
#include "app_fixture.h"
#include "dashboard_helpers.h"
#include "list_helpers.h"
#include "widget_helpers.h"

#include "models/status_counts.h"
#include "screens/analytics/analytics_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <QStackedWidget>
#include <QTest>

using vorlin::pipelineStatuses;

namespace {

// A status as stored; null for none.
using Statuses = QList<QJsonValue>;

// Posts the rows in batches of at most 1000, so 1500 statuses give two posts of 1000 and 500. Each
// status is stored exactly as given, null included. Any answer other than 201 throws with the
// response body.
void storeCompanies(AppFixture& app, const Statuses& statuses) {
    for (qsizetype start = 0; start < statuses.size(); start += 1000) {
        QJsonArray rows;
        for (qsizetype i = start; i < std::min(statuses.size(), start + 1000); ++i)
            rows.append(QJsonObject{{"user_id", app.user().id},
                                    {"name", QStringLiteral("Company %1").arg(i)},
                                    {"status", statuses[i]},
                                    {"created_at", localStamp()},
                                    {"updated_at", localStamp()}});
        const auto stored = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, rows,
                                               {{"Prefer", "return=minimal"}});
        if (stored.status != 201)
            throw std::runtime_error("storing the companies failed: " + stored.body.toStdString());
    }
}

// The companies of the database per pipeline status (read back in pages of the backend's size), and in
// all.
struct Expected {
    // Counts only exact pipeline statuses, so null, empty, off-pipeline and near-miss values are
    // left out.
    QHash<QString, int> byStatus;
    // Every stored row, whatever its status.
    int total = 0;
};

// Reads pages at offsets 0, 1000 and onward, ordered by id so the pages do not overlap, and stops
// at the first page shorter than 1000. For 1500 rows it reads 1000 and then 500; for none, one
// empty page ends it.
Expected countedInTheDatabase(AppFixture& app) {
    Expected expected;
    for (int offset = 0;; offset += 1000) {
        const QJsonArray rows =
            app.rows("companies", QStringLiteral("select=status&order=id.asc&offset=%1").arg(offset));
        for (const QJsonValue& row : rows) {
            const QJsonValue status = row.toObject().value("status");
            // The match is exact, so "applied" and "Applied " are not counted as "Applied".
            if (status.isString() && pipelineStatuses().contains(status.toString()))
                ++expected.byStatus[status.toString()];
            ++expected.total;
        }
        if (rows.size() < 1000)
            return expected;
    }
}

// Gives -1 when no figure has that label, so a missing figure fails the comparison instead of
// passing as zero.
int dashboardFigure(vorlin::DashboardScreen* screen, const QString& label) {
    QAbstractButton* button = figure(screen, label);
    return button ? button->property("figureValue").toInt() : -1;
}

// Returns the count of the first chip with the label, or -1 when no chip has it.
int chipCount(vorlin::CompaniesListScreen* screen, const QString& label) {
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == label)
            return chip->count();
    return -1;
}

// Polls for up to 20 seconds until the analytics body is showing.
QWidget* openAnalytics(AppFixture& app) {
    app.router()->go("/analytics");
    QWidget* screen = nullptr;
    waitFor(
        [&] {
            screen = qobject_cast<vorlin::AnalyticsScreen*>(app.currentPage());
            return screen && screen->findChild<QStackedWidget*>()->currentWidget()->objectName() ==
                                 QLatin1String("analyticsBody");
        },
        20000);
    if (!screen)
        throw std::runtime_error("the analytics screen did not show its figures");
    return screen;
}

// The shown text read as an integer; text that is not a number reads as 0.
int analyticsNumber(QWidget* screen, const QString& name) {
    return findNamed<vorlin::StyledText>(screen, name)->text().toInt();
}

} // namespace

class TestStatusFiguresAgree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeScreensAgree_data() {
        QTest::addColumn<Statuses>("statuses");
        Statuses everyKind;
        for (const QString& status : pipelineStatuses())
            everyKind << status;
        // Adds an empty string, an off-pipeline status, a null and a second "Interviewing".
        everyKind << QString() << QStringLiteral("Ghosted") << QJsonValue() << QStringLiteral("Interviewing");
        QTest::newRow("every kind once") << everyKind;
        // Case, spacing and unknown variants, none of which equals a pipeline status exactly.
        QTest::newRow("near misses") << Statuses{"applied",      "Applied ",     " In Contact", "In Contact",
                                                 "Interviewing", "INTERVIEWING", "Unknown"};
        QTest::newRow("none at all") << Statuses{};
        Statuses many;
        // Seven of every 13 rows get a pipeline status at index (i*5)%7, so row 1 gets index 5.
        // The rest cycle through null, "" and "Ghosted" by i%3: row 7 gets "", row 8 "Ghosted" and
        // row 9 null. At 1500 rows the data runs past one 1000-row page.
        for (int i = 0; i < 1500; ++i)
            many << (i % 13 < 7 ? QJsonValue(pipelineStatuses()[(i * 5) % 7])
                                : QList<QJsonValue>{QJsonValue(), "", "Ghosted"}[i % 3]);
        QTest::newRow("1,500 companies") << many;
    }
    void threeScreensAgree() {
        QFETCH(Statuses, statuses);
        AppFixture app("status-figures");
        storeCompanies(app, statuses);
        const Expected expected = countedInTheDatabase(app);
        // The read-back total must equal the number stored, which proves the paging reached every
        // row.
        QCOMPARE(expected.total, statuses.size());
        // A status with no rows counts as 0.
        const auto count = [&](const char* status) { return expected.byStatus.value(QString(status)); };
        app.start();

        vorlin::DashboardScreen* dashboard = openDashboard(app);
        QCOMPARE(dashboardFigure(dashboard, "Interviewing"), count("Interviewing"));
        QCOMPARE(dashboardFigure(dashboard, "In Contact"), count("In Contact"));

        QWidget* analytics = openAnalytics(app);
        QVariantList bars;
        // The bars are expected in this order of the five statuses.
        for (const char* status : {"Interested", "Applied", "In Contact", "Interviewing", "Offer Received"})
            bars << double(count(status));
        QCOMPARE(findNamed<QWidget>(analytics, "pipelineChart")->property("barValues").toList(), bars);
        // Everything but "Interested" has applied, a status outside the pipeline or none too.
        const int applied = expected.total - count("Interested");
        QCOMPARE(analyticsNumber(analytics, "appliedCount"), applied);
        // Take the near misses: the total is 7 and no row is exactly "Interested" or "Applied", so
        // both applied and heard back come to 7.
        QCOMPARE(analyticsNumber(analytics, "heardBackCount"), applied - count("Applied"));

        vorlin::CompaniesListScreen* companies = openCompanies(app);
        // QTRY is used because the chips' counts arrive after the list loads.
        QTRY_COMPARE(chipCount(companies, "All"), expected.total);
        for (const QString& status : pipelineStatuses())
            QCOMPARE(chipCount(companies, status), expected.byStatus.value(status));
    }
};

QTEST_MAIN(TestStatusFiguresAgree)
#include "test_status_figures_agree.moc"
