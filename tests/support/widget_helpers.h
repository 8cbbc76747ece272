#pragma once

// Driving widgets from the screen tests.

#include <QStringList>
#include <QWidget>

#include <functional>

class QColor;

// Runs the event loop until `condition` holds; false when it still does not after `timeoutMs`.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Clicks a widget in its middle.
void click(QWidget* widget);

// The top-most open dialog's card, or null.
QWidget* topDialog(QWidget* anyWidgetInWindow);

// Gives a round control the keyboard focus and returns what is wrong with the mark it then shows:
// empty when a ring of about the colour `ring` is drawn at its top edge.
QString focusRingFault(QWidget* control, const QColor& ring);

// Grabs `window` and, when VORLIN_SHOTS_DIR is set, saves it there as `<name>.png`; false when the grab
// or the save failed.
bool saveScreenshot(QWidget* window, const QString& name);
// Opens each shown drop-down of `form` in turn and saves the window with the open list painted where it
// lies, as `<prefix><menu's object name>-<theme>`. Returns what went wrong: the menus whose list scrolls
// or whose picture could not be taken.
QStringList pictureEachDropDown(QWidget* window, QWidget* form, const QString& prefix, const QString& theme);
