/*
 * Base class of the record-writing form dialogs, plus the helper that opens them. The constructor
 * lays out the title, and the subclass then calls setFields, which appends the fields and the
 * button row and wires the main button to the subclass's save(). save() normally calls runSave,
 * which blocks a second save while one runs, marks the dialog busy through setSaving, runs the
 * write, and on success closes the dialog before running the callbacks. openFormDialog builds the
 * dialog through a builder inside a detached coroutine that holds only QPointers to the anchor and
 * the container.
 */
#include "widgets/form_dialog.h"

#include "core/app_theme.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

FormDialog::FormDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                       std::function<void()> onSaved, Setup setup)
    : m_container(container)
    , m_handle(std::move(handle))
    , m_onSaved(std::move(onSaved))
    , m_setup(std::move(setup)) {
    setObjectName(m_setup.name + QStringLiteral("Dialog"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    auto* heading = new StyledText(m_setup.title, TextRole::TitleLarge, this);
    heading->setObjectName(m_setup.name + QStringLiteral("Title"));
    m_column->addWidget(heading);
}

// addLeadingButton dereferences m_buttons, which stays null until one of these overloads has run;
// each call appends another button row.
void FormDialog::setFields(QLayout* fields) {
    m_column->addLayout(fields);
    addButtons();
}

void FormDialog::setFields(QWidget* fields) {
    // Stretch factor 1 gives the widget the height left over in the column.
    m_column->addWidget(fields, 1);
    addButtons();
}

void FormDialog::addButtons() {
    DialogButtonRow buttons = dialogButtonRow(m_setup.mainLabel, m_setup.name, this);
    m_cancel = buttons.cancel;
    m_main = buttons.main;
    m_buttons = buttons.layout;
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
    connect(m_main, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(save(), objectName() + QStringLiteral(": saving")); });
    m_column->addLayout(buttons.layout);
}

void FormDialog::closeAsSaved() {
    closeThenRun(m_handle, m_onSaved);
}

// Index 0 comes before the row's leading stretch, so this button sits at the far left while Cancel
// and the main button stay on the right.
void FormDialog::addLeadingButton(QPushButton* button) {
    m_buttons->insertWidget(0, button);
}

// The main button's busy state always follows `saving`. Only when dismissibleWhileSaving is false
// are Cancel and dismissal turned off during a save and turned back on after it.
void FormDialog::setSaving(bool saving) {
    m_saving = saving;
    if (!m_setup.dismissibleWhileSaving) {
        m_handle.setDismissible(!saving);
        m_cancel->setEnabled(!saving);
    }
    kit::ui::setButtonBusy(m_main, saving);
}

QCoro::Task<void> FormDialog::runSave(Write write, std::function<void()> afterClose) {
    // Both a save already in flight and a container that is null or already destroyed make this
    // call a no-op.
    if (m_saving || !m_container)
        co_return;
    const QPointer<kit::state::ProviderContainer> container = m_container;
    // Wraps the write as a parameterless task bound to the container, then hands it to the other
    // overload.
    std::function<QCoro::Task<void>()> run = [container, write] { return write(*container); };
    co_await runSave(std::move(run), std::move(afterClose));
}

QCoro::Task<void> FormDialog::runSave(std::function<QCoro::Task<void>()> write,
                                      std::function<void()> afterClose) {
    // A second click during a save returns here, so at most one write runs at a time.
    if (m_saving)
        co_return;
    setSaving(true);
    // `mounted` reports after the await whether this widget still exists; if the dialog went away
    // during the write, the close and the callbacks are skipped.
    kit::async::Mounted<QWidget> mounted(this);
    // On failure only the busy state is reset, so the fields keep what was typed and the main
    // button can be pressed again.
    const kit::ui::WriteFailure failure{.prefix = m_setup.errorPrefix,
                                        .look = m_setup.errorLook ? kit::ui::FailureLook::danger
                                                                  : kit::ui::FailureLook::plain,
                                        .onFailure = [this] { setSaving(false); }};
    const bool stored = co_await kit::ui::runWrite(this, write, failure);
    if (!stored || !mounted)
        co_return;
    // Order of events: the dialog closes with true, then the opener's onSaved runs, then
    // afterClose. On success setSaving(false) is never called.
    closeAsSaved();
    if (afterClose)
        afterClose();
}

void openFormDialog(QWidget* anchor, kit::state::ProviderContainer* container, int contentWidth,
                    FormDialogBuilder build, std::function<void(kit::state::ProviderContainer&)> afterSave,
                    const QString& what) {
    QPointer<QWidget> self(anchor);
    QPointer<kit::state::ProviderContainer> owner(container);
    kit::async::runDetached(
        [self, owner, contentWidth, build, afterSave]() -> QCoro::Task<void> {
            // If the anchor or the container is gone by the time the coroutine runs, no dialog
            // opens.
            if (!self || !owner)
                co_return;
            // Checks `owner` again at call time, because the container can be destroyed while the
            // dialog is open; an empty afterSave is skipped.
            std::function<void()> onSaved = [owner, afterSave] {
                if (owner && afterSave)
                    afterSave(*owner);
            };
            std::function<QWidget*(kit::ui::DialogHandle<bool>)> content =
                [owner, build, onSaved](kit::ui::DialogHandle<bool> handle) -> QWidget* {
                return build(owner, std::move(handle), onSaved);
            };
            kit::ui::DialogOptions options;
            // The padding is counted on both sides. With a padding of 24, for example, a
            // contentWidth of 400 gives a maxWidth of 448.
            options.maxWidth = contentWidth + 2 * options.padding;
            co_await kit::ui::showDialog<bool>(self, std::move(content), options);
        },
        what);
}

} // namespace vorlin
