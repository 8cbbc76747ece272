#pragma once

#include <state/container.h>
#include <ui/dialog.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLayout;
class QPushButton;
class QVBoxLayout;

namespace vorlin {

// The frame of a company tab's add dialog: its title, the fields, "Cancel" (always enabled) and the
// main "Add" button. Widgets are named after `name`: "<name>Dialog", "<name>Title", "<name>Cancel" and
// "<name>Save".
class TabAddDialog : public QWidget {
public:
    TabAddDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                 QString companyId, std::function<void()> onSaved, const QString& name, const QString& title);

protected:
    using Write = std::function<QCoro::Task<void>(kit::state::ProviderContainer& container)>;

    // Puts the fields below the title, then the buttons; a widget takes the spare height.
    void setFields(QLayout* fields);
    void setFields(QWidget* fields);

    const QString& companyId() const { return m_companyId; }
    bool isSaving() const { return m_saving; }
    QPushButton* mainButton() const { return m_main; }

    // Runs `write` with the main button busy. A failure shows "Error: " and the error and lets the user
    // try again with everything still typed; success closes the dialog, then runs the opener's onSaved.
    // Once the dialog is gone nothing more happens (the write stands).
    QCoro::Task<void> runSave(Write write);

    // Run by the main button.
    virtual QCoro::Task<void> save() = 0;
    virtual void setSaving(bool saving);

private:
    void addButtons();

    QPointer<kit::state::ProviderContainer> m_container;
    kit::ui::DialogHandle<bool> m_handle;
    QString m_companyId;
    std::function<void()> m_onSaved;
    QString m_name;
    QVBoxLayout* m_column;
    QPushButton* m_main = nullptr;
    bool m_saving = false;
};

} // namespace vorlin
