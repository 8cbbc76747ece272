/*
 * Builds the Add Action form in one of two layouts and saves the entered item through the action
 * repository. Given a company id, the fields sit directly in the dialog and the due date goes out
 * as a midnight date-time. Without one, the form scrolls, loadCompanies fills a company picker in
 * the background, and the due date goes out as a plain date. FormDialog drives the save: save
 * builds a NewActionItem from the fields and passes a write to runSave, and setSaving adds a small
 * busy ring on the main button.
 */
#include "screens/actions/add_action_dialog.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/labels.h"
#include "providers/repository_providers.h"
#include "repositories/action_repository.h"
#include "repositories/company_repository.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/dialog_error_text.h"
#include "widgets/form_fields.h"

#include <async/async.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace vorlin {

// The dialog's name depends on the mode: "addAction" with a company, "addStandaloneAction" without
// one.
AddActionDialog::AddActionDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                                 std::optional<QString> companyId, std::function<void()> onSaved)
    : FormDialog(container, std::move(handle), std::move(onSaved),
                 {.name = companyId ? QStringLiteral("addAction") : QStringLiteral("addStandaloneAction"),
                  .title = QStringLiteral("Add Action")})
    , m_companyId(std::move(companyId))
    , m_rowId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // The picker's list may be long: its fields scroll.
    QWidget* form = picksCompany() ? new QWidget : this;
    // In company mode this layout goes to setFields directly. In picker mode it is installed on
    // the separate form widget, which is then placed in a scroll area.
    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(14);

    m_title = formLineEdit(QStringLiteral("actionTitleField"), form);
    fields->addWidget(labelledField(QStringLiteral("Title *"), m_title, form));

    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("actionDescriptionField"));
    m_description->setTabChangesFocus(true);
    m_description->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    fitTextAreaLines(m_description, 2);
    fields->addWidget(labelledField(QStringLiteral("Description"), m_description, form));

    m_priority = formMenu(QStringLiteral("actionPriorityField"), priorityLabels(), form);
    // Priority starts at "medium".
    selectMenuValue(m_priority, QStringLiteral("medium"));
    QWidget* priority = labelledField(QStringLiteral("Priority"), m_priority, form);

    // The icon follows the mode: "event" when picking a company, "calendar_today" otherwise.
    m_dueRow =
        new DateFieldRow(picksCompany() ? QStringLiteral("event") : QStringLiteral("calendar_today"), form);
    m_dueRow->setObjectName(QStringLiteral("actionDueDateField"));
    // The date picker runs detached, so the click handler returns at once.
    connect(m_dueRow, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(pickDueDate(), QStringLiteral("Add action: due date")); });
    connect(m_dueRow, &DateFieldRow::cleared, this, [this] {
        m_dueDate.reset();
        showDueDate();
    });
    showDueDate();

    // The field order differs by mode: priority comes before the due date with a company, and
    // after it in picker mode.
    if (!picksCompany()) {
        fields->addWidget(priority);
        fields->addWidget(m_dueRow);
        setFields(fields);
    } else {
        m_companiesLoading = new QProgressBar(form);
        m_companiesLoading->setObjectName(QStringLiteral("actionCompaniesLoading"));
        // A 0..0 range makes the bar an indeterminate busy indicator.
        m_companiesLoading->setRange(0, 0);
        m_companiesLoading->setTextVisible(false);
        m_companiesLoading->setFixedHeight(4);
        fields->addWidget(m_companiesLoading);
        m_company = new QComboBox(form);
        m_company->setObjectName(QStringLiteral("actionCompanyField"));
        m_company->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_company->setMinimumContentsLength(10);
        // The "No company" entry carries an empty id, which newAction turns into no company.
        m_company->addItem(QStringLiteral("No company"), QString());
        m_companyBox = labelledField(QStringLiteral("Company (optional)"), m_company, form);
        // Stays hidden until the companies have loaded.
        m_companyBox->hide();
        fields->addWidget(m_companyBox);
        m_companiesError = new DialogErrorText(
            {.name = QStringLiteral("actionCompaniesError"), .prefix = QStringLiteral("Error: ")},
            [this] { kit::async::runDetached(loadCompanies(), QStringLiteral("Add action: companies")); },
            form);
        m_companiesError->hide();
        fields->addWidget(m_companiesError);
        fields->addWidget(m_dueRow);
        fields->addWidget(priority);
        form->setLayout(fields);
        auto* scroll = new FormScrollArea(this);
        scroll->setForm(form);
        setFixedWidth(contentWidth);
        setFields(scroll);
    }
    setFocusProxy(m_title);
    // Loading starts only in picker mode, since loadCompanies uses widgets that exist only in that
    // mode.
    if (picksCompany())
        kit::async::runDetached(loadCompanies(), QStringLiteral("Add action: companies"));
}

QCoro::Task<void> AddActionDialog::loadCompanies() {
    // mounted reports whether the dialog still exists once the await resumes.
    kit::async::Mounted<QWidget> mounted(this);
    kit::state::ProviderContainer* owner = container();
    if (!owner)
        co_return;
    m_companiesError->hide();
    m_companiesLoading->show();
    QList<Company> companies;
    std::optional<QString> failure;
    // Any exception, including one from reading the provider, becomes display text instead of
    // escaping the detached task.
    try {
        const std::shared_ptr<CompanyRepository> repository = owner->read(companyRepositoryProvider);
        companies = co_await repository->fetchCompanies();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The dialog may be gone after the fetch; no widget is touched then.
    if (!mounted)
        co_return;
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

void AddActionDialog::showDueDate() {
    m_dueRow->setText(m_dueDate ? dates::usLocale().toString(*m_dueDate, QStringLiteral("MMM d, yyyy"))
                                : QStringLiteral("Set due date"));
    m_dueRow->setClearVisible(m_dueDate.has_value());
}

// Date ranges differ by mode. Picker mode allows 365 days back to 1825 days ahead and opens on the
// current pick or today. Company mode allows today to 365 days ahead and always opens on tomorrow.
QCoro::Task<void> AddActionDialog::pickDueDate() {
    kit::async::Mounted<QWidget> mounted(this);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate first = picksCompany() ? now.addDays(-365).date() : now.date();
    const QDate last = picksCompany() ? now.addDays(1825).date() : now.addDays(365).date();
    const QDate initial = picksCompany() ? m_dueDate.value_or(now.date()) : now.addDays(1).date();
    const std::optional<QDate> picked = co_await showDatePicker(this, initial, first, last);
    if (!mounted || !picked)
        co_return;
    m_dueDate = *picked;
    showDueDate();
}

void AddActionDialog::setSaving(bool saving) {
    FormDialog::setSaving(saving);
    if (saving)
        useSmallBusyRing(mainButton());
}

NewActionItem AddActionDialog::newAction() const {
    // Empty text becomes nullopt, so blank fields are stored as absent.
    const auto orNone = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };
    NewActionItem item;
    item.id = m_rowId;
    item.title = m_title->text().trimmed();
    item.description = orNone(m_description->toPlainText().trimmed());
    item.priority = menuValue(m_priority);
    if (picksCompany()) {
        // The empty id of "No company" maps to no company.
        item.companyId = orNone(m_company->currentData().toString());
        if (m_dueDate)
            item.due = *m_dueDate;
    } else {
        // m_companyId is always set here, since picksCompany is false.
        item.companyId = *m_companyId;
        if (m_dueDate)
            item.due = QDateTime(*m_dueDate, QTime(0, 0));
        item.autoGenerated = false;
    }
    return item;
}

QCoro::Task<void> AddActionDialog::save() {
    // Ignores repeated clicks during a save and blank titles (whitespace-only counts as blank).
    if (isSaving() || m_title->text().trimmed().isEmpty())
        co_return;
    // The item is built now and captured by value, so later edits to the fields do not change what
    // is written.
    Write write = [item = newAction()](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
        const std::shared_ptr<ActionRepository> repository = container.read(actionRepositoryProvider);
        co_await repository->createActionItem(item);
    };
    co_await runSave(std::move(write));
}

} // namespace vorlin
