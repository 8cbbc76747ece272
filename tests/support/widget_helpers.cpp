#include "widget_helpers.h"

#include <ui/dialog.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <stdexcept>

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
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

bool saveScreenshot(QWidget* window, const QString& name) {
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
