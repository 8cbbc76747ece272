// The shared controls from the keyboard: the calendar's days and arrows, the date picker's years, the
// stars, the segments and the chips.
#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "widgets/date_picker.h"
#include "widgets/segmented_control.h"
#include "widgets/star_row.h"
#include "widgets/themed_calendar.h"
#include "widgets/vorlin_chip.h"

#include <ui/keyboard.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vorlin;

namespace {

// Finds the QCalendarWidget's day table by the object name Qt gives it, qt_calendar_calendarview.
// Returns null if no such child exists.
QAbstractItemView* daysOf(QCalendarWidget* calendar) {
    return calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
}

} // namespace

class TestKeyboardControls : public QObject {
    Q_OBJECT

private slots:
    // Puts the light theme back before each test, since some tests switch to the dark one.
    void init() { applyTheme(*qApp, VorlinColors::light()); }

    // Each data row runs the calendar test once in the light theme and once in the dark one.
    void calendarMovesByKeys_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void calendarMovesByKeys() {
        QFETCH(bool, dark);
        // The theme is applied before the window is built, so the calendar is created in it.
        applyTheme(*qApp, dark ? VorlinColors::dark() : VorlinColors::light());
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        auto* calendar = new ThemedCalendar(&window);
        calendar->setMinimumSize(320, 280);
        // The range is wide enough that moving a month or a week from 10 March 2026 never meets
        // its edge.
        calendar->setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
        calendar->setSelectedDate(QDate(2026, 3, 10));
        column->addWidget(calendar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Tab from before the calendar: the month arrows and buttons as shown, then the days.
        before->setFocus();
        // Five Tab presses from the "Before" button. After each one, the name of the focused
        // widget is recorded, giving the calendar's tab order.
        QStringList stops;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(stops,
                 QStringList({"qt_calendar_prevmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton",
                              "qt_calendar_nextmonth", "qt_calendar_calendarview"}));
        QAbstractItemView* days = daysOf(calendar);
        QVERIFY(days->hasFocus());

        // The arrows paint a ring when focused.
        auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
        // A grab before and after focusing shows whether the arrow paints a focus ring. Identical
        // images fail the check.
        const QImage plain = previous->grab().toImage();
        previous->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY(previous->grab().toImage() != plain);
        // Space on the previous-month arrow moves one page back, from March to February, with a
        // single page change. Return then moves it again, to January.
        QSignalSpy pages(calendar, &QCalendarWidget::currentPageChanged);
        QTest::keyClick(previous, Qt::Key_Space);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(calendar->monthShown(), 2);
        QTest::keyClick(previous, Qt::Key_Return);
        QCOMPARE(calendar->monthShown(), 1);

        // Days by the arrows, weeks by up and down, months by Page Up and Down; Return picks.
        days->setFocus(Qt::TabFocusReason);
        // The arrows left the page on January, so 10 March is selected again as the start for the
        // key checks.
        calendar->setSelectedDate(QDate(2026, 3, 10));
        // The day table is grabbed while "Before" holds the focus. Comparing it with a grab after
        // focusing checks that the current day is marked.
        const QImage unfocused = [&] {
            before->setFocus();
            QApplication::processEvents();
            return days->viewport()->grab().toImage();
        }();
        days->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY2(days->viewport()->grab().toImage() != unfocused, "the day under the keys shows");
        // Right moves 10 to 11 March, and Down adds a week to 18. Up and Left return to the 10th.
        // Page Down gives 10 April, and two Page Ups give 10 February.
        QTest::keyClick(days, Qt::Key_Right);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 11));
        QTest::keyClick(days, Qt::Key_Down);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 18));
        QTest::keyClick(days, Qt::Key_Up);
        QTest::keyClick(days, Qt::Key_Left);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 10));
        QTest::keyClick(days, Qt::Key_PageDown);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 10));
        QTest::keyClick(days, Qt::Key_PageUp);
        QTest::keyClick(days, Qt::Key_PageUp);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 2, 10));
        // Return on the day table emits activated once, carrying the selected date.
        QSignalSpy picked(calendar, &QCalendarWidget::activated);
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toDate(), QDate(2026, 2, 10));

        // Focus given to the calendar goes to its days.
        before->setFocus();
        // Focusing the calendar itself must hand the focus on to its day table.
        calendar->setFocus();
        QVERIFY(days->hasFocus());
    }

    // The picker opens on its year list. Keys choose the year, then the day, and the awaited
    // result comes back.
    void datePickerYearsByArrows() {
        QWidget window;
        window.resize(500, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<QDate> result;
        bool done = false;
        // The coroutine lambda captures result and done by reference. `task` is declared after
        // them, so it is destroyed first and never writes into locals that are already gone.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await showDatePicker(&window, QDate(2020, 5, 20), QDate(2000, 1, 1),
                                             QDate(2030, 12, 31), DatePickerStart::years);
            done = true;
        };
        auto task = run();
        QListWidget* years = nullptr;
        // The dialog appears only after events run, so QTRY_VERIFY waits for the year list to
        // exist and then to take the focus.
        QTRY_VERIFY((years = window.findChild<QListWidget*>(QStringLiteral("datePickerYears"))));
        QTRY_VERIFY(years->hasFocus());
        // The list starts on the initial date's year, 2020. Down twice gives 2022, and Up gives
        // 2021.
        QCOMPARE(years->currentItem()->text(), QStringLiteral("2020"));
        QTest::keyClick(years, Qt::Key_Down);
        QTest::keyClick(years, Qt::Key_Down);
        QCOMPARE(years->currentItem()->text(), QStringLiteral("2022"));
        QTest::keyClick(years, Qt::Key_Up);
        QCOMPARE(years->currentItem()->text(), QStringLiteral("2021"));
        // Return picks the year and leaves the dialog open on its days.
        QTest::keyClick(years, Qt::Key_Return);
        // Return on a year must not finish the picker. done stays false while the dialog switches
        // to its days.
        QVERIFY(!done);
        auto* calendar = window.findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar"));
        QVERIFY(calendar->isVisible());
        // Picking 2021 keeps the month and day of 20 May 2020, so the calendar now shows 20 May
        // 2021.
        QCOMPARE(calendar->selectedDate(), QDate(2021, 5, 20));
        QAbstractItemView* days = daysOf(calendar);
        QTRY_VERIFY(days->hasFocus());
        // Right moves to 21 May, and Return on a day completes the await with that date.
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<QDate>(QDate(2021, 5, 21)));
    }

    // The stars form one tab stop. Tab lands on the star that matches the current level and leaves
    // the row on the next press. Arrows move the focus, and Return or Space taps.
    void starsAreOneTabStop() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        auto* stars = new StarRow(24, QColor(Qt::yellow), VorlinColors::mutedToken, &window);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(before);
        column->addWidget(stars);
        column->addWidget(after);
        stars->setLevel(3);
        QSignalSpy taps(stars, &StarRow::starTapped);
        // The test links starTapped to setLevel itself, so that a tap shows up in level().
        connect(stars, &StarRow::starTapped, stars, &StarRow::setLevel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        // With the level at 3, star(3) is the one star that takes Tab.
        QCOMPARE(QApplication::focusWidget(), stars->star(3));
        QTest::keyClick(stars->star(3), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), stars->star(3));
        // Right only moves the focus, to star 4. Return then emits one tap, which sets the level
        // to 4.
        QTest::keyClick(stars->star(3), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), stars->star(4));
        QTest::keyClick(stars->star(4), Qt::Key_Return);
        QCOMPARE(taps.count(), 1);
        QCOMPARE(stars->level(), 4);
        // Two Left presses move the focus from 4 to 2, and Space there sets the level to 2.
        QTest::keyClick(stars->star(4), Qt::Key_Left);
        QTest::keyClick(stars->star(3), Qt::Key_Left);
        QTest::keyClick(stars->star(2), Qt::Key_Space);
        QCOMPARE(stars->level(), 2);
    }

    // As with the stars, only the selected segment (index 1 here) takes Tab. Right moves the focus
    // to segment 2, and Return selects it, emitting selectionChanged once.
    void segmentsAreOneTabStop() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        auto* control = new SegmentedControl({{QStringLiteral("Skip"), QStringLiteral("close")},
                                              {QStringLiteral("Add"), QStringLiteral("add")},
                                              {QStringLiteral("Replace"), QStringLiteral("swap_horiz")}},
                                             1, &window);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(before);
        column->addWidget(control);
        column->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control->segment(1));
        QTest::keyClick(control->segment(1), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        // After Backtab the focus is back on segment 1, so Right starts from there.
        QTest::keyClick(control->segment(1), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), control->segment(2));
        QSignalSpy changes(control, &SegmentedControl::selectionChanged);
        QTest::keyClick(control->segment(2), Qt::Key_Return);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(control->selectedIndex(), 2);
    }

    // A check box and a radio button show the focus in the theme's ring, in both themes.
    void choiceBoxesShowTheFocus_data() {
        // Eight rows in all: every combination of theme, kind of box and checked state. The tags
        // read like "dark radio on".
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("checked");
        for (bool dark : {false, true})
            for (bool radio : {false, true})
                for (bool checked : {false, true})
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1 %2 %3")
                            .arg(dark ? "dark" : "light", radio ? "radio" : "check", checked ? "on" : "off")))
                        << dark << radio << checked;
    }
    void choiceBoxesShowTheFocus() {
        QFETCH(bool, dark);
        QFETCH(bool, radio);
        QFETCH(bool, checked);
        applyTheme(*qApp, dark ? VorlinColors::dark() : VorlinColors::light());
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* other = new QPushButton(QStringLiteral("Other"), &window);
        // The cast gives both branches of the conditional the same pointer type. QRadioButton* and
        // QCheckBox* have no common type without it.
        QAbstractButton* box =
            radio ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("Choice"), &window))
                  : new QCheckBox(QStringLiteral("Choice"), &window);
        box->setChecked(checked);
        column->addWidget(other);
        column->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        QApplication::processEvents();
        // Only the box is grabbed for the comparison. The grab of the whole window after focusing
        // is kept solely for saving.
        const QImage unfocused = box->grab().toImage();
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage focused = window.grab().toImage();
        QVERIFY(box->grab().toImage() != unfocused);
        // The tag's spaces become dashes, so "dark radio on" is saved as focus-dark-radio-on.png.
        // Whether the save succeeds is not checked.
        if (const QString folder = qEnvironmentVariable("VORLIN_SHOTS_DIR"); !folder.isEmpty())
            focused.save(QStringLiteral("%1/focus-%2.png")
                             .arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }

    void chipsSideBySideAreOneTabStop() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        auto* row = new QWidget(&window);
        auto* line = new QHBoxLayout(row);
        QList<VorlinChip*> chips;
        // Starts at -1, so any value from 0 to 2 shows which chip's action ran. The actions
        // capture it by reference, and it lives until the test ends.
        int tapped = -1;
        for (int i = 0; i < 3; ++i) {
            auto* chip = new VorlinChip(
                QStringLiteral("Chip %1").arg(i), i, i == 2, [&tapped, i] { tapped = i; }, row);
            line->addWidget(chip);
            chips << chip;
        }
        column->addWidget(row);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        // The selected chip is the row's one tab stop. Left moves the focus to chip 1 without
        // running anything, Return there runs its action, and Space on chip 0 runs that chip's
        // action.
        QCOMPARE(QApplication::focusWidget(), chips[2]);
        QTest::keyClick(chips[2], Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(chips[2], Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), chips[1]);
        QTest::keyClick(chips[1], Qt::Key_Return);
        QCOMPARE(tapped, 1);
        QTest::keyClick(chips[1], Qt::Key_Left);
        QTest::keyClick(chips[0], Qt::Key_Space);
        QCOMPARE(tapped, 0);
    }
};

QTEST_MAIN(TestKeyboardControls)
#include "test_keyboard_controls.moc"
