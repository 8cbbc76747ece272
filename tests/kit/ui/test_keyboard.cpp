// The keyboard's rule: Return presses focused buttons outside dialogs, Ctrl+Tab leaves multi-line editors,
// clickable widgets take Return and Space and show a ring, a group of choices is one Tab stop, and the
// focus comes back after a picker and after a busy button.
#include <ui/keyboard.h>
#include <ui/progress_ring.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

// Tests the keyboard rule that kit::ui installs on the application. initTestCase installs it once
// for every slot that follows. Each test slot then builds its own window on the stack, waits until
// it is exposed, drives keys or the mouse through QTest, and checks focus, click counts, scroll
// values or grabbed pixels. Slots ending in _data feed rows to the slot of the same name, which
// runs once per row. The ring checks compare images of a widget with and without focus, and one of
// them also checks the colour set in initTestCase.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all other slots, so each test below relies on the rule and the ring colour
    // set here.
    void initTestCase() {
        kit::ui::installKeyboardRule(qApp);
        kit::ui::installKeyboardRule(qApp); // once is enough: a second call adds nothing
        // clickableWidgetTakesReturnAndSpace checks a ring pixel against the red 0x6d and blue
        // 0xe0 set here, within 40 either way.
        kit::ui::setFocusRingColor(QColor(0x6d, 0x4f, 0xe0));
    }

    // Each row names which QAbstractButton subclass the test builds, so the same key checks run on
    // a tool button, a check box and a push button.
    void returnPressesAFocusedButton_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("tool button") << "tool";
        QTest::newRow("check box") << "check";
        QTest::newRow("push button") << "push";
    }
    void returnPressesAFocusedButton() {
        QFETCH(QString, kind);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        column->addWidget(field);
        // Built through the base pointer so the spy and the key clicks below are the same for
        // every row.
        QAbstractButton* button = nullptr;
        if (kind == QLatin1String("tool"))
            button = new QToolButton(&window);
        else if (kind == QLatin1String("check"))
            button = new QCheckBox(QStringLiteral("Tick"), &window);
        else
            button = new QPushButton(QStringLiteral("Go"), &window);
        // An auto-default push button already answers Return itself, so this row also checks that
        // the rule adds no second press: each key below must raise the count by exactly one.
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(true);
        column->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The count is cumulative: Return gives 1, keypad Enter 2 and Space 3.
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        button->setFocus(Qt::TabFocusReason);
        // QTRY_VERIFY spins the event loop until focus arrives, because focus can land only after
        // the window is activated.
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        // Keypad Enter comes as Key_Enter with KeypadModifier and must count the same as Return.
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks.count(), 2);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.count(), 3);
        // Return with a modifier is no press of the rule's (a push button has its own).
        if (!qobject_cast<QPushButton*>(button)) {
            QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(clicks.count(), 3);
        }
        // Return in a text field stays the field's.
        QSignalSpy returns(field, &QLineEdit::returnPressed);
        // Moving the focus into the line edit shows the rule leaves Return to text fields:
        // returnPressed fires once and the button count stays at 3.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(returns.count(), 1);
        QCOMPARE(clicks.count(), 3);
    }

    // Runs the same checks on QPlainTextEdit and QTextEdit, the two multi-line editors.
    void ctrlTabLeavesAMultiLineEditor_data() {
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain text") << false;
        QTest::newRow("rich text") << true;
    }
    void ctrlTabLeavesAMultiLineEditor() {
        QFETCH(bool, rich);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        // The static_cast gives both branches of the conditional the same type, QWidget*.
        QWidget* editor = rich ? static_cast<QWidget*>(new QTextEdit(&window)) : new QPlainTextEdit(&window);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(before);
        column->addWidget(editor);
        column->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // Tab is typed into the text.
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(editor->hasFocus());
        const QString text = rich ? static_cast<QTextEdit*>(editor)->toPlainText()
                                  : static_cast<QPlainTextEdit*>(editor)->toPlainText();
        // A text of exactly one tab character shows that plain Tab was typed and did not move the
        // focus.
        QCOMPARE(text, QStringLiteral("\t"));
        // Ctrl+Tab must leave forward to the next button.
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(after->hasFocus());
        editor->setFocus();
        // Shift turns Tab into Key_Backtab, so Ctrl+Shift+Backtab is the way back to the previous
        // button.
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(before->hasFocus());
        // Leaving changed nothing of the editor's own Tab.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            QVERIFY(!plain->tabChangesFocus());
        if (auto* edit = qobject_cast<QTextEdit*>(editor))
            QVERIFY(!edit->tabChangesFocus());
    }

    // A QLabel takes no focus on its own. activateOnKeys must make it a Tab stop that Return,
    // Space and keypad Enter activate, and it must set activatesProperty on it.
    void clickableWidgetTakesReturnAndSpace() {
        QWidget window;
        window.resize(300, 200);
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* label = new QLabel(QStringLiteral("Sign In"), &window);
        // With the background filled, the grabbed images below hold the label's own pixels, so a
        // ring drawn over them shows as a difference.
        label->setAutoFillBackground(true);
        column->addWidget(field);
        column->addWidget(label);
        int activations = 0;
        kit::ui::activateOnKeys(label, [&] { ++activations; });
        QVERIFY(label->property(kit::ui::activatesProperty).toBool());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The baseline image, taken before the label ever had the focus, is compared against the
        // images taken later.
        const QImage unfocused = label->grab().toImage();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(label->hasFocus());
        QTest::keyClick(label, Qt::Key_Return);
        QTest::keyClick(label, Qt::Key_Space);
        QTest::keyClick(label, Qt::Key_Enter, Qt::KeypadModifier);
        // Return, Space and keypad Enter each count once. Alt+Return after them must leave the
        // count at 3.
        QCOMPARE(activations, 3);
        QTest::keyClick(label, Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(activations, 3);
        // The ring is drawn over it while it has the focus, in the ring's colour, and not after.
        QApplication::processEvents();
        const QImage focused = label->grab().toImage();
        QVERIFY(focused != unfocused);
        // Samples the middle of the top edge, one pixel in. For example #7050d0 passes: red is 3
        // off 0x6d and blue 16 off 0xe0. On failure the colour's name is printed.
        const QColor edge = focused.pixelColor(label->width() / 2, 1);
        QVERIFY2(qAbs(edge.red() - 0x6d) < 40 && qAbs(edge.blue() - 0xe0) < 40, qPrintable(edge.name()));
        field->setFocus();
        QApplication::processEvents();
        // Once the focus is gone the image must equal the baseline exactly, so nothing of the ring
        // may stay behind.
        QCOMPARE(label->grab().toImage(), unfocused);
    }

    // Runs the same checks on a plain page and on a host named dialogBarrier. Both rows expect the
    // same Tab order and key presses.
    void lineEditActionIsTheStopAfterItsField_data() {
        QTest::addColumn<bool>("inDialog");
        QTest::newRow("page") << false;
        QTest::newRow("dialog") << true;
    }
    void lineEditActionIsTheStopAfterItsField() {
        QFETCH(bool, inDialog);
        QWidget window;
        window.resize(320, 200);
        auto* host = new QWidget(&window);
        if (inDialog)
            host->setObjectName(QStringLiteral("dialogBarrier"));
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(host);
        auto* column = new QVBoxLayout(host);
        auto* field = new QLineEdit(host);
        // The field starts in Password mode, so each activation of the toggle flips it between
        // Password and Normal.
        field->setEchoMode(QLineEdit::Password);
        auto* after = new QPushButton(QStringLiteral("Sign In"), host);
        column->addWidget(field);
        column->addWidget(after);
        // Added once the next control exists: the button still comes right after its field.
        QAction* toggle = field->addAction(QIcon(), QLineEdit::TrailingPosition);
        toggle->setToolTip(QStringLiteral("Show password"));
        // With the field as context, the connection ends when the field is destroyed. For example,
        // from Password it sets Normal and the tooltip "Hide password".
        connect(toggle, &QAction::triggered, field, [field, toggle] {
            const bool hidden = field->echoMode() == QLineEdit::Password;
            field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            toggle->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        });
        // The returned button is the one lineEditActionButton finds for the action. Its accessible
        // name is the action's tooltip.
        QAbstractButton* button = kit::ui::reachActionByKeys(field, toggle);
        QVERIFY(button);
        QCOMPARE(kit::ui::lineEditActionButton(field, toggle), button);
        QCOMPARE(button->accessibleName(), QStringLiteral("Show password"));
        // An action never added to the field has no button, so the call returns null.
        QVERIFY(!kit::ui::reachActionByKeys(field, new QAction(field)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Lets the first paint finish, so the baseline holds the button as drawn without focus.
        QApplication::processEvents();
        const QImage unfocused = button->grab().toImage();
        field->setFocus();
        // Tab from the field must land on the action's button before the Sign In button.
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QApplication::processEvents();
        QVERIFY2(button->grab().toImage() != unfocused, "the focused toggle shows a ring");
        // Return, Space and keypad Enter each toggle once: Normal, then Password, then Normal. The
        // accessible name follows the tooltip.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QCOMPARE(button->accessibleName(), QStringLiteral("Hide password"));
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QVERIFY(button->hasFocus());
        // Tab and Shift+Backtab move between the toggle and the Sign In button in both directions.
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), button);

        // A click toggles and leaves the caret in the field.
        field->setFocus();
        // The mouse toggles as well but leaves the focus in the field.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(field->hasFocus());
    }

    // Qt's clear button is no Tab stop: the keyboard clears by selecting all and deleting.
    void clearButtonStaysOutOfTheTabOrder() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        field->setClearButtonEnabled(true);
        auto* after = new QPushButton(QStringLiteral("Next"), &window);
        column->addWidget(field);
        column->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        // Typing text makes the clear button appear, yet Tab must still go straight to the next
        // button.
        QTest::keyClicks(field, QStringLiteral("query"));
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        field->setFocus();
        // Ctrl+A selects all and Delete removes it, which empties the field.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->text(), QString());
    }

    void groupOfChoicesIsOneTabStop() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        auto* group = new QWidget(&window);
        auto* row = new QHBoxLayout(group);
        QList<QAbstractButton*> items;
        for (int i = 0; i < 4; ++i) {
            auto* item = new QPushButton(QString::number(i + 1), group);
            // Each item could be a Tab stop on its own. makeKeyGroup must fold the four into one
            // stop.
            item->setFocusPolicy(Qt::TabFocus);
            row->addWidget(item);
            items << item;
        }
        column->addWidget(group);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(after);
        // items[1] is the current choice, the one Tab enters on.
        kit::ui::makeKeyGroup(group, items, items[1]);
        QVERIFY(group->property(kit::ui::keyGroupProperty).toBool());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY2(items[1]->hasFocus(), "Tab enters on the current choice");
        QTest::keyClick(items[1], Qt::Key_Tab);
        QVERIFY2(after->hasFocus(), "one Tab leaves the group");
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(items[1]->hasFocus());
        // Right and Down both move to the next choice. Right on the last does not wrap around.
        QTest::keyClick(items[1], Qt::Key_Right);
        QVERIFY(items[2]->hasFocus());
        QTest::keyClick(items[2], Qt::Key_Down);
        QVERIFY(items[3]->hasFocus());
        QTest::keyClick(items[3], Qt::Key_Right);
        QVERIFY2(items[3]->hasFocus(), "the last stays the last");
        QTest::keyClick(items[3], Qt::Key_Home);
        QVERIFY(items[0]->hasFocus());
        // With items[2] hidden, End still reaches items[3], and Left from items[3] passes over
        // items[2] to items[1].
        items[2]->hide();
        QTest::keyClick(items[0], Qt::Key_End);
        QVERIFY(items[3]->hasFocus());
        QTest::keyClick(items[3], Qt::Key_Left);
        QVERIFY2(items[1]->hasFocus(), "a hidden choice is passed over");
        // The stop is where the arrows left it.
        QTest::keyClick(items[1], Qt::Key_Tab);
        QVERIFY(after->hasFocus());
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(items[1]->hasFocus());
        // Return and Space press the focused choice.
        QSignalSpy clicks(items[1], &QAbstractButton::clicked);
        QTest::keyClick(items[1], Qt::Key_Return);
        QTest::keyClick(items[1], Qt::Key_Space);
        QCOMPARE(clicks.count(), 2);
    }

    // firstTabStop must pass over a hidden button and a label and return the first visible
    // focusable widget.
    void firstTabStopAndPageFocus() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* rail = new QPushButton(QStringLiteral("Rail"), &window);
        column->addWidget(rail);
        auto* page = new QWidget(&window);
        auto* inner = new QVBoxLayout(page);
        auto* hidden = new QPushButton(QStringLiteral("Hidden"), page);
        hidden->hide();
        auto* label = new QLabel(QStringLiteral("Text"), page);
        auto* first = new QPushButton(QStringLiteral("First"), page);
        inner->addWidget(hidden);
        inner->addWidget(label);
        inner->addWidget(first);
        column->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(kit::ui::firstTabStop(page), first);
        rail->setFocus();
        // The focus starts outside the page, on the rail, so focusPage moves it to the first stop.
        kit::ui::focusPage(page);
        QVERIFY(first->hasFocus());
        // Focus already in the page stays where it is.
        auto* second = new QPushButton(QStringLiteral("Second"), page);
        inner->addWidget(second);
        second->show();
        second->setFocus();
        kit::ui::focusPage(page);
        QVERIFY(second->hasFocus());
        // A page with nothing to focus holds the focus itself.
        auto* empty = new QWidget(&window);
        column->addWidget(empty);
        empty->show();
        // A page with no focusable child has no first stop, so focusPage gives the focus to the
        // page widget itself.
        QVERIFY(!kit::ui::firstTabStop(empty));
        rail->setFocus();
        kit::ui::focusPage(empty);
        QVERIFY(empty->hasFocus());
    }

    void focusComesBackAfterAPicker() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* opener = new QPushButton(QStringLiteral("Choose"), &window);
        auto* other = new QPushButton(QStringLiteral("Other"), &window);
        column->addWidget(opener);
        column->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        opener->setFocus();
        // The picker moves the focus away and then waits, as a picker window would.
        auto pick = [&]() -> QCoro::Task<int> {
            // The picker's window took the focus, and it fell elsewhere when it closed.
            other->setFocus();
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return 7;
        };
        bool done = false;
        int value = 0;
        auto run = [&]() -> QCoro::Task<void> {
            // keepingFocus is given the callable, not a task. It must pass back the callable's
            // result, 7, and return the focus to opener, which held it before.
            value = co_await kit::ui::keepingFocus(pick);
            done = true;
        };
        // The task is kept in a variable while QTRY_VERIFY spins the event loop, which lets the 10
        // ms sleep finish.
        auto task = run();
        QTRY_VERIFY(done);
        QCOMPARE(value, 7);
        QVERIFY(opener->hasFocus());
    }

    void busyButtonGetsTheFocusBack() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* test = new QPushButton(QStringLiteral("Test connection"), &window);
        auto* remove = new QPushButton(QStringLiteral("Remove key"), &window);
        column->addWidget(test);
        column->addWidget(remove);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test->setFocus();
        QTRY_VERIFY(test->hasFocus());
        // Busy disables the button. Not busy enables it again and must give the focus back to it.
        kit::ui::setButtonBusy(test, true);
        QVERIFY(!test->isEnabled());
        kit::ui::setButtonBusy(test, false);
        QVERIFY(test->isEnabled());
        // On failure the message names the class of whatever holds the focus, or "nothing".
        QVERIFY2(test->hasFocus(), qPrintable(QApplication::focusWidget()
                                                  ? QApplication::focusWidget()->metaObject()->className()
                                                  : QStringLiteral("nothing")));
        // Focus the user moved meanwhile stays where the user put it.
        kit::ui::setButtonBusy(test, true);
        // The field is created while the button is busy and takes the focus. The end of busy must
        // not take it back.
        auto* field = new QLineEdit(&window);
        column->addWidget(field);
        field->show();
        field->setFocus();
        kit::ui::setButtonBusy(test, false);
        QVERIFY(field->hasFocus());
    }

    // Stops made after the widgets around them go into the Tab order where they are read, right before
    // the widget given, with the rest of the chain as it was.
    void stopsMadeLaterGoWhereTheyAreRead() {
        // The links container sits between Top and Notes, but its rows are created after
        // everything else. tabStopsBefore has to put them before Notes in the Tab order.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* top = new QPushButton(QStringLiteral("Top"), &window);
        auto* links = new QWidget(&window);
        auto* linkRows = new QVBoxLayout(links);
        auto* notes = new QPushButton(QStringLiteral("Notes"), &window);
        auto* last = new QPushButton(QStringLiteral("Last"), &window);
        for (QWidget* w : QList<QWidget*>{top, links, notes, last})
            column->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made twice over, as a page that shows its rows again after a change.
        for (int round = 0; round < 2; ++round) {
            // Deletes each old row widget along with its layout item. In the first round there is
            // nothing to take.
            while (QLayoutItem* item = linkRows->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            QList<QWidget*> rows;
            for (const char* text : {"Website", "Glassdoor"}) {
                auto* row = new QPushButton(QString::fromLatin1(text), links);
                linkRows->addWidget(row);
                row->show();
                rows << row;
            }
            kit::ui::tabStopsBefore(rows, notes);
            top->setFocus(Qt::TabFocusReason);
            QList<QWidget*> order;
            // Four Tabs from Top record the focus after each step, and the order must be Website,
            // Glassdoor, Notes, Last.
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                order << QApplication::focusWidget();
            }
            QCOMPARE(order, (QList<QWidget*>{rows[0], rows[1], notes, last}));
        }
    }

    // Content with nothing to focus: the area is the Tab stop, shows the ring, and the keys scroll it.
    void contentScrollsByKeys() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        // The area's focus policy is NoFocus, so only scrollByKeys can make it a Tab stop. The
        // 2000-pixel label gives it something to scroll.
        auto* area = new QScrollArea(&window);
        auto* content = new QLabel(QStringLiteral("Figures"));
        content->setMinimumHeight(2000);
        area->setWidget(content);
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);
        column->addWidget(before);
        column->addWidget(area);
        // A 300x300 window leaves the content far taller than the viewport, so the vertical bar's
        // maximum is above 0.
        window.resize(300, 300);
        kit::ui::scrollByKeys(area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage unfocused = area->grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), area);
        QApplication::processEvents();
        // As with the label, a differing image shows that the focused area draws a ring.
        QVERIFY(area->grab().toImage() != unfocused);
        QScrollBar* bar = area->verticalScrollBar();
        // Down and PageDown each move further down, End reaches the maximum, PageUp moves back
        // below it, and Home returns to 0.
        QTest::keyClick(area, Qt::Key_Down);
        QVERIFY(bar->value() > 0);
        const int down = bar->value();
        QTest::keyClick(area, Qt::Key_PageDown);
        QVERIFY(bar->value() > down);
        QTest::keyClick(area, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(area, Qt::Key_PageUp);
        QVERIFY(bar->value() < bar->maximum());
        QTest::keyClick(area, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
    }

    // A focused control disabled while it works passes the focus to no other control, where a Return
    // would act; it has the focus back when enabled again, unless the user moved it meanwhile.
    void disabledControlKeepsItsPlace() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* save = new QPushButton(QStringLiteral("Save"), &window);
        auto* back = new QPushButton(QStringLiteral("Back"), &window);
        column->addWidget(save);
        column->addWidget(back);
        QSignalSpy backPressed(back, &QPushButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        save->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(save->hasFocus());
        // Disabling the focused Save must not pass the focus on to Back.
        save->setEnabled(false);
        QVERIFY(!back->hasFocus());
        // A Return sent to whatever now holds the focus must not press Back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(backPressed.count(), 0);
        // Enabling Save again gives it back the focus.
        save->setEnabled(true);
        QVERIFY(save->hasFocus());
        // Moved by the user meanwhile: it stays.
        save->setEnabled(false);
        // Back is focused while Save is disabled, so enabling Save leaves the focus on Back.
        back->setFocus(Qt::TabFocusReason);
        save->setEnabled(true);
        QVERIFY(back->hasFocus());
        // A control disabled without the focus takes nothing.
        save->setEnabled(false);
        save->setEnabled(true);
        QVERIFY(back->hasFocus());
    }

    // A page opens in its first input, not its buttons, also when the input comes after the page showed.
    void pageOpensInItsFirstInput() {
        // The page starts with only a Skip button, so focusPage can first land on nothing but
        // Skip.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* rail = new QPushButton(QStringLiteral("Rail"), &window);
        auto* page = new QWidget(&window);
        auto* inner = new QVBoxLayout(page);
        auto* skip = new QPushButton(QStringLiteral("Skip"), page);
        inner->addWidget(skip);
        column->addWidget(rail);
        column->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rail->setFocus();
        kit::ui::focusPage(page);
        QCOMPARE(QApplication::focusWidget(), skip);
        // The form arrives once the page has loaded.
        auto* field = new QLineEdit(page);
        inner->addWidget(field);
        field->show();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Opened again: straight into the field.
        rail->setFocus();
        kit::ui::focusPage(page);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(kit::ui::firstInput(page), field);
        // Once the field is read-only it no longer counts as an input, so firstInput returns null.
        field->setReadOnly(true);
        QCOMPARE(kit::ui::firstInput(page), nullptr);
    }
};

// QTEST_MAIN supplies main, which creates the QApplication and runs each private slot. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
