#pragma once

#include <state/container.h>
#include <ui/dialog.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace vorlin {

// The frame of a form dialog that writes one record: its title, the fields, "Cancel" and the main
// button. Widgets are named after `name`: "<name>Dialog", "<name>Title", "<name>Cancel" and
// "<name>Save". Whenever a subclass makes its fields, the dialog opens in the first one and Tab goes
// down the fields as they are shown, then to the buttons.
class FormDialog : public QWidget {
public:
    struct Setup {
        QString name;
        QString title;
        QString mainLabel = QStringLiteral("Add");
        // Put before the error's text in the snack bar of a failed save.
        QString errorPrefix = QStringLiteral("Error: ");
        // The failure's snack bar in the danger colours.
        bool errorLook = false;
        // "Cancel", Escape and the barrier stay available while saving.
        bool dismissibleWhileSaving = true;
    };

    FormDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
               std::function<void()> onSaved, Setup setup);

protected:
    using Write = std::function<QCoro::Task<void>(kit::state::ProviderContainer& container)>;

    // Puts the fields below the title, then the buttons; a widget takes the spare height.
    void setFields(QLayout* fields);
    void setFields(QWidget* fields);

    kit::state::ProviderContainer* container() const { return m_container; }
    bool isSaving() const { return m_saving; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Puts `button` at the start of the button row, left of the rest (after setFields).
    void addLeadingButton(QPushButton* button);

    // Runs `write` with the main button busy. A failure shows the error prefix and the error and lets
    // the user try again with everything still typed; success closes the dialog, then runs the
    // opener's onSaved and `afterClose`. Once the dialog is gone nothing more happens (the write
    // stands).
    QCoro::Task<void> runSave(Write write, std::function<void()> afterClose = {});
    // The same for a write that reaches its data itself.
    QCoro::Task<void> runSave(std::function<QCoro::Task<void>()> write,
                              std::function<void()> afterClose = {});

    // Closes the dialog as saved, then runs the opener's onSaved.
    void closeAsSaved();

    // Run by the main button.
    virtual QCoro::Task<void> save() = 0;
    virtual void setSaving(bool saving);

private:
    void addButtons();

    QPointer<kit::state::ProviderContainer> m_container;
    kit::ui::DialogHandle<bool> m_handle;
    std::function<void()> m_onSaved;
    Setup m_setup;
    QVBoxLayout* m_column;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_main = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    bool m_saving = false;
};

// Makes a form dialog's content from the container, the dialog's handle and the onSaved to call.
using FormDialogBuilder =
    std::function<QWidget*(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                           std::function<void()> onSaved)>;

// Opens a form dialog `contentWidth` wide over `anchor`'s window without waiting for it; its onSaved runs
// `afterSave` on `container` while that still exists. `what` names the work in the log.
void openFormDialog(QWidget* anchor, kit::state::ProviderContainer* container, int contentWidth,
                    FormDialogBuilder build, std::function<void(kit::state::ProviderContainer&)> afterSave,
                    const QString& what);

} // namespace vorlin
