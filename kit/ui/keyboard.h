#pragma once

// The keyboard's rule for every control: whatever a click does, Tab reaches it, Return and Space do it,
// and the focus shows in the theme's ring.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAbstractScrollArea;
class QAction;
class QCoreApplication;
class QKeyEvent;
class QLineEdit;

namespace kit::ui {

// Set on a widget that Return and Space activate through activateOnKeys().
inline constexpr char activatesProperty[] = "kitActivates";
// Set on a group of choices that is one Tab stop moved with the arrow keys.
inline constexpr char keyGroupProperty[] = "kitKeyGroup";

// The keys that activate a control or a row: Return, Enter (on the keypad too) or Space, alone.
bool isActivationKey(const QKeyEvent* event);

// The ring's colour, set with the theme.
void setFocusRingColor(const QColor& color);
QColor focusRingColor();

// Application-wide keys, once per application: Return on a focused button outside a dialog presses it
// as Space does, and Ctrl+Tab or Ctrl+Shift+Tab leave a multi-line text editor.
void installKeyboardRule(QCoreApplication* app);

// Makes a clickable widget (a label, card, tile, avatar, row) a Tab stop: Return and Space call
// `activate`, and a ring with corners of `radius` shows while it has the keyboard focus.
void activateOnKeys(QWidget* widget, std::function<void()> activate, int radius = 8);

// Draws the focus ring over `target` while it has the focus; for widgets that handle their own keys.
void addFocusRing(QWidget* target, int radius = 8);

// Makes the button that shows `action` inside `edit` (a show/hide toggle) the Tab stop right after the
// field: Return and Space trigger it and a ring shows while it has the focus; a click leaves the focus
// where it was. Returns the button, or null when `edit` shows no such action. Qt's clear button stays
// out of the Tab order, as in Qt: the keyboard clears a field by selecting and deleting.
QAbstractButton* reachActionByKeys(QLineEdit* edit, QAction* action);

// The button a line edit shows for `action`; null when there is none.
QAbstractButton* lineEditActionButton(const QLineEdit* edit, const QAction* action);

// Makes `items` one Tab stop: the arrow keys move the focus among them, Tab leaves them. The stop is the
// item last focused or clicked, at first `current` (or the first item).
void makeKeyGroup(QWidget* group, const QList<QAbstractButton*>& items, QAbstractButton* current = nullptr);

// Puts `stops`, made after the widgets around them, in the Tab order right before `next`, where they are
// read, in the order given; the rest of the chain stays as it was.
void tabStopsBefore(const QList<QWidget*>& stops, QWidget* next);

// The first widget Tab stops on inside `root`, in its focus chain; null when there is none.
QWidget* firstTabStop(QWidget* root);

// The first text input Tab stops on inside `root` (a field, an editor, a spin box); null when none.
QWidget* firstInput(QWidget* root);

// Puts the focus on `page`'s first input, else its first Tab stop (or on the page itself), unless it
// already lies in the page: on an input, or on any control of a page shown before.
void focusPage(QWidget* page);

// Makes a scrolled area whose content holds no control a Tab stop of its own, with the ring: the arrow
// keys, Page Up and Page Down, Home and End scroll it.
void scrollByKeys(QAbstractScrollArea* area);

// Remembers the focused widget and gives it the focus back when destroyed (after a picker or a menu).
class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_widget;
};

// Starts the task `start` makes (a file picker's) and awaits it, then gives the focus back to the widget
// that held it before the start.
template <typename Start> auto keepingFocus(Start start) -> decltype(start()) {
    FocusReturn back;
    co_return co_await start();
}

} // namespace kit::ui
