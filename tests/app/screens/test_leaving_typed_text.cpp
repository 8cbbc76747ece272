// Every page with an input, and a dialog, left every way there is after a change: the question comes,
// and "Keep editing" (or a self-saving page's "Cancel") keeps the page with what was typed. Untouched, or
// typed and erased, the page goes at once.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/auth/profile_setup_screen.h"
#include "widgets/styled_text.h"

#include <async/async.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Which confirmation a leave brings up. It chooses the question's object names and the expected
// label of its keep button in leavingAChangedInputAsks.
enum class Question {
    page,     // "Unsaved changes" with "Discard" and "Keep editing"
    ownWords, // a self-saving page's own "Unsaved changes" with "Discard", "Cancel" and "Save"
    dialog,   // "Discard changes?" with "Keep editing" and "Discard"
};

// signedIn sets the fixture option and whether rows are seeded. start is where the app begins, and
// pushed lists locations pushed on top in order, with ":resume" replaced by the seeded resume's
// id.
struct Page {
    bool signedIn = true;
    QString start;
    QStringList pushed;
    // The input to change once the page is shown.
    QString field;
    // Run before the change: to the form the field is on.
    std::function<void(AppFixture&)> open = {};
    // Question::page is the default; self-saving pages and the dialog override it.
    Question question = Question::page;
    // What a press on the rail, the back arrow or the link goes to, when the page has one.
    QString rail = QStringLiteral("nav_dashboard");
    QString link = {};
    // false removes both "back arrow" and "Alt+Left" from the ways.
    bool hasBack = true;
};

// Clicks Next and waits until the step has grown by exactly one.
void next(AppFixture& app) {
    auto* wizard = qobject_cast<vorlin::ProfileSetupScreen*>(app.currentPage());
    QVERIFY(wizard);
    const int step = wizard->currentStep();
    click(findNamed<QWidget>(wizard, "setupNextButton"));
    QTRY_COMPARE(wizard->currentStep(), step + 1);
}

// Any name not matched earlier falls through to the Add Company dialog, which is how "Add Company
// dialog" in pages resolves.
Page pageFor(const QString& name) {
    if (name == "sign-up")
        return {.signedIn = false,
                .start = "/login",
                .pushed = {"/signup"},
                .field = "signupEmailField",
                .rail = {},
                .link = "signInLink"};
    if (name.startsWith("wizard step ")) {
        // The last character is the step number: "wizard step 2" gives 2, and so field
        // "setupLinkedInField". Entry 0 is never reached by the listed names.
        const int step = name.back().digitValue();
        static const char* const fields[] = {"", "setupPhoneField", "setupLinkedInField",
                                             "setupSummaryField"};
        return {.start = "/profile-setup",
                .pushed = {},
                .field = fields[step],
                .open =
                    [step](AppFixture& app) {
                        findNamed<QLineEdit>(app.currentPage(), "setupNameField")->setText("Jo");
                        // Next is clicked step - 1 times after the name is filled, so step 3 takes
                        // two clicks from step 1.
                        for (int i = 1; i < step; ++i)
                            next(app);
                    },
                .rail = {},
                // Its back arrow goes to the step before, within the page.
                .hasBack = false};
    }
    if (name == "Build Resume")
        return {.start = "/resumes", .pushed = {"/resumes/new"}, .field = "resumePasteField"};
    if (name == "profile header form")
        return {.start = "/profile",
                .pushed = {},
                .field = "profileLocationField",
                .open =
                    [](AppFixture& app) {
                        QWidget* edit = nullptr;
                        QVERIFY(waitFor([&] {
                            edit = findNamed<QWidget>(app.currentPage(), "profileEdit");
                            return edit && edit->isVisible();
                        }));
                        click(edit);
                    },
                .question = Question::ownWords,
                .hasBack = false};
    if (name == "AI key settings")
        return {.start = "/settings",
                .pushed = {"/settings/anthropic"},
                .field = "anthropicKeyField",
                .question = Question::ownWords};
    if (name == "reminder settings")
        // Its phone field shows with SMS reminders on (seeded so).
        return {.start = "/settings",
                .pushed = {"/settings/notifications"},
                .field = "phoneField",
                .question = Question::ownWords};
    if (name == "resume editor")
        return {.start = "/resumes",
                .pushed = {"/resumes/:resume"},
                .field = "resumeContentField",
                .question = Question::ownWords};
    // A dialog over a page: Add Company.
    return {.start = "/companies",
            .pushed = {},
            .field = "companyNameField",
            .open =
                [](AppFixture& app) {
                    // Either the add button or the floating add button may be the visible one; the
                    // loop waits for whichever shows.
                    QWidget* add = nullptr;
                    QVERIFY(waitFor([&] {
                        add = findNamed<QWidget>(app.currentPage(), "addCompanyButton");
                        if (!add || !add->isVisible())
                            add = findNamed<QWidget>(app.currentPage(), "addCompanyFab");
                        return add && add->isVisible();
                    }));
                    click(add);
                    // Waiting for the dialog lets shownField look inside it instead of the page.
                    QVERIFY(waitFor([&] { return topDialog(app.window()) != nullptr; }));
                },
            .question = Question::dialog,
            .hasBack = false};
}

// Returns an empty string for widgets that are neither kind of editor.
QString valueOf(QWidget* input) {
    if (auto* edit = qobject_cast<QLineEdit*>(input))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(input))
        return edit->toPlainText();
    return {};
}

// The page's field, once it is shown: the page's, or the open dialog's.
QWidget* shownField(AppFixture& app, const QString& name) {
    QWidget* field = nullptr;
    waitFor([&] {
        // Prefers the top dialog, so a field inside a dialog is found even when the page has one
        // of the same name.
        QWidget* root = topDialog(app.window()) ? topDialog(app.window()) : app.currentPage();
        field = findNamed<QWidget>(root, name);
        return field && field->isVisible() && field->isEnabled();
    });
    return field;
}

// Order matters: the data function uses the first way for the untouched row and the last, always
// "Ctrl+Q", for the erased row. For example, the wizard has no back, rail or link, so its first
// way is "window close".
QStringList waysFor(const Page& page) {
    QStringList ways;
    if (page.hasBack)
        ways << "back arrow"
             << "Alt+Left";
    // Over a dialog the barrier covers the rail, and the focus stays in the dialog.
    if (!page.rail.isEmpty() && page.question != Question::dialog)
        ways << "rail";
    if (!page.link.isEmpty())
        ways << "link";
    if (page.question == Question::dialog)
        ways << "Escape";
    ways << "window close"
         << "Ctrl+Q";
    return ways;
}

// Each entry is resolved by pageFor; the last one reaches the fall-through case.
const QStringList pages{"sign-up",       "wizard step 1",       "wizard step 2",   "wizard step 3",
                        "Build Resume",  "profile header form", "AI key settings", "reminder settings",
                        "resume editor", "Add Company dialog"};

} // namespace

class TestLeavingTypedText : public QObject {
    Q_OBJECT

    // The fixture window's Quit, as the program's File menu has it.
    static void addQuit(QWidget* window) {
        // The action lives on the window, so its shortcut works wherever focus is inside it.
        // closeAllWindows sends each window a close event, the same path as "window close".
        auto* quit = new QAction(QStringLiteral("Quit"), window);
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
        window->addAction(quit);
    }

    // The page's back arrow, once it shows.
    static QWidget* backArrow(AppFixture& app) {
        QWidget* shown = nullptr;
        // Either object name may be the back arrow. If several are visible the last one found is
        // used, and null is returned when none shows before the wait ends.
        waitFor([&] {
            for (const char* name : {"signupBackButton", "appBarBack"})
                for (auto* back : app.currentPage()->findChildren<QWidget*>(name))
                    if (back->isVisible())
                        shown = back;
            return shown != nullptr;
        });
        return shown;
    }

    static void leave(AppFixture& app, const QString& way, const Page& page) {
        // Focus is captured first, so keys go to the edited field rather than to whatever the wait
        // might leave focused.
        QWidget* focus = QApplication::focusWidget();
        if (way == "back arrow") {
            QWidget* back = backArrow(app);
            QVERIFY(back);
            click(back);
        } else if (way == "Alt+Left") {
            QVERIFY(backArrow(app));
            // Waiting for the arrow must not have moved focus, or Alt+Left would be sent somewhere
            // other than the field.
            QCOMPARE(QApplication::focusWidget(), focus);
            QTest::keyClick(focus, Qt::Key_Left, Qt::AltModifier);
        } else if (way == "rail") {
            // Tab on to the rail and Return, as from the keyboard.
            auto* item = app.window()->findChild<QWidget*>(page.rail);
            QVERIFY(item);
            // Focus is set with TabFocusReason, as if the user had tabbed onto the rail item.
            item->setFocus(Qt::TabFocusReason);
            QTest::keyClick(item, Qt::Key_Return);
        } else if (way == "link") {
            click(findNamed<QWidget>(app.currentPage(), page.link));
        } else if (way == "Escape") {
            QTest::keyClick(focus, Qt::Key_Escape);
        } else if (way == "window close") {
            app.window()->close();
        } else {
            // Sent to the field, Ctrl+Q reaches the window's Quit action added by addQuit.
            QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
        }
    }

private Q_SLOTS:
    void leavingAChangedInputAsks_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("change"); // "typed", "erased" (typed and erased), "none"
        // Every way is tried with text typed. Each page also gets one untouched row, using its
        // first way, and one typed-and-erased row, using its last. For sign-up that is five typed
        // rows (back arrow, Alt+Left, link, window close, Ctrl+Q) plus two.
        for (const QString& name : pages) {
            const QStringList ways = waysFor(pageFor(name));
            for (const QString& way : ways)
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(way)) << name << way << "typed";
            QTest::addRow("%s untouched, %s", qPrintable(name), qPrintable(ways.first()))
                << name << ways.first() << "none";
            QTest::addRow("%s typed and erased, %s", qPrintable(name), qPrintable(ways.last()))
                << name << ways.last() << "erased";
        }
    }

    void leavingAChangedInputAsks() {
        QFETCH(QString, page);
        QFETCH(QString, way);
        QFETCH(QString, change);
        const Page shown = pageFor(page);
        AppFixture app(QStringLiteral("leaving-typed-text"),
                       AppFixture::Options{.windowSize = QSize(1100, 760), .signedIn = shown.signedIn});
        QString resume;
        // The resume row feeds ":resume" for the resume editor, and sms_enabled makes the reminder
        // page show its phone field.
        if (shown.signedIn) {
            resume =
                app.insertRow("resumes", {{"title", "Engineer CV"}, {"content", "# Ada"}})["id"].toString();
            app.insertRow("notification_settings", {{"sms_enabled", true}});
        }
        app.start(shown.start);
        addQuit(app.window());
        QVERIFY(waitFor([&] { return app.currentPage() != nullptr; }));
        for (QString location : shown.pushed) {
            const QPointer<QWidget> below = app.currentPage();
            // Each push runs as a detached coroutine. The router is held in a QPointer so the task
            // does nothing if the router has gone, and the test waits until the current page
            // differs from the one below.
            kit::async::runDetached(
                [router = QPointer<kit::routing::Router>(app.router()),
                 location = location.replace(":resume", resume)]() -> QCoro::Task<void> {
                    if (router)
                        co_await router->push(location);
                },
                "opening the page");
            QVERIFY(waitFor([&] { return app.currentPage() != below; }));
        }
        const QPointer<QWidget> current = app.currentPage();
        if (shown.open)
            shown.open(app);
        // A QVERIFY inside open returns only from that lambda, so the failure flag is checked here
        // to stop the row.
        if (QTest::currentTestFailed())
            return;
        const QPointer<QWidget> field = shownField(app, shown.field);
        QVERIFY2(field, qPrintable(shown.field));
        // The top dialog before the change, null for plain pages. It tells the question apart from
        // the dialog and is what must be on top again after keeping.
        QPointer<QWidget> dialog = topDialog(app.window());
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field.data());
        if (change != "none") {
            // End puts "abc" after any existing text. In the erased case, three Backspaces remove
            // exactly those letters, restoring the original value.
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, "abc");
            if (change == "erased")
                for (int i = 0; i < 3; ++i)
                    QTest::keyClick(field, Qt::Key_Backspace);
        }
        const QString typed = valueOf(field);

        leave(app, way, shown);
        if (QTest::currentTestFailed())
            return;
        // What counts as having left: the window hidden for the two closing ways, the dialog gone
        // for the dialog page, and otherwise the page replaced.
        const auto left = [&] {
            if (way == "window close" || way == "Ctrl+Q")
                return !app.window()->isVisible();
            if (shown.question == Question::dialog)
                return !dialog;
            return !current;
        };
        // With nothing changed, or the change erased, leaving must happen with no question. If the
        // window is still shown, no dialog may remain on top.
        if (change != "typed") {
            QVERIFY(waitFor(left));
            QTest::qWait(50);
            if (app.window()->isVisible())
                QCOMPARE(topDialog(app.window()), nullptr);
            return;
        }

        QWidget* question = nullptr;
        QVERIFY(waitFor([&] {
            question = topDialog(app.window());
            return question && question != dialog;
        }));
        const bool pageQuestion = shown.question != Question::dialog;
        // Pages ask through unsavedChangesDialog and the dialog asks through discardChangesDialog;
        // the keep button's name follows the same split.
        QVERIFY(findNamed<QWidget>(question, pageQuestion ? "unsavedChangesDialog" : "discardChangesDialog"));
        if (pageQuestion)
            QCOMPARE(findNamed<vorlin::StyledText>(question, "unsavedChangesTitle")->text(),
                     QStringLiteral("Unsaved changes"));
        auto* keep = findNamed<QAbstractButton>(question, pageQuestion ? "unsavedChangesCancel"
                                                                       : "confirmDialogCancel");
        QVERIFY(keep);
        const QString keepLabel = shown.question == Question::ownWords ? "Cancel" : "Keep editing";
        // Removing '&' drops mnemonic markers before the label is compared.
        QCOMPARE(keep->text().remove(u'&'), keepLabel);
        // Only the non-self-saving questions are required to start with focus on the keep button.
        if (shown.question != Question::ownWords)
            QCOMPARE(QApplication::focusWidget(), keep);
        click(keep);
        // Keeping must bring back what was on top before, the dialog or nothing. The page must
        // then still be alive and current, with the field holding exactly the typed value.
        QVERIFY(waitFor([&] { return topDialog(app.window()) == dialog.data(); }));
        QTest::qWait(100);
        QVERIFY(app.window()->isVisible());
        QVERIFY(current);
        QCOMPARE(app.currentPage(), current.data());
        QVERIFY(field);
        QCOMPARE(valueOf(field), typed);
    }
};

QTEST_MAIN(TestLeavingTypedText)
#include "test_leaving_typed_text.moc"
