/*
 * Qt Test suite for the snack bar functions. They queue bars that show one at a time in order,
 * report and hide the current bar, and take their look from a global style. Bars are shown from
 * m_inner, two levels below the window, yet they are found as children named "snackBar" of the
 * window. The tests therefore expect the bar to attach to the window and to keep clear of controls
 * at its edges, using setSnackBarArea to confine a bar to one region. init resets the process-wide
 * style, because placementAndColours changes it.
 */
#include "ui_test_support.h"

#include <ui/snack_bar.h>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using kit::ui::shownSnackBarText;
using kit::ui::showSnackBar;
using kit::ui::SnackBarOptions;

namespace {

// Options with only the duration set; every other field keeps its default.
SnackBarOptions lasting(std::chrono::milliseconds duration) {
    SnackBarOptions options;
    options.duration = duration;
    return options;
}

} // namespace

class TestSnackBar : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    QWidget* m_inner = nullptr;

    // Hidden bars among the children are ignored, so only the bar actually on screen counts.
    QList<QWidget*> visibleBars() const {
        QList<QWidget*> bars;
        for (QWidget* bar : m_window->findChildren<QWidget*>("snackBar"))
            if (bar->isVisible())
                bars.append(bar);
        return bars;
    }

    // Returns nullptr unless exactly one bar is visible, so a call site that dereferences it also
    // assumes a single bar.
    QWidget* bar() const {
        const QList<QWidget*> bars = visibleBars();
        return bars.size() == 1 ? bars.first() : nullptr;
    }

private Q_SLOTS:
    void init() {
        kit::ui::setSnackBarStyle({});
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        // m_inner is a grandchild of the window, so calls made with it must reach the top-level
        // window.
        m_inner = new QWidget(new QWidget(m_window.get()));
        QVERIFY(uitest::showAndActivate(*m_window));
    }

    void cleanup() { m_window.reset(); }

    void queuedBarsShowOneAtATimeInOrder() {
        // Ten seconds is long enough that no bar expires on its own during the test; each hide
        // brings up the next queued text.
        for (const char* text : {"first", "second", "third"})
            showSnackBar(m_inner, text, lasting(10s));
        for (const char* text : {"first", "second", "third"}) {
            QCOMPARE(shownSnackBarText(m_window.get()), QString(text));
            QCOMPARE(visibleBars().size(), 1);
            kit::ui::hideCurrentSnackBar(m_inner);
        }
        QCOMPARE(shownSnackBarText(m_window.get()), QString());
        QVERIFY(visibleBars().isEmpty());
    }

    void eachBarStaysForItsDuration() {
        QElapsedTimer clock;
        clock.start();
        showSnackBar(m_inner, "short", lasting(150ms));
        showSnackBar(m_inner, "next", lasting(10s));
        QCOMPARE(shownSnackBarText(m_inner), QString("short"));
        // QTRY polls until "next" appears; the elapsed check then proves the first bar was not
        // replaced before its 150 ms.
        QTRY_COMPARE(shownSnackBarText(m_inner), QString("next"));
        QVERIFY(clock.elapsed() >= 150);
        // Clearing removes the shown bar and the queued one alike.
        kit::ui::clearSnackBars(m_inner);
        QCOMPARE(shownSnackBarText(m_inner), QString());
    }

    void textIsPlainAndWraps() {
        const QString markup = "<b>Error:</b> a &amp; b";
        showSnackBar(m_inner, markup, lasting(10s));
        auto* label = bar()->findChild<QLabel*>("snackBarText");
        // The markup comes back unchanged and is shown as plain text, so tags and entities appear
        // literally.
        QCOMPARE(label->text(), markup);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        const int oneLine = bar()->height();

        kit::ui::hideCurrentSnackBar(m_inner);
        showSnackBar(m_inner, "one\ntwo\nthree", lasting(10s));
        // Three lines make the bar taller than one line, but it must still end inside the window.
        QVERIFY(bar()->height() > oneLine);
        QVERIFY(bar()->geometry().bottom() <= m_window->rect().bottom());
    }

    void actionRunsCallbackAndHidesBar() {
        int undone = 0;
        SnackBarOptions options = lasting(10s);
        options.actionLabel = "Undo";
        options.onAction = [&] { ++undone; };
        showSnackBar(m_inner, "Deleted", options);
        // Queued behind the action bar, so it only shows once that bar is hidden.
        showSnackBar(m_inner, "after", lasting(10s));
        auto* action = bar()->findChild<QPushButton*>("snackBarAction");
        QCOMPARE(action->text(), QString("Undo"));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(undone, 1);
        // Clicking the action runs onAction once and hides the bar, which brings up the queued
        // "after".
        QCOMPARE(shownSnackBarText(m_inner), QString("after"));
    }

    void placementAndColours_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("floats");
        QTest::addColumn<QColor>("expected");
        // Expected colours are the very ones placementAndColours puts into the style.
        QTest::newRow("plain: along the bottom edge") << false << false << QColor("#203040");
        QTest::newRow("failure: floats on the error colour") << true << true << QColor("#c00010");
    }

    void placementAndColours() {
        QFETCH(bool, error);
        QFETCH(bool, floats);
        QFETCH(QColor, expected);
        kit::ui::SnackBarStyle style;
        style.background = QColor("#203040");
        style.errorBackground = QColor("#c00010");
        kit::ui::setSnackBarStyle(style);
        SnackBarOptions options = lasting(10s);
        options.error = error;
        showSnackBar(m_inner, "Failed to save: offline", options);

        // Checks placement at two sizes, so the bar has to follow the window as it is resized.
        for (const QSize& size : {QSize(600, 400), QSize(900, 500)}) {
            m_window->resize(size);
            QTRY_COMPARE(m_window->size(), size);
            const QRect box = bar()->geometry();
            if (floats) {
                QVERIFY(box.left() > 0);
                // Equal gaps on both sides: with a left of 16 in a 600-wide window (rect right
                // 599), the right must be 583, leaving 599 - 583 = 16.
                QCOMPARE(box.right() - m_window->rect().right(), -box.left());
                QVERIFY(box.bottom() < m_window->rect().bottom());
            } else {
                QCOMPARE(box.left(), 0);
                QCOMPARE(box.width(), size.width());
                QCOMPARE(box.bottom(), m_window->rect().bottom());
            }
        }
        const QImage image = bar()->grab().toImage();
        // Samples 2 px below the top edge at mid-width, where the background shows rather than the
        // text.
        QCOMPARE(image.pixelColor(image.width() / 2, 2), expected);
    }

    // A bar covers no control the user may need: it shows at the bottom when nothing is there, at the top
    // when only the bottom holds one, and with controls at both edges the laid-out content is lifted above
    // it while it shows.
    void coversNoControl_data() {
        QTest::addColumn<bool>("bottomControl");
        QTest::addColumn<bool>("topControl");
        QTest::addColumn<QString>("where");
        QTest::newRow("nothing below: at the bottom") << false << true << "bottom";
        QTest::newRow("a link below: at the top") << true << false << "top";
        QTest::newRow("controls at both edges: content lifted") << true << true << "lifted";
    }
    void coversNoControl() {
        QFETCH(bool, bottomControl);
        QFETCH(bool, topControl);
        QFETCH(QString, where);
        // Its own window, so the edge controls are the only widgets laid out in it.
        auto window = std::make_unique<QWidget>();
        window->resize(500, 400);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* top = new QPushButton("Back", window.get());
        // A hidden button takes no room in the layout, and overlaps() below ignores it.
        top->setVisible(topControl);
        column->addWidget(top);
        column->addStretch(1);
        auto* bottom = new QPushButton("Sign Up", window.get());
        bottom->setVisible(bottomControl);
        column->addWidget(bottom);
        QVERIFY(uitest::showAndActivate(*window));
        showSnackBar(window.get(), "Saved.", lasting(10s));
        QWidget* shown = window->findChild<QWidget*>("snackBar");
        QVERIFY(shown && shown->isVisible());
        auto overlaps = [&](QWidget* control) {
            return control->isVisible() && shown->geometry().intersects(control->geometry());
        };
        // Polled, since the bar's placement and any lift may settle only after layout runs.
        QTRY_VERIFY(!overlaps(top) && !overlaps(bottom));
        if (where == QLatin1String("top"))
            QCOMPARE(shown->geometry().top(), 0);
        else
            QCOMPARE(shown->geometry().bottom(), window->rect().bottom());
        // Lifting works through the window's bottom contents margin, which is non-zero only in the
        // "lifted" case.
        QCOMPARE(window->contentsMargins().bottom() > 0, where == QLatin1String("lifted"));
        kit::ui::hideCurrentSnackBar(window.get());
        // Hiding the bar restores zero margins, and the bottom button goes back to the bottom
        // edge.
        QCOMPARE(window->contentsMargins(), QMargins());
        if (bottomControl)
            QTRY_COMPARE(bottom->geometry().bottom(), window->rect().bottom());
    }

    // With an area named, a bar goes over it and lifts only its content: what lies beside it (a rail)
    // neither moves nor is covered.
    void liftsOnlyItsArea() {
        auto window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* rail = new QWidget(window.get());
        auto* railColumn = new QVBoxLayout(rail);
        railColumn->addStretch(1);
        auto* railButton = new QPushButton("Analytics", rail);
        railColumn->addWidget(railButton);
        railColumn->addStretch(1);
        railColumn->addWidget(new QPushButton("Contact", rail));
        row->addWidget(rail);
        auto* pages = new QWidget(window.get());
        auto* column = new QVBoxLayout(pages);
        column->setContentsMargins(0, 0, 0, 0);
        auto* top = new QPushButton("Back", pages);
        column->addWidget(top);
        column->addStretch(1);
        auto* bottom = new QPushButton("Save", pages);
        column->addWidget(bottom);
        row->addWidget(pages, 1);
        // Sets the area globally before the bar is shown.
        kit::ui::setSnackBarArea(pages);
        QVERIFY(uitest::showAndActivate(*window));
        // Recorded before the bar shows, to prove the rail is not moved.
        const QRect railButtonAt = railButton->geometry();
        showSnackBar(window.get(), "Saved.", lasting(10s));
        QWidget* shown = window->findChild<QWidget*>("snackBar");
        QVERIFY(shown && shown->isVisible());
        // In window coordinates, like the bar's geometry, because the bar is a child of the
        // window.
        const QRect pagesAt(pages->mapTo(window.get(), QPoint(0, 0)), pages->size());
        // The lift goes into the margin of pages, while the window's own margins stay zero.
        QTRY_VERIFY(pages->contentsMargins().bottom() > 0);
        QVERIFY(pagesAt.contains(shown->geometry()));
        QCOMPARE(railButton->geometry(), railButtonAt);
        QCOMPARE(window->contentsMargins(), QMargins());
        QTRY_VERIFY(
            !shown->geometry().intersects(QRect(bottom->mapTo(window.get(), QPoint(0, 0)), bottom->size())));
        kit::ui::hideCurrentSnackBar(window.get());
        QCOMPARE(pages->contentsMargins(), QMargins());
    }
};

QTEST_MAIN(TestSnackBar)
#include "test_snack_bar.moc"
