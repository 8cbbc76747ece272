/*
 * Remembers each input's value the first time the user touches it, so a dialog or page can later
 * tell whether anything differs from what it held before. One application-wide event filter sees
 * key, mouse, wheel, input-method and drop events, walks from the target widget up to the nearest
 * registered root, and hands the widgets it passed to that root's check. The check reads line,
 * text and plain-text edits and spin boxes, and also combo boxes and checkable buttons unless only
 * typed text is watched, or reads a value source attached by setInputValue(). Inputs marked by
 * ignoreChanges() or lying under a widget with a guard of its own are skipped, and accept()
 * forgets every remembered value.
 */
#include "change_check.h"

#include "leave_guard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kit::routing {

namespace {

// Dynamic property set by ignoreChanges(); leftToOthers() reads it on each widget from the input
// up to the root.
constexpr char kIgnoresChanges[] = "kitIgnoresChanges";
// Object name of every ValueSource, so noteTouched() can find all of them under the root with one
// findChildren() call.
constexpr char kValueSourceName[] = "kitInputValue";

// A child of the widget whose value it stands for, so Qt deletes it together with that widget.
class ValueSource : public QObject {
public:
    ValueSource(std::function<QString()> value, QObject* parent)
        : QObject(parent)
        , value(std::move(value)) {
        setObjectName(QString::fromLatin1(kValueSourceName));
    }
    std::function<QString()> value;
};

// Looks only at direct children; setInputValue() reuses an existing source, so a widget has at
// most one.
ValueSource* valueSourceOf(const QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* source = dynamic_cast<ValueSource*>(child))
            return source;
    return nullptr;
}

// Only these event types count as touches, so values set by code before the first touch become the
// remembered baseline.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Maps each root to its check; a second check on the same root replaces the first, because
// insert() overwrites.
QHash<const QWidget*, ChangeCheck*>& checksByRoot() {
    static QHash<const QWidget*, ChangeCheck*> checks;
    return checks;
}

} // namespace

// One filter for every check: a user's input reaches the check whose root it lies in before the widget
// gets it.
class TouchWatcher : public QObject {
public:
    // The function-local static installs the filter once, when the first check is made; later
    // calls do nothing. The watcher is parented to the application object.
    static void ensure() {
        static TouchWatcher* watcher = [] {
            auto* made = new TouchWatcher(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        Q_UNUSED(watcher);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Cheap exits come first: events that are not input, objects that are not widgets, and the
        // case where no check exists.
        if (!isUserInput(event->type()) || !watched->isWidgetType() || checksByRoot().isEmpty())
            return false;
        QList<QWidget*> path;
        // For an edit inside a group box inside the root, path ends as [edit, group]. The walk
        // stops at the nearest root, so an inner root takes the touch instead of an outer one.
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
            if (ChangeCheck* check = checksByRoot().value(w)) {
                check->noteTouched(path);
                break;
            }
            path.append(w);
        }
        // The event is never consumed: the widget still gets it, but only after its value was
        // remembered.
        return false;
    }

private:
    using QObject::QObject;
};

// The check is parented to root, so it goes with it; registering makes the watcher send touches
// inside root to this check.
ChangeCheck::ChangeCheck(QWidget* root, WatchedInputs inputs)
    : QObject(root)
    , m_root(root)
    , m_inputs(inputs) {
    TouchWatcher::ensure();
    checksByRoot().insert(root, this);
}

// Entries are erased by value rather than by key: m_root may already be null, and another check
// may have taken over the same root key.
ChangeCheck::~ChangeCheck() {
    for (auto it = checksByRoot().begin(); it != checksByRoot().end();)
        it = it.value() == this ? checksByRoot().erase(it) : std::next(it);
}

ChangeCheck* ChangeCheck::around(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (ChangeCheck* check = checksByRoot().value(w))
            return check;
    return nullptr;
}

// Returns the string that values are compared by, or nothing when the widget is not a watched
// input. A value source takes precedence over the widget's own kind, and an empty function reads
// as an empty string. Read-only fields count as no input.
std::optional<QString> ChangeCheck::valueOf(QWidget* widget) const {
    if (ValueSource* source = valueSourceOf(widget))
        return source->value ? source->value() : QString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->isReadOnly() ? std::nullopt : std::optional(edit->text());
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return edit->isReadOnly() ? std::nullopt : std::optional(edit->toPlainText());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return edit->isReadOnly() ? std::nullopt : std::optional(edit->toPlainText());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->isReadOnly() ? std::nullopt : std::optional(spin->text());
    if (m_inputs == WatchedInputs::typedText)
        return std::nullopt;
    // Index and text are joined, so equal texts at different indexes, or new text at the same
    // index, still differ: index 2 with "Blue" gives "2\nBlue".
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return QString::number(combo->currentIndex()) + u'\n' + combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable())
        return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return std::nullopt;
}

// Checks the input and every ancestor up to and including the root; marks or guards above the root
// do not count.
bool ChangeCheck::leftToOthers(QWidget* input) const {
    for (QWidget* w = input; w; w = w->parentWidget()) {
        if (w->property(kIgnoresChanges).toBool() || detail::ownsLeaveGuard(w))
            return true;
        if (w == m_root)
            break;
    }
    return false;
}

// Only the first touch of an input stores its value, so later touches do not move the baseline and
// text typed then erased compares equal.
void ChangeCheck::noteTouched(const QList<QWidget*>& path) {
    const auto remember = [this](QWidget* input) {
        if (m_before.contains(input))
            return;
        if (const std::optional<QString> value = valueOf(input); value && !leftToOthers(input)) {
            m_before.insert(input, *value);
            // Another widget made at the same address later starts afresh.
            connect(input, &QObject::destroyed, this, [this, input] { m_before.remove(input); });
        }
    };
    // On the first touch since construction or accept(), every value source under the root is
    // remembered as well, since such inputs change without being touched themselves.
    if (!m_touched && m_root) {
        m_touched = true;
        for (QObject* source : m_root->findChildren<QObject*>(QString::fromLatin1(kValueSourceName)))
            if (dynamic_cast<ValueSource*>(source) && source->parent()->isWidgetType())
                remember(static_cast<QWidget*>(source->parent()));
    }
    for (QWidget* input : path)
        remember(input);
}

// leftToOthers() is asked again because marks and guards may have been added after the value was
// stored; destroyed inputs have already been removed by their destroyed connection.
bool ChangeCheck::holdsChanges() const {
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
        if (!leftToOthers(it.key()) && valueOf(it.key()) != it.value())
            return true;
    return false;
}

// Clearing m_touched makes the next touch remember the value sources afresh.
void ChangeCheck::accept() {
    m_before.clear();
    m_touched = false;
}

// A null widget is ignored. The mark covers every input inside the widget, since leftToOthers()
// reads it on each ancestor.
void ignoreChanges(QWidget* widget) {
    if (widget)
        widget->setProperty(kIgnoresChanges, true);
}

// An existing source gets the new function, so repeated calls do not stack sources; a new one is
// owned by the widget.
void setInputValue(QWidget* widget, std::function<QString()> value) {
    if (!widget)
        return;
    if (ValueSource* source = valueSourceOf(widget))
        source->value = std::move(value);
    else
        new ValueSource(std::move(value), widget);
}

// When no check encloses the widget, nothing happens.
void acceptChanges(const QWidget* widget) {
    if (ChangeCheck* check = ChangeCheck::around(widget))
        check->accept();
}

} // namespace kit::routing
