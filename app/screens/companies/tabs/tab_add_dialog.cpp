/*
 * Builds the shared frame of a company tab's add dialog and runs its save. The constructor puts
 * the title at the top of a vertical column. A subclass then calls setFields, which appends its
 * fields and, after them, the Cancel/Add row, so the buttons come last. The Add button starts the
 * subclass's save() detached. save() hands its write to runSave, which blocks a second save while
 * one is running and either closes the dialog or shows the error.
 */
#include "screens/companies/tabs/tab_add_dialog.h"

#include "core/app_theme.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

TabAddDialog::TabAddDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                           QString companyId, std::function<void()> onSaved, const QString& name,
                           const QString& title)
    : m_container(container)
    , m_handle(std::move(handle))
    , m_companyId(std::move(companyId))
    , m_onSaved(std::move(onSaved))
    , m_name(name) {
    setObjectName(name + QStringLiteral("Dialog"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    auto* heading = new StyledText(title, TextRole::TitleLarge, this);
    heading->setObjectName(name + QStringLiteral("Title"));
    m_column->addWidget(heading);
}

void TabAddDialog::setFields(QLayout* fields) {
    m_column->addLayout(fields);
    addButtons();
}

void TabAddDialog::setFields(QWidget* fields) {
    m_column->addWidget(fields, 1);
    addButtons();
}

void TabAddDialog::addButtons() {
    DialogButtonRow buttons = dialogButtonRow(QStringLiteral("Add"), m_name, this);
    m_main = buttons.main;
    connect(buttons.cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
    connect(m_main, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(save(), objectName() + QStringLiteral(": saving")); });
    m_column->addLayout(buttons.layout);
}

void TabAddDialog::setSaving(bool saving) {
    m_saving = saving;
    kit::ui::setButtonBusy(m_main, saving);
}

QCoro::Task<void> TabAddDialog::runSave(Write write) {
    // A click while a write is running, or after the container is gone, does nothing. m_saving is
    // reset only on failure, because success closes the dialog.
    if (m_saving || !m_container)
        co_return;
    setSaving(true);
    kit::async::Mounted<QWidget> mounted(this);
    const QPointer<kit::state::ProviderContainer> container = m_container;
    try {
        co_await write(*container);
    } catch (...) {
        // The error text is read while the exception is still current, before the mounted check.
        // If the dialog has gone, the error is dropped without a message.
        const QString error = errorText(std::current_exception());
        if (!mounted)
            co_return;
        kit::ui::showSnackBar(this, QStringLiteral("Error: ") + error);
        setSaving(false);
        co_return;
    }
    if (mounted)
        closeThenRun(m_handle, m_onSaved);
}

} // namespace vorlin
