// The segmented control of the review rows, the error card of failed steps and the forms' drop-downs
// and text areas.
#include "core/app_theme.h"
#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/skill_chips.h"
#include "widgets/form_fields.h"
#include "widgets/load_failure.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/flow_layout.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace vorlin;

namespace {

// Three segments, each a label with an icon name; the tests rely on index 1 being "Add" and index
// 2 being "Replace".
QList<SegmentedControl::Segment> choices() {
    return {{QStringLiteral("Skip"), QStringLiteral("close")},
            {QStringLiteral("Add"), QStringLiteral("add")},
            {QStringLiteral("Replace"), QStringLiteral("swap_horiz")}};
}

// The colour painted in the middle of segment `index`, away from its icon and label.
QColor fillOf(SegmentedControl& control, int index) {
    // grab() paints the control's current state into an image whose origin is the control's own,
    // so a segment's geometry can index the image directly: a segment starting at x 100 is sampled
    // at (106, 8).
    const QImage image = control.grab().toImage();
    const QRect box = control.segment(index)->geometry();
    return image.pixelColor(box.left() + 6, box.top() + 8);
}

// The whole lines of text a field's text area has room for.
qreal roomInLines(const QPlainTextEdit* edit) {
    // The viewport's height less the document margin above and below, divided by the line spacing;
    // for a 60 px viewport, a 4 px margin and 17 px spacing this is (60 - 8) / 17 ≈ 3.06, a
    // fraction the callers compare against a whole count.
    return (edit->viewport()->height() - 2 * edit->document()->documentMargin()) /
           QFontMetricsF(edit->font()).lineSpacing();
}

} // namespace

// Reapplying the light theme before every test function keeps the dark rows of the drop-down test
// from carrying into the tests after it.
class TestSharedControls : public QObject {
    Q_OBJECT

private slots:
    void init() { applyTheme(*qApp, VorlinColors::light()); }

    // Six rows, light and dark for 5, 7 and 12 entries, named like "dark 12".
    void dropDownShowsEveryEntry_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("entries");
        for (bool dark : {false, true})
            for (int entries : {5, 7, 12})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(dark ? "dark" : "light").arg(entries)))
                    << dark << entries;
    }
    void dropDownShowsEveryEntry() {
        QFETCH(bool, dark);
        QFETCH(int, entries);
        applyTheme(*qApp, dark ? VorlinColors::dark() : VorlinColors::light());
        QWidget window;
        window.resize(480, 560);
        QStringList values;
        for (int i = 0; i < entries; ++i)
            values << QStringLiteral("Entry %1").arg(i + 1);
        QComboBox* menu = formMenu(QStringLiteral("menu"), values, values, &window);
        // With no layout the box is placed by hand, at the height it hints for itself.
        menu->setGeometry(20, 20, 300, menu->sizeHint().height());
        // The middle entry is current (2, 3 and 6 for 5, 7 and 12 entries), so the open list has
        // entries both above and below it.
        menu->setCurrentIndex(entries / 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        menu->showPopup();
        QAbstractItemView* view = menu->view();
        // The popup opens through the event loop, so its visibility is polled rather than checked
        // once.
        QTRY_VERIFY(view->isVisible());
        // A maximum of 0 means the list has nothing to scroll.
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        int shown = 0;
        // A row counts only when its whole rectangle lies inside the viewport, so a row cut off at
        // the edge lowers the count.
        for (int row = 0; row < entries; ++row)
            if (view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0))))
                ++shown;
        QCOMPARE(shown, entries);
        // No scroll arrow beside the list.
        for (QWidget* part : view->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(part == view || !part->isVisible(), part->metaObject()->className());
        // Closing the popup before the window goes out of scope leaves no popup open for the next
        // row.
        menu->hidePopup();
    }

    void downOnAnEmptyDropDownPicksTheFirstEntry() {
        QWidget window;
        QComboBox* menu = formMenu(QStringLiteral("menu"), {"a", "b", "c"}, {"A", "B", "C"}, &window);
        menu->setPlaceholderText(QStringLiteral(" "));
        // Index -1 leaves no entry chosen; Down must then pick entry 0 rather than step past it to
        // 1.
        menu->setCurrentIndex(-1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        menu->setFocus();
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->currentIndex(), 0);
    }

    // A text area shows the lines it is made for, no more and no fewer, from before it is first shown.
    void textAreaShowsItsLines_data() {
        QTest::addColumn<bool>("growing");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("lines");
        QTest::newRow("form field of 2 lines") << false << 2 << 2 << 0 << 2;
        QTest::newRow("form field of 2 lines, 2 typed") << false << 2 << 2 << 2 << 2;
        QTest::newRow("form field of 2 lines, 5 typed") << false << 2 << 2 << 5 << 2;
        QTest::newRow("growing 1 to 4, empty") << true << 1 << 4 << 0 << 1;
        QTest::newRow("growing 1 to 4, 3 typed") << true << 1 << 4 << 3 << 3;
        QTest::newRow("growing 1 to 4, 7 typed") << true << 1 << 4 << 7 << 4;
        QTest::newRow("growing 2 to 6, 1 typed") << true << 2 << 6 << 1 << 2;
    }
    void textAreaShowsItsLines() {
        QFETCH(bool, growing);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QFETCH(int, typed);
        QFETCH(int, lines);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // Only the growing area takes an upper bound; the form field is sized by its one line
        // count.
        QPlainTextEdit* edit = growing ? new GrowingTextArea(QStringLiteral("field"), fewest, most, &window)
                                       : formTextArea(QStringLiteral("field"), fewest, &window);
        QStringList text;
        for (int i = 0; i < typed; ++i)
            text << QStringLiteral("Line %1").arg(i + 1);
        edit->setPlainText(text.join(QLatin1Char('\n')));
        column->addWidget(edit);
        // The stretch takes the window's spare height, so the layout has no reason to grow the
        // field past its own size.
        column->addStretch(1);
        // The height asked for before the field is laid out is the one it keeps.
        const int asked = edit->height();
        window.resize(400, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(edit->height(), asked);
        // The room must hold the expected whole lines and less than half a line more: with 2
        // lines, 2.3 passes and 2.6 fails; the measured room is printed on failure.
        QVERIFY2(roomInLines(edit) >= lines && roomInLines(edit) < lines + 0.5,
                 qPrintable(QString::number(roomInLines(edit))));
        // The lines that fit show no scroll bar.
        QTRY_COMPARE(edit->verticalScrollBar()->isVisible(), typed > lines);
        // The focus ring is drawn in the same room.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Measuring again after focus catches a focus frame that takes height from the viewport.
        QVERIFY2(roomInLines(edit) >= lines && roomInLines(edit) < lines + 0.5,
                 qPrintable(QString::number(roomInLines(edit))));
    }

    // Tab goes from a button into the fields of a scrolled form and on out of it, never stopping on the
    // scroll area itself, which shows no focus.
    void tabPassesOverAScrolledForm() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        // Tab must also reach the button inside the plain QScrollArea below, and neither scroll
        // area appears in the expected order.
        auto* area = new FormScrollArea(&window);
        auto* form = new QWidget(area);
        auto* fields = new QVBoxLayout(form);
        // The expected stops in order: the button before, the two fields, the inner button and the
        // button after.
        QList<QWidget*> expected{before};
        for (int i = 0; i < 2; ++i) {
            auto* field = formLineEdit(QStringLiteral("field%1").arg(i), form);
            fields->addWidget(field);
            expected << field;
        }
        area->setForm(form);
        column->addWidget(area);
        auto* plain = new QScrollArea(&window);
        auto* inner = new QPushButton(QStringLiteral("Inner"), plain);
        plain->setWidget(inner);
        column->addWidget(plain);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(after);
        expected << inner << after;
        window.show();
        // Keyboard focus moves only in an active window, so this waits for activation rather than
        // exposure.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{QApplication::focusWidget()};
        // Each of the four presses goes to whatever has focus at that moment and the widget
        // focused afterwards is recorded, so comparing whole lists shows where the chain first
        // strays.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(visited, expected);
    }

    void segmentsChooseOne() {
        // The second argument is the segment selected at the start, here "Add".
        SegmentedControl control(choices(), 1);
        control.resize(control.sizeHint());
        control.show();
        // The spy is attached after construction, so the starting selection counts no signal.
        QSignalSpy changed(&control, &SegmentedControl::selectionChanged);
        QCOMPARE(control.selectedLabel(), QStringLiteral("Add"));
        QCOMPARE(control.segment(2)->text(), QStringLiteral("Replace"));

        QTest::mouseClick(control.segment(2), Qt::LeftButton);
        QCOMPARE(control.selectedIndex(), 2);
        QCOMPARE(changed.size(), 1);
        // The signal's first argument carries the newly selected index.
        QCOMPARE(changed.first().first().toInt(), 2);

        // The selected segment again changes nothing.
        QTest::mouseClick(control.segment(2), Qt::LeftButton);
        QCOMPARE(changed.size(), 1);

        // Setting the index from code changes the selection without emitting, so the count stays
        // at 1.
        control.setSelectedIndex(0);
        QCOMPARE(control.selectedLabel(), QStringLiteral("Skip"));
        QCOMPARE(changed.size(), 1);
    }

    void onlyTheSelectedSegmentIsFilled() {
        SegmentedControl control(choices(), 0);
        control.resize(control.sizeHint());
        control.show();
        // Segment 1 is unselected, so its fill stands for the control's plain surface.
        const QColor surface = fillOf(control, 1);
        QVERIFY(fillOf(control, 0) != surface);
        QCOMPARE(fillOf(control, 2), surface);
        QTest::mouseClick(control.segment(1), Qt::LeftButton);
        // After clicking segment 1, segments 0 and 2 are both unselected and must match each
        // other.
        QCOMPARE(fillOf(control, 0), fillOf(control, 2));
    }

    void segmentsShareTheWidth() {
        SegmentedControl control(choices(), 0);
        control.resize(control.sizeHint());
        control.show();
        // Splitting the width among three segments may round, so equal shares may differ by one
        // pixel.
        QVERIFY(qAbs(control.segment(0)->width() - control.segment(2)->width()) <= 1);
        // right() is the last pixel column inside the segment, so it must stay below the control's
        // width.
        QVERIFY(control.segment(2)->geometry().right() < control.width());
    }

    // A chip longer than its row is cut to the row, in the middle, with its whole text in the tooltip;
    // the row asks for no more than a chip's least width.
    void longChipsFitTheirRow_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("filter chip") << "filter chip";
        QTest::newRow("tag") << "tag";
    }
    void longChipsFitTheirRow() {
        QFETCH(QString, kind);
        const QString longName = QStringLiteral(
            "Consolidated Interplanetary Logistics & Orbital Freight Services International Holdings AG");
        QWidget row;
        auto* flow = new kit::ui::FlowLayout(&row);
        // Without margins the long chip's right edge can land exactly on the row's last pixel
        // column, which is checked below.
        flow->setContentsMargins(0, 0, 0, 0);
        QWidget* shortChip = nullptr;
        QWidget* longChip = nullptr;
        for (const QString& text : {QStringLiteral("Acme"), longName}) {
            // The cast gives both branches one type; the tag gets a callback that does nothing.
            QWidget* chip = kind == "tag" ? static_cast<QWidget*>(new TextChip(
                                                text, [] {}, &row))
                                          : new VorlinChip(text, 0, false, {}, &row);
            flow->addWidget(chip);
            (text == longName ? longChip : shortChip) = chip;
        }
        // Read before any resize, this hint comes from the chips' texts alone and must stay under
        // the 300 px row used next.
        QVERIFY(row.minimumSizeHint().width() < 200);
        // heightForWidth gives the height the flow needs when wrapping at that width.
        row.resize(300, flow->heightForWidth(300));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Polled until layout has run; the long chip ends on the row's last pixel column, 299 for
        // a 300 px row.
        QTRY_COMPARE(longChip->geometry().right(), row.width() - 1);
        // The short chip keeps its natural width, so only the long one is cut.
        QCOMPARE(shortChip->width(), shortChip->sizeHint().width());
        QVERIFY(longChip->width() < longChip->sizeHint().width());
        // A VorlinChip holds its tooltip itself; a tag shows its text through a StyledText child
        // named "chipText", which reports the cut.
        if (auto* chip = qobject_cast<VorlinChip*>(longChip)) {
            QCOMPARE(chip->toolTip(), chip->displayText());
            QCOMPARE(static_cast<VorlinChip*>(shortChip)->toolTip(), QString());
        } else {
            auto* label = longChip->findChild<StyledText*>("chipText");
            QVERIFY(label->isTruncated());
            QCOMPARE(label->toolTip(), longName);
            QCOMPARE(shortChip->findChild<StyledText*>("chipText")->toolTip(), QString());
        }
        // Wide enough again, the chip shows its whole text and no tooltip.
        row.resize(1200, flow->heightForWidth(1200));
        // At 1200 px the long chip gets its natural width back, polled until the layout catches
        // up.
        QTRY_COMPARE(longChip->width(), longChip->sizeHint().width());
        if (auto* chip = qobject_cast<VorlinChip*>(longChip))
            QCOMPARE(chip->toolTip(), QString());
        else
            QCOMPARE(longChip->findChild<StyledText*>("chipText")->toolTip(), QString());
    }

    void errorCardShowsPlainText() {
        // A banner with no prefix and an empty second argument; the card built this way returns no
        // retry button.
        LoadFailure card(
            {.name = QStringLiteral("errorCard"), .prefix = QString(), .look = LoadFailure::Look::banner},
            {});
        card.setError(QStringLiteral("<b>bad</b> key"));
        // Markup comes back as the same characters, not turned into rich text.
        QCOMPARE(card.text(), QStringLiteral("<b>bad</b> key"));
        QVERIFY(!card.retryButton());
        // A later error replaces the earlier one in full.
        card.setError(QStringLiteral("Exception: DOCX appears to contain no text."));
        QCOMPARE(card.text(), QStringLiteral("Exception: DOCX appears to contain no text."));
    }
};

// QTEST_MAIN creates the application and runs each private slot; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSharedControls)
#include "test_shared_controls.moc"
