#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace vorlin {

// What a page holding typed text that is not stored yet tells the leave guard.
struct UnsavedWork {
    // Names the asking dialog's widgets: "<name>Dialog", "<name>Title", "<name>Message", "<name>Discard",
    // "<name>Cancel" and "<name>Save".
    QString name = QStringLiteral("unsavedChanges");
    QString title = QStringLiteral("Unsaved changes");
    std::function<bool()> holdsWork;
    std::function<QString()> message;
    // Stores the work; true once it is stored. A failure shows on the page, which stays with its text.
    std::function<QCoro::Task<bool>()> save;
};

// Leaving `page` (back, the rail, closing the window) while it holds work asks first: "Discard" lets it
// go, "Cancel" (as Escape and the barrier) keeps it, "Save" (the default) lets it go once stored.
void guardUnsavedWork(QWidget* page, UnsavedWork work);

// What every other page asks when the user leaves it with typed text changed: "Unsaved changes", with
// "Discard" (true) and "Keep editing" (the default, as Escape and the barrier).
QCoro::Task<bool> askToDropTypedText(QWidget* page);

} // namespace vorlin
