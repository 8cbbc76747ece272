// The segmented control of the review rows and the error card of failed steps.
#include "core/app_theme.h"
#include "widgets/error_card.h"
#include "widgets/segmented_control.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace vorlin;

namespace {

QList<SegmentedControl::Segment> choices() {
    return {{QStringLiteral("Skip"), QStringLiteral("close")},
            {QStringLiteral("Add"), QStringLiteral("add")},
            {QStringLiteral("Replace"), QStringLiteral("swap_horiz")}};
}

// The colour painted in the middle of segment `index`, away from its icon and label.
QColor fillOf(SegmentedControl& control, int index) {
    const QImage image = control.grab().toImage();
    const QRect box = control.segment(index)->geometry();
    return image.pixelColor(box.left() + 6, box.top() + 8);
}

} // namespace

class TestSharedControls : public QObject {
    Q_OBJECT

private slots:
    void init() { applyTheme(*qApp, VorlinColors::light()); }

    void segmentsChooseOne() {
        SegmentedControl control(choices(), 1);
        control.resize(control.sizeHint());
        control.show();
        QSignalSpy changed(&control, &SegmentedControl::selectionChanged);
        QCOMPARE(control.selectedLabel(), QStringLiteral("Add"));
        QCOMPARE(control.segment(2)->text(), QStringLiteral("Replace"));

        QTest::mouseClick(control.segment(2), Qt::LeftButton);
        QCOMPARE(control.selectedIndex(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toInt(), 2);

        // The selected segment again changes nothing.
        QTest::mouseClick(control.segment(2), Qt::LeftButton);
        QCOMPARE(changed.size(), 1);

        control.setSelectedIndex(0);
        QCOMPARE(control.selectedLabel(), QStringLiteral("Skip"));
        QCOMPARE(changed.size(), 1);
    }

    void onlyTheSelectedSegmentIsFilled() {
        SegmentedControl control(choices(), 0);
        control.resize(control.sizeHint());
        control.show();
        const QColor surface = fillOf(control, 1);
        QVERIFY(fillOf(control, 0) != surface);
        QCOMPARE(fillOf(control, 2), surface);
        QTest::mouseClick(control.segment(1), Qt::LeftButton);
        QCOMPARE(fillOf(control, 0), fillOf(control, 2));
    }

    void segmentsShareTheWidth() {
        SegmentedControl control(choices(), 0);
        control.resize(control.sizeHint());
        control.show();
        QVERIFY(qAbs(control.segment(0)->width() - control.segment(2)->width()) <= 1);
        QVERIFY(control.segment(2)->geometry().right() < control.width());
    }

    void errorCardShowsPlainText() {
        ErrorCard card(QStringLiteral("<b>bad</b> key"));
        QCOMPARE(card.text(), QStringLiteral("<b>bad</b> key"));
        card.setText(QStringLiteral("Exception: DOCX appears to contain no text."));
        QCOMPARE(card.text(), QStringLiteral("Exception: DOCX appears to contain no text."));
    }
};

QTEST_MAIN(TestSharedControls)
#include "test_shared_controls.moc"
