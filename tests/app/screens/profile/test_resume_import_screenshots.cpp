// Renders the resume import in the light and the dark theme: the pick-file view with an error card, the
// parsing view, a review with duplicates and ticks, and the done view with a failed section. Set
// VORLIN_SHOTS_DIR to keep the pictures as PNG files.
#include "import_helpers.h"

#include "widget_helpers.h"

#include "core/vorlin_colors.h"

#include <QJsonArray>
#include <QTest>

using namespace vorlin;
using Step = ResumeImportScreen::Step;

// There is one data row per theme. Each row runs the whole walk through pick, parse, review and
// done on a fresh fixture, saving a picture at each view.
class TestResumeImportScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ImportFixture f(QStringLiteral("import-shots"), QSize(1100, 900));
        // The theme is stored before the window opens, and the wait on the colour tokens below
        // confirms the window took it before any picture is saved.
        f.app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        // Stored rows for the parse to meet: the parsed "ACME" job and "go" skill match these in
        // title and name, apart from case.
        insertProfile(f.app, {{"full_name", "Jane Doe"}, {"location", "Portland, OR"}});
        f.app.insertRow("job_history", {{"company", "Acme"}, {"title", "Engineer"}, {"order_index", 0}});
        f.app.insertRow("skills", {{"name", "Go"}});
        f.ai.toolInput =
            resumeInput({{"full_name", "Jane Q. Doe"}, {"phone", "+1 555 0100"}, {"location", "Seattle, WA"}},
                        {{"jobs", QJsonArray{QJsonObject{{"title", "Engineer"},
                                                         {"company", "ACME"},
                                                         {"start_date", "2019-03"},
                                                         {"is_current", true}},
                                             QJsonObject{{"title", "Designer"},
                                                         {"company", "Globex"},
                                                         {"start_date", "2016-05"},
                                                         {"end_date", "2019-02"}}}},
                         {"skills", QJsonArray{QJsonObject{{"name", "go"}, {"category", "Languages"}},
                                               QJsonObject{{"name", "Rust"}, {"level", "Advanced"}}}}});
        // With no API key stored, the first pick is expected to stop with an error card.
        f.app.fakes().keychain->items.clear();
        f.open();
        QTRY_VERIFY(tokens(f.app.window()) == (dark ? VorlinColors::dark() : VorlinColors::light()));

        f.pick(QStringLiteral("resume.pdf"), "%PDF-1.4");
        QTRY_VERIFY(f.errorShown() != QStringLiteral("<none>"));
        QVERIFY(saveScreenshot(f.app.window(), "import-pick-error-" + theme));

        f.app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), f.ai.apiKey);
        // Holding the AI reply keeps the parsing view on screen. One held request means parsing
        // has begun, and releasing it lets the review follow.
        f.ai.holdReplies = true;
        f.pick(QStringLiteral("resume.pdf"), "%PDF-1.4");
        QTRY_COMPARE(f.ai.heldCount(), 1);
        QVERIFY(saveScreenshot(f.app.window(), "import-parsing-" + theme));
        f.ai.release();
        QTRY_COMPARE(f.screen()->step(), Step::review);
        QVERIFY(saveScreenshot(f.app.window(), "import-review-" + theme));

        // Entry 2 is set to Replace and POSTs to job history are made to fail, so applying ends on
        // the done view with a failed section.
        choose(f.screen(), 2, QStringLiteral("Replace"));
        f.app.proxy().intercept = failing("POST", "/rest/v1/job_history");
        clickNamed(f.screen(), QStringLiteral("reviewApply"));
        QTRY_COMPARE(f.screen()->step(), Step::done);
        QVERIFY(saveScreenshot(f.app.window(), "import-done-errors-" + theme));
    }
};

QTEST_MAIN(TestResumeImportScreenshots)
#include "test_resume_import_screenshots.moc"
