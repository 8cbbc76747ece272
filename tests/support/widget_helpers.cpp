/*
 * Helpers that drive widgets through QTest and poll the event loop until a condition holds.
 * Pictures go to the directory named by VORLIN_SHOTS_DIR; when it is unset, only the grab is
 * checked.
 */
#include "widget_helpers.h"

#include <ui/dialog.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it runs at least once even with a zero timeout;
    // between tests the loop spins for 5 ms.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void click(QWidget* widget) {
    if (widget == nullptr)
        throw std::runtime_error("nothing to click");
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QWidget* topDialog(QWidget* anyWidgetInWindow) {
    const QList<QWidget*> cards = kit::ui::openDialogCards(anyWidgetInWindow);
    return cards.isEmpty() ? nullptr : cards.last();
}

QString focusRingFault(QWidget* control, const QColor& ring) {
    control->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(control->window()))
        return QStringLiteral("the window is not active");
    // The unfocused picture is the baseline, so only pixels that focusing changed count as ring.
    const QImage unfocused = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    if (!waitFor([control] { return control->hasFocus(); }))
        return QStringLiteral("no focus");
    const QImage focused = control->grab().toImage();
    // Down the middle of the top quarter, where a ring round the control crosses.
    QStringList seen;
    // Rows 0 through height/4 down the centre column: a 40-pixel-high control is checked at rows 0
    // to 10.
    for (int y = 0; y <= control->height() / 4; ++y) {
        const QPoint at(control->width() / 2, y);
        const QColor shown = focused.pixelColor(at);
        // A pixel counts when it changed, its hue is within 8 degrees of the ring's, and its
        // saturation is above 60 on the 0 to 255 scale; the colours seen are returned otherwise.
        if (shown != unfocused.pixelColor(at) && qAbs(shown.hsvHue() - ring.hsvHue()) <= 8 &&
            shown.hsvSaturation() > 60)
            return {};
        seen << shown.name();
    }
    return QStringLiteral("no ring at the top edge: ") + seen.join(QLatin1Char(' '));
}

bool saveScreenshot(QWidget* window, const QString& name) {
    // Pending events are handled first so queued paints show in the grab.
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    if (shot.isNull())
        return false;
    const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

namespace {

bool saveScreenshotWithPopup(QWidget* window, QComboBox* menu, const QString& name) {
    // The open list is a top-level window of its own, so grabbing `window` misses it; it is
    // painted on at its offset from the window's top-left, both taken in global coordinates.
    QWidget* popup = menu->view()->window();
    QImage shot = window->grab().toImage();
    if (shot.isNull())
        return false;
    {
        QPainter painter(&shot);
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                           popup->grab());
    }
    const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

QStringList pictureEachDropDown(QWidget* window, QWidget* form, const QString& prefix, const QString& theme) {
    QStringList faults;
    // Hidden combo boxes are skipped, and a menu whose list never shows is reported and left
    // without a picture.
    for (QComboBox* menu : form->findChildren<QComboBox*>()) {
        if (!menu->isVisible())
            continue;
        menu->showPopup();
        QWidget* popup = menu->view()->window();
        if (!waitFor([popup] { return popup->isVisible(); })) {
            faults << menu->objectName() + QStringLiteral(": no list");
            continue;
        }
        if (!saveScreenshotWithPopup(window, menu, prefix + menu->objectName() + QLatin1Char('-') + theme))
            faults << menu->objectName() + QStringLiteral(": no picture");
        // A nonzero scroll-bar maximum means the open list cannot show every item at once.
        if (menu->view()->verticalScrollBar()->maximum() != 0)
            faults << menu->objectName() + QStringLiteral(": the list scrolls");
        menu->hidePopup();
    }
    return faults;
}
