// Every form dialog from the keyboard alone: it opens in its first field, Tab goes down the fields as
// they are shown and then to the buttons, Return in a single-line field or on a box that is ticked
// presses the main button without changing the box, and Space ticks it.

#include "app_fixture.h"
#include "list_helpers.h"
#include "profile_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include "widgets/vorlin_chip.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The card's widgets that Tab stops on, in the order the eye reads them: rows top to bottom (widgets
// whose heights overlap share a row), each row left to right.
QList<QWidget*> readingOrder(QWidget* card) {
    // Each widget is paired with its rectangle in the card's own coordinates, so widgets nested in
    // different layouts can be compared by position.
    struct Placed {
        QWidget* widget;
        QRect box;
    };
    QList<Placed> placed;
    for (QWidget* w : card->findChildren<QWidget*>()) {
        // Only widgets that take Tab focus themselves are kept. A widget with a focus proxy hands
        // its focus on, and Tab skips hidden or disabled widgets, so keeping them would make the
        // expected order longer than what Tab visits.
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() || !w->isVisibleTo(card) ||
            !w->isEnabled())
            continue;
        // mapTo(card) measures from the card rather than from the direct parent, so rows built
        // from different sub-layouts line up.
        placed.append({w, QRect(w->mapTo(card, QPoint(0, 0)), w->size())});
    }
    // Sorting by vertical centre first means each row can be grown downward from its topmost
    // member in the loop below.
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.box.center().y() < b.box.center().y(); });
    QList<QWidget*> order;
    // Rows are grown greedily: a widget joins the current row while its top lies above the lowest
    // bottom seen in that row so far. For example, boxes spanning y 0–20 and 15–30 share a row (15
    // < 20, and the bottom becomes 30), while a box at 40–60 starts a new row (40 is not below
    // 30).
    for (qsizetype start = 0; start < placed.size();) {
        qsizetype end = start + 1;
        int bottom = placed[start].box.bottom();
        while (end < placed.size() && placed[end].box.top() < bottom) {
            bottom = std::max(bottom, placed[end].box.bottom());
            ++end;
        }
        // Inside a row only the left edge decides the order; the vertical order from the first
        // sort no longer matters there.
        std::sort(placed.begin() + start, placed.begin() + end,
                  [](const Placed& a, const Placed& b) { return a.box.left() < b.box.left(); });
        for (qsizetype i = start; i < end; ++i)
            order.append(placed[i].widget);
        start = end;
    }
    return order;
}

// Used in failure messages. Widgets without an object name show their class name, so the list
// stays readable where names are missing.
QString names(const QList<QWidget*>& widgets) {
    QStringList list;
    for (QWidget* w : widgets)
        list << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                           : w->objectName());
    return list.join(", ");
}

// Walks from the widget up to, but not including, the card. A kitKeepsEnter property on the widget
// or on any ancestor in between rules that line edit out as the field keyboardAlone presses Return
// in.
bool keepsEnter(QWidget* widget, QWidget* card) {
    for (QWidget* w = widget; w && w != card; w = w->parentWidget())
        if (w->property("kitKeepsEnter").toBool())
            return true;
    return false;
}

// A button counts as a box when it is checkable or carries kitToggles, so buttons that toggle
// without Qt's checked state are found too.
bool isToggle(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return button && (button->isCheckable() || button->property("kitToggles").toBool());
}

// VorlinChip is asked through isSelected before the general case. Callers pass only widgets that
// isToggle accepted, which are all QAbstractButtons.
bool isOn(QWidget* widget) {
    if (auto* chip = qobject_cast<vorlin::VorlinChip*>(widget))
        return chip->isSelected();
    return qobject_cast<QAbstractButton*>(widget)->isChecked();
}

// Returns the first visible button flagged kitDialogMainButton, or null; keyboardAlone fails the
// row on null.
QAbstractButton* mainButtonOf(QWidget* card) {
    for (auto* button : card->findChildren<QAbstractButton*>())
        if (button->property("kitDialogMainButton").toBool() && button->isVisibleTo(card))
            return button;
    return nullptr;
}

// The names are alternatives, such as a button and a floating one, of which the page may show
// either. The first that exists and is visible gets the click.
void clickVisible(QWidget* root, const QStringList& candidates) {
    for (const QString& name : candidates) {
        auto* widget = findNamed<QWidget>(root, name);
        if (widget && widget->isVisible()) {
            click(widget);
            return;
        }
    }
    // Reached only when no candidate is shown, so an opener that can find nothing to press fails
    // loudly.
    throw std::runtime_error("none shown of " + candidates.join(", ").toStdString());
}

// Tests run seed before AppFixture::start and open after it. seed may be left empty, which the
// callers check before calling it.
struct Opener {
    // Seeds the user's rows before the start.
    std::function<void(AppFixture&)> seed;
    // Opens the dialog from the started application.
    std::function<void(AppFixture&)> open;
};

void seedCompany(AppFixture& app) {
    app.insertCompany({{"name", "Acme"}});
}

// withCompany seeds "Acme" for list pages whose dialogs need a company to exist.
Opener fromList(const QString& location, QStringList buttons, bool withCompany = false) {
    return {[withCompany](AppFixture& app) {
                if (withCompany)
                    seedCompany(app);
            },
            [location, buttons](AppFixture& app) {
                // After routing, the opener waits until one of the buttons is visible, because the
                // page may show its buttons only after it has loaded.
                app.router()->go(location);
                QVERIFY(waitFor([&] {
                    for (const QString& name : buttons)
                        if (auto* w = findNamed<QWidget>(app.window(), name); w && w->isVisible())
                            return true;
                    return false;
                }));
                clickVisible(app.window(), buttons);
            }};
}

Opener fromCompanyTab(const QString& tab, const QString& fab) {
    // Always seeds "Acme", because the tab is opened on that company's page.
    return {seedCompany, [tab, fab](AppFixture& app) {
                QWidget* page = showCompanyTab(openCompanyPage(app, "Acme"), tab);
                QVERIFY(page);
                QVERIFY(waitFor([&] { return findNamed<QWidget>(page, fab)->isVisible(); }));
                click(findNamed<QWidget>(page, fab));
            }};
}

Opener fromProfileTab(const QString& tab, const QString& add) {
    // No seed: the profile tabs open on an empty profile, and the empty seed is skipped by the
    // tests.
    return {{}, [tab, add](AppFixture& app) {
                QWidget* page = showProfileTab(openProfile(app), tab);
                QVERIFY(waitFor([&] { return findNamed<QWidget>(page, add)->isVisible(); }));
                click(findNamed<QWidget>(page, add));
            }};
}

Opener answerVariant() {
    return {[](AppFixture& app) {
                // Seeds a profile marked interview_prep_seeded and a single question. The opener
                // then clicks the question's row to reveal its add-variant button.
                insertProfile(app, {{"interview_prep_seeded", true}});
                app.insertRow("interview_questions", {{"prompt", "Why us?"}, {"category", "general"}});
            },
            [](AppFixture& app) {
                QWidget* tab = showProfileTab(openProfile(app), "Interview Prep");
                QWidget* prompt = nullptr;
                QVERIFY(waitFor([&] {
                    prompt = findNamed<QWidget>(tab, "questionPrompt");
                    return prompt && prompt->isVisible();
                }));
                // The click lands at (4, 4) inside the prompt's parent, the row holding the
                // prompt, rather than on the prompt widget itself.
                QTest::mouseClick(prompt->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
                QWidget* add = nullptr;
                QVERIFY(waitFor([&] {
                    add = findNamed<QWidget>(tab, "questionAddVariant");
                    return add && add->isVisible();
                }));
                click(add);
            }};
}

// Maps each data-row name to its opener. An unknown name throws, so a misspelt row fails instead
// of testing nothing.
Opener openerFor(const QString& dialog) {
    if (dialog == "company")
        return fromList("/companies", {"addCompanyButton", "addCompanyFab"});
    if (dialog == "contact")
        return fromList("/contacts", {"addContactFab"}, true);
    if (dialog == "application from the list")
        return fromList("/applications", {"addApplicationButton", "addApplicationFab"}, true);
    if (dialog == "standalone action")
        return fromList("/actions", {"addActionFab"}, true);
    if (dialog == "action")
        return fromCompanyTab("Actions", "actionsFab");
    if (dialog == "offer")
        return fromCompanyTab("Offers", "offersFab");
    if (dialog == "interview")
        return fromCompanyTab("Interviews", "interviewsFab");
    if (dialog == "interview from the list")
        return fromList("/interviews", {"addInterviewFab"}, true);
    if (dialog == "application of a company")
        return fromCompanyTab("Applications", "applicationsFab");
    if (dialog == "job")
        return fromProfileTab("Job History", "jobHistoryAdd");
    if (dialog == "education")
        return fromProfileTab("Education", "educationAdd");
    if (dialog == "certification")
        return fromProfileTab("Certifications", "certificationsAdd");
    if (dialog == "volunteer work")
        return fromProfileTab("Volunteer", "volunteerAdd");
    if (dialog == "skill")
        return fromProfileTab("Skills", "skillsAdd");
    if (dialog == "question")
        return fromProfileTab("Interview Prep", "interviewPrepAdd");
    if (dialog == "answer variant")
        return answerVariant();
    throw std::runtime_error("no dialog " + dialog.toStdString());
}

} // namespace

// Drives every form dialog by keyboard alone, and checks that leaving a dialog with typed text
// asks before dropping it.
class TestFormDialogKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each dialog gets a "tab and return" row; only those with hasToggle also get a "toggle" row.
    // That makes 16 + 5 = 21 rows.
    void keyboardAlone_data() {
        QTest::addColumn<QString>("dialog");
        // A widget that shows once the dialog has loaded what it offers; empty: nothing to wait for.
        QTest::addColumn<QString>("ready");
        // "tab and return": the focus on opening, Tab, and Return in a single-line field; "toggle": Space
        // and Return on the first box that is ticked.
        QTest::addColumn<QString>("check");
        // ready is copied unchanged into the "ready" column, and hasToggle decides whether the
        // dialog gets a "toggle" row.
        struct Dialog {
            const char* name;
            const char* ready;
            bool hasToggle;
        };
        const QList<Dialog> dialogs{
            {"company", "", false},
            {"contact", "contactCompanyChips", true},
            {"application from the list", "applicationFields", false},
            {"application of a company", "", false},
            {"standalone action", "", false},
            {"action", "", false},
            {"offer", "", false},
            {"interview", "", false},
            {"interview from the list", "", false},
            {"job", "", true},
            {"education", "", false},
            {"certification", "", false},
            {"volunteer work", "", true},
            {"skill", "", true},
            {"question", "", false},
            {"answer variant", "", true},
        };
        for (const Dialog& dialog : dialogs)
            QTest::addRow("%s: tab and return", dialog.name)
                << dialog.name << dialog.ready << "tab and return";
        for (const Dialog& dialog : dialogs)
            if (dialog.hasToggle)
                QTest::addRow("%s: toggle", dialog.name) << dialog.name << dialog.ready << "toggle";
    }

    void keyboardAlone() {
        QFETCH(QString, dialog);
        QFETCH(QString, ready);
        QFETCH(QString, check);
        // The order matters: seed fills rows before start, and open needs the started window and
        // router.
        AppFixture app(QStringLiteral("dialog-keys"));
        const Opener opener = openerFor(dialog);
        if (opener.seed)
            opener.seed(app);
        app.start();
        opener.open(app);
        // Held in a QPointer because pressing the main button may close and delete the card; the
        // final Escape step tests it before use.
        QPointer<QWidget> card = waitForDialog(app.window());
        if (!ready.isEmpty())
            QVERIFY(waitFor([&] {
                auto* shown = findNamed<QWidget>(card, ready);
                return shown && shown->isVisibleTo(card);
            }));
        // A short wait lets queued layout and focus events settle before positions are read.
        QTest::qWait(50);

        const QList<QWidget*> order = readingOrder(card);
        QAbstractButton* main = mainButtonOf(card);
        QVERIFY(main);
        // At least three stops are required, so Tab has something to cross between the first field
        // and the main button.
        QVERIFY2(order.size() >= 3, qPrintable(names(order)));
        QCOMPARE(order.last(), main);
        // QTRY retries, because the dialog may give focus to its first field after it shows.
        QTRY_COMPARE(QApplication::focusWidget(), order.first());

        // Counting clicked() on the main button is how both checks tell whether Return or Space
        // pressed it.
        QSignalSpy pressed(main, &QAbstractButton::clicked);
        if (check == "tab and return") {
            // Tab is pressed order.size() - 1 times, recording the focus each time. Comparing
            // whole lists prints both sequences, so the place where they part is visible.
            QList<QWidget*> visited{QApplication::focusWidget()};
            for (qsizetype i = 1; i < order.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << QApplication::focusWidget();
            }
            QVERIFY2(visited == order, qPrintable("tabbed: " + names(visited) + "\nshown: " + names(order)));
            // Takes the first plain line edit in reading order that is not under a kitKeepsEnter
            // widget.
            auto field = std::find_if(order.begin(), order.end(), [&](QWidget* w) {
                return qobject_cast<QLineEdit*>(w) && !keepsEnter(w, card);
            });
            // The question dialog has multi-line fields only.
            if (field != order.end()) {
                (*field)->setFocus(Qt::TabFocusReason);
                QTest::keyClick(*field, Qt::Key_Return);
                // Exactly one press: Return in a single-line field must trigger the main button
                // once.
                QCOMPARE(pressed.count(), 1);
            } else {
                QCOMPARE(dialog, QStringLiteral("question"));
            }
        } else {
            // Takes the first box in reading order; the row fails with the widget list if the
            // dialog has none.
            auto toggle = std::find_if(order.begin(), order.end(), isToggle);
            QVERIFY2(toggle != order.end(), qPrintable(names(order)));
            // A QPointer, because Return may close the dialog and delete the box.
            QPointer<QWidget> box = *toggle;
            box->setFocus(Qt::TabFocusReason);
            const bool before = isOn(box);
            QTest::keyClick(box, Qt::Key_Space);
            // Space must flip the box, seen through isOn, and QTRY allows the change to arrive
            // later.
            QTRY_COMPARE(isOn(box), !before);
            // Space must not press the main button.
            QCOMPARE(pressed.count(), 0);
            // Return on the box, now flipped, must press the main button once and leave the box's
            // state unchanged.
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(pressed.count(), 1);
            // The box is checked only if it still exists after the main button may have closed the
            // dialog.
            if (box)
                QCOMPARE(isOn(box), !before);
        }
        // If the dialog is still open and on top, Escape is sent to it before the fixture goes out
        // of scope.
        if (card && topDialog(app.window()) == card)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    // Text typed into a dialog is dropped only once the user says so: Escape, a click on the barrier and
    // closing the window ask "Discard changes?"; "Keep editing" keeps the text, "Cancel" asks nothing.
    void typedTextIsKept_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        // The answer column also decides the path in typedTextIsKept: empty expects the dialog to
        // close with no question at all.
        QTest::addColumn<QString>("answer"); // "keep", "discard"; empty: no question
        // The Escape-and-keep row covers every dialog; the other ways and answers are spot-checked
        // on a few of them.
        for (const char* dialog :
             {"company", "contact", "application from the list", "application of a company",
              "standalone action", "action", "offer", "interview", "interview from the list", "job",
              "education", "certification", "volunteer work", "skill", "question", "answer variant"})
            QTest::addRow("%s: escape, keep editing", dialog) << dialog << "escape"
                                                              << "keep";
        QTest::newRow("company: barrier, discard") << "company"
                                                   << "barrier"
                                                   << "discard";
        QTest::newRow("company: closing the window, keep editing") << "company"
                                                                   << "close"
                                                                   << "keep";
        QTest::newRow("company: closing the window, discard") << "company"
                                                              << "close"
                                                              << "discard";
        QTest::newRow("standalone action: closing the window, keep editing") << "standalone action"
                                                                             << "close"
                                                                             << "keep";
        QTest::newRow("company: cancel") << "company"
                                         << "cancel"
                                         << "";
        QTest::newRow("action: cancel") << "action"
                                        << "cancel"
                                        << "";
    }

    void typedTextIsKept() {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        AppFixture app(QStringLiteral("dialog-kept"));
        const Opener opener = openerFor(dialog);
        if (opener.seed)
            opener.seed(app);
        app.start();
        opener.open(app);
        QPointer<QWidget> card = waitForDialog(app.window());
        // Returns the text of either kind of editor, and an empty string for any other widget.
        const auto textOf = [](QWidget* w) {
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                return edit->text();
            if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
                return edit->toPlainText();
            return QString();
        };
        const auto typable = [](QWidget* w) {
            auto* edit = qobject_cast<QLineEdit*>(w);
            // A line edit counts only when typing "Typed" cannot be refused or reshaped: not
            // read-only, no input mask, no validator, and not the editor inside a spin box. Any
            // plain text edit counts as well.
            return (edit && !edit->isReadOnly() && edit->inputMask().isEmpty() && !edit->validator() &&
                    !qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) ||
                   qobject_cast<QPlainTextEdit*>(w);
        };
        // a dialog that loads its choices first shows its fields once they are in
        QList<QWidget*> order;
        QTRY_VERIFY_WITH_TIMEOUT(
            (order = readingOrder(card), std::any_of(order.begin(), order.end(), typable)), 10000);
        auto found = std::find_if(order.begin(), order.end(), typable);
        QVERIFY2(found != order.end(), qPrintable(names(order)));
        QWidget* field = *found;
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, "Typed");
        const QString typed = textOf(field);
        // endsWith rather than equality, since the field may already have held text.
        QVERIFY(typed.endsWith("Typed"));

        // Four ways to leave: "escape", "barrier", "close", and anything else, which clicks the
        // first visible button labelled Cancel.
        if (how == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == "barrier")
            QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        else if (how == "close")
            app.window()->close();
        else
            for (auto* button : card->findChildren<QPushButton*>())
                if (button->text() == "Cancel" && button->isVisible()) {
                    click(button);
                    break;
                }

        // With no expected question, the card must be deleted and no dialog left on top.
        if (answer.isEmpty()) {
            QVERIFY(waitFor([&] { return !card; }));
            QVERIFY(!topDialog(app.window()));
            return;
        }
        QWidget* question = nullptr;
        // The question is the new top dialog, told apart from the card it covers.
        QVERIFY(waitFor([&] {
            question = topDialog(app.window());
            return question && question != card;
        }));
        QVERIFY(findNamed<QWidget>(question, "discardChangesDialog"));
        // Focus starts on the cancel button ("Keep editing"), which is why Return below chooses to
        // keep.
        QCOMPARE(QApplication::focusWidget(), findNamed<QWidget>(question, "confirmDialogCancel"));
        if (answer == "keep") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // After keeping, the card must be on top again, still alive, with the typed text
            // unchanged, the window still shown, and focus back inside the card.
            QVERIFY(waitFor([&] { return topDialog(app.window()) == card; }));
            QTest::qWait(50);
            QVERIFY(card);
            QCOMPARE(textOf(field), typed);
            QVERIFY(app.window()->isVisible());
            QVERIFY(card->isAncestorOf(QApplication::focusWidget()));
        } else {
            // On discard, closing the window must actually hide it; the other ways must delete the
            // card while the window stays visible.
            click(findNamed<QWidget>(question, "confirmDialogConfirm"));
            if (how == "close") {
                QVERIFY(waitFor([&] { return !app.window()->isVisible(); }));
            } else {
                QVERIFY(waitFor([&] { return !card; }));
                QVERIFY(app.window()->isVisible());
            }
        }
    }
};

QTEST_MAIN(TestFormDialogKeys)
#include "test_form_dialog_keys.moc"
