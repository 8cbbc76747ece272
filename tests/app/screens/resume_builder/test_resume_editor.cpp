// The resume editor through its widgets, in the whole application against the local backend.

#include "resume_screen_helpers.h"

#include "screens/resume_builder/markdown_view.h"
#include "screens/resume_builder/resume_edit_screen.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "widgets/load_failure.h"
#include "widgets/styled_text.h"

#include <widget_helpers.h>

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlin;

namespace {

QLineEdit* titleField(ResumeEditScreen* screen) {
    return findNamed<QLineEdit>(screen, "resumeTitleField");
}
QPlainTextEdit* contentField(ResumeEditScreen* screen) {
    return findNamed<QPlainTextEdit>(screen, "resumeContentField");
}
// Matches each action's data string rather than its visible text, so "copy", "pdf" and "delete"
// pick entries independently of their labels; gives nullptr when no action carries the value.
QAction* menuEntry(ResumeEditScreen* screen, const QString& value) {
    for (QAction* action : screen->menu()->actions())
        if (action->data().toString() == value)
            return action;
    return nullptr;
}
// Gives the text of the snack bar shown on the screen; the cancelled-export check compares it with
// an empty string to mean nothing was shown.
QString snack(ResumeEditScreen* screen) {
    return kit::ui::shownSnackBarText(screen);
}
// Searches only the topmost dialog card and returns the first push button whose visible text
// matches; nullptr when no dialog is open or none matches, which lets waitFor poll until the
// dialog has appeared.
QPushButton* dialogButton(QWidget* anchor, const QString& text) {
    QWidget* card = topDialog(anchor);
    if (!card)
        return nullptr;
    for (auto* button : card->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class TestResumeEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The row is inserted with the second user's token, so it belongs to them; opening it as the
    // fixture's own user must land on the message page, not the editor.
    void anotherUsersResumeIsNotFound() {
        AppFixture app(QStringLiteral("editor-foreign"));
        const test_support::TestUser other = app.api().signUpAndSignIn(test_support::uniqueEmail("other"));
        const QString id =
            app.api()
                .insertRow("resumes", other.accessToken,
                           {{"user_id", other.id}, {"title", "Theirs"}, {"content", "# Secret"}})
                .value("id")
                .toString();
        app.start();
        ResumeEditScreen* screen = openEditor(app, id);
        QCOMPARE(shownPage(screen, "resumeEditBody"), QStringLiteral("resumeEditMessage"));
        QCOMPARE(findNamed<kit::ui::CenteredMessage>(screen, "resumeEditMessage")->text(),
                 QStringLiteral("Resume not found."));
    }

    void aFailedLoadShowsItsWordsAndRetries() {
        AppFixture app(QStringLiteral("editor-load-failure"));
        const QString id = insertResume(app, {{"title", "Mine"}}).value("id").toString();
        bool failing = true;
        // The interceptor reads the local flag by reference, so flipping it later lets the retry's
        // GET reach the backend without installing a new interceptor.
        app.proxy().intercept = [&failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("GET", "/rest/v1/resumes"))
                return CannedReply{500, R"({"message":"Database unavailable"})"};
            return std::nullopt;
        };
        app.start();
        ResumeEditScreen* screen = openEditor(app, id);
        QCOMPARE(shownPage(screen, "resumeEditBody"), QStringLiteral("resumeEditFailure"));
        auto* failure = findNamed<vorlin::LoadFailure>(screen, "resumeEditFailure");
        // The shown text is "Failed to load: " followed by the backend's "message" field from the
        // canned 500 reply.
        QCOMPARE(failure->text(), QStringLiteral("Failed to load: Database unavailable"));

        // Cleared before the click so the retried GET succeeds; QTRY_COMPARE polls because the
        // reload finishes asynchronously.
        failing = false;
        click(findNamed<QAbstractButton>(failure, "resumeEditFailureRetry"));
        QTRY_COMPARE(shownPage(screen, "resumeEditBody"), QStringLiteral("resumeEditor"));
        QCOMPARE(titleField(screen)->text(), QStringLiteral("Mine"));
    }

    void saveStoresUntitledAndTheTextAsTyped() {
        AppFixture app(QStringLiteral("editor-save"));
        const QString id = insertResume(app, {{"title", "Old"}, {"content", "# Old"}}).value("id").toString();
        app.start();
        // Opening the list first and then pushing the editor puts the editor above the list, so
        // the Back button at the end returns to it.
        app.router()->go("/resumes");
        QVERIFY(waitFor([&] { return qobject_cast<ResumesListScreen*>(app.currentPage()); }));
        ResumeEditScreen* screen = nullptr;
        pushLocation(app, QStringLiteral("/resumes/") + id);
        QVERIFY(waitFor([&] {
            screen = qobject_cast<ResumeEditScreen*>(app.currentPage());
            return screen && shownPage(screen, "resumeEditBody") == QStringLiteral("resumeEditor");
        }));
        QCOMPARE(titleField(screen)->text(), QStringLiteral("Old"));
        QCOMPARE(contentField(screen)->toPlainText(), QStringLiteral("# Old"));

        // Leading blank lines, trailing spaces and a trailing blank line check that the body is
        // sent exactly as typed, not trimmed.
        const QString typed = QStringLiteral("\n\n# New  \n\n- a\n\n");
        // A whitespace-only title is sent as "Untitled", as the PATCH body check below shows.
        titleField(screen)->setText("   ");
        contentField(screen)->setPlainText(typed);
        // Holding the PATCH keeps the save in flight so the busy state (isSaving, disabled button,
        // visible progress) can be observed.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("PATCH", "/rest/v1/resumes"); };
        auto* save = findNamed<QPushButton>(screen, "resumeSaveButton");
        click(save);
        QVERIFY(waitFor([&] { return app.proxy().heldCount() == 1; }));
        QVERIFY(screen->isSaving());
        QVERIFY(!save->isEnabled());
        QVERIFY(findNamed<QWidget>(screen, "resumeSaveProgress")->isVisible());
        // The hold is cleared before release so no later PATCH gets held; release then lets the
        // one waiting request through.
        app.proxy().hold = nullptr;
        app.proxy().release();
        QVERIFY(waitFor([&] { return !screen->isSaving(); }));
        QVERIFY(save->isEnabled());
        QCOMPARE(snack(screen), QStringLiteral("Saved."));

        const auto patches = app.proxy().matching("PATCH", "/rest/v1/resumes");
        QCOMPARE(patches.size(), 1);
        // Exactly one PATCH, with the blank title replaced by "Untitled" and the content byte for
        // byte as typed.
        QCOMPARE(patches[0].json().toObject(), (QJsonObject{{"title", "Untitled"}, {"content", typed}}));
        // The inputs keep what was typed, though the resume is read again.
        QVERIFY(waitFor([&] { return app.proxy().count("GET", "/rest/v1/resumes") >= 2; }));
        QCOMPARE(titleField(screen)->text(), QStringLiteral("   "));
        QCOMPARE(contentField(screen)->toPlainText(), typed);

        // Back on the list the new title shows.
        click(findNamed<QAbstractButton>(screen, "appBarBack"));
        QVERIFY(waitFor([&] {
            auto* list = qobject_cast<ResumesListScreen*>(app.currentPage());
            // The list holds only this resume, so its stored title "Untitled" is the only row.
            return list && shownTitles(list) == QStringList{"Untitled"};
        }));
    }

    void previewAndCopyUseTheUnsavedText() {
        AppFixture app(QStringLiteral("editor-preview"));
        const QString id = insertResume(app, {{"content", "# Stored"}}).value("id").toString();
        app.start();
        ResumeEditScreen* screen = openEditor(app, id);
        // Set without saving; preview and copy must both use this text, not the stored "# Stored".
        contentField(screen)->setPlainText("# Unsaved\n\nText");
        auto* toggle = findNamed<QAbstractButton>(screen, "resumePreviewToggle");
        // The tooltip names the mode the toggle switches to: "Preview" while editing, "Edit" while
        // previewing.
        QCOMPARE(toggle->toolTip(), QStringLiteral("Preview"));
        click(toggle);
        QVERIFY(screen->isPreview());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Edit"));
        auto* preview = findNamed<MarkdownView>(screen, "resumePreview");
        QVERIFY(preview->isVisible());
        // The rendered view drops the heading mark and the blank line: "# Unsaved\n\nText" reads
        // back as "Unsaved\nText".
        QCOMPARE(preview->toPlainText(), QStringLiteral("Unsaved\nText"));
        QVERIFY(titleField(screen)->isVisible());
        click(toggle);
        // Toggling back restores the raw markdown in the editor, unchanged by the round trip
        // through preview.
        QCOMPARE(contentField(screen)->toPlainText(), QStringLiteral("# Unsaved\n\nText"));

        // Copy places the raw markdown, not the rendered text, on the fake clipboard, and the
        // PATCH count of zero shows it does not save.
        menuEntry(screen, "copy")->trigger();
        QCOMPARE(app.fakes().clipboard->text(), QStringLiteral("# Unsaved\n\nText"));
        QCOMPARE(snack(screen), QStringLiteral("Copied as markdown."));
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/resumes"), 0);
    }

    void exportWritesTheFile() {
        AppFixture app(QStringLiteral("editor-export"));
        // The empty title makes the save dialog suggest "Resume.pdf".
        const QString id =
            insertResume(app, {{"title", ""}, {"content", "# Jane\n\nText"}}).value("id").toString();
        app.start();
        ResumeEditScreen* screen = openEditor(app, id);
        auto& picker = *app.fakes().filePicker;
        QTemporaryDir dir;

        // Cancelled: nothing.
        picker.nextSavePath.reset();
        click(findNamed<QPushButton>(screen, "resumeExportButton"));
        QVERIFY(waitFor([&] { return picker.saveCalls.size() == 1; }));
        QCOMPARE(picker.saveCalls[0].dialogTitle, QStringLiteral("Save resume PDF"));
        QCOMPARE(picker.saveCalls[0].suggestedName, QStringLiteral("Resume.pdf"));
        QCOMPARE(picker.saveCalls[0].allowedExtensions, QStringList{"pdf"});
        // The short wait gives a late snack bar time to appear before asserting none was shown.
        QTest::qWait(50);
        QCOMPARE(snack(screen), QString());

        const QString path = dir.filePath("out.pdf");
        // " A/B " yields the suggested name "A-B.pdf": the surrounding spaces are trimmed and the
        // slash becomes a hyphen.
        titleField(screen)->setText(" A/B ");
        picker.nextSavePath = path;
        // The "pdf" menu entry reaches the same export as the button; its call is the second one
        // recorded by the picker.
        menuEntry(screen, "pdf")->trigger();
        QVERIFY(waitFor([&] { return snack(screen) == QStringLiteral("Saved to ") + path; }));
        QCOMPARE(picker.saveCalls[1].suggestedName, QStringLiteral("A-B.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The page box may be written as integers or with trailing zero decimals, such as "612.0".
        QVERIFY(QString::fromLatin1(bytes).contains(
            QRegularExpression("/MediaBox \\[0 0 612(\\.0+)? 792(\\.0+)?\\]")));
        // Cleared so the next wait reads the failure snack, not the earlier "Saved to" one.
        kit::ui::clearSnackBars(screen);

        // The folder does not exist, so the write fails and the snack starts with "PDF export
        // failed: ".
        picker.nextSavePath = dir.filePath("missing-folder/out.pdf");
        click(findNamed<QPushButton>(screen, "resumeExportButton"));
        QVERIFY(waitFor([&] { return snack(screen).startsWith(QStringLiteral("PDF export failed: ")); }));
    }

    void deleteAsksFirst() {
        AppFixture app(QStringLiteral("editor-delete"));
        const QString kept = insertResume(app, {{"title", "Kept"}}).value("id").toString();
        const QString id = insertResume(app, {{"title", "Gone"}, {"created_at", "2030-01-01T00:00:00+00:00"}})
                               .value("id")
                               .toString();
        app.start();
        ResumeEditScreen* screen = openEditor(app, id);

        // The dialog is opened three times: dismissed by Cancel, dismissed by a click on the
        // barrier, then confirmed by Delete.
        menuEntry(screen, "delete")->trigger();
        QVERIFY(waitFor([&] { return dialogButton(screen, "Cancel") != nullptr; }));
        { qDebug() << "cancel" << kit::ui::openDialogCards(screen).size(); }
        click(dialogButton(screen, "Cancel"));
        QTest::qWait(100);
        qDebug() << "after" << kit::ui::openDialogCards(screen).size();
        QVERIFY(waitFor([&] { return topDialog(screen) == nullptr; }));

        menuEntry(screen, "delete")->trigger();
        QVERIFY(waitFor([&] { return topDialog(screen) != nullptr; }));
        // A click at (4, 4) lands on the barrier outside the card and dismisses the dialog the
        // same way Cancel does.
        QTest::mouseClick(findNamed<QWidget>(app.window(), "dialogBarrier"), Qt::LeftButton, {},
                          QPoint(4, 4));
        QVERIFY(waitFor([&] { return topDialog(screen) == nullptr; }));
        QTest::qWait(50);
        // Neither dismissal sent a DELETE or moved the router away from the editor.
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/resumes"), 0);
        QCOMPARE(app.router()->currentLocation(), QStringLiteral("/resumes/") + id);

        menuEntry(screen, "delete")->trigger();
        QVERIFY(waitFor([&] { return dialogButton(screen, "Delete") != nullptr; }));
        // Confirming deletes the resume and pops back to "/resumes", where only "Kept" remains.
        click(dialogButton(screen, "Delete"));
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/resumes"); }));
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/resumes"), 1);
        QVERIFY(waitFor([&] {
            auto* list = qobject_cast<ResumesListScreen*>(app.currentPage());
            return list && shownTitles(list) == QStringList{"Kept"};
        }));
        Q_UNUSED(kept);
    }

    // Edits left unsaved ask before the editor goes, by Back, the rail or closing the window.
    void leavingWithEditsAsks_data() {
        // "how" is back, rail or close; "choice" is a button suffix (Save, Discard, Cancel) or a
        // key (return, escape); "stored" expects the edit in the backend; "left" expects the
        // editor gone.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("left");
        QTest::newRow("Back, Save") << "back"
                                    << "Save" << true << true;
        // Return saves because focus starts on the Save button, as checked below.
        QTest::newRow("Back, Return") << "back"
                                      << "return" << true << true;
        QTest::newRow("Back, Discard") << "back"
                                       << "Discard" << false << true;
        QTest::newRow("Back, Cancel") << "back"
                                      << "Cancel" << false << false;
        // Escape behaves like Cancel: nothing is stored and the editor stays.
        QTest::newRow("Back, Escape") << "back"
                                      << "escape" << false << false;
        QTest::newRow("rail, Discard") << "rail"
                                       << "Discard" << false << true;
        QTest::newRow("rail, Save") << "rail"
                                    << "Save" << true << true;
        QTest::newRow("closing the window, Cancel") << "close"
                                                    << "Cancel" << false << false;
        QTest::newRow("closing the window, Save") << "close"
                                                  << "Save" << true << true;
    }

    void leavingWithEditsAsks() {
        QFETCH(QString, how);
        QFETCH(QString, choice);
        QFETCH(bool, stored);
        QFETCH(bool, left);
        AppFixture app(QStringLiteral("editor-leave"));
        const QString id =
            insertResume(app, {{"title", "Backend CV"}, {"content", "# Old"}}).value("id").toString();
        app.start();
        app.router()->go("/resumes");
        QVERIFY(waitFor([&] { return qobject_cast<ResumesListScreen*>(app.currentPage()); }));
        pushLocation(app, QStringLiteral("/resumes/") + id);
        ResumeEditScreen* screen = nullptr;
        QVERIFY(waitFor([&] {
            screen = qobject_cast<ResumeEditScreen*>(app.currentPage());
            return screen && shownPage(screen, "resumeEditBody") == QStringLiteral("resumeEditor");
        }));
        // Leaving may destroy the screen, so the guarded pointer lets the later wait tell a
        // deleted screen from one still shown.
        QPointer<ResumeEditScreen> alive(screen);
        contentField(screen)->setFocus();
        contentField(screen)->moveCursor(QTextCursor::End);
        // Typed as key events at the end of "# Old", giving "# Old and new".
        QTest::keyClicks(contentField(screen), " and new");

        if (how == "back")
            click(findNamed<QAbstractButton>(screen, "appBarBack"));
        else if (how == "rail")
            click(findNamed<QWidget>(app.window(), "nav_dashboard"));
        else
            app.window()->close();
        QWidget* card = nullptr;
        QVERIFY(waitFor([&] { return (card = topDialog(screen)) != nullptr; }));
        QCOMPARE(findNamed<StyledText>(card, "unsavedChangesTitle")->text(),
                 QStringLiteral("Unsaved changes"));
        QCOMPARE(findNamed<StyledText>(card, "unsavedChangesMessage")->text(),
                 QStringLiteral("Your changes to Backend CV are not saved."));
        QCOMPARE(QApplication::focusWidget(), findNamed<QWidget>(card, "unsavedChangesSave"));
        // The dialog is shown while the editor is still the current page; leaving waits for the
        // choice.
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(screen));

        if (choice == "escape")
            QTest::keyClick(card, Qt::Key_Escape);
        else if (choice == "return")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            click(findNamed<QPushButton>(card, "unsavedChanges" + choice));
        // Reads the row by id from the backend, so the check sees what was stored rather than what
        // the editor shows.
        const auto storedContent = [&] {
            return app.rows("resumes", "id=eq." + id)[0].toObject()["content"].toString();
        };
        if (stored)
            QVERIFY(waitFor([&] { return storedContent() == QStringLiteral("# Old and new"); }));
        if (left) {
            // Closing waits for the window to hide; other ways wait until the screen is destroyed
            // or is no longer the current page.
            if (how == "close")
                QVERIFY(waitFor([&] { return !app.window()->isVisible(); }));
            else
                QVERIFY(waitFor([&] { return !alive || app.currentPage() != screen; }));
        } else {
            // After a short wait the editor is still current, the window is open and the typed
            // text is kept.
            QTest::qWait(50);
            QCOMPARE(app.currentPage(), static_cast<QWidget*>(screen));
            QVERIFY(app.window()->isVisible());
            QCOMPARE(contentField(screen)->toPlainText(), QStringLiteral("# Old and new"));
        }
        if (!stored) {
            // Not stored means no PATCH was sent at all and the backend still holds "# Old".
            QTest::qWait(50);
            QCOMPARE(app.proxy().count("PATCH", "/rest/v1/resumes"), 0);
            QCOMPARE(storedContent(), QStringLiteral("# Old"));
        }
    }

    // A save that fails keeps the editor with its text; a saved editor leaves without a word.
    void failedSaveKeepsTheEditorAndTheText() {
        AppFixture app(QStringLiteral("editor-leave-fail"));
        const QString id = insertResume(app, {{"title", "CV"}, {"content", "# Old"}}).value("id").toString();
        app.start();
        app.router()->go("/resumes");
        QVERIFY(waitFor([&] { return qobject_cast<ResumesListScreen*>(app.currentPage()); }));
        pushLocation(app, QStringLiteral("/resumes/") + id);
        ResumeEditScreen* screen = nullptr;
        QVERIFY(waitFor([&] {
            screen = qobject_cast<ResumeEditScreen*>(app.currentPage());
            return screen && shownPage(screen, "resumeEditBody") == QStringLiteral("resumeEditor");
        }));
        bool failing = true;
        // Only PATCH fails, with 503, while the flag is set; loading is unaffected.
        app.proxy().intercept = [&failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("PATCH", "/rest/v1/resumes"))
                return CannedReply{503, R"({"message":"Service unavailable"})"};
            return std::nullopt;
        };
        titleField(screen)->setFocus();
        // Appended to "CV", giving "CV 2".
        QTest::keyClicks(titleField(screen), " 2");
        click(findNamed<QAbstractButton>(screen, "appBarBack"));
        QWidget* card = nullptr;
        QVERIFY(waitFor([&] { return (card = topDialog(screen)) != nullptr; }));
        click(findNamed<QPushButton>(card, "unsavedChangesSave"));
        QVERIFY(
            waitFor([&] { return snack(screen) == QStringLiteral("Failed to save: Service unavailable"); }));
        QVERIFY(waitFor([&] { return !topDialog(screen); }));
        // After the failed save the dialog closes, but the editor stays current with the unsaved
        // title intact.
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(screen));
        QCOMPARE(titleField(screen)->text(), QStringLiteral("CV 2"));

        failing = false;
        // With the flag cleared the editor's own Save button succeeds and the backend row now
        // holds "CV 2".
        click(findNamed<QPushButton>(screen, "resumeSaveButton"));
        QVERIFY(waitFor([&] { return snack(screen) == QStringLiteral("Saved."); }));
        QCOMPARE(app.rows("resumes", "id=eq." + id)[0].toObject()["title"].toString(),
                 QStringLiteral("CV 2"));
        click(findNamed<QAbstractButton>(screen, "appBarBack"));
        // This wait passes only if Back reaches the list without needing a choice in a dialog.
        QVERIFY(waitFor([&] { return qobject_cast<ResumesListScreen*>(app.currentPage()); }));
    }
};

// Generates the main function that runs every private slot of the class, including each data row.
QTEST_MAIN(TestResumeEditor)
#include "test_resume_editor.moc"
