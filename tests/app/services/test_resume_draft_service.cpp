// The draft service's workflow against the AI stand-in and the local backend: each way it ends, and an
// owner that goes away while the draft streams.

#include "ai_test_helpers.h"

#include <app_fixture.h>
#include <widget_helpers.h>

#include <repositories/profile_repository.h>
#include <repositories/resume_repository.h>
#include <services/resume_draft_service.h>

#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace vorlin;

namespace {

// What the service reported while it ran.
struct Reported {
    int streaming = 0;
    int drafted = 0;
    QString pieces;
};

struct Run {
    explicit Run(const QString& tag)
        : app(tag)
        , scope(ai.url()) {
        app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), AiStandIn::defaultKey);
        ai.stream.events = AiStandIn::draft({"# Jane\n", "\n- shipped\n"});
    }

    ResumeDraftService service(bool signedIn = true) {
        return ResumeDraftService(signedIn ? std::optional<QString>(app.user().id) : std::nullopt,
                                  std::make_shared<ProfileRepository>(app.client()),
                                  std::make_shared<ResumeRepository>(app.client()));
    }

    DraftProgress progress() {
        return {.streaming = [this] { ++reported.streaming; },
                .piece = [this](const QString& piece) { reported.pieces += piece; },
                .drafted = [this] { ++reported.drafted; }};
    }

    DraftResult generate(DraftRequest request, bool signedIn = true) {
        return awaitTask(service(signedIn).generate(std::move(request), progress(), &owner));
    }

    AiStandIn ai;
    AppFixture app;
    AiServiceScope scope;
    QObject owner;
    Reported reported;
};

DraftRequest pasted(const QString& text) {
    DraftRequest request;
    request.pastedText = text;
    return request;
}

} // namespace

class TestResumeDraftService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storesTheDraft() {
        Run run(QStringLiteral("draft-stored"));
        run.app.insertRow(QStringLiteral("skills"), {{"name", "C++"}});
        DraftRequest request = pasted(QStringLiteral("  A job  "));
        request.targetRole = QStringLiteral(" Engineer ");
        const DraftResult result = run.generate(request);
        QVERIFY2(!result.failure, qPrintable(result.failure.value_or(QString())));
        QVERIFY(result.resumeId);
        QCOMPARE(result.draft, QStringLiteral("# Jane\n\n- shipped\n"));
        QCOMPARE(run.reported.streaming, 1);
        QCOMPARE(run.reported.drafted, 1);
        QCOMPARE(run.reported.pieces, result.draft);
        QVERIFY(!result.cutOff);
        const QJsonArray rows = run.app.rows(QStringLiteral("resumes"), QStringLiteral("select=*"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["id"].toString(), *result.resumeId);
        QCOMPARE(rows[0]["content"].toString(), result.draft);
        QCOMPARE(rows[0]["job_description"].toString(), QStringLiteral("A job"));
        QCOMPARE(rows[0]["title"].toString(), QStringLiteral("Engineer"));
    }

    // Each failure ends the run in its own words; only a draft that came is kept to be shown, and
    // nothing is stored.
    void failures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("showDraft");
        QTest::newRow("nothing pasted") << "paste"
                                        << "Exception: Paste a job description first." << false << false;
        QTest::newRow("no job URL") << "url"
                                    << "Exception: Enter a job description URL first." << false << false;
        QTest::newRow("no file") << "file"
                                 << "Exception: Pick a PDF or DOCX first." << false << false;
        QTest::newRow("a text file") << "text file"
                                     << "Exception: Unsupported file type: txt" << false << false;
        QTest::newRow("signed out") << "signed out"
                                    << "You must be signed in." << false << false;
        QTest::newRow("an empty profile")
            << "empty profile"
            << "Your profile is empty. Add some experience, skills, or education first." << false << false;
        QTest::newRow("no key") << "no key"
                                << "Add your Anthropic API key in Settings \u2192 Anthropic API Key first."
                                << false << false;
        QTest::newRow("a refused key")
            << "wrong key"
            << "The AI service refused the API key (invalid x-api-key). Check the key in Settings \u2192 "
               "Anthropic API Key."
            << true << false;
        QTest::newRow("a refused insert") << "refused insert"
                                          << "Generated, but save failed: insert refused" << true << true;
    }

    void failures() {
        QFETCH(QString, what);
        QFETCH(QString, failure);
        QFETCH(bool, streamed);
        QFETCH(bool, showDraft);
        Run run(QStringLiteral("draft-failure"));
        if (what != "empty profile")
            run.app.insertRow(QStringLiteral("skills"), {{"name", "C++"}});
        DraftRequest request = pasted(what == "paste" ? QStringLiteral("   ") : QStringLiteral("A job"));
        if (what == "url")
            request.source = DraftRequest::Source::url;
        if (what == "file" || what == "text file")
            request.source = DraftRequest::Source::file;
        if (what == "text file") {
            kit::platform::PickedFile file;
            file.name = QStringLiteral("job.TXT");
            file.bytes = QByteArray("A job");
            file.size = 5;
            request.file = file;
        }
        if (what == "no key")
            run.app.fakes().keychain->items.remove(QStringLiteral("anthropic_api_key"));
        if (what == "wrong key")
            run.app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"),
                                                   QStringLiteral("sk-ant-wrong"));
        if (what == "refused insert")
            run.app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("POST", "/rest/v1/resumes"))
                    return CannedReply{500, R"({"message":"insert refused"})"};
                return std::nullopt;
            };
        const DraftResult result = run.generate(request, what != "signed out");
        QCOMPARE(result.failure.value_or(QString()), failure);
        QVERIFY(!result.resumeId);
        QVERIFY(!result.abandoned);
        QCOMPARE(run.reported.streaming, streamed ? 1 : 0);
        QCOMPARE(result.showDraft, showDraft);
        QCOMPARE(result.draft, showDraft ? QStringLiteral("# Jane\n\n- shipped\n") : QString());
        run.app.proxy().intercept = nullptr;
        QCOMPARE(run.app.rows(QStringLiteral("resumes"), QStringLiteral("select=id")).size(), 0);
    }

    // An owner gone mid-stream: the request ends, nothing more is reported and nothing is stored.
    void anOwnerGoneMidStreamChangesNothing() {
        Run run(QStringLiteral("draft-abandoned"));
        run.app.insertRow(QStringLiteral("skills"), {{"name", "C++"}});
        QStringList pieces;
        for (int i = 0; i < 200; ++i)
            pieces << QStringLiteral("- line %1\n").arg(i);
        run.ai.stream = {AiStandIn::draft(pieces), 64, 20};
        auto owner = std::make_unique<QObject>();
        QPointer<QObject> guarded(owner.get());
        std::optional<DraftResult> result;
        int piecesAfter = -1;
        DraftProgress progress = run.progress();
        progress.piece = [&](const QString& piece) {
            run.reported.pieces += piece;
            if (run.reported.pieces.contains(QStringLiteral("line 5\n")) && owner) {
                owner.reset();
                piecesAfter = 0;
            } else if (piecesAfter >= 0) {
                ++piecesAfter;
            }
        };
        ResumeDraftService service = run.service();
        auto task = [&]() -> QCoro::Task<void> {
            result = co_await service.generate(pasted(QStringLiteral("A job")), progress, guarded);
        };
        awaitVoid(task());
        QVERIFY(result);
        QVERIFY(result->abandoned);
        QVERIFY(!result->failure);
        QVERIFY(!result->resumeId);
        QCOMPARE(piecesAfter, 0);
        QCOMPARE(run.reported.drafted, 0);
        QVERIFY(waitFor([&] { return run.ai.openConnections() == 0; }, 20000));
        QTest::qWait(50);
        QCOMPARE(run.app.proxy().count("POST", "/rest/v1/resumes"), 0);
    }
};

QTEST_MAIN(TestResumeDraftService)
#include "test_resume_draft_service.moc"
