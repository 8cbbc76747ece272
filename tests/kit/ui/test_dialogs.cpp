/*
 * Tests modal dialogs from kit::ui. showDialog puts a card over a barrier that covers the window,
 * then builds the card's content by calling a builder with a DialogHandle<int>; uitest::record
 * captures the outcome, which arrives as done plus an optional value. Every test gets a fresh
 * 800×600 window from init(), containing a button and a line edit, with the edit focused. The
 * tests cover closing by each path, Enter and Tab handling, returning focus, sizing, work that
 * finishes after the dialog has closed, confirmDialog, and the discard prompt shown when a changed
 * form is dismissed. Cards are found with openDialogCards; the last card in that list is the
 * topmost.
 */
#include "ui_test_support.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/dialog.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using kit::ui::DialogHandle;
using kit::ui::openDialogCards;
using kit::ui::showDialog;
using uitest::Gate;
using uitest::record;

namespace {

// A form: two inputs, "Cancel" and "OK" (closes with 42).
QWidget* makeForm(DialogHandle<int> dialog) {
    // Tests look the content up by this object name and watch it with a QPointer, to see when it
    // is destroyed.
    auto* content = new QWidget;
    content->setObjectName("form");
    auto* layout = new QVBoxLayout(content);
    auto* first = new QLineEdit(content);
    first->setObjectName("firstEdit");
    auto* second = new QLineEdit(content);
    second->setObjectName("secondEdit");
    auto* cancel = new QPushButton("Cancel", content);
    cancel->setObjectName("cancelButton");
    auto* ok = new QPushButton("OK", content);
    ok->setObjectName("okButton");
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(cancel);
    layout->addWidget(ok);
    // Using content as the receiver context disconnects these slots when the form is destroyed.
    // Each slot holds its own copy of the handle.
    QObject::connect(cancel, &QPushButton::clicked, content, [dialog] { dialog.cancel(); });
    QObject::connect(ok, &QPushButton::clicked, content, [dialog] { dialog.close(42); });
    return content;
}

// The tests treat the card's parent widget as the barrier: they click it to dismiss and compare
// its geometry with the window.
QWidget* barrierOf(QWidget* card) {
    return card->parentWidget();
}

// A point of the barrier outside the card.
QPoint outsideCard(QWidget* card) {
    // A fixed point near the barrier's corner. The Q_ASSERT, which only runs in debug builds,
    // checks that the card does not cover it.
    const QPoint corner(4, 4);
    Q_ASSERT(!card->geometry().contains(corner));
    return corner;
}

void pressEscape() {
    // Sends the key to whichever widget has focus, just as a real keypress would arrive.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private:
    // Held in a unique_ptr, so a test can destroy the window in the middle of the test with
    // reset().
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_outsideEdit = nullptr;
    QPushButton* m_outsideButton = nullptr;

    // Returns null when no dialog is open. With stacked dialogs, the last entry is the newest one.
    QWidget* topCard() {
        const QList<QWidget*> cards = openDialogCards(m_window.get());
        return cards.isEmpty() ? nullptr : cards.last();
    }

private Q_SLOTS:
    // The button's minimum height of 40 gives the barrier test a real target underneath. Focus
    // starts in the edit, so tests can check that it comes back there.
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        auto* layout = new QVBoxLayout(m_window.get());
        m_outsideButton = new QPushButton("Underneath", m_window.get());
        m_outsideButton->setObjectName("outsideButton");
        m_outsideButton->setMinimumHeight(40);
        m_outsideEdit = new QLineEdit(m_window.get());
        m_outsideEdit->setObjectName("outsideEdit");
        layout->addWidget(m_outsideButton);
        layout->addWidget(m_outsideEdit);
        layout->addStretch();
        QVERIFY(uitest::showAndActivate(*m_window));
        m_outsideEdit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_outsideEdit);
    }

    void cleanup() { m_window.reset(); }

    // Only OK produces a value (42). The barrier, Escape and Cancel all give an empty optional.
    void closesWithItsAnswer_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("barrier click") << "barrier" << std::optional<int>();
        QTest::newRow("escape") << "escape" << std::optional<int>();
        QTest::newRow("cancel button") << "cancel" << std::optional<int>();
        QTest::newRow("ok button") << "ok" << std::optional<int>(42);
    }

    void closesWithItsAnswer() {
        QFETCH(QString, how);
        QFETCH(std::optional<int>, expected);
        // If the spy ever counts a click, the barrier let a click through to the button it covers.
        QSignalSpy underneathClicked(m_outsideButton, &QPushButton::clicked);
        auto outcome = record(showDialog<int>(m_outsideEdit, makeForm));
        QWidget* card = topCard();
        QVERIFY(card);
        // A QPointer nulls itself when the form is deleted, so QTRY_VERIFY(!form) can wait for the
        // deletion.
        QPointer<QWidget> form = card->findChild<QWidget*>("form");
        QVERIFY(form);

        if (how == "barrier") {
            // Right over the button underneath: the barrier takes the click.
            const QPoint spot =
                barrierOf(card)->mapFrom(m_window.get(), m_outsideButton->geometry().center());
            QVERIFY(!card->geometry().contains(spot));
            QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, spot);
        } else if (how == "escape") {
            pressEscape();
        } else {
            QTest::mouseClick(card->findChild<QPushButton*>(how + "Button"), Qt::LeftButton);
        }

        // The card leaves the list at once, but the outcome is delivered on a later turn.
        QVERIFY(openDialogCards(m_window.get()).isEmpty());
        QVERIFY(!outcome->done); // the answer arrives on a later turn
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, expected);
        QTRY_VERIFY(!form);
        QCOMPARE(underneathClicked.count(), 0);
        QCOMPARE(QApplication::focusWidget(), m_outsideEdit);
    }

    // Return or keypad Enter in a field presses the main button (42). On a focused button, Enter
    // presses that button instead, so Cancel gives no value. A field marked with keepEnterInField
    // keeps Enter, and the dialog stays open.
    void enterPressesTheFocusedOrMainButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fieldKeepsEnter");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("return in a field")
            << "firstEdit" << int(Qt::Key_Return) << false << true << std::optional<int>(42);
        QTest::newRow("keypad enter in a field")
            << "secondEdit" << int(Qt::Key_Enter) << false << true << std::optional<int>(42);
        QTest::newRow("on the focused cancel")
            << "cancelButton" << int(Qt::Key_Return) << false << true << std::optional<int>();
        QTest::newRow("field with its own enter")
            << "firstEdit" << int(Qt::Key_Return) << true << false << std::optional<int>();
    }
    void enterPressesTheFocusedOrMainButton() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, fieldKeepsEnter);
        QFETCH(bool, closes);
        QFETCH(std::optional<int>, expected);
        // Marks OK as the main button, which is the one Enter presses when a field has focus.
        std::function<QWidget*(DialogHandle<int>)> build = [&](DialogHandle<int> dialog) {
            QWidget* form = makeForm(dialog);
            kit::ui::setDialogMainButton(form->findChild<QPushButton*>("okButton"));
            if (fieldKeepsEnter)
                kit::ui::keepEnterInField(form->findChild<QWidget*>("firstEdit"));
            return form;
        };
        auto outcome = record(showDialog<int>(m_outsideEdit, build));
        QWidget* card = topCard();
        QVERIFY(card);
        auto* target = card->findChild<QWidget*>(focus);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // Keypad Enter is sent with KeypadModifier, the way it comes from a real keypad.
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // After 20 ms, any queued close would already have happened. Escape then ends the dialog
        // with no value.
        if (!closes) {
            QTest::qWait(20);
            QVERIFY(!outcome->done);
            QCOMPARE(openDialogCards(m_window.get()).size(), 1);
            pressEscape();
        }
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, expected);
    }

    // Tab must follow the on-screen layout, not the order the widgets were created in. The grid
    // places a and b in the first row and c and d in the second.
    void tabGoesInTheOrderShown() {
        std::function<QWidget*(DialogHandle<int>)> build = [](DialogHandle<int> dialog) {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            // Made in another order than shown: the buttons first, the grid's cells from its end.
            auto* cancel = new QPushButton("Cancel", content);
            cancel->setObjectName("cancel");
            auto* ok = new QPushButton("OK", content);
            ok->setObjectName("ok");
            QObject::connect(ok, &QPushButton::clicked, content, [dialog] { dialog.close(1); });
            auto* fields = new QWidget(content);
            auto* grid = new QGridLayout(fields);
            for (const char* name : {"d", "c", "b", "a"}) {
                auto* edit = new QLineEdit(fields);
                edit->setObjectName(name);
            }
            grid->addWidget(fields->findChild<QLineEdit*>("b"), 0, 1);
            grid->addWidget(fields->findChild<QLineEdit*>("d"), 1, 1);
            grid->addWidget(fields->findChild<QLineEdit*>("a"), 0, 0);
            grid->addWidget(fields->findChild<QLineEdit*>("c"), 1, 0);
            auto* tick = new QCheckBox("Tick", content);
            tick->setObjectName("tick");
            column->addWidget(fields);
            column->addWidget(tick);
            auto* buttons = new QHBoxLayout;
            buttons->addWidget(cancel);
            buttons->addWidget(ok);
            column->addLayout(buttons);
            return content;
        };
        auto outcome = record(showDialog<int>(m_outsideEdit, build));
        // Focus is expected to start on "a", the first field shown, even though it was created
        // last.
        QStringList forward{QApplication::focusWidget()->objectName()};
        // Seven Tabs pass through a, b, c, d, the check box, Cancel and OK, and wrap back to a.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, (QStringList{"a", "b", "c", "d", "tick", "cancel", "ok", "a"}));
        QStringList backward;
        // Two Backtabs from a wrap to OK and then to Cancel.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(backward, (QStringList{"ok", "cancel"}));
        pressEscape();
        QTRY_VERIFY(outcome->done);
    }

    void enterOnAToggleLeavesIt_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("check box") << "check box";
        QTest::newRow("radio button") << "radio button";
        QTest::newRow("checkable button") << "checkable button";
        QTest::newRow("marked toggle") << "marked toggle";
    }
    // Space toggles the focused control. Return on it must leave the toggle unchanged and press
    // the main button instead, giving 42.
    void enterOnAToggleLeavesIt() {
        QFETCH(QString, kind);
        int taps = 0;
        std::function<QWidget*(DialogHandle<int>)> build = [&](DialogHandle<int> dialog) {
            QWidget* form = makeForm(dialog);
            kit::ui::setDialogMainButton(form->findChild<QPushButton*>("okButton"));
            QAbstractButton* toggle = nullptr;
            if (kind == "check box")
                toggle = new QCheckBox("Tick", form);
            else if (kind == "radio button")
                toggle = new QRadioButton("Pick", form);
            else
                toggle = new QPushButton("Chip", form);
            if (kind == "checkable button")
                toggle->setCheckable(true);
            // A plain push button marked with setToggleButton has no checked state, so its clicks
            // are counted in taps.
            if (kind == "marked toggle") {
                kit::ui::setToggleButton(toggle);
                QObject::connect(toggle, &QAbstractButton::clicked, form, [&taps] { ++taps; });
            }
            toggle->setObjectName("toggle");
            form->layout()->addWidget(toggle);
            return form;
        };
        auto outcome = record(showDialog<int>(m_outsideEdit, build));
        auto* toggle = topCard()->findChild<QAbstractButton*>("toggle");
        toggle->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), toggle);
        // For the marked toggle the state is its click count; for the others it is 1 when checked.
        // Reading it after Return shows whether Return toggled it.
        auto state = [&] { return kind == "marked toggle" ? taps : int(toggle->isChecked()); };
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(state(), 1);
        QVERIFY(!outcome->done);
        QTest::keyClick(toggle, Qt::Key_Return);
        const int after = state();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::optional<int>(42));
        QCOMPARE(after, 1);
    }

    // The builder runs inside showDialog, so the handle is filled in by the time the next line
    // uses it. While not dismissible, both the barrier and Escape are ignored.
    void notDismissibleIgnoresBarrierAndEscape() {
        DialogHandle<int> handle;
        auto outcome = record(showDialog<int>(m_window.get(), [&](DialogHandle<int> dialog) {
            handle = dialog;
            return makeForm(dialog);
        }));
        handle.setDismissible(false);
        QWidget* card = topCard();
        QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, outsideCard(card));
        pressEscape();
        QVERIFY(handle.isOpen());
        QCOMPARE(openDialogCards(m_window.get()).size(), 1);

        handle.setDismissible(true);
        pressEscape();
        // isOpen goes false as soon as Escape is pressed, but the outcome still arrives on a later
        // turn.
        QVERIFY(!handle.isOpen());
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::nullopt);
    }

    // Setting the dialog not dismissible from inside the builder does not stop the form's own
    // Cancel from closing it.
    void cancelStillClosesWhileNotDismissible() {
        auto outcome = record(showDialog<int>(m_window.get(), [](DialogHandle<int> dialog) {
            dialog.setDismissible(false);
            return makeForm(dialog);
        }));
        QTest::mouseClick(topCard()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::nullopt);
    }

    // Delete opens a confirmation on top of the form, from a detached coroutine. Escape closes
    // only the confirmation, leaving the form open with focus inside it. Confirming closes the
    // form with 7.
    void stackedConfirmationClosesOnlyItself() {
        // The shared_ptr lets the counter outlive the builder and the lambdas that capture it.
        auto answers = std::make_shared<int>(0);
        auto outcome = record(showDialog<int>(m_window.get(), [answers](DialogHandle<int> dialog) {
            QWidget* form = makeForm(dialog);
            auto* remove = new QPushButton("Delete", form);
            remove->setObjectName("deleteButton");
            form->layout()->addWidget(remove);
            QObject::connect(remove, &QPushButton::clicked, form, [form, dialog, answers] {
                kit::async::runDetached(
                    [form, dialog, answers]() -> QCoro::Task<void> {
                        // Mounted lets the coroutine check after the await whether the form still
                        // exists, before it closes the dialog.
                        kit::async::Mounted<QWidget> mounted(form);
                        const bool yes = co_await kit::ui::confirmDialog(form, "Delete?", "It goes for good.",
                                                                         "Cancel", "Delete", QColor(Qt::red));
                        ++*answers;
                        if (mounted && yes)
                            dialog.close(7);
                    },
                    "delete");
            });
            return form;
        }));
        QWidget* form = topCard();

        QTest::mouseClick(form->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
        // The confirmation stacks as a second card and takes focus.
        QCOMPARE(openDialogCards(m_window.get()).size(), 2);
        QWidget* confirm = topCard();
        QVERIFY(confirm != form);
        QVERIFY(confirm->isAncestorOf(QApplication::focusWidget()));
        pressEscape();
        QTRY_COMPARE(*answers, 1);
        QCOMPARE(openDialogCards(m_window.get()), QList<QWidget*>{form});
        QVERIFY(form->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!outcome->done);

        QTest::mouseClick(form->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
        QTest::mouseClick(topCard()->findChild<QPushButton*>("confirmDialogConfirm"), Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::optional<int>(7));
        QCOMPARE(*answers, 2);
    }

    // Focus enters at the first field. Six Tabs visit only the card's four focusable widgets (two
    // edits and two buttons), and Backtab does not leave the card either. After Escape, focus
    // returns to the edit it came from.
    void focusGoesInAndTabStaysInside() {
        auto outcome = record(showDialog<int>(m_window.get(), makeForm));
        QWidget* card = topCard();
        QCOMPARE(QApplication::focusWidget(), card->findChild<QLineEdit*>("firstEdit"));
        QSet<QWidget*> visited;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus && card->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : "none"));
            visited.insert(focus);
        }
        QCOMPARE(visited.size(), 4);
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(card->isAncestorOf(QApplication::focusWidget()));
        }
        pressEscape();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(QApplication::focusWidget(), m_outsideEdit);
    }

    // maxWidth 400 caps the card in a wide window. In a 300-wide window the card keeps 24 px on
    // each side: 300 − 48 = 252.
    void cardIsCentredWithinMaxWidth_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("expectedWidth");
        QTest::newRow("wide window: max width") << 1000 << 400;
        QTest::newRow("narrow window: margins kept") << 300 << 300 - 2 * 24;
    }

    void cardIsCentredWithinMaxWidth() {
        QFETCH(int, windowWidth);
        QFETCH(int, expectedWidth);
        kit::ui::DialogOptions options;
        options.maxWidth = 400;
        auto outcome = record(showDialog<int>(m_window.get(), makeForm, options));
        // The window is resized after the dialog opens, so this checks that the barrier and the
        // card follow the resize.
        m_window->resize(windowWidth, 700);
        QWidget* card = topCard();
        QTRY_COMPARE(barrierOf(card)->geometry(), m_window->rect());
        QTRY_COMPARE(card->width(), expectedWidth);
        QCOMPARE(card->geometry().center().x(), m_window->rect().center().x());
        // A tolerance of 1 px on the vertical centre allows for rounding when the height
        // difference is odd.
        QVERIFY(qAbs(card->geometry().center().y() - m_window->rect().center().y()) <= 1);
        pressEscape();
        QTRY_VERIFY(outcome->done);
    }

    void workFinishingAfterCloseChangesNothing_data() {
        QTest::addColumn<QString>("closedBy");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("barrier click") << "barrier";
        QTest::newRow("window destroyed") << "window";
    }

    // A Gate holds a save coroutine started by the builder until after the dialog has closed in
    // one of three ways. When it resumes it sees that the form is no longer mounted, so its
    // close(99) and setDismissible must leave the outcome empty.
    void workFinishingAfterCloseChangesNothing() {
        QFETCH(QString, closedBy);
        Gate save;
        auto resumedAfterClose = std::make_shared<bool>(false);
        auto touchedDialog = std::make_shared<bool>(false);
        auto outcome = record(showDialog<int>(m_window.get(), [&](DialogHandle<int> dialog) {
            QWidget* form = makeForm(dialog);
            auto* status = new QLabel(form);
            // Created on the form and captured by value, so the coroutine can tell whether the
            // form still exists after its await.
            kit::async::Mounted<QWidget> mounted(form);
            kit::async::runDetached(
                [&save, dialog, mounted, status, resumedAfterClose, touchedDialog]() -> QCoro::Task<void> {
                    co_await save.wait();
                    *resumedAfterClose = true;
                    if (!mounted) {
                        dialog.close(99); // too late: must not count
                        dialog.setDismissible(false);
                        co_return;
                    }
                    *touchedDialog = true;
                    status->setText("Saved");
                    dialog.close(1);
                },
                "save");
            return form;
        }));
        QWidget* card = topCard();
        if (closedBy == "cancel")
            QTest::mouseClick(card->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        else if (closedBy == "barrier")
            QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, outsideCard(card));
        else
            m_window.reset();

        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::nullopt);
        // When the window was destroyed, m_window is null and there are no children to check.
        if (m_window)
            QTRY_VERIFY(m_window->findChildren<QWidget*>("form").isEmpty());
        save.open();
        QTRY_VERIFY(*resumedAfterClose);
        QVERIFY(!*touchedDialog);
        QCOMPARE(outcome->value, std::nullopt);
    }

    // Destroying the window closes the dialog immediately, and the empty outcome follows on a
    // later turn. The calls at the end use the handle after it has closed; the test passes only if
    // they return normally.
    void windowGoneWhileOpenGivesNoResult() {
        DialogHandle<int> handle;
        auto outcome = record(showDialog<int>(m_window.get(), [&](DialogHandle<int> dialog) {
            handle = dialog;
            return makeForm(dialog);
        }));
        m_window.reset();
        QVERIFY(!handle.isOpen());
        QVERIFY(!outcome->done);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::nullopt);
        handle.close(5);
        handle.cancel();
        handle.setDismissible(true);
    }

    // A dialog opened from a router's page goes when that page goes; one opened from elsewhere stays.
    void pageGoneWhileOpenClosesItsDialog() {
        // Giving the widget the routing location property marks it as a router page, whose dialogs
        // close when it goes.
        auto* page = new QWidget(m_window.get());
        page->setProperty(kit::routing::kLocationProperty, QStringLiteral("/login"));
        auto* inside = new QPushButton("Forgot password?", page);
        page->show();
        DialogHandle<int> fromPage;
        auto pageOutcome = record(showDialog<int>(inside, [&](DialogHandle<int> dialog) {
            fromPage = dialog;
            return makeForm(dialog);
        }));
        DialogHandle<int> fromWindow;
        auto windowOutcome = record(showDialog<int>(m_outsideButton, [&](DialogHandle<int> dialog) {
            fromWindow = dialog;
            return makeForm(dialog);
        }));
        QCOMPARE(openDialogCards(m_window.get()).size(), 2);
        // Only the dialog opened from inside the page closes. The dialog opened from the outside
        // button stays open, and later returns 7.
        page->deleteLater();
        QTRY_VERIFY(pageOutcome->done);
        QCOMPARE(pageOutcome->value, std::nullopt);
        QVERIFY(!fromPage.isOpen());
        QTRY_COMPARE(openDialogCards(m_window.get()).size(), 1);
        QVERIFY(fromWindow.isOpen());
        fromWindow.close(7);
        QTRY_VERIFY(windowOutcome->done);
        QCOMPARE(windowOutcome->value, std::optional<int>(7));
    }

    // close(3) and the window's destruction happen in the same turn, before the answer is
    // delivered, and the outcome is expected to be empty rather than 3.
    void closedWithResultThenWindowGoneGivesNoResult() {
        DialogHandle<int> handle;
        auto outcome = record(showDialog<int>(m_window.get(), [&](DialogHandle<int> dialog) {
            handle = dialog;
            return makeForm(dialog);
        }));
        handle.close(3);
        m_window.reset();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, std::nullopt);
    }

    // Only the confirm button answers true. Cancel, the barrier and Escape all answer false.
    void confirmDialogAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("barrier click") << "barrier" << false;
        QTest::newRow("escape") << "escape" << false;
    }

    void confirmTitleIsLarger_data() {
        QTest::addColumn<bool>("pixelSized");
        QTest::newRow("pixel-sized font") << true;
        QTest::newRow("point-sized font") << false;
    }
    // QFontInfo resolves both fonts to actual pixel sizes, so the title and message can be
    // compared whether the window font is set in pixels or in points.
    void confirmTitleIsLarger() {
        QFETCH(bool, pixelSized);
        QFont font = m_window->font();
        if (pixelSized)
            font.setPixelSize(14);
        else
            font.setPointSizeF(10.5);
        m_window->setFont(font);
        auto outcome =
            record(kit::ui::confirmDialog(m_window.get(), "Delete?", "Gone for good.", "Cancel", "Delete"));
        QWidget* card = topCard();
        const QFontInfo title(card->findChild<QLabel*>("confirmDialogTitle")->font());
        const QFontInfo message(card->findChild<QLabel*>("confirmDialogMessage")->font());
        QVERIFY2(title.pixelSize() > message.pixelSize(),
                 qPrintable(QString("%1 vs %2").arg(title.pixelSize()).arg(message.pixelSize())));
        pressEscape();
        QTRY_VERIFY(outcome->done);
        m_window->setFont(QFont());
    }

    // The title contains markup but must use PlainText, so the tags are shown as written. Qt::red
    // is passed as the confirm colour.
    void confirmDialogAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        auto outcome = record(kit::ui::confirmDialog(m_window.get(), "Delete <b>company</b>?",
                                                     "This cannot be undone.", "Cancel", "Delete", Qt::red));
        QWidget* card = topCard();
        auto* title = card->findChild<QLabel*>("confirmDialogTitle");
        QCOMPARE(title->text(), QString("Delete <b>company</b>?"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(card->findChild<QLabel*>("confirmDialogMessage")->text(), QString("This cannot be undone."));
        auto* cancel = card->findChild<QPushButton*>("confirmDialogCancel");
        auto* confirm = card->findChild<QPushButton*>("confirmDialogConfirm");
        QCOMPARE(cancel->text(), QString("Cancel"));
        QCOMPARE(confirm->text(), QString("Delete"));

        if (how == "confirm")
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == "barrier")
            QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, outsideCard(card));
        else
            pressEscape();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, expected);
    }
    // A changed dialog asks before Escape or the barrier drops its text; "Cancel" and an untouched
    // dialog close at once.
    void changedDialogAsksBeforeDropping_data() {
        // Typing "x\b" enters x and then Backspace, which leaves the field empty again, so no
        // prompt appears. The second field's text is set in the builder and does not count as a
        // change.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape, keep editing") << "Acme"
                                              << "escape"
                                              << "keep" << true << false;
        QTest::newRow("escape, discard") << "Acme"
                                         << "escape"
                                         << "discard" << true << true;
        QTest::newRow("escape twice keeps editing") << "Acme"
                                                    << "escape"
                                                    << "escape" << true << false;
        QTest::newRow("barrier, keep editing") << "Acme"
                                               << "barrier"
                                               << "keep" << true << false;
        QTest::newRow("barrier, discard") << "Acme"
                                          << "barrier"
                                          << "discard" << true << true;
        QTest::newRow("cancel") << "Acme"
                                << "cancel"
                                << "" << false << true;
        QTest::newRow("nothing typed, escape") << ""
                                               << "escape"
                                               << "" << false << true;
        QTest::newRow("nothing typed, barrier") << ""
                                                << "barrier"
                                                << "" << false << true;
        QTest::newRow("typed then erased") << "x\b"
                                           << "escape"
                                           << "" << false << true;
    }

    // Each row types into the first field, dismisses the dialog in one way, and answers the
    // discard prompt if it appears.
    void changedDialogAsksBeforeDropping() {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, asks);
        QFETCH(bool, closes);
        DialogHandle<int> handle;
        auto outcome = record(showDialog<int>(m_window.get(), [&](DialogHandle<int> dialog) {
            handle = dialog;
            QWidget* form = makeForm(dialog);
            form->findChild<QLineEdit*>("secondEdit")->setText("set before the user came");
            return form;
        }));
        QWidget* card = topCard();
        auto* first = card->findChild<QLineEdit*>("firstEdit");
        // Letters are sent as their Qt::Key codes, which match the uppercase characters, with no
        // modifier, so the field receives lowercase text. The check therefore compares in
        // lowercase.
        for (QChar c : typed)
            QTest::keyClick(first, c == u'\b' ? Qt::Key_Backspace : Qt::Key(c.toUpper().unicode()), {});
        if (!typed.contains(u'\b'))
            QCOMPARE(first->text().toLower(), typed.toLower());

        if (how == "escape")
            pressEscape();
        else if (how == "barrier")
            QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, outsideCard(card));
        else
            QTest::mouseClick(card->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);

        // The prompt is identified by its object name on the top card. It exists only when the
        // form has changed.
        QWidget* prompt = topCard() ? topCard()->findChild<QWidget*>("discardChangesDialog") : nullptr;
        QCOMPARE(prompt != nullptr, asks);
        if (prompt) {
            QCOMPARE(prompt->findChild<QLabel*>("confirmDialogTitle")->text(), QString("Discard changes?"));
            auto* keep = prompt->findChild<QPushButton*>("confirmDialogCancel");
            auto* discard = prompt->findChild<QPushButton*>("confirmDialogConfirm");
            QCOMPARE(keep->text(), QString("Keep editing"));
            QCOMPARE(discard->text(), QString("Discard"));
            QCOMPARE(QApplication::focusWidget(), keep); // the default
            // Escape on the question keeps editing.
            pressEscape();
            QTest::qWait(20); // its answer arrives on a later turn
            // Escape on the prompt already kept editing. The discard path opens the prompt again
            // through the barrier and clicks Discard; the keep path opens it again and presses
            // Return on the focused Keep button.
            if (answer == "discard") {
                QCOMPARE(openDialogCards(m_window.get()).size(), 1); // Escape kept editing
                QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, outsideCard(card));
                QTRY_VERIFY(topCard() && topCard()->findChild<QWidget*>("discardChangesDialog"));
                QTest::mouseClick(topCard()->findChild<QPushButton*>("confirmDialogConfirm"), Qt::LeftButton);
            } else if (answer == "keep") {
                QTest::mouseClick(barrierOf(card), Qt::LeftButton, {}, outsideCard(card));
                QTRY_VERIFY(topCard() && topCard()->findChild<QWidget*>("discardChangesDialog"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        }
        // A discarded or untouched dialog gives no value and hands focus back to the edit that had
        // it before.
        if (closes) {
            QTRY_VERIFY(outcome->done);
            QCOMPARE(outcome->value, std::nullopt);
            QCOMPARE(QApplication::focusWidget(), m_outsideEdit);
        } else {
            // Only the form's card is left open, still holding the typed text and keeping focus.
            // Cancel then ends the test.
            QTRY_COMPARE(openDialogCards(m_window.get()).size(), 1);
            QTest::qWait(20);
            QVERIFY(handle.isOpen());
            QCOMPARE(first->text().toLower(), typed.toLower());
            QVERIFY(card->isAncestorOf(QApplication::focusWidget()));
            handle.cancel();
            QTRY_VERIFY(outcome->done);
        }
    }

    // The dialog is opened from a focused button. Closing it with OK must put focus back on that
    // button.
    void focusGoesBackToTheOpener() {
        m_outsideButton->setFocus();
        auto outcome = record(showDialog<int>(m_outsideButton, makeForm));
        QVERIFY(topCard()->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(topCard()->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(QApplication::focusWidget(), m_outsideButton);
    }

    // A control that takes focus only by Tab, clicked, gets the focus back when its dialog closes.
    void focusGoesBackToTheClickedOpener() {
        auto* opener = new QPushButton("Open", m_window.get());
        // With TabFocus only, a mouse click does not focus the button. Focus still goes back to it
        // when its dialog closes.
        opener->setFocusPolicy(Qt::TabFocus);
        opener->setGeometry(300, 300, 80, 30);
        opener->show();
        std::shared_ptr<uitest::Outcome<std::optional<int>>> outcome;
        QObject::connect(opener, &QPushButton::clicked, m_window.get(),
                         [&] { outcome = record(showDialog<int>(opener, makeForm)); });
        QTest::mouseClick(opener, Qt::LeftButton);
        QVERIFY(outcome);
        QCOMPARE(QApplication::focusWidget() == opener, false);
        pressEscape();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(QApplication::focusWidget(), opener);
    }
};

// Creates the QApplication that the dialog tests need, then runs every slot in TestDialogs.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
