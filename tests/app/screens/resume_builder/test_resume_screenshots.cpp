// Renders the resumes list (empty, with resumes), the builder's form (each source, an error card), a
// draft streaming in, the error view and the editor (editing, preview), light and dark. Set
// VORLIN_SHOTS_DIR to keep the pictures as PNG files.

#include "resume_screen_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/resume_builder/resume_builder_screen.h"
#include "screens/resume_builder/resume_edit_screen.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "widgets/segmented_control.h"

#include <ai_stand_in.h>
#include <widget_helpers.h>

#include <async/async.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace vorlin;

class TestResumeScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) { QVERIFY(saveShot(app.window(), name)); }

private Q_SLOTS:
    // Each row runs the whole render sequence once, in the light or the dark theme.
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        AiStandIn ai;
        qputenv("VORLIN_AI_BASE_URL", ai.url().toUtf8());
        AppFixture app(QStringLiteral("resume-shots"), QSize(1100, 760));
        // The theme preference and the stored key are placed in the fakes before start, so the
        // first frame already uses them.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), AiStandIn::defaultKey);
        app.start();
        // Waits until the window's colour tokens equal the chosen theme's palette before any
        // picture is taken.
        QTRY_VERIFY(tokens(app.window()) == (dark ? VorlinColors::dark() : VorlinColors::light()));

        const QString id =
            insertResume(app, {{"title", "Staff Engineer @ Example Co"},
                               {"target_role", "Staff Engineer"},
                               {"target_company", "Example Co"},
                               {"content",
                                "# Jane Doe\njane@example.com | Berlin\n\n## Experience\n\n"
                                "### Staff Engineer\n\n- Led the move of **40 services**\n- Built tools\n"}})
                .value("id")
                .toString();
        insertResume(app, {{"title", "Data Engineer"}, {"target_role", "Data Engineer"}});
        ResumesListScreen* list = openResumes(app);
        // Two rows must be shown before the picture, the first resume and "Data Engineer".
        QTRY_COMPARE(shownTitles(list).size(), 2);
        save(app, "resumes-list-" + theme);
        ResumeEditScreen* editor = openEditor(app, id);
        save(app, "editor-edit-" + theme);
        // The third picture shows the same resume in preview.
        click(findNamed<QWidget>(editor, "resumePreviewToggle"));
        save(app, "editor-preview-" + theme);

        // A user of their own, without resumes.
        app.switchToNewUser(QStringLiteral("resume-shots-empty"));
        list = openResumes(app);
        // The new user has no resumes, so the list shows its empty page.
        QTRY_COMPARE(shownPage(list, "resumesBody"), QStringLiteral("resumesEmpty"));
        save(app, "resumes-empty-" + theme);
        app.insertRow("skills", {{"name", "C++"}});

        pushLocation(app, "/resumes/new");
        QTRY_VERIFY(qobject_cast<ResumeBuilderScreen*>(app.currentPage()));
        auto* builder = qobject_cast<ResumeBuilderScreen*>(app.currentPage());
        auto* sources = findNamed<SegmentedControl>(builder, "resumeSourceSelector");
        findNamed<QPlainTextEdit>(builder, "resumePasteField")
            ->setPlainText(
                "Senior engineer to lead our platform team.\nYou will own the build, the CI and the "
                "developer tools.\nFive years of C++.");
        save(app, "builder-paste-" + theme);
        click(sources->segment(1));
        save(app, "builder-file-" + theme);
        // Generating from the third source with nothing entered ends in an error card, captured
        // once the builder stops running.
        click(sources->segment(2));
        click(findNamed<QPushButton>(builder, "resumeGenerateButton"));
        QTRY_VERIFY(!builder->isRunning());
        save(app, "builder-url-error-" + theme);

        click(sources->segment(0));
        // Four header pieces and forty bullets make 44 pieces, enough that a partial draft can be
        // caught mid-stream.
        QStringList pieces{"# Jane Doe\n", "jane@example.com | Berlin\n\n", "## Experience\n\n",
                           "### Staff Engineer\n\n"};
        for (int i = 0; i < 40; ++i)
            pieces << QStringLiteral("- Result %1 of a long career\n").arg(i);
        ai.stream = {AiStandIn::draft(pieces), 40, 60};
        click(findNamed<QPushButton>(builder, "resumeGenerateButton"));
        // The draft is captured once "Result 3" has arrived, while later bullets are still
        // streaming.
        QTRY_VERIFY_WITH_TIMEOUT(builder->generatedText().contains("Result 3"), 20000);
        save(app, "builder-streaming-" + theme);
        app.router()->go("/resumes");
        // Leaving the builder must close the streaming connection before the stream is replaced
        // for the error case.
        QTRY_COMPARE(ai.openConnections(), 0);

        ai.stream = {AiStandIn::errorEvent("overloaded_error", "Overloaded"), 0, 0};
        pushLocation(app, "/resumes/new");
        QTRY_VERIFY(qobject_cast<ResumeBuilderScreen*>(app.currentPage()));
        builder = qobject_cast<ResumeBuilderScreen*>(app.currentPage());
        findNamed<QPlainTextEdit>(builder, "resumePasteField")->setPlainText("A job");
        click(findNamed<QPushButton>(builder, "resumeGenerateButton"));
        // The error event ends the run in the error phase, which the last picture shows.
        QTRY_VERIFY_WITH_TIMEOUT(builder->phase() == ResumeBuilderScreen::Phase::error, 20000);
        save(app, "builder-error-" + theme);

        qunsetenv("VORLIN_AI_BASE_URL");
    }
};

QTEST_MAIN(TestResumeScreenshots)
#include "test_resume_screenshots.moc"
