/*
 * Provides an Add Action dialog that lays out its own heading, buttons, saving state and write. It
 * builds a scrolling form with a company picker, loads the user's companies in the background, and
 * on Add sends a single JSON row through the company repository. Loading, date picking and saving
 * each run as detached coroutines that check Mounted after each await before touching widgets.
 * Because m_id is made once, every save attempt from one dialog sends the same row id.
 */
#include "screens/actions/add_standalone_action_dialog.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/labels.h"
#include "providers/repository_providers.h"
#include "repositories/company_repository.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/load_error_row.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace vorlin {

AddStandaloneActionDialog::AddStandaloneActionDialog(kit::state::ProviderContainer* container,
                                                     kit::ui::DialogHandle<bool> handle,
                                                     std::function<void()> onSaved)
    : m_container(container)
    , m_handle(std::move(handle))
    , m_onSaved(std::move(onSaved))
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setObjectName(QStringLiteral("addStandaloneActionDialog"));
    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* heading = new StyledText(QStringLiteral("Add Action"), TextRole::TitleLarge, this);
    heading->setObjectName(QStringLiteral("addStandaloneActionTitle"));
    column->addWidget(heading);

    auto* scroll = new FormScrollArea(this);
    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(14);

    m_title = formLineEdit(QStringLiteral("actionTitleField"), form);
    fields->addWidget(labelledField(QStringLiteral("Title *"), m_title, form));

    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("actionDescriptionField"));
    m_description->setTabChangesFocus(true);
    fitTextAreaLines(m_description, 2);
    fields->addWidget(labelledField(QStringLiteral("Description"), m_description, form));

    m_companiesLoading = new QProgressBar(form);
    m_companiesLoading->setObjectName(QStringLiteral("actionCompaniesLoading"));
    m_companiesLoading->setRange(0, 0);
    m_companiesLoading->setTextVisible(false);
    m_companiesLoading->setFixedHeight(4);
    fields->addWidget(m_companiesLoading);
    // Starts with only "No company", whose empty id is later written as a null company_id.
    m_company = new QComboBox(form);
    m_company->setObjectName(QStringLiteral("actionCompanyField"));
    m_company->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_company->setMinimumContentsLength(10);
    m_company->addItem(QStringLiteral("No company"), QString());
    m_companyBox = labelledField(QStringLiteral("Company (optional)"), m_company, form);
    m_companyBox->hide();
    fields->addWidget(m_companyBox);
    // Retrying from the error row runs loadCompanies again.
    m_companiesError = new LoadErrorRow(
        QStringLiteral("actionCompaniesError"),
        [this] { kit::async::runDetached(loadCompanies(), QStringLiteral("Add action: companies")); }, form);
    m_companiesError->hide();
    fields->addWidget(m_companiesError);

    m_dueRow = new DateFieldRow(QStringLiteral("event"), form);
    m_dueRow->setObjectName(QStringLiteral("actionDueDateField"));
    connect(m_dueRow, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(pickDueDate(), QStringLiteral("Add action: due date")); });
    connect(m_dueRow, &DateFieldRow::cleared, this, [this] {
        m_dueDate.reset();
        showDueDate();
    });
    fields->addWidget(m_dueRow);
    showDueDate();

    // Priority starts at "medium".
    m_priority = formMenu(QStringLiteral("actionPriorityField"), priorityLabels(), form);
    selectMenuValue(m_priority, QStringLiteral("medium"));
    fields->addWidget(labelledField(QStringLiteral("Priority"), m_priority, form));
    scroll->setForm(form);
    column->addWidget(scroll, 1);

    const DialogButtonRow buttons =
        dialogButtonRow(QStringLiteral("Add"), QStringLiteral("addStandaloneAction"), this);
    connect(buttons.cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
    m_add = buttons.main;
    // Saving runs detached; save itself guards against re-entry.
    connect(m_add, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(save(), QStringLiteral("Add action: save")); });
    column->addLayout(buttons.layout);
    setFocusProxy(m_title);

    // The companies start loading as soon as the dialog is built.
    kit::async::runDetached(loadCompanies(), QStringLiteral("Add action: companies"));
}

// mounted is checked after the fetch because the dialog may have closed while waiting.
QCoro::Task<void> AddStandaloneActionDialog::loadCompanies() {
    kit::async::Mounted<QWidget> mounted(this);
    if (!m_container)
        co_return;
    m_companiesError->hide();
    m_companiesLoading->show();
    QList<Company> companies;
    std::optional<QString> failure;
    // Any exception, including one from reading the provider, becomes display text instead of
    // escaping the detached task.
    try {
        const std::shared_ptr<CompanyRepository> repository = m_container->read(companyRepositoryProvider);
        companies = co_await repository->fetchCompanies();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!mounted)
        co_return;
    m_loadingCompanies = false;
    m_companiesLoading->hide();
    if (failure) {
        // Without the list the item is added with no company, as "No company" would.
        m_companiesError->setError(*failure);
        m_companiesError->show();
        co_return;
    }
    m_companies = companies;
    // The list is cleared and "No company" added again, so a retry does not duplicate entries.
    m_company->clear();
    m_company->addItem(QStringLiteral("No company"), QString());
    for (const Company& company : m_companies)
        m_company->addItem(company.name, company.id);
    m_companyBox->show();
}

void AddStandaloneActionDialog::showDueDate() {
    m_dueRow->setText(m_dueDate ? dates::usLocale().toString(*m_dueDate, QStringLiteral("MMM d, yyyy"))
                                : QStringLiteral("Set due date"));
    m_dueRow->setClearVisible(m_dueDate.has_value());
}

// Allows 365 days back to 1825 days ahead, and opens on the current pick or on today.
QCoro::Task<void> AddStandaloneActionDialog::pickDueDate() {
    kit::async::Mounted<QWidget> mounted(this);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate initial = m_dueDate.value_or(now.date());
    const std::optional<QDate> picked =
        co_await showDatePicker(this, initial, now.addDays(-365).date(), now.addDays(1825).date());
    if (!mounted || !picked)
        co_return;
    m_dueDate = *picked;
    showDueDate();
}

void AddStandaloneActionDialog::setSaving(bool saving) {
    m_saving = saving;
    // Marks the Add button busy, then resizes its busy ring to 16 px with a 2 px stroke.
    kit::ui::setButtonBusy(m_add, saving);
    if (saving)
        if (auto* ring = m_add->findChild<kit::ui::ProgressRing*>(QStringLiteral("buttonBusyRing"))) {
            ring->setDiameter(16);
            ring->setStrokeWidth(2);
            // Centres the ring. Example: a 120×40 button places it at ((120−16)/2, (40−16)/2) =
            // (52, 12).
            ring->setGeometry((m_add->width() - 16) / 2, (m_add->height() - 16) / 2, 16, 16);
        }
}

QCoro::Task<void> AddStandaloneActionDialog::save() {
    const QString title = m_title->text().trimmed();
    // Blocks a second submission while one is running, a blank title, and a missing container.
    if (m_saving || title.isEmpty() || !m_container)
        co_return;
    // Saving is set before the row is built, so further clicks return at the guard.
    setSaving(true);
    const QString companyId = m_company->currentData().toString();
    const QString description = m_description->toPlainText().trimmed();
    // An empty company, an empty description and an unset due date are each sent as JSON null; the
    // due date goes through dates::toDay, and completed always starts false.
    QJsonObject row{
        {QStringLiteral("id"), m_id},
        {QStringLiteral("company_id"),
         companyId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(companyId)},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"),
         description.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(description)},
        {QStringLiteral("due_date"),
         m_dueDate ? QJsonValue(dates::toDay(*m_dueDate)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("priority"), menuValue(m_priority)},
        {QStringLiteral("completed"), false},
    };
    kit::async::Mounted<QWidget> mounted(this);
    // Local copies are taken so the callback and the handle are held in the coroutine frame across
    // the await.
    const std::function<void()> onSaved = m_onSaved;
    const kit::ui::DialogHandle<bool> handle = m_handle;
    try {
        const std::shared_ptr<CompanyRepository> repository = m_container->read(companyRepositoryProvider);
        co_await repository->createActionItem(row);
    } catch (...) {
        // The error text is taken before the mounted check, while the exception is still current.
        const QString error = errorText(std::current_exception());
        if (!mounted)
            co_return;
        // On failure the dialog stays open and Add is enabled again for a retry.
        kit::ui::showWriteFailure(this, QStringLiteral("Error: "), error);
        setSaving(false);
        co_return;
    }
    if (!mounted)
        co_return;
    if (onSaved)
        onSaved();
    // mounted is checked again after onSaved, so nothing below runs on a dialog destroyed during
    // that callback.
    if (!mounted)
        co_return;
    setSaving(false);
    // Closes through the local handle copy, reporting true for a saved item.
    handle.close(true);
}

} // namespace vorlin
