// The resume import screen: picking, the review and applying the choices, through its widgets against
// the AI stand-in and the local backend, read at the recording proxy.
#include "import_helpers.h"

#include "widget_helpers.h"

#include <docx_fixture.h>

#include "providers/profile_providers.h"
#include "widgets/segmented_control.h"

#include <async/async.h>
#include <routing/router.h>
#include <services/anthropic_client.h>
#include <services/secure_settings.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>

using namespace vorlin;
using Step = ResumeImportScreen::Step;

Q_DECLARE_METATYPE(QList<AiStandIn::Reply>)

namespace {

// The card text expected whenever no usable key is found; the "no key" and "an empty key" rows of
// picking and cancellingTheDialogRemovesTheCard all compare against it, so both a missing item and
// a stored empty string must produce exactly this text.
const QString kNoKey = QStringLiteral("Add your Anthropic API key in Settings → Anthropic API Key first.");

// Copies more first and then writes title and company, so these two always override the same keys
// in more. Example: job("Intern", "Initech") gives {"title":"Intern","company":"Initech"}.
QJsonObject job(const QString& title, const QString& company, const QJsonObject& more = {}) {
    QJsonObject j = more;
    j.insert(QStringLiteral("title"), title);
    j.insert(QStringLiteral("company"), company);
    return j;
}

// One-field entry used for skills, e.g. named("Rust") gives {"name":"Rust"}.
QJsonObject named(const QString& name) {
    return {{QStringLiteral("name"), name}};
}

// The writes that reached the backend, as "METHOD /table", in order.
QStringList writes(AppFixture& app) {
    QStringList out;
    for (const ProxiedRequest& r : app.proxy().requests) {
        // Only non-GET requests under the REST prefix count, so reads and other traffic stay out;
        // mid(9) drops the nine characters of "/rest/v1/", turning a POST to "/rest/v1/skills"
        // into "POST skills".
        if (r.method != "GET" && r.path.startsWith("/rest/v1/"))
            out << QString::fromLatin1(r.method + ' ' + r.path.mid(9));
    }
    return out;
}

// Counts GET requests under the REST prefix; leavingDuringTheExtraction takes this count before
// leaving and compares it afterwards to show that no read followed the pop.
int reads(AppFixture& app) {
    int n = 0;
    for (const ProxiedRequest& r : app.proxy().requests)
        n += r.method == "GET" && r.path.startsWith("/rest/v1/") ? 1 : 0;
    return n;
}

// Presses the review's apply button and waits until the screen reports the done step, so the
// callers' later checks see the finished results list.
void apply(ImportFixture& f) {
    clickNamed(f.screen(), QStringLiteral("reviewApply"));
    QVERIFY(waitFor([&] { return f.screen()->step() == Step::done; }));
}

} // namespace

// Each private slot is one test run by QTest; a slot ending in _data fills the row table that the
// slot of the same name reads with QFETCH.
class TestResumeImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void picking_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size");   // -1: the bytes' length
        QTest::addColumn<int>("key");       // 0 stored, 1 none, 2 the empty text, 3 a failing keychain
        QTest::addColumn<int>("status");    // of the AI service's answer; 0 for the stand-in's own
        QTest::addColumn<QString>("error"); // the card's text; empty when the review opens
        QTest::addColumn<QString>("sent");  // the first content block's type sent, empty for no request

        // A short body that starts with the PDF header; the rows that use it pass -1 as size, so
        // the declared size is the body's length.
        const QByteArray pdf = "%PDF-1.4 resume";
        // Exactly 4 × 1024 × 1024 bytes still passes, so the cap is inclusive, and the file goes
        // out as a "document" content block.
        QTest::newRow("4,194,304 bytes")
            << "resume.pdf" << QByteArray(4194304, 'x') << qint64(-1) << 0 << 0 << QString() << "document";
        // One byte over the cap. The bytes are empty and only the size is declared, so the
        // rejection rests on the size alone and no request is made; 4,194,305 / 1,048,576 ≈
        // 4.000001, shown with one decimal as 4.0 MB.
        QTest::newRow("4,194,305 bytes")
            << "resume.pdf" << QByteArray() << qint64(4194305) << 0 << 0
            << "File is too large. The cap is 4 MB; this is 4.0 MB." << QString();
        // 5,000,000 / 1,048,576 ≈ 4.77, which is shown rounded to 4.8 MB.
        QTest::newRow("5,000,000 bytes")
            << "resume.pdf" << QByteArray() << qint64(5000000) << 0 << 0
            << "File is too large. The cap is 4 MB; this is 4.8 MB." << QString();
        // A missing key item and a stored empty string give the same message and send no request.
        QTest::newRow("no key") << "resume.pdf" << pdf << qint64(-1) << 1 << 0 << kNoKey << QString();
        QTest::newRow("an empty key") << "resume.pdf" << pdf << qint64(-1) << 2 << 0 << kNoKey << QString();
        // A keychain that fails to answer shows its own message instead of the no-key text.
        QTest::newRow("a failing keychain")
            << "resume.pdf" << pdf << qint64(-1) << 3 << 0 << "The keychain is not available." << QString();
        // An upper-case extension is still read as a PDF and sent as a document block.
        QTest::newRow("Resume.PDF") << "Resume.PDF" << pdf << qint64(-1) << 0 << 0 << QString() << "document";
        // A name with an extra dot is judged by its last extension; the DOCX text is extracted on
        // the device and sent as a "text" block.
        QTest::newRow("cv.final.docx")
            << "cv.final.docx" << makeDocx(wordDocument("<w:p><w:r><w:t>Jane Doe</w:t></w:r></w:p>"))
            << qint64(-1) << 0 << 0 << QString() << "text";
        // Runs of spaces and an empty paragraph count as no text, so the extraction fails before
        // any request goes out.
        QTest::newRow("a blank DOCX")
            << "blank.docx" << makeDocx(wordDocument("<w:p><w:r><w:t>   </w:t></w:r></w:p><w:p/>"))
            << qint64(-1) << 0 << 0 << "Exception: DOCX appears to contain no text." << QString();
        // Plain bytes under a .docx name fail at unzipping; picking compares only the start of the
        // card's text, so only this prefix is fixed here.
        QTest::newRow("a text file named .docx")
            << "notes.docx" << QByteArray("just text") << qint64(-1) << 0 << 0
            << "DocxExtractionException: Could not unzip DOCX: " << QString();
        // A 401 answer with an authentication_error body: the request was sent, and the card
        // quotes the service's own message "bad key" inside the refusal text.
        QTest::newRow("the service refuses the key")
            << "resume.pdf" << pdf << qint64(-1) << 0 << 401
            << "The AI service refused the API key (bad key). Check the key in Settings → Anthropic API Key."
            << "document";
    }

    void picking() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(int, key);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, sent);

        // Each test builds its own fixture under its own name, so no state is shared between
        // tests.
        ImportFixture f(QStringLiteral("import-pick"));
        // Maps the key column onto the fake keychain: 1 clears the stored items, 2 stores an empty
        // string under the key's item, 3 makes every keychain call fail; 0 leaves the stored key.
        if (key == 1)
            f.app.fakes().keychain->items.clear();
        else if (key == 2)
            f.app.fakes().keychain->items.insert(SecureSettings::anthropicApiKeyItem, QString());
        else if (key == 3)
            f.app.fakes().keychain->failing = true;
        if (status != 0)
            f.ai.replies = {
                {status, R"({"type":"error","error":{"type":"authentication_error","message":"bad key"}})"}};
        f.open();
        f.pick(name, bytes, size);
        // Waits for either outcome. The error is required on the pickFile side because pickFile
        // with no error is the starting state, which would otherwise satisfy the wait before the
        // pick was even handled.
        QVERIFY(waitFor([&] {
            return f.screen()->step() == Step::review ||
                   (f.screen()->step() == Step::pickFile && f.screen()->error().has_value());
        }));
        // Every pick must hand the screen's cap to the picker as maxDataBytes; the last recorded
        // pick call is checked.
        QCOMPARE(f.app.fakes().filePicker->pickCalls.last().maxDataBytes, ResumeImportScreen::maxFileBytes);
        if (error.isEmpty()) {
            QCOMPARE(f.screen()->step(), Step::review);
        } else {
            QCOMPARE(f.screen()->step(), Step::pickFile);
            // Compares by prefix; on failure the message prints the shown text and the screen's
            // error, or "-" when it has none.
            QVERIFY2(f.errorShown().startsWith(error),
                     qPrintable(f.errorShown() + " | " + f.screen()->error().value_or("-")));
        }
        if (sent.isEmpty()) {
            QCOMPARE(f.ai.requests.size(), 0);
        } else {
            QCOMPARE(f.ai.requests.size(), 1);
            // Reads messages[0].content of the first request body; its first block's type tells
            // how the file was sent.
            const QJsonArray content =
                f.ai.requests[0].json()[QStringLiteral("messages")][0][QStringLiteral("content")].toArray();
            QCOMPARE(content.first()[QStringLiteral("type")].toString(), sent);
        }
        // The client is closed on every path.
        QVERIFY(waitFor([&] { return f.ai.openConnections() == 0; }));
    }

    // A file that cannot be read shows why.
    void anUnreadableFile() {
        ImportFixture f(QStringLiteral("import-unreadable"));
        f.open();
        // Set after open and before the click, so this pick alone fails with the given text, which
        // the card shows word for word and without any AI request.
        f.app.fakes().filePicker->nextFailure = QStringLiteral("The file \"cv.pdf\" could not be read.");
        clickNamed(f.screen(), QStringLiteral("chooseFile"));
        QVERIFY(waitFor(
            [&] { return f.errorShown() == QStringLiteral("The file \"cv.pdf\" could not be read."); }));
        QCOMPARE(f.screen()->step(), Step::pickFile);
        QCOMPARE(f.ai.requests.size(), 0);
    }

    void aiAnswers_data() {
        QTest::addColumn<QList<AiStandIn::Reply>>("replies");
        QTest::addColumn<QString>("error"); // the card's text; empty when the review opens
        QTest::addColumn<int>("requests");
        const QJsonObject input = resumeInput({{"full_name", "Jane Doe"}});
        // A complete tool-use answer whose stop_reason is rewritten to max_tokens, so the stop
        // reason alone marks it as cut off.
        QByteArray cutOff = AiStandIn::toolUseAnswer(input);
        cutOff.replace("\"stop_reason\":\"tool_use\"", "\"stop_reason\":\"max_tokens\"");
        // One cut-off answer and then a complete one: the screen asks again and opens the review,
        // for two requests in all.
        QTest::newRow("cut off at the output limit, then complete")
            << QList<AiStandIn::Reply>{{200, cutOff}, {200, AiStandIn::toolUseAnswer(input)}} << QString()
            << 2;
        // Two cut-off answers end with the too-long message after two requests, with no third
        // attempt.
        QTest::newRow("cut off twice")
            << QList<AiStandIn::Reply>{{200, cutOff}, {200, cutOff}}
            << "This resume is too long for the AI service to read in full. Try a shorter file." << 2;
        // An HTML body with status 529 gives the overloaded text without a quoted service message,
        // after one request.
        QTest::newRow("an HTML page with 529")
            << QList<AiStandIn::Reply>{{529, "<!DOCTYPE html><html><body><h1>Overloaded</h1></body></html>",
                                        "text/html; charset=utf-8"}}
            << "The AI service is overloaded (HTTP 529); try again in a few minutes." << 1;
        // The same status with the service's JSON error body appends "The service said:" and its
        // message; again only one request is made.
        QTest::newRow("the service's error with 529")
            << QList<AiStandIn::Reply>{{529, AiStandIn::errorBody("overloaded_error", "Overloaded")}}
            << "The AI service is overloaded (HTTP 529); try again in a few minutes. The service said: "
               "Overloaded"
            << 1;
    }

    void aiAnswers() {
        QFETCH(QList<AiStandIn::Reply>, replies);
        QFETCH(QString, error);
        QFETCH(int, requests);
        ImportFixture f(QStringLiteral("import-answers"));
        f.ai.replies = replies;
        f.open();
        f.pickUntilSettled();
        QCOMPARE(f.ai.requests.size(), requests);
        if (error.isEmpty()) {
            QCOMPARE(f.screen()->step(), Step::review);
            // On success the first header row shows the parsed full name from the tool input.
            QCOMPARE(shownText(visibleNamed(f.screen(), QStringLiteral("headerRow")).value(0),
                               QStringLiteral("parsedLine")),
                     QStringLiteral("Parsed: Jane Doe"));
        } else {
            QCOMPARE(f.screen()->step(), Step::pickFile);
            QCOMPARE(f.errorShown(), error);
        }
    }

    // A silent service ends the extraction with a message instead of an endless spinner.
    void aSilentServiceTimesOut() {
        // Shortens the client's silence limit to 300 ms; the scope guard resets it with an empty
        // duration when the test returns, also after a failed check, so later tests get the normal
        // limit.
        vorlin::AnthropicClient::setSilenceLimitForTesting(std::chrono::milliseconds(300));
        const auto restore = qScopeGuard([] { vorlin::AnthropicClient::setSilenceLimitForTesting({}); });
        ImportFixture f(QStringLiteral("import-silent"));
        f.ai.holdReplies = true;
        f.open();
        f.pickUntilSettled();
        QCOMPARE(f.screen()->step(), Step::pickFile);
        QCOMPARE(f.errorShown(), vorlin::AnthropicClient::silenceMessage());
        // The connection must also close after the timeout, not just the card appear.
        QVERIFY(waitFor([&] { return f.ai.openConnections() == 0; }));
    }

    void cancellingTheDialogRemovesTheCard() {
        ImportFixture f(QStringLiteral("import-cancel"));
        // With no key the first pick puts the no-key card up, giving the cancel something to
        // remove.
        f.app.fakes().keychain->items.clear();
        f.open();
        f.pick(QStringLiteral("resume.pdf"), "%PDF");
        QVERIFY(waitFor([&] { return f.errorShown() == kNoKey; }));
        // Clearing nextPick makes the next chooseFile behave as a dismissed dialog; the card must
        // then be gone while the step stays pickFile.
        f.app.fakes().filePicker->nextPick.clear();
        clickNamed(f.screen(), QStringLiteral("chooseFile"));
        QVERIFY(waitFor([&] { return f.errorShown() == QStringLiteral("<none>"); }));
        QCOMPARE(f.screen()->step(), Step::pickFile);
    }

    // Leaving while the extraction waits for the service ends the request: the service sees the
    // connection close, and nothing is read, shown or written.
    void leavingDuringTheExtraction() {
        ImportFixture f(QStringLiteral("import-leave"));
        f.ai.holdReplies = true;
        f.open(true);
        // A QPointer turns null once the screen is deleted, so the test can wait for the deletion
        // after the pop without holding a dangling pointer.
        QPointer<ResumeImportScreen> screen = f.screen();
        f.pick(QStringLiteral("resume.pdf"), "%PDF");
        QVERIFY(waitFor([&] { return f.ai.heldCount() == 1; }));
        QCOMPARE(screen->step(), Step::parsing);
        QCOMPARE(f.ai.openConnections(), 1);
        // Reads counted before leaving, compared at the end.
        const int before = reads(f.app);
        f.app.router()->pop();
        QVERIFY(waitFor([&] { return screen.isNull(); }));
        QVERIFY(waitFor([&] { return f.ai.openConnections() == 0; }));
        // The held reply is released only after the connection closed; the 100 ms wait gives any
        // late handling a chance to run, and it must cause no read and no write.
        f.ai.release();
        QTest::qWait(100);
        QCOMPARE(reads(f.app), before);
        QCOMPARE(writes(f.app), QStringList());
    }

    void review() {
        ImportFixture f(QStringLiteral("import-review"));
        // The stored profile has a full name and one job, Engineer at Acme, for the review to
        // compare against.
        insertProfile(f.app, {{"full_name", "Jane Doe"}});
        f.app.insertRow("job_history", {{"company", "Acme"}, {"title", "Engineer"}, {"order_index", 0}});
        // " ENGINEER " at "acme" differs from the stored job only in case and surrounding spaces,
        // yet row 0 is flagged as its duplicate, so matching trims and ignores case. Phone is
        // parsed but not stored, and Intern has no start date.
        f.ai.toolInput = resumeInput(
            {{"full_name", "Jane Q. Doe"}, {"phone", "555-0100"}},
            {{"jobs",
              QJsonArray{job(" ENGINEER ", "acme", {{"start_date", "2019-03"}, {"is_current", true}}),
                         job("Designer", "Globex", {{"start_date", "2018-01"}}), job("Intern", "Initech")}},
             {"education",
              QJsonArray{QJsonObject{{"institution", "MIT"}, {"degree", "BSc"}, {"end_year", 2014}}}}});
        f.open();
        f.pickUntilSettled();
        QCOMPARE(f.screen()->step(), Step::review);
        QWidget* s = f.screen();

        QStringList titles;
        for (QWidget* card : visibleNamed(s, QStringLiteral("sectionCard")))
            titles << shownText(card, QStringLiteral("sectionTitle"));
        // Each card's title carries its entry count; sections without parsed entries get no card
        // here.
        QCOMPARE(titles, (QStringList{"Jobs (3)", "Education (1)"}));

        const QList<QWidget*> rows = visibleNamed(s, QStringLiteral("entryRow"));
        // Three jobs and one education entry make four rows, in section order.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(shownText(rows[0], QStringLiteral("duplicateLine")),
                 QStringLiteral("Looks like duplicate of \"Engineer — Acme\""));
        // is_current fills the end of the range with "Present"; row 1 has no end and isn't
        // current, so its range ends empty after the dash.
        QCOMPARE(shownText(rows[0], QStringLiteral("entrySubtitle")), QStringLiteral("2019-03 – Present"));
        // A duplicate offers three choices, a new entry two; the row 0 check below shows the
        // duplicate starting at Skip and new entries at Add.
        QCOMPARE(rows[0]->findChild<SegmentedControl*>()->count(), 3);
        QCOMPARE(shownText(rows[1], QStringLiteral("entryTitle")), QStringLiteral("Designer — Globex"));
        QCOMPARE(shownText(rows[1], QStringLiteral("entrySubtitle")), QStringLiteral("2018-01 – "));
        QCOMPARE(shownText(rows[1], QStringLiteral("duplicateLine")), QStringLiteral("<none>"));
        QCOMPARE(rows[1]->findChild<SegmentedControl*>()->count(), 2);
        // An entry with no start date shows no subtitle; education shows degree and end year
        // joined by a bullet.
        QCOMPARE(shownText(rows[2], QStringLiteral("entrySubtitle")), QStringLiteral("<none>"));
        QCOMPARE(shownText(rows[3], QStringLiteral("entrySubtitle")), QStringLiteral("BSc • 2014"));
        QCOMPARE(choices(s), (QStringList{"Skip", "Add", "Add", "Add"}));

        // A set full name is shown unticked with both lines; the missing phone is ticked.
        const QList<QWidget*> header = visibleNamed(s, QStringLiteral("headerRow"));
        // Two header rows: the full name, which is set in the profile, and the phone, which is
        // not.
        QCOMPARE(header.size(), 2);
        QCOMPARE(shownText(header[0], QStringLiteral("parsedLine")), QStringLiteral("Parsed: Jane Q. Doe"));
        QCOMPARE(shownText(header[0], QStringLiteral("currentLine")), QStringLiteral("Current: Jane Doe"));
        QVERIFY(!header[0]->findChild<QCheckBox*>()->isChecked());
        QCOMPARE(shownText(header[1], QStringLiteral("currentLine")), QStringLiteral("<none>"));
        QVERIFY(header[1]->findChild<QCheckBox*>()->isChecked());

        // "Cancel" goes back to the pick-file step.
        clickNamed(s, QStringLiteral("reviewCancel"));
        // Cancel must also leave no error card behind.
        QCOMPARE(f.screen()->step(), Step::pickFile);
        QCOMPARE(f.errorShown(), QStringLiteral("<none>"));
    }

    void emptyResult() {
        ImportFixture f(QStringLiteral("import-empty"));
        f.open();
        f.pickUntilSettled();
        // With no tool input set, the review offers tryDifferentFile in place of the apply button,
        // and that button returns to the pick step.
        QCOMPARE(f.screen()->step(), Step::review);
        QVERIFY(findNamed<QWidget>(f.screen(), QStringLiteral("tryDifferentFile")));
        QVERIFY(!findNamed<QWidget>(f.screen(), QStringLiteral("reviewApply")));
        clickNamed(f.screen(), QStringLiteral("tryDifferentFile"));
        QCOMPARE(f.screen()->step(), Step::pickFile);
    }

    // Adds, replaces and the header, in the order jobs, skills, ..., header; the profile screen below
    // loads afresh.
    void applyWritesInOrder() {
        ImportFixture f(QStringLiteral("import-apply"));
        // The stored job has order_index 2 and a description; after the replace the same id
        // carries order_index 0 and a null description, so a replace overwrites the row rather
        // than merging into it.
        const QJsonObject existingJob = f.app.insertRow(
            "job_history",
            {{"company", "Acme"}, {"title", "Engineer"}, {"order_index", 2}, {"description", "Old"}});
        const QJsonObject existingSkill = f.app.insertRow("skills", {{"name", "Go"}});
        // "go" matches the stored "Go" despite the case; Rust and C++ are new.
        f.ai.toolInput =
            resumeInput({{"full_name", "Jane Doe"}, {"phone", "555-0100"}},
                        {{"jobs", QJsonArray{job("Engineer", "Acme"), job("Designer", "Globex")}},
                         {"skills", QJsonArray{named("go"), named("Rust"), named("C++")}}});
        f.open(true);
        f.pickUntilSettled();
        // Rows run across sections in order: 0 is Engineer — Acme, 1 Designer, 2 the skill go, 3
        // Rust, 4 C++.
        choose(f.screen(), 0, QStringLiteral("Replace"));
        choose(f.screen(), 2, QStringLiteral("Replace"));
        const int profileReads = f.app.proxy().count("GET", "/rest/v1/profiles");
        // Clearing the record means writes below lists only what apply sends.
        f.app.proxy().requests.clear();
        apply(f);

        // Five POSTs: jobs need two (one add, one replace), skills two (both adds in one request,
        // then the replace), then the header; replaces are sent as POST as well.
        QCOMPARE(writes(f.app), (QStringList{"POST job_history", "POST job_history", "POST skills",
                                             "POST skills", "POST profiles"}));
        // All six sections are listed even when nothing was written to them.
        QCOMPARE(results(f.screen()), (QList<QPair<QString, QString>>{{"Jobs", "1 added, 1 replaced"},
                                                                      {"Skills", "2 added, 1 replaced"},
                                                                      {"Certifications", "No changes"},
                                                                      {"Education", "No changes"},
                                                                      {"Volunteer", "No changes"},
                                                                      {"Profile", "Updated"}}));
        QCOMPARE(shownText(f.screen(), QStringLiteral("doneHeading")), QStringLiteral("Import complete"));

        // The replace takes the duplicate's id and overwrites the row.
        const QJsonArray jobs = f.app.rows("job_history", QStringLiteral("select=*&order=title"));
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[1].toObject().value("id"), existingJob.value("id"));
        QCOMPARE(jobs[1].toObject().value("order_index").toInt(), 0);
        QVERIFY(jobs[1].toObject().value("description").isNull());
        QCOMPARE(f.app.rows("skills", QStringLiteral("select=name&order=name")).size(), 3);
        // The replaced skill keeps its id and takes the parsed spelling "go".
        QCOMPARE(f.app.rows("skills", "select=name&id=eq." + existingSkill.value("id").toString())[0]
                     .toObject()
                     .value("name")
                     .toString(),
                 QStringLiteral("go"));
        // Without a profiles row the header goes in with the user's id and e-mail.
        const QJsonObject profile = f.app.rows("profiles", QStringLiteral("select=*"))[0].toObject();
        QCOMPARE(profile.value("id").toString(), f.app.user().id);
        QCOMPARE(profile.value("email").toString(), f.app.user().email);
        QCOMPARE(profile.value("full_name").toString(), QStringLiteral("Jane Doe"));
        QCOMPARE(profile.value("phone").toString(), QStringLiteral("555-0100"));

        // "Back to profile" lands on the profile screen, which loads its header again.
        clickNamed(f.screen(), QStringLiteral("backToProfile"));
        QVERIFY(waitFor([&] { return qobject_cast<ProfileScreen*>(f.app.currentPage()) != nullptr; }));
        // A fresh GET of profiles shows the profile screen reloading after the import.
        QVERIFY(waitFor([&] { return f.app.proxy().count("GET", "/rest/v1/profiles") > 0; }));
        Q_UNUSED(profileReads);
    }

    // A second import of the same resume lists every entry as a duplicate; scrolled to its end, the
    // review stops at its buttons.
    void aSecondImportEndsAtItsButtons() {
        // A 1000 × 600 window keeps the review taller than its viewport, so it has to scroll.
        ImportFixture f(QStringLiteral("import-again"), QSize(1000, 600));
        QJsonArray jobs;
        QJsonArray skills;
        // Six jobs, six skills and a summary repeated eight times make the review long enough to
        // scroll.
        for (int i = 0; i < 6; ++i) {
            jobs.append(job(QStringLiteral("Engineer %1").arg(i), QStringLiteral("Acme %1").arg(i),
                            {{"start_date", "2019-03"}}));
            skills.append(named(QStringLiteral("Skill %1").arg(i)));
        }
        f.ai.toolInput =
            resumeInput({{"full_name", "Jane Doe"},
                         {"phone", "555-0100"},
                         {"location", "Seattle, WA"},
                         {"summary", QString("Builds dependable things for people. ").repeated(8)}},
                        {{"jobs", jobs}, {"skills", skills}});
        f.open(true);
        // Round 0 imports and applies; round 1 returns to the profile and imports the same resume
        // again, when every entry matches a stored row.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                clickNamed(f.screen(), QStringLiteral("backToProfile"));
                QVERIFY(
                    waitFor([&] { return qobject_cast<ProfileScreen*>(f.app.currentPage()) != nullptr; }));
                // The push is a coroutine; runDetached starts it without awaiting, and the test
                // waits for the new screen instead.
                kit::async::runDetached(
                    [router = f.app.router()]() -> QCoro::Task<void> {
                        co_await router->push(QStringLiteral("/profile/import"));
                    },
                    QStringLiteral("test: import pushed again"));
                QVERIFY(waitFor([&] { return f.screen() != nullptr; }));
            }
            f.pickUntilSettled();
            QCOMPARE(f.screen()->step(), Step::review);
            // Lets the layout settle before the scroll range is read.
            QCoreApplication::processEvents();
            QWidget* content = visibleNamed(f.screen(), QStringLiteral("reviewView")).value(0);
            QVERIFY(content);
            // The content sits inside the scroll area's viewport, so its grandparent is the scroll
            // area itself.
            auto* area = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget());
            QVERIFY(area);
            // Retries until the layout gives a scroll range; a zero maximum would make the
            // scroll-to-end check meaningless.
            QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            auto* applyButton = content->findChild<QWidget*>(QStringLiteral("reviewApply"));
            // The button's rectangle in viewport coordinates, compared with the viewport's own
            // rectangle.
            const QRect shown =
                QRect(applyButton->mapTo(area->viewport(), QPoint(0, 0)), applyButton->size());
            QVERIFY(area->viewport()->rect().contains(shown));
            // Below the buttons lies only the column's margin of 16.
            QVERIFY2(area->viewport()->height() - shown.bottom() <= 16 + 2,
                     qPrintable(QString::number(area->viewport()->height() - shown.bottom())));
            // Only round 0 applies, so round 1 finds the rows it wrote.
            if (round == 0)
                apply(f);
        }
    }

    // The profile screen stays alive under the import; its header editor then starts from the imported
    // header, and saving it keeps what the import wrote.
    void headerEditorStartsFromTheImportedProfile() {
        ImportFixture f(QStringLiteral("import-then-edit"));
        insertProfile(f.app, {{"full_name", "Jane Doe"}});
        // The tool input carries no full name, so the stored "Jane Doe" must survive both the
        // import and the later save.
        f.ai.toolInput = resumeInput(
            {{"summary", "Leads platform teams."}, {"target_roles", QJsonArray{"Engineering Manager"}}});
        f.open(true);
        f.pickUntilSettled();
        apply(f);
        clickNamed(f.screen(), QStringLiteral("backToProfile"));
        QVERIFY(waitFor([&] { return qobject_cast<ProfileScreen*>(f.app.currentPage()) != nullptr; }));
        auto* profile = qobject_cast<ProfileScreen*>(f.app.currentPage());
        // Waits for the profile screen under the import to show the imported summary.
        QVERIFY(waitFor([&] {
            return shownText(profile, QStringLiteral("profileSummary")) ==
                   QStringLiteral("Leads platform teams.");
        }));

        // The opened form must start from the imported summary and the kept name.
        clickNamed(profile, QStringLiteral("profileEdit"));
        QCOMPARE(profile->findChild<QPlainTextEdit*>(QStringLiteral("profileSummaryField"))->toPlainText(),
                 QStringLiteral("Leads platform teams."));
        QCOMPARE(profile->findChild<QLineEdit*>(QStringLiteral("profileFullNameField"))->text(),
                 QStringLiteral("Jane Doe"));
        QStringList roles;
        for (QWidget* chip :
             visibleNamed(profile->findChild<QWidget*>(QStringLiteral("profileRoleChips")), "textChip"))
            roles << shownText(chip, QStringLiteral("chipText"));
        QCOMPARE(roles, QStringList{"Engineering Manager"});

        // Counted before saving, so the wait below sees the save's own POST.
        const int writesBefore = f.app.proxy().count("POST", "/rest/v1/profiles");
        clickNamed(profile, QStringLiteral("profileSave"));
        QVERIFY(waitFor([&] { return f.app.proxy().count("POST", "/rest/v1/profiles") > writesBefore; }));
        // The form hides once the save is done; the stored row then keeps summary, roles and name.
        QVERIFY(waitFor(
            [&] { return !profile->findChild<QWidget*>(QStringLiteral("profileForm"))->isVisible(); }));
        const QJsonObject row = f.app.rows("profiles", QStringLiteral("select=*"))[0].toObject();
        QCOMPARE(row.value("summary").toString(), QStringLiteral("Leads platform teams."));
        QCOMPARE(row.value("target_roles").toArray(), QJsonArray{"Engineering Manager"});
        QCOMPARE(row.value("full_name").toString(), QStringLiteral("Jane Doe"));
    }

    void everythingSkipped() {
        ImportFixture f(QStringLiteral("import-skip"));
        // The stored phone "1" is set, so the parsed "2" starts unticked, as a set full name does
        // in review.
        insertProfile(f.app, {{"phone", "1"}});
        f.ai.toolInput = resumeInput({{"phone", "2"}}, {{"skills", QJsonArray{named("Rust")}}});
        f.open();
        f.pickUntilSettled();
        // Row 0 is the only entry, Rust; skipping it together with the unticked phone leaves
        // nothing to send.
        choose(f.screen(), 0, QStringLiteral("Skip"));
        f.app.proxy().requests.clear();
        apply(f);
        QCOMPARE(writes(f.app), QStringList());
        for (const auto& [section, result] : results(f.screen()))
            QCOMPARE(result, QStringLiteral("No changes"));
        // Six result rows, each reading "No changes".
        QCOMPARE(results(f.screen()).size(), 6);
        QCOMPARE(shownText(f.screen(), QStringLiteral("doneHeading")), QStringLiteral("Import complete"));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("failAt"); // which matching request fails, from 1
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("result");
        // Only Zig is new, so the first skills POST is the bulk add; the two replaces still
        // succeed and are counted after it.
        QTest::newRow("a bulk insert")
            << QByteArray("POST") << QByteArray("/rest/v1/skills") << 1 << QStringLiteral("Skills")
            << QStringLiteral("add failed: Injected failure, 2 replaced");
        // The three job replaces go one request each; the second fails and the section reads one
        // replace and the failure.
        QTest::newRow("the second of three replaces")
            << QByteArray("POST") << QByteArray("/rest/v1/job_history") << 2 << QStringLiteral("Jobs")
            << QStringLiteral("1 replaced, replace failed: Injected failure");
        // The stored profile has no phone, so the header is written and its only POST fails.
        QTest::newRow("the header") << QByteArray("POST") << QByteArray("/rest/v1/profiles") << 1
                                    << QStringLiteral("Profile")
                                    << QStringLiteral("Failed: Injected failure");
    }

    // A failure is reported in its section and stops nothing else.
    void failures() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, failAt);
        QFETCH(QString, section);
        QFETCH(QString, result);
        ImportFixture f(QStringLiteral("import-fail"));
        QJsonArray jobs, skills;
        // Three stored jobs with parsed duplicates, plus stored Go and Rust, so rows 0 to 4 can
        // all be set to Replace; Zig and the volunteer entry stay Add.
        for (const char* title : {"A", "B", "C"}) {
            f.app.insertRow("job_history", {{"company", "Acme"}, {"title", title}, {"order_index", 0}});
            jobs.append(job(title, "Acme"));
        }
        for (const char* name : {"Go", "Rust"})
            f.app.insertRow("skills", {{"name", name}});
        skills = {named("Go"), named("Rust"), named("Zig")};
        f.ai.toolInput = resumeInput({{"phone", "555"}},
                                     {{"jobs", jobs},
                                      {"skills", skills},
                                      {"volunteer", QJsonArray{QJsonObject{{"organization", "Red Cross"}}}}});
        f.open();
        f.pickUntilSettled();
        for (int row : {0, 1, 2, 3, 4})
            choose(f.screen(), row, QStringLiteral("Replace"));
        int seen = 0;
        // Fails only the failAt-th request matching method and path with a 500 and a message;
        // others pass through. seen is captured by reference and counts across the whole apply.
        f.app.proxy().intercept = [&](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.method == method && r.path == path && ++seen == failAt)
                return CannedReply{500, R"({"message":"Injected failure"})"};
            return std::nullopt;
        };
        apply(f);
        const QList<QPair<QString, QString>> shown = results(f.screen());
        // All six sections are reported even though one failed.
        QCOMPARE(shown.size(), 6);
        for (const auto& [name, text] : shown) {
            if (name == section)
                QCOMPARE(text, result);
        }
        QCOMPARE(shownText(f.screen(), QStringLiteral("doneHeading")),
                 QStringLiteral("Import finished with errors"));
        // Keeps the last row marked failed; with one failure injected, it must be the row for the
        // expected section.
        const QWidget* failedRow = nullptr;
        for (QWidget* row : visibleNamed(f.screen(), QStringLiteral("resultRow")))
            if (row->property("failed").toBool())
                failedRow = row;
        QVERIFY(failedRow);
        QCOMPARE(shownText(failedRow, QStringLiteral("resultTitle")), section);
        // The later sections are still written.
        QCOMPARE(f.app.rows("volunteer_work", QStringLiteral("select=organization")).size(), 1);
    }
};

// Creates the application and runs every test slot; the moc include supplies the meta-object code
// for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestResumeImport)
#include "test_resume_import.moc"
