// A company's page left with notes typed and not stored, and the Overview's "Edit Notes" while the
// backend fails, through the router in the whole application against the local backend.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "screens/companies/company_detail_screen.h"
#include "screens/companies/tabs/notes_tab.h"
#include "widgets/styled_text.h"

#include <ui/snack_bar.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using vorlin::CompaniesListScreen;
using vorlin::CompanyDetailScreen;

namespace {

// Reads the notes straight from the stored row, filtered by id, rather than from the page; it
// takes element 0, so the company must exist.
QString storedNotes(AppFixture& app, const QString& id) {
    return app.rows("companies", "id=eq." + id)[0].toObject()["notes"].toString();
}

// Counts the PATCH requests the proxy saw on the companies endpoint, that is, how many times notes
// were sent to be stored.
int notesPatches(AppFixture& app) {
    return app.proxy().count("PATCH", "/rest/v1/companies");
}

QPlainTextEdit* notesField(CompanyDetailScreen* page) {
    return findNamed<QPlainTextEdit>(page, "notesField");
}

// Types `text` at the end of the Notes tab's field.
void typeNotes(CompanyDetailScreen* page, const QString& text) {
    // The Notes tab is shown first because the field lives there; moving to the end makes the
    // typed text append, so "Old" plus " and new" gives "Old and new".
    showCompanyTab(page, "Notes");
    QPlainTextEdit* field = notesField(page);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, text);
}

QString styledText(QWidget* root, const char* name) {
    auto* text = findNamed<vorlin::StyledText>(root, name);
    return text ? text->text() : QStringLiteral("<none>");
}

// Leaves the page as the user would: "back" (the app bar's arrow), "rail" (the navigation's
// Dashboard), "go" (a route change) or "close" (the window).
void leave(AppFixture& app, CompanyDetailScreen* page, const QString& how) {
    // Any value other than the three named ones closes the window, which is how "close" is
    // handled.
    if (how == "back")
        click(findNamed<QWidget>(page, "appBarBack"));
    else if (how == "rail")
        click(findNamed<QWidget>(app.window(), "nav_dashboard"));
    else if (how == "go")
        app.router()->go("/interviews");
    else
        app.window()->close();
}

// "return" goes to whichever widget has focus, which the test expects to be Save; other choices
// click the button named "unsavedNotes" plus the choice, e.g. "unsavedNotesSave".
void answer(QWidget* card, const QString& choice) {
    if (choice == "escape")
        QTest::keyClick(card, Qt::Key_Escape);
    else if (choice == "return")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
        click(findNamed<QPushButton>(card, "unsavedNotes" + choice));
}

} // namespace

class TestUnsavedNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // stored means the notes must reach the backend, left means the page must be gone; Save and
    // Return do both, Discard only leaves, Cancel and Escape do neither.
    void leavingWithUnsavedNotesAsks_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("tab"); // shown when leaving
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("left");
        QTest::newRow("Back, Save") << "back"
                                    << "Notes"
                                    << "Save" << true << true;
        QTest::newRow("Back, Return") << "back"
                                      << "Notes"
                                      << "return" << true << true;
        QTest::newRow("Back, Discard") << "back"
                                       << "Notes"
                                       << "Discard" << false << true;
        QTest::newRow("Back, Cancel") << "back"
                                      << "Notes"
                                      << "Cancel" << false << false;
        QTest::newRow("Back, Escape") << "back"
                                      << "Notes"
                                      << "escape" << false << false;
        // Leaving from a tab other than Notes still asks, so the prompt does not depend on which
        // tab is shown.
        QTest::newRow("Back from another tab, Save") << "back"
                                                     << "Contacts"
                                                     << "Save" << true << true;
        QTest::newRow("navigation, Save") << "rail"
                                          << "Notes"
                                          << "Save" << true << true;
        QTest::newRow("navigation, Cancel") << "rail"
                                            << "Overview"
                                            << "Cancel" << false << false;
        QTest::newRow("route change, Discard") << "go"
                                               << "Notes"
                                               << "Discard" << false << true;
        // Closing the window asks too, and Save lets it close once the notes are stored.
        QTest::newRow("closing the window, Save") << "close"
                                                  << "Notes"
                                                  << "Save" << true << true;
        QTest::newRow("closing the window, Cancel") << "close"
                                                    << "Activity"
                                                    << "Cancel" << false << false;
    }
    void leavingWithUnsavedNotesAsks() {
        QFETCH(QString, how);
        QFETCH(QString, tab);
        QFETCH(QString, choice);
        QFETCH(bool, stored);
        QFETCH(bool, left);
        AppFixture app(QStringLiteral("notes-leave"));
        // The expected message below repeats the name with its ampersand as typed, so the name
        // must reach the dialog unchanged.
        const QString id = app.insertCompany({{"name", "Acme & Sons"}, {"notes", "Old"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openCompanyPage(app, "Acme & Sons");
        // Leaving may delete the page, so a guarded pointer lets the later check tell a destroyed
        // page apart.
        QPointer<CompanyDetailScreen> alive(page);
        typeNotes(page, " and new");
        showCompanyTab(page, tab);

        leave(app, page, how);
        QWidget* card = waitForDialog(page);
        QCOMPARE(styledText(card, "unsavedNotesTitle"), QStringLiteral("Unsaved notes"));
        QCOMPARE(styledText(card, "unsavedNotesMessage"),
                 QStringLiteral("Your notes for Acme & Sons are not saved."));
        // Save holds the focus when the dialog opens, which is what makes the "return" choice
        // store the notes.
        QCOMPARE(QApplication::focusWidget(), findNamed<QWidget>(card, "unsavedNotesSave"));
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(page));
        // Until an answer is given, the page stays current and nothing has been sent.
        QCOMPARE(notesPatches(app), 0);

        answer(card, choice);
        // Every choice, Cancel and Escape included, must close the dialog.
        QVERIFY(waitForNoDialog(page));
        if (stored)
            QTRY_COMPARE(storedNotes(app, id), QStringLiteral("Old and new"));
        if (left) {
            if (how == "close")
                QTRY_VERIFY(!app.window()->isVisible());
            else
                QTRY_VERIFY(!alive || app.currentPage() != page);
        } else {
            // A short wait gives a late navigation the chance to happen before checking the page
            // stayed.
            QTest::qWait(50);
            QCOMPARE(app.currentPage(), static_cast<QWidget*>(page));
            QVERIFY(app.window()->isVisible());
            // The typed text survives a cancelled leave, even when another tab was shown when
            // leaving.
            QVERIFY(showCompanyTab(page, "Notes"));
            QCOMPARE(notesField(page)->toPlainText(), QStringLiteral("Old and new"));
        }
        if (!stored) {
            // Gives a late PATCH time to show up before checking none was sent.
            QTest::qWait(50);
            QCOMPARE(notesPatches(app), 0);
            QCOMPARE(storedNotes(app, id), QStringLiteral("Old"));
        } else {
            // Exactly one PATCH: leaving after the save does not send the notes again.
            QCOMPARE(notesPatches(app), 1);
        }
        if (how == "back" && left)
            QVERIFY(qobject_cast<CompaniesListScreen*>(app.currentPage()));
        if (how == "rail" && left)
            QCOMPARE(app.router()->currentLocation(), QString("/dashboard"));
    }

    // A save that fails keeps the user on the page with the text and shows why; asked again, a save
    // that works then leaves.
    void failedSaveKeepsThePageAndTheText() {
        AppFixture app(QStringLiteral("notes-leave-fail"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"notes", "Old"}})["id"].toString();
        // Captured by reference, so setting it false later lets PATCH requests through without
        // replacing the interceptor.
        bool failing = true;
        app.proxy().intercept = [&failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("PATCH", "/rest/v1/companies"))
                return CannedReply{503, R"({"message":"Service unavailable"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openCompanyPage(app, "Acme");
        typeNotes(page, "!");
        showCompanyTab(page, "Overview");

        click(findNamed<QWidget>(page, "appBarBack"));
        click(findNamed<QPushButton>(waitForDialog(page), "unsavedNotesSave"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(page), QStringLiteral("Error saving: Service unavailable"));
        // The failed save still closes the prompt, while the page stays current.
        QVERIFY(waitForNoDialog(page));
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(page));
        QVERIFY(findNamed<vorlin::NotesTab>(page, "notesTab"));
        // The text typed before the failed save is still in the field.
        QCOMPARE(notesField(page)->toPlainText(), QStringLiteral("Old!"));
        // The Save button still showing means the notes still count as unsaved, so the next Back
        // asks again.
        QVERIFY(findNamed<QPushButton>(page, "notesSaveButton")->isVisible());
        QCOMPARE(storedNotes(app, id), QStringLiteral("Old"));

        failing = false;
        click(findNamed<QWidget>(page, "appBarBack"));
        click(findNamed<QPushButton>(waitForDialog(page), "unsavedNotesSave"));
        // With failures off, the same steps store the notes and reach the companies list.
        QTRY_VERIFY(qobject_cast<CompaniesListScreen*>(app.currentPage()));
        QCOMPARE(storedNotes(app, id), QStringLiteral("Old!"));
    }

    // Nothing to lose, nothing asked: a click in the field, text typed back to what is stored, notes
    // saved in the tab, or a sign-out the user did not make on this page.
    void leavingWithNothingUnsavedAsksNothing_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("click in the field") << "click";
        QTest::newRow("typed and removed") << "undone";
        QTest::newRow("saved in the tab") << "saved";
        QTest::newRow("signed out") << "signed out";
    }
    void leavingWithNothingUnsavedAsksNothing() {
        QFETCH(QString, what);
        AppFixture app(QStringLiteral("notes-leave-quiet"));
        app.insertCompany({{"name", "Acme"}, {"notes", "Old"}});
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openCompanyPage(app, "Acme");
        QPointer<CompanyDetailScreen> alive(page);
        showCompanyTab(page, "Notes");
        if (what == "click") {
            // A click shows the tab's Save button, yet leaving must not ask: what counts is text
            // differing from the stored notes, not the button.
            QTest::mouseClick(notesField(page)->viewport(), Qt::LeftButton);
            QVERIFY(findNamed<QPushButton>(page, "notesSaveButton")->isVisible());
        } else if (what == "undone") {
            typeNotes(page, "x");
            // Removing the typed "x" brings the text back to "Old", the same as what is stored.
            QTest::keyClick(notesField(page), Qt::Key_Backspace);
        } else {
            typeNotes(page, " and new");
        }
        if (what == "saved") {
            click(findNamed<QWidget>(page, "notesSaveButton"));
            // The Save button hides once the notes are stored, the point from which nothing is
            // unsaved.
            QTRY_VERIFY(findNamed<QPushButton>(page, "notesSaveButton")->isHidden());
        }
        if (what == "signed out") {
            // A sign-out made through the client, not on this page, must reach the login route
            // without the prompt even though " and new" is unsaved.
            awaitVoid(app.client()->auth().signOut());
            QTRY_COMPARE(app.router()->currentLocation(), QString("/login"));
        } else {
            click(findNamed<QWidget>(page, "appBarBack"));
            QTRY_VERIFY(qobject_cast<CompaniesListScreen*>(app.currentPage()));
        }
        // Waits so that a dialog opening late would still be caught.
        QTest::qWait(50);
        QVERIFY(!topDialog(app.window()));
    }

    // "Edit Notes" stays open while it saves; a failure keeps it with the text and the error, and Save
    // can be pressed again.
    void editNotesKeepsItsTextWhenTheSaveFails() {
        AppFixture app(QStringLiteral("notes-editor-fail"));
        const QString id = app.insertCompany({{"name", "Acme"}, {"notes", "Old"}})["id"].toString();
        bool failing = true;
        app.proxy().intercept = [&failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (failing && r.is("PATCH", "/rest/v1/companies"))
                return CannedReply{503, R"({"message":"Service unavailable"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        CompanyDetailScreen* page = openCompanyPage(app, "Acme");
        click(findNamed<QWidget>(page, "editNotesButton"));
        QWidget* card = waitForDialog(page);
        auto* field = findNamed<QPlainTextEdit>(card, "notesEditorField");
        // The editor's field has the focus as soon as the dialog opens.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        field->setPlainText("New notes");
        auto* save = findNamed<QPushButton>(card, "notesEditorSave");
        click(save);

        // This path prefixes "Error: ", while the leave prompt's failed save shows "Error saving:
        // ".
        QTRY_COMPARE(kit::ui::shownSnackBarText(page), QStringLiteral("Error: Service unavailable"));
        // The editor stays the top dialog after the failure instead of closing.
        QCOMPARE(topDialog(page), card);
        QCOMPARE(field->toPlainText(), QStringLiteral("New notes"));
        // Retried because Save is enabled again only once the failed request has finished.
        QTRY_VERIFY(save->isEnabled());
        // The overview keeps the stored text until a save succeeds.
        QCOMPARE(styledText(page, "overviewNotes"), QStringLiteral("Old"));
        QCOMPARE(storedNotes(app, id), QStringLiteral("Old"));

        // Tried again: open while the save is under way, closed once it is stored.
        failing = false;
        // Holding the PATCH in the proxy keeps the save under way, so the dialog can be checked
        // while it waits.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("PATCH", "/rest/v1/companies"); };
        click(save);
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        // A short wait gives the dialog time to close if it closed before the reply.
        QTest::qWait(20);
        QCOMPARE(topDialog(page), card);
        // The hold is cleared before release, so no further matching request is held.
        app.proxy().hold = nullptr;
        app.proxy().release();
        QVERIFY(waitForNoDialog(page));
        // The dialog closes only after the save has completed, so a direct read already sees the
        // new notes.
        QCOMPARE(storedNotes(app, id), QStringLiteral("New notes"));
        // The overview may take its new text after the dialog closes, hence the retry.
        QTRY_COMPARE(styledText(page, "overviewNotes"), QStringLiteral("New notes"));
    }
};

// A full QApplication is needed because these tests drive windows, focus, keys and clicks.
QTEST_MAIN(TestUnsavedNotes)
#include "test_unsaved_notes.moc"
