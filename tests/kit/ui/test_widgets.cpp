#include "ui_test_support.h"

#include <ui/button_text.h>
#include <ui/centered_message.h>
#include <ui/flow_layout.h>
#include <ui/progress_ring.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using kit::ui::FlowLayout;
using kit::ui::ProgressRing;

namespace {

class Chip : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {60, 20}; }
};

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flowLayoutWraps_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("rowOfEachChip");
        QTest::addColumn<int>("height");
        // Five chips 60 wide, 10 apart; lines 20 high, 5 apart.
        QTest::newRow("all on one line") << 400 << QList<int>{0, 0, 0, 0, 0} << 20;
        QTest::newRow("exactly three fit") << 200 << QList<int>{0, 0, 0, 1, 1} << 45;
        QTest::newRow("one short of three") << 199 << QList<int>{0, 0, 1, 1, 2} << 70;
        QTest::newRow("narrower than a chip") << 40 << QList<int>{0, 1, 2, 3, 4} << 120;
    }

    void flowLayoutWraps() {
        QFETCH(int, width);
        QFETCH(QList<int>, rowOfEachChip);
        QFETCH(int, height);
        QWidget container;
        auto* flow = new FlowLayout(&container, 10, 5);
        QList<Chip*> chips;
        for (int i = 0; i < 5; ++i) {
            chips.append(new Chip(&container));
            flow->addWidget(chips.last());
        }
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->heightForWidth(width), height);

        flow->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(chips[i]->y(), rowOfEachChip[i] * 25);
            const bool startsLine = i == 0 || rowOfEachChip[i] != rowOfEachChip[i - 1];
            if (startsLine)
                QCOMPARE(chips[i]->x(), 0);
            else
                QCOMPARE(chips[i]->x(), chips[i - 1]->geometry().right() + 1 + 10);
        }
    }

    void ringAnimatesOnlyWhileShown() {
        QWidget window;
        auto* holder = new QWidget(&window);
        auto* ring = new ProgressRing(holder);
        QVERIFY(!ring->isAnimating());
        QVERIFY(uitest::showAndActivate(window));
        QVERIFY(ring->isAnimating());
        holder->hide();
        QVERIFY(!ring->isAnimating());
        holder->show();
        QVERIFY(ring->isAnimating());
        ring->hide();
        QVERIFY(!ring->isAnimating());
    }

    void busyButtonSwapsLabelForRing_data() {
        QTest::addColumn<bool>("enabledBefore");
        QTest::newRow("enabled button") << true;
        QTest::newRow("disabled button") << false;
    }

    void busyButtonSwapsLabelForRing() {
        QFETCH(bool, enabledBefore);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton("Save changes", &window);
        button->setEnabled(enabledBefore);
        layout->addWidget(button);
        layout->addStretch();
        QVERIFY(uitest::showAndActivate(window));
        const int widthBefore = button->width();

        kit::ui::setButtonBusy(button, true);
        kit::ui::setButtonBusy(button, true);
        QVERIFY(kit::ui::isButtonBusy(button));
        QCOMPARE(button->text(), QString());
        QVERIFY(!button->isEnabled());
        const QList<ProgressRing*> rings = button->findChildren<ProgressRing*>();
        QCOMPARE(rings.size(), 1);
        QVERIFY(rings.first()->isVisible());
        QVERIFY(button->rect().contains(rings.first()->geometry()));
        QTRY_VERIFY(button->width() >= widthBefore);

        kit::ui::setButtonBusy(button, false);
        QVERIFY(!kit::ui::isButtonBusy(button));
        QCOMPARE(button->text(), QString("Save changes"));
        QCOMPARE(button->isEnabled(), enabledBefore);
        QVERIFY(button->findChildren<ProgressRing*>().isEmpty());
    }

    void buttonTextRoundTrips_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("Save");
        QTest::newRow("one ampersand") << QStringLiteral("Save & Continue");
        QTest::newRow("ampersands only") << QStringLiteral("&&&");
        QTest::newRow("at the end") << QStringLiteral("R&");
        QTest::newRow("empty") << QString();
    }
    void buttonTextRoundTrips() {
        QFETCH(QString, text);
        QPushButton button;
        kit::ui::setButtonText(&button, text);
        QVERIFY(button.shortcut().isEmpty());
        QCOMPARE(kit::ui::shownText(button.text()), text);
    }

    void shownTextDropsAMnemonicMarker() {
        QCOMPARE(kit::ui::shownText(QStringLiteral("&Open && Close")), QStringLiteral("Open & Close"));
    }

    void centredMessageIsPlainSelectableAndWraps() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        const QString text = "Error: <b>500</b> " + QString("very long reason ").repeated(20);
        auto* message = new kit::ui::CenteredMessage(text);
        layout->addWidget(message);
        window.resize(300, 400);
        QVERIFY(uitest::showAndActivate(window));
        QLabel* label = message->label();
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(label->width() <= window.width());
        QVERIFY(label->heightForWidth(label->width()) > 3 * label->fontMetrics().height());
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
