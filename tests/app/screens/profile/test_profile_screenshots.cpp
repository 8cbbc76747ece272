// Renders the profile screen (header read-only and editing, each tab full and empty, the job reorder
// mode and an entry dialog) in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep the pictures
// as PNG files.
#include "app_fixture.h"
#include "profile_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "core/vorlin_colors.h"
#include "widgets/empty_state.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Warnings and critical messages collected while a test runs; the test fails if any remain at its
// end.
QStringList g_warnings;
// The handler installed before this one, kept so every message still reaches it and so it can be
// restored.
QtMessageHandler g_previous = nullptr;

// Collects warnings and criticals except those mentioning propagateSizeHints, which cannot fail
// the test, then passes every message on to the previous handler.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        !message.contains(QLatin1String("propagateSizeHints")))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Fills every tab: a profile with target roles, two ordered jobs, three skills, a certification,
// an education entry and a volunteer entry.
void seed(AppFixture& app) {
    insertProfile(app, {{"full_name", "Ada King Lovelace"},
                        {"location", "London, UK"},
                        {"linkedin_url", "https://www.linkedin.com/in/ada-lovelace"},
                        {"summary", "Engineer who turns analytical engines into products people enjoy."},
                        {"target_roles", QJsonArray{"Staff Engineer", "Engineering Manager", "Architect"}}});
    // The current job has no end date, so its date line ends in Present; the second job has both
    // dates.
    app.insertRow("job_history", {{"company", "Analytical Engines Ltd"},
                                  {"title", "Principal Engineer"},
                                  {"start_date", "2021-03-01"},
                                  {"current", true},
                                  {"description", "Leads the programme of the difference engine."},
                                  {"achievements", QJsonArray{"Shipped the first program", "Cut costs by 40%",
                                                              "Hired a team of 12", "Not shown"}},
                                  {"order_index", 0}});
    app.insertRow("job_history", {{"company", "Babbage & Co"},
                                  {"title", "Engineer"},
                                  {"start_date", "2017-01-01"},
                                  {"end_date", "2021-02-01"},
                                  {"order_index", 1}});
    app.insertRow("skills", {{"name", "C++"}, {"level", "Expert"}, {"category", "Languages"}});
    app.insertRow("skills", {{"name", "Qt"}, {"level", "Advanced"}, {"category", "Frameworks"}});
    // Without a category this skill falls into the Uncategorized group when skills are grouped.
    app.insertRow("skills", {{"name", "Mentoring"}, {"level", "Intermediate"}});
    app.insertRow("certifications", {{"name", "AWS Solutions Architect"},
                                     {"issuer", "Amazon"},
                                     {"date_earned", "2023-04-12"},
                                     {"expiry_date", "2026-04-12"}});
    app.insertRow("education", {{"institution", "University of London"},
                                {"degree", "BSc"},
                                {"field_of_study", "Mathematics"},
                                {"start_year", 2010},
                                {"end_year", 2014},
                                {"gpa", "3.8"}});
    app.insertRow("volunteer_work", {{"organization", "Code Club"},
                                     {"role", "Mentor"},
                                     {"current", true},
                                     {"description", "Teaches children to program on Saturdays."}});
}

} // namespace

class TestProfileScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) {
        // Pending events are processed first so queued layout and paint finish before the grab; a
        // null image fails the test.
        QCoreApplication::processEvents();
        const QImage shot = app.window()->grab().toImage();
        QVERIFY(!shot.isNull());
        // The picture is written only when VORLIN_SHOTS_DIR is set, creating the directory first
        // if it is missing.
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(QDir(dir).filePath(name + ".png")));
        }
    }

private Q_SLOTS:
    // The recorder stays installed for the whole test case, and cleanupTestCase puts the previous
    // handler back.
    void initTestCase() { g_previous = qInstallMessageHandler(recordMessage); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // Four rows: each theme with seeded data and with none, so the empty states are rendered as
    // well.
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("filled");
        QTest::newRow("light") << false << true;
        QTest::newRow("dark") << true << true;
        QTest::newRow("light empty") << false << false;
        QTest::newRow("dark empty") << true << false;
    }
    void renders() {
        QFETCH(bool, dark);
        QFETCH(bool, filled);
        // The label ends each file name; dark and empty gives "dark-empty", so the first picture
        // is profile-jobs-dark-empty.png.
        const QString theme = QString(dark ? "dark" : "light") + (filled ? "" : "-empty");
        const vorlin::VorlinColors& palette =
            dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light();
        // Cleared for each row because g_warnings is shared by every test in the file.
        g_warnings.clear();
        AppFixture app(QStringLiteral("profile-shots"), QSize(1100, 800));
        // The theme preference is set before start() so the app comes up in that theme; the wait
        // then confirms the window's tokens equal the chosen palette.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), dark ? "dark" : "light");
        if (filled)
            seed(app);
        app.start();
        QTRY_VERIFY(vorlin::tokens(app.window()) == palette);

        vorlin::ProfileScreen* screen = openProfile(app);
        showProfileTab(screen, "Job History");
        save(app, "profile-jobs-" + theme);
        // Reorder mode is entered only when jobs were seeded, and it is cancelled afterwards.
        if (filled) {
            clickNamed(screen, "jobReorder");
            QTRY_VERIFY(screen->findChild<QWidget*>("jobReorderView"));
            save(app, "profile-reorder-" + theme);
            clickNamed(screen, "jobReorderCancel");
        }
        clickNamed(screen, "profileEdit");
        save(app, "profile-editing-" + theme);
        // Cancelling the header edit returns to the read-only header before the other tabs are
        // shown.
        clickNamed(screen, "profileCancel");
        for (const char* tab : {"Skills", "Certifications", "Education", "Volunteer"}) {
            showProfileTab(screen, tab);
            // The tab name is lower-cased into the file name, for example
            // profile-skills-light.png.
            save(app, QStringLiteral("profile-%1-").arg(QString(tab).toLower()) + theme);
        }
        QWidget* page = showProfileTab(screen, "Job History");
        // With data, the first visible edit button opens the job dialog; without data, the tab's
        // add button does.
        click(filled ? visibleNamed(page, "entryEdit").value(0) : page->findChild<QWidget*>("jobHistoryAdd"));
        waitForDialog(screen);
        save(app, "profile-job-dialog-" + theme);
        // On failure every recorded warning is printed, one per line.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The interview prep test reuses the same four theme and data rows.
    void interviewPrep_data() { renders_data(); }
    void interviewPrep() {
        QFETCH(bool, dark);
        QFETCH(bool, filled);
        const QString theme = QString(dark ? "dark" : "light") + (filled ? "" : "-empty");
        g_warnings.clear();
        AppFixture app(QStringLiteral("prep-shots"), QSize(1100, 800));
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), dark ? "dark" : "light");
        // Only the empty run inserts a profile, with interview_prep_seeded set; the filled run
        // expects question cards and reads interview_questions without inserting any.
        if (!filled)
            insertProfile(app, {{"interview_prep_seeded", true}});
        app.start();
        QTRY_VERIFY(vorlin::tokens(app.window()) ==
                    (dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
        vorlin::ProfileScreen* screen = openProfile(app);
        QWidget* tab = showProfileTab(screen, "Interview Prep");
        save(app, "prep-" + theme);
        if (filled) {
            QTRY_VERIFY(!visibleNamed(tab, "questionCard").isEmpty());
            QWidget* card = visibleNamed(tab, "questionCard").first();
            // The answers go to the question found by this query: category general, highest
            // position first.
            const QJsonArray questions =
                app.rows("interview_questions", "select=id,prompt&order=position.desc&category=eq.general");
            const QString id = questions.at(0)["id"].toString();
            // Two answer variants: a tagged default one, and one in the star format with
            // situation, action and result.
            app.insertRow("interview_answers",
                          {{"question_id", id},
                           {"variant_label", "For startups"},
                           {"content", "I plan to grow into a staff role, owning a product area end to end."},
                           {"tags", QJsonArray{"startup", "growth"}},
                           {"is_default", true}});
            app.insertRow("interview_answers", {{"question_id", id},
                                                {"variant_label", "Story"},
                                                {"format", "star"},
                                                {"situation", "Our release pipeline took a day."},
                                                {"action", "I rebuilt it around cached builds."},
                                                {"result", "Releases now take 20 minutes."}});
            // Leaving and reopening the tab builds the page anew so it reads the inserted answers;
            // the card is looked up again because the old one belonged to the replaced page.
            showProfileTab(screen, "Skills");
            tab = showProfileTab(screen, "Interview Prep");
            QTRY_VERIFY(!visibleNamed(tab, "questionCard").isEmpty());
            card = visibleNamed(tab, "questionCard").first();
            // Clicks just inside the top-left of the prompt's parent, which must expand the card
            // so its body becomes visible.
            QTest::mouseClick(card->findChild<QWidget*>("questionPrompt")->parentWidget(), Qt::LeftButton, {},
                              QPoint(4, 4));
            QTRY_VERIFY(card->findChild<QWidget*>("questionBody")->isVisible());
            save(app, "prep-expanded-" + theme);
            click(card->findChild<QWidget*>("questionAddVariant"));
            waitForDialog(screen);
            save(app, "prep-variant-dialog-" + theme);
            // The variant dialog is cancelled and must close before the question dialog is opened.
            click(topDialog(screen)->findChild<QWidget*>("answerDialogCancel"));
            QVERIFY(waitForNoDialog(screen));
        }
        // With questions the add button opens the dialog, and in the empty state the empty view's
        // action button does; the casts give both branches one type.
        click(filled ? static_cast<QWidget*>(tab->findChild<QWidget*>("interviewPrepAdd"))
                     : static_cast<QWidget*>(
                           tab->findChild<vorlin::EmptyState*>("interviewPrepEmpty")->actionButton()));
        waitForDialog(screen);
        save(app, "prep-question-dialog-" + theme);
        // The prompt grows to four lines as they are typed.
        auto* prompt = topDialog(screen)->findChild<QPlainTextEdit*>("questionPromptField");
        QVERIFY(prompt);
        prompt->setPlainText(
            "Tell me about a time\nyou disagreed with\nyour manager and how\nit was resolved.");
        // Waits until the viewport is at least four line spacings tall, so the field has grown to
        // the four typed lines.
        QTRY_VERIFY(prompt->viewport()->height() >= 4 * prompt->fontMetrics().lineSpacing());
        // The field's box, the form and the card take the new height in turn.
        QWidget* category = topDialog(screen)->findChild<QWidget*>("questionCategoryField");
        // The prompt's bottom edge, mapped into the window, must lie above the category field's
        // top, so the field below moved down rather than being covered.
        QTRY_VERIFY(prompt->mapTo(category->window(), QPoint(0, prompt->height())).y() <
                    category->mapTo(category->window(), QPoint()).y());
        save(app, "prep-question-four-lines-" + theme);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestProfileScreenshots)
#include "test_profile_screenshots.moc"
