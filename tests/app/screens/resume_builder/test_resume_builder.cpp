// The resume builder through its widgets, against the AI stand-in and the local backend.

#include "resume_screen_helpers.h"

#include "screens/resume_builder/markdown_view.h"
#include "screens/resume_builder/resume_builder_screen.h"
#include "screens/resume_builder/resume_edit_screen.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "widgets/load_failure.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <ai_stand_in.h>
#include <docx_fixture.h>
#include <widget_helpers.h>

#include <services/anthropic_client.h>

#include <async/async.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <chrono>

using namespace vorlin;
using Phase = ResumeBuilderScreen::Phase;

namespace {

// The AI stand-in for the application, with a key in the keychain and a profile with one skill.
struct Builder {
    explicit Builder(const QString& tag)
        : app(tag) {
        qputenv("VORLIN_AI_BASE_URL", ai.url().toUtf8());
        app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), AiStandIn::defaultKey);
        app.insertRow(QStringLiteral("skills"), {{"name", "C++"}});
        ai.stream.events = AiStandIn::draft({"# Jane\n", "\n- shipped\n"});
    }
    ~Builder() { qunsetenv("VORLIN_AI_BASE_URL"); }

    // The builder pushed above the list, as the list's button does.
    ResumeBuilderScreen* open() {
        app.start();
        openResumes(app);
        pushLocation(app, QStringLiteral("/resumes/new"));
        if (!waitFor([&] { return qobject_cast<ResumeBuilderScreen*>(app.currentPage()) != nullptr; }))
            throw std::runtime_error("the builder did not open");
        screen = qobject_cast<ResumeBuilderScreen*>(app.currentPage());
        return screen;
    }

    template <class T> T* named(const char* name) { return findNamed<T>(screen, QString::fromLatin1(name)); }
    void choose(ResumeBuilderScreen::JdSource source) {
        click(named<SegmentedControl>("resumeSourceSelector")->segment(int(source)));
    }
    void paste(const QString& text) { named<QPlainTextEdit>("resumePasteField")->setPlainText(text); }
    void generate() { click(named<QPushButton>("resumeGenerateButton")); }
    QString card() {
        auto* errorCard = named<LoadFailure>("resumeBuilderErrorCard");
        return errorCard->isVisibleTo(screen) ? errorCard->text() : QString();
    }
    // Generate, then wait for the run to end on the form.
    QString refusal() {
        generate();
        if (!waitFor([&] { return !screen->isRunning(); }))
            return QStringLiteral("(still running)");
        return card();
    }
    void pick(const QString& name, const QByteArray& bytes, qint64 size = -1) {
        kit::platform::PickedFile file;
        file.name = name;
        file.size = size < 0 ? bytes.size() : size;
        if (file.size <= ResumeBuilderScreen::fileCapBytes)
            file.bytes = bytes;
        app.fakes().filePicker->nextPick = {file};
        const int before = int(app.fakes().filePicker->pickCalls.size());
        click(named<QPushButton>("resumeFileButton"));
        waitFor([&] { return app.fakes().filePicker->pickCalls.size() > before; });
        QTest::qWait(0);
    }
    QString aiUserText(int request = 0) {
        const QJsonArray content = ai.requests.value(request)
                                       .json()
                                       .toObject()
                                       .value("messages")
                                       .toArray()
                                       .first()
                                       .toObject()
                                       .value("content")
                                       .toArray();
        for (const QJsonValue& block : content)
            if (block.toObject().value("type") == QStringLiteral("text"))
                return block.toObject().value("text").toString();
        return {};
    }

    AiStandIn ai;
    AppFixture app;
    ResumeBuilderScreen* screen = nullptr;
};

} // namespace

class TestResumeBuilder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("card"); // a prefix when it ends with ": "
        QTest::newRow("only white space pasted") << "paste:  \n \t"
                                                 << "Exception: Paste a job description first.";
        QTest::newRow("no job URL") << "url:"
                                    << "Exception: Enter a job description URL first.";
        QTest::newRow("a URL without a scheme") << "url:example.com/job"
                                                << "Not a valid URL: example.com/job";
        QTest::newRow("no file") << "file:"
                                 << "Exception: Pick a PDF or DOCX first.";
        QTest::newRow("another file type") << "file:notes.TXT"
                                           << "Exception: Unsupported file type: txt";
        QTest::newRow("a DOCX that is none") << "file:job.docx"
                                             << "DocxExtractionException: Could not unzip DOCX: ";
        QTest::newRow("a DOCX without text") << "docx:"
                                             << "Exception: DOCX appears to contain no text.";
        QTest::newRow("a file that cannot be read") << "unreadable:"
                                                    << "The file \"job.pdf\" could not be read.";
        QTest::newRow("no key") << "key:"
                                << "Add your Anthropic API key in Settings \u2192 Anthropic API Key first.";
        QTest::newRow("an empty key")
            << "key:empty"
            << "Add your Anthropic API key in Settings \u2192 Anthropic API Key first.";
        QTest::newRow("a failing keychain") << "key:failing"
                                            << "";
        QTest::newRow("an empty profile")
            << "profile:empty"
            << "Your profile is empty. Add some experience, skills, or education first.";
        QTest::newRow("a failing profile read") << "profile:failing"
                                                << "Injected failure";
    }
    void refusals() {
        QFETCH(QString, setup);
        QFETCH(QString, card);
        Builder b(QStringLiteral("builder-refusal"));
        const QString kind = setup.section(':', 0, 0);
        const QString value = setup.section(':', 1);
        if (kind == "profile" && value == "empty")
            b.app.switchToNewUser(QStringLiteral("builder-empty"));
        if (kind == "profile" && value == "failing")
            b.app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("GET", "/rest/v1/skills"))
                    return CannedReply{};
                return std::nullopt;
            };
        if (kind == "key") {
            b.app.fakes().keychain->items.clear();
            if (value == "empty")
                b.app.fakes().keychain->items.insert("anthropic_api_key", "");
            b.app.fakes().keychain->failing = value == "failing";
        }
        b.open();
        if (kind == "url") {
            b.choose(ResumeBuilderScreen::JdSource::url);
            b.named<QLineEdit>("resumeJobUrlField")->setText(value);
        } else if (kind == "file") {
            b.choose(ResumeBuilderScreen::JdSource::file);
            if (!value.isEmpty())
                b.pick(value, "not a zip archive");
        } else if (kind == "docx") {
            b.choose(ResumeBuilderScreen::JdSource::file);
            b.pick("blank.docx", makeDocx(wordDocument("<w:p><w:r><w:t> </w:t></w:r></w:p><w:p/>")));
        } else if (kind == "unreadable") {
            b.choose(ResumeBuilderScreen::JdSource::file);
            b.app.fakes().filePicker->nextFailure = QStringLiteral("The file \"job.pdf\" could not be read.");
            click(b.named<QPushButton>("resumeFileButton"));
            QVERIFY(waitFor([&] { return !b.card().isEmpty(); }));
            QCOMPARE(b.card(), card);
            QCOMPARE(b.named<QPushButton>("resumeFileButton")->text(), QStringLiteral("Choose PDF or DOCX"));
            return;
        } else {
            b.paste(kind == "paste" ? value : QStringLiteral("A job"));
        }
        const QString shown = b.refusal();
        if (card.isEmpty())
            QVERIFY2(!shown.isEmpty(), "no text on the card");
        else if (card.endsWith(": "))
            QVERIFY2(shown.startsWith(card), qPrintable(shown));
        else
            QVERIFY2(shown.contains(card), qPrintable(shown));
        QCOMPARE(b.screen->phase(), Phase::form);
        QCOMPARE(b.ai.requests.size(), 0);
    }

    void fileCapAndCase() {
        Builder b(QStringLiteral("builder-file"));
        b.open();
        b.choose(ResumeBuilderScreen::JdSource::file);
        auto* button = b.named<QPushButton>("resumeFileButton");
        QCOMPARE(button->text(), QStringLiteral("Choose PDF or DOCX"));
        b.pick("Job.DocX", QByteArray(), ResumeBuilderScreen::fileCapBytes);
        QCOMPARE(button->text(), QStringLiteral("Job.DocX"));
        QCOMPARE(b.app.fakes().filePicker->pickCalls.last().maxDataBytes, ResumeBuilderScreen::fileCapBytes);
        QCOMPARE(b.app.fakes().filePicker->pickCalls.last().allowedExtensions, (QStringList{"pdf", "docx"}));
        b.pick("big.pdf", QByteArray(), ResumeBuilderScreen::fileCapBytes + 1);
        QCOMPARE(b.card(), QStringLiteral("File is too large. The cap is 4 MB; this is 4.0 MB."));
        QCOMPARE(button->text(), QStringLiteral("Job.DocX"));
        // "DocX" is read as a DOCX: its (empty) bytes are no archive.
        QVERIFY2(b.refusal().startsWith(QStringLiteral("DocxExtractionException: ")), qPrintable(b.card()));
    }

    void sourcesKeepTheirInputs() {
        Builder b(QStringLiteral("builder-sources"));
        b.open();
        b.paste("  The pasted job  \n");
        b.choose(ResumeBuilderScreen::JdSource::url);
        b.named<QLineEdit>("resumeJobUrlField")->setText("https://jobs.example/1");
        b.choose(ResumeBuilderScreen::JdSource::paste);
        QCOMPARE(b.named<QPlainTextEdit>("resumePasteField")->toPlainText(),
                 QStringLiteral("  The pasted job  \n"));
        // A company page that fails leaves no company context.
        b.named<QLineEdit>("resumeCompanyUrlField")->setText("company.example/about");
        b.generate();
        QVERIFY(waitFor([&] { return b.ai.requests.size() == 1; }));
        const QString sent = b.aiUserText();
        QVERIFY2(sent.contains("## Target job description\nThe pasted job\n"), qPrintable(sent));
        QVERIFY(!sent.contains("jobs.example"));
        QVERIFY(!sent.contains("## Company context"));
    }

    // Opened from the list's button by the keyboard, the builder opens in the description to paste.
    void opensInTheDescriptionField() {
        Builder b(QStringLiteral("builder-focus"));
        b.app.start();
        vorlin::ResumesListScreen* list = openResumes(b.app);
        list->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list->window()));
        auto* button = findNamed<QPushButton>(list, "newResumeFab");
        QTRY_VERIFY(button->isVisible());
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<ResumeBuilderScreen*>(b.app.currentPage()));
        b.screen = qobject_cast<ResumeBuilderScreen*>(b.app.currentPage());
        QTRY_COMPARE(QApplication::focusWidget(), b.named<QPlainTextEdit>("resumePasteField"));
    }

    // Tab goes on from the pasted description to the next field instead of typing a tab into it.
    void tabLeavesThePasteField() {
        Builder b(QStringLiteral("builder-tab"));
        ResumeBuilderScreen* screen = b.open();
        screen->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen->window()));
        auto* field = b.named<QPlainTextEdit>("resumePasteField");
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QStringLiteral("A job"));
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->toPlainText(), QStringLiteral("A job"));
        QVERIFY(QApplication::focusWidget() != field);
    }

    void generatesStoresAndOpensTheEditor() {
        Builder b(QStringLiteral("builder-run"));
        b.ai.stream = {AiStandIn::draft({"\n# Jane\n", "Doe\n\n- shipped\n\n"}), 16, 5};
        b.open();
        b.paste("\n  Build things  \n");
        b.named<QLineEdit>("resumeBuilderTitleField")->setText("   ");
        b.generate();
        // A second press during the run is ignored.
        b.generate();
        QVERIFY(
            waitFor([&] { return qobject_cast<ResumeEditScreen*>(b.app.currentPage()) != nullptr; }, 20000));
        QCOMPARE(b.ai.requests.size(), 1);
        const QJsonArray rows = b.app.rows("resumes", "select=*");
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        QCOMPARE(row.value("title").toString(),
                 QStringLiteral("Resume ") + QDate::currentDate().toString("yyyy-MM-dd"));
        QVERIFY(row.value("target_role").isNull());
        QVERIFY(row.value("target_company").isNull());
        QVERIFY(row.value("company_context").isNull());
        QCOMPARE(row.value("job_description").toString(), QStringLiteral("Build things"));
        QCOMPARE(row.value("content").toString(), QStringLiteral("\n# Jane\nDoe\n\n- shipped\n\n"));
        QCOMPARE(b.app.router()->currentLocation(), QStringLiteral("/resumes/") + row.value("id").toString());

        // The editor took the builder's place: back leads to the list, the new resume first.
        auto* editor = qobject_cast<ResumeEditScreen*>(b.app.currentPage());
        QVERIFY(
            waitFor([&] { return shownPage(editor, "resumeEditBody") == QStringLiteral("resumeEditor"); }));
        click(findNamed<QAbstractButton>(editor, "appBarBack"));
        QVERIFY(waitFor([&] {
            auto* list = qobject_cast<ResumesListScreen*>(b.app.currentPage());
            return list && shownTitles(list).value(0) == row.value("title").toString();
        }));
    }

    void titlesAndTargets_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("title");
        QTest::newRow("both") << " Data Engineer "
                              << "Example Co"
                              << "Data Engineer @ Example Co";
        QTest::newRow("role") << "Data Engineer"
                              << "  "
                              << "Data Engineer";
        QTest::newRow("company") << ""
                                 << "Example Co"
                                 << "Resume for Example Co";
    }
    void titlesAndTargets() {
        QFETCH(QString, role);
        QFETCH(QString, company);
        QFETCH(QString, title);
        QCOMPARE(ResumeBuilderScreen::defaultTitle(role, company), title);
    }

    void aPdfIsSentAsADocument() {
        Builder b(QStringLiteral("builder-pdf"));
        b.open();
        b.named<QLineEdit>("resumeTargetRoleField")->setText(" Lead ");
        b.choose(ResumeBuilderScreen::JdSource::file);
        b.pick("Job.PDF", "%PDF-1.4 job");
        b.generate();
        QVERIFY(
            waitFor([&] { return qobject_cast<ResumeEditScreen*>(b.app.currentPage()) != nullptr; }, 20000));
        const QJsonObject row = b.app.rows("resumes", "select=*")[0].toObject();
        QCOMPARE(row.value("job_description").toString(), QStringLiteral("(uploaded PDF)"));
        QCOMPARE(row.value("target_role").toString(), QStringLiteral("Lead"));
        QCOMPARE(row.value("title").toString(), QStringLiteral("Lead"));
    }

    void aRefusedInsertKeepsTheDraftVisible() {
        Builder b(QStringLiteral("builder-save-fails"));
        b.open();
        b.paste("A job");
        b.named<QLineEdit>("resumeTargetRoleField")->setText("Lead");
        b.app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/resumes"))
                return CannedReply{};
            return std::nullopt;
        };
        b.generate();
        QVERIFY(waitFor([&] { return b.screen->phase() == Phase::error; }, 20000));
        QVERIFY2(b.screen->errorMessage()->startsWith("Generated, but save failed: "),
                 qPrintable(*b.screen->errorMessage()));
        auto* draft = b.named<MarkdownView>("resumeBuilderErrorDraft");
        QVERIFY(draft->isVisibleTo(b.screen));
        draft->flush();
        QVERIFY(draft->toPlainText().contains("shipped"));
        click(b.named<QPushButton>("resumeBuilderBack"));
        QCOMPARE(b.screen->phase(), Phase::form);
        QCOMPARE(b.named<QPlainTextEdit>("resumePasteField")->toPlainText(), QStringLiteral("A job"));
        QCOMPARE(b.named<QLineEdit>("resumeTargetRoleField")->text(), QStringLiteral("Lead"));
        QCOMPARE(b.card(), QString());
        QCOMPARE(b.screen->generatedText(), QString());
    }

    void aCutOffDraftIsStoredWithANote() {
        Builder b(QStringLiteral("builder-max-tokens"));
        b.ai.stream.events = AiStandIn::draft({"# Long"}, "max_tokens");
        b.open();
        b.paste("A job");
        b.generate();
        QVERIFY(
            waitFor([&] { return qobject_cast<ResumeEditScreen*>(b.app.currentPage()) != nullptr; }, 20000));
        QCOMPARE(b.app.rows("resumes", "select=id").size(), 1);
        QVERIFY(waitFor([&] {
            return kit::ui::shownSnackBarText(b.app.window()) ==
                   QStringLiteral("The draft reached the length limit and may be cut off.");
        }));
    }

    // A stream that fails part way keeps what came, readable and selectable but not stored, beside the
    // error; "Back" empties it.
    void aCutStreamKeepsTheDraftVisible_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("interrupted")
            << "cut"
            << "Stream ended without a message_stop event \u2014 likely interrupted. Try again.";
        QTest::newRow("an error event") << "error"
                                        << "Stream error (overloaded_error): Overloaded";
        QTest::newRow("the service goes silent") << "silent" << AnthropicClient::silenceMessage();
    }
    void aCutStreamKeepsTheDraftVisible() {
        QFETCH(QString, how);
        QFETCH(QString, error);
        // Only the silent row waits for the limit; the others must not meet it.
        if (how == "silent")
            AnthropicClient::setSilenceLimitForTesting(std::chrono::milliseconds(500));
        const auto restore = qScopeGuard([] { AnthropicClient::setSilenceLimitForTesting({}); });
        Builder b(QStringLiteral("builder-cut"));
        const QByteArray events = AiStandIn::textDelta("# Half\n") + AiStandIn::textDelta("of it");
        if (how == "cut")
            b.ai.stream = {.events = events + AiStandIn::messageStop(), .cutAfter = events.size()};
        else if (how == "error")
            b.ai.stream = {.events = events + AiStandIn::errorEvent("overloaded_error", "Overloaded")};
        else
            b.ai.stream = {.events = events, .thenSilent = true};
        b.open();
        b.paste("A job");
        b.generate();
        QVERIFY(waitFor([&] { return b.screen->phase() == Phase::error; }, 20000));
        QCOMPARE(b.screen->errorMessage().value_or(QString()), error);
        QCOMPARE(b.named<StyledText>("resumeBuilderErrorText")->text(), error);
        auto* draft = b.named<MarkdownView>("resumeBuilderErrorDraft");
        QVERIFY(draft->isVisibleTo(b.screen));
        draft->flush();
        QVERIFY2(draft->toPlainText().contains("of it"), qPrintable(draft->toPlainText()));
        QVERIFY(draft->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(b.app.proxy().count("POST", "/rest/v1/resumes"), 0);
        click(b.named<QPushButton>("resumeBuilderBack"));
        QCOMPARE(b.screen->phase(), Phase::form);
        QCOMPARE(b.screen->generatedText(), QString());
    }

    // A service that never stops writing text is stopped at the draft's cap: what came up to it is kept
    // on the screen, not stored, and the connection is closed.
    void anEndlessDraftStopsAtItsCap() {
        Builder b(QStringLiteral("builder-endless"));
        QString paragraph;
        while (paragraph.size() < 8 * 1024)
            paragraph += QStringLiteral("Led the caf\u00e9 rollout. ");
        b.ai.stream = {.events = AiStandIn::textDelta(QStringLiteral("# Jane\n\n")),
                       .repeat = AiStandIn::textDelta(paragraph + QStringLiteral("\n\n"))};
        b.open();
        b.paste("A job");
        b.generate();
        QVERIFY(waitFor([&] { return b.screen->phase() == Phase::error; }, 120000));
        QCOMPARE(b.screen->errorMessage().value_or(QString()),
                 QStringLiteral("The draft was cut at 1 MB of text; what came is kept."));
        const QByteArray kept = b.screen->generatedText().toUtf8();
        QVERIFY2(kept.size() <= ResumeBuilderScreen::maxDraftBytes &&
                     kept.size() > ResumeBuilderScreen::maxDraftBytes - 4,
                 qPrintable(QString::number(kept.size())));
        QVERIFY(kept.startsWith("# Jane\n\nLed the caf\xc3\xa9 rollout."));
        QVERIFY(!b.screen->generatedText().contains(QChar::ReplacementCharacter));
        QVERIFY(b.named<MarkdownView>("resumeBuilderErrorDraft")->isVisibleTo(b.screen));
        QVERIFY(waitFor([&] { return b.ai.openConnections() == 0; }));
        QCOMPARE(b.app.proxy().count("POST", "/rest/v1/resumes"), 0);
    }

    // Refusals before any text: the error alone, never a page, and a refused key says where it is set.
    void refusedStreams_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("an HTML page with 529")
            << AiStandIn::defaultKey << 529
            << "The AI service is overloaded (HTTP 529); try again in a few minutes.";
        QTest::newRow("a refused key")
            << "sk-ant-wrong" << 0
            << "The AI service refused the API key (invalid x-api-key). Check the key in Settings \u2192 "
               "Anthropic API Key.";
    }
    void refusedStreams() {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, error);
        Builder b(QStringLiteral("builder-refused"));
        b.app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), key);
        if (status != 0)
            b.ai.replies = {{status, "<html><body><h1>Overloaded</h1></body></html>", "text/html"}};
        b.open();
        b.paste("A job");
        b.generate();
        QVERIFY(waitFor([&] { return b.screen->phase() == Phase::error; }, 20000));
        QCOMPARE(b.named<StyledText>("resumeBuilderErrorText")->text(), error);
        QVERIFY(!b.named<MarkdownView>("resumeBuilderErrorDraft")->isVisibleTo(b.screen));
    }

    // Leaving while the service sends nothing ends the request; the service sees the connection close.
    void leavingEndsASilentRequest() {
        Builder b(QStringLiteral("builder-leave-silent"));
        b.ai.holdReplies = true;
        b.open();
        b.paste("A job");
        b.generate();
        QVERIFY(waitFor([&] { return b.ai.heldCount() == 1; }, 20000));
        QCOMPARE(b.ai.openConnections(), 1);
        QPointer<ResumeBuilderScreen> screen = b.screen;
        b.app.router()->go(QStringLiteral("/dashboard"));
        QVERIFY(waitFor([&] { return screen.isNull(); }));
        QVERIFY(waitFor([&] { return b.ai.openConnections() == 0; }));
        QCOMPARE(b.app.proxy().count("POST", "/rest/v1/resumes"), 0);
    }

    void streamingGrowsAndLeavingStoresNothing() {
        Builder b(QStringLiteral("builder-leave"));
        QStringList pieces;
        for (int i = 0; i < 200; ++i)
            pieces << QStringLiteral("- line %1\n").arg(i);
        b.ai.stream = {AiStandIn::draft(pieces), 64, 20};
        b.open();
        b.paste("A job");
        b.generate();
        QVERIFY(waitFor([&] { return b.screen->phase() == Phase::streaming; }, 20000));
        auto* view = b.named<MarkdownView>("resumeStreamView");
        QVERIFY(waitFor([&] { return b.screen->generatedText().contains("line 60\n"); }, 20000));
        view->flush();
        QVERIFY(view->toPlainText().contains("line 60"));
        // A place the reader scrolled to holds while the draft grows.
        QScrollBar* scroll = view->verticalScrollBar();
        QVERIFY(waitFor([&] { return scroll->maximum() > 40; }));
        scroll->setValue(40);
        const qsizetype grown = b.screen->generatedText().size();
        QVERIFY(waitFor([&] { return b.screen->generatedText().size() > grown + 100; }));
        view->flush();
        QCOMPARE(scroll->value(), 40);
        QVERIFY(b.ai.openConnections() > 0);

        b.app.router()->go(QStringLiteral("/dashboard"));
        QVERIFY(waitFor([&] { return b.ai.openConnections() == 0; }, 20000));
        QTest::qWait(100);
        QCOMPARE(b.app.proxy().count("POST", "/rest/v1/resumes"), 0);
    }
};

QTEST_MAIN(TestResumeBuilder)
#include "test_resume_builder.moc"
