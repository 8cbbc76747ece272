#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kit::routing {

// Which inputs a change check looks at.
enum class WatchedInputs {
    // Text, choices and switches: a dialog's form, which stores them together.
    all,
    // Text fields only: a page, whose choices and switches do their work at once.
    typedText,
};

// Tells whether the user changed an input inside `root`: each input's value is remembered just before
// the user first touches it (a key, a click, the wheel, a drop), so text typed and erased counts as
// unchanged and what the program fills in before counts as nothing. Inputs inside a widget with a
// leave guard of its own are left to that guard.
class ChangeCheck : public QObject {
public:
    ChangeCheck(QWidget* root, WatchedInputs inputs);
    ~ChangeCheck() override;

    bool holdsChanges() const;
    // What the inputs hold now counts as unchanged: it has been stored, or the user chose to drop it.
    void accept();

    // The check whose root `widget` is or lies in, or null.
    static ChangeCheck* around(const QWidget* widget);

private:
    friend class TouchWatcher;

    std::optional<QString> valueOf(QWidget* widget) const;
    bool leftToOthers(QWidget* input) const;
    // `path` runs from the touched widget up to, not including, the root.
    void noteTouched(const QList<QWidget*>& path);

    QPointer<QWidget> m_root;
    WatchedInputs m_inputs;
    bool m_touched = false;
    QHash<QWidget*, QString> m_before;
};

// Changes inside `widget` are no work to keep: a search field, a filter.
void ignoreChanges(QWidget* widget);
// `widget` counts as an input holding `value`: what a page keeps besides its fields (the chips added
// from a field that is then cleared). Remembered when the user first touches anything in the check's
// root.
void setInputValue(QWidget* widget, std::function<QString()> value);
// The check around `widget` takes what its inputs hold now as unchanged (ChangeCheck::accept()).
void acceptChanges(const QWidget* widget);

} // namespace kit::routing
