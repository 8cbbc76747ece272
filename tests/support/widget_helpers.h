#pragma once

// Driving widgets from the screen tests.

#include <QWidget>

#include <functional>

class QComboBox;

// Runs the event loop until `condition` holds; false when it still does not after `timeoutMs`.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Clicks a widget in its middle.
void click(QWidget* widget);

// The top-most open dialog's card, or null.
QWidget* topDialog(QWidget* anyWidgetInWindow);

// Grabs `window` and, when VORLIN_SHOTS_DIR is set, saves it there as `<name>.png`; false when the grab
// or the save failed.
bool saveScreenshot(QWidget* window, const QString& name);
// The window with an open drop-down's list painted where it lies.
bool saveScreenshotWithPopup(QWidget* window, QComboBox* menu, const QString& name);
