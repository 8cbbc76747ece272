// Pictures of the interviews list, its calendar and the interview form, light and dark, saved when
// VORLIN_SHOTS_DIR is set.
#include "interviews_helpers.h"
#include "screenshots.h"
#include "tab_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/interviews/interview_calendar_view.h"
#include "screens/interviews/interview_list_view.h"

#include <ui/refreshable_area.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

class TestInterviewsScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renders_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void renders() {
        QFETCH(QString, theme);
        // Records Qt warnings from here on, so the test can require that none were raised.
        WarningRecorder warnings;
        // A fixed window size, so the pictures have the same dimensions on every run.
        AppFixture app(QStringLiteral("interviews-shots"), QSize(1180, 800));
        // The theme preference is set before the screen opens, and the colour tokens are then
        // awaited before any picture.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        auto* screen = openInterviews(app);
        QTRY_VERIFY(vorlin::tokens(app.window()) ==
                    (theme == "dark" ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
        // The first picture is of the empty state, taken before any data exists.
        QCOMPARE(shownPage(screen), QStringLiteral("interviewsEmpty"));
        QVERIFY(saveScreenshot(app.window(), "interviews-empty-" + theme));

        const QString acme =
            app.insertCompany({{"name", "Acme Robotics"}, {"status", "Interviewing"}})["id"].toString();
        const QString globex =
            app.insertCompany({{"name", "Globex"}, {"status", "Applied"}})["id"].toString();
        const QString contact =
            app.insertRow("contacts", {{"name", "Dana Park"}, {"job_title", "Engineering Manager"}})["id"]
                .toString();
        // Linking the contact to Acme through the API with the user's token gives the form a
        // contact to load.
        app.api().insertRow("company_contacts", app.user().accessToken,
                            {{"company_id", acme}, {"contact_id", contact}});
        const QDate today = QDate::currentDate();
        insertInterview(
            app, acme,
            {{"round", "Technical"},
             {"format", "video"},
             {"notes", "System design with the platform team; bring questions about on-call and the "
                       "release process."},
             {"scheduled_at", utcText(QDateTime(today.addDays(2), QTime(14, 30)))}});
        insertInterview(app, acme,
                        {{"round", "Hiring Manager"},
                         {"format", "onsite"},
                         {"outcome", "pending"},
                         {"scheduled_at", utcText(QDateTime(today.addDays(2), QTime(16, 0)))}});
        insertInterview(app, globex,
                        {{"round", "Phone Screen"},
                         {"format", "phone"},
                         {"outcome", "advanced"},
                         {"scheduled_at", utcText(QDateTime(today.addDays(-5), QTime(9, 15)))}});
        insertInterview(app, globex, {{"round", "Final"}, {"format", "async"}, {"outcome", "rejected"}});
        // The rows were inserted after the screen opened, so a refresh is needed to fetch them.
        findNamed<kit::ui::RefreshableArea>(screen, "interviewsRefreshable")->refresh();
        QTRY_COMPARE(shownRounds(screen).size(), 4);
        QVERIFY(saveScreenshot(app.window(), "interviews-list-" + theme));

        toggleView(screen);
        QTRY_COMPARE(shownPage(screen), QStringLiteral("interviewsCalendarView"));
        // Two days ahead has the two Acme interviews, so the day list shows both.
        emit screen->calendarView()->calendar()->clicked(today.addDays(2));
        QTRY_COMPARE(dayRounds(screen).size(), 2);
        QVERIFY(saveScreenshot(app.window(), "interviews-calendar-" + theme));

        vorlin::InterviewListView* day = screen->calendarView()->dayList();
        // Clicking the first tile in the day list opens the interview form in a dialog.
        QTest::mouseClick(day->viewport(), Qt::LeftButton, {},
                          day->visualRect(day->interviews()->index(0)).center());
        QWidget* form = findNamed<QWidget>(waitForDialog(screen), "interviewForm");
        QVERIFY(form);
        // Waits for the company to be filled and the contacts load to finish, so the picture shows
        // a settled form.
        QTRY_COMPARE(findNamed<QComboBox>(form, "interviewCompanyField")->currentText(),
                     QStringLiteral("Acme Robotics"));
        QTRY_VERIFY(findNamed<QProgressBar>(form, "interviewContactsLoading")->isHidden());
        QVERIFY(saveScreenshot(app.window(), "interview-form-from-list-" + theme));
        QCOMPARE(warnings.warnings(), QStringList());
        // Each drop-down opened shows all its entries. The offscreen platform warns of what it cannot do
        // with a popup, so what it says from here on is not counted.
        QCOMPARE(pictureEachDropDown(app.window(), form, "interview-form-", theme), QStringList());
        // Warnings from the popups are dropped, so only the dialog's closing is checked.
        warnings.clear();
        // Escape closes the dialog, which must close without any new warning.
        QTest::keyClick(topDialog(screen), Qt::Key_Escape);
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(warnings.warnings(), QStringList());
    }
};

QTEST_MAIN(TestInterviewsScreenshots)
#include "test_interviews_screenshots.moc"
