/*
 * Implements a form dialog that creates one application row. One constructor takes a fixed company
 * id and shows only the role, URL, source and status fields. The other loads the user's companies
 * in the background and shows a loading ring, then either a message or a company picker above the
 * same fields. save validates the input, builds a JSON row around an id made once per dialog, and
 * hands a write closure to FormDialog's runSave.
 */
#include "screens/applications/add_application_dialog.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/labels.h"
#include "providers/repository_providers.h"
#include "repositories/application_repository.h"
#include "repositories/company_repository.h"
#include "repositories/repository_support.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

AddApplicationDialog::AddApplicationDialog(kit::state::ProviderContainer* container,
                                           kit::ui::DialogHandle<bool> handle, QString companyId,
                                           std::function<void()> onSaved)
    : FormDialog(container, std::move(handle), std::move(onSaved),
                 {.name = QStringLiteral("addApplication"), .title = QStringLiteral("Add Application")})
    , m_container(container)
    , m_picksCompany(false)
    , m_companyId(std::move(companyId))
    , m_rowId(repository::newRowId()) {
    auto* fields = new QVBoxLayout;
    fields->setSpacing(14);
    buildFields(fields);
    setFields(fields);
    setFocusProxy(m_role);
}

// This constructor also picks the company. The fields stay hidden until loadCompanies fills the
// picker.
AddApplicationDialog::AddApplicationDialog(kit::state::ProviderContainer* container,
                                           kit::ui::DialogHandle<bool> handle, std::function<void()> onSaved)
    : FormDialog(container, std::move(handle), std::move(onSaved),
                 {.name = QStringLiteral("addApplication"), .title = QStringLiteral("Add Application")})
    , m_container(container)
    , m_picksCompany(true)
    , m_rowId(repository::newRowId()) {
    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_loading = kit::ui::centredLoading(this);
    m_loading->setObjectName(QStringLiteral("applicationCompaniesLoading"));
    m_loading->setFixedHeight(120);
    column->addWidget(m_loading);
    m_message = new StyledText(QString(), TextRole::BodyMedium, this);
    m_message->setObjectName(QStringLiteral("applicationCompaniesMessage"));
    m_message->setWrap(true);
    m_message->hide();
    column->addWidget(m_message);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("applicationFields"));
    auto* fields = new QVBoxLayout(m_form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(14);
    m_company = new QComboBox(m_form);
    m_company->setObjectName(QStringLiteral("applicationCompanyField"));
    m_company->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_company->setMinimumContentsLength(10);
    // With a non-empty placeholder, the picker shows a blank rather than a company until the user
    // chooses one.
    m_company->setPlaceholderText(QStringLiteral(" "));
    connect(m_company, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 (no selection) leaves m_companyId as it was.
        if (index >= 0)
            m_companyId = m_company->itemData(index).toString();
    });
    fields->addWidget(labelledField(QStringLiteral("Company *"), m_company, m_form));
    buildFields(fields);
    m_form->hide();
    column->addWidget(m_form);
    setFields(column);
    // The focus the dialog opens with; once the user moves it, the fields appearing leave it where it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !isAncestorOf(now))
            return;
        if (!m_openingFocus)
            m_openingFocus = now;
        else if (now != m_openingFocus)
            m_focusMoved = true;
    });
    // The load is started but not awaited, so the constructor returns at once.
    kit::async::runDetached(loadCompanies(), QStringLiteral("Add application: companies"));
}

void AddApplicationDialog::buildFields(QVBoxLayout* fields) {
    // In the picking constructor m_form already exists, so the fields go into it and are hidden
    // and shown with it.
    QWidget* parent = m_form ? m_form : this;
    m_role = formLineEdit(QStringLiteral("applicationRoleField"), parent);
    fields->addWidget(labelledField(QStringLiteral("Role Title *"), m_role, parent));
    m_url = formLineEdit(QStringLiteral("applicationUrlField"), parent);
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    fields->addWidget(labelledField(QStringLiteral("Job Posting URL"), m_url, parent));
    m_source = formMenu(QStringLiteral("applicationSourceField"), applicationSourceLabels(), parent);
    selectMenuValue(m_source, QStringLiteral("linkedin"));
    fields->addWidget(labelledField(QStringLiteral("Source"), m_source, parent));
    m_status = formMenu(QStringLiteral("applicationStatusField"), applicationStatusLabels(), parent);
    selectMenuValue(m_status, QStringLiteral("submitted"));
    fields->addWidget(labelledField(QStringLiteral("Status"), m_status, parent));
}

QCoro::Task<void> AddApplicationDialog::loadCompanies() {
    // The guard is checked after the await, because the dialog may have been closed while the
    // companies were loading.
    kit::async::Mounted<QWidget> mounted(this);
    QList<Company> companies;
    std::optional<QString> failure;
    try {
        if (!m_container)
            co_return;
        const std::shared_ptr<CompanyRepository> repository = m_container->read(companyRepositoryProvider);
        companies = co_await repository->fetchCompanies();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!mounted)
        co_return;
    m_loading->hide();
    // A failure and an empty list both show the message and leave the form hidden. save then
    // refuses with "Pick a company first" because the form is not visible.
    if (failure || companies.isEmpty()) {
        m_message->setText(failure ? QStringLiteral("Could not load companies: ") + *failure
                                   : QStringLiteral("Add a company first \u2014 applications are tracked "
                                                    "against the company you applied to."));
        m_message->show();
        co_return;
    }
    const QFontMetrics metrics(m_company->font());
    for (const Company& company : companies) {
        // Each entry carries the company id as item data and the full name as a tooltip. Its shown
        // text is elided to fit the fixed dialog width minus 48.
        m_company->addItem(metrics.elidedText(company.name, Qt::ElideRight, contentWidth - 48), company.id);
        m_company->setItemData(m_company->count() - 1, company.name, Qt::ToolTipRole);
    }
    {
        // Blocking signals resets the picker to no selection without running the index handler.
        const QSignalBlocker blocker(m_company);
        m_company->setCurrentIndex(-1);
    }
    m_form->show();
    if (!m_focusMoved)
        m_company->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> AddApplicationDialog::save() {
    // A save already running makes this call return at once.
    if (isSaving())
        co_return;
    const QString role = m_role->text().trimmed();
    if (m_picksCompany) {
        kit::ui::SnackBarOptions fourSeconds;
        fourSeconds.duration = std::chrono::seconds(4);
        // When picking, both the company check and the visible-form check must pass. Each failure
        // shows its own 4-second snack bar. The fixed-company dialog returns silently when the
        // role is empty.
        if (!m_companyId || m_companyId->isEmpty() || !m_form->isVisibleTo(this)) {
            kit::ui::showSnackBar(this, QStringLiteral("Pick a company first."), fourSeconds);
            co_return;
        }
        if (role.isEmpty()) {
            kit::ui::showSnackBar(this, QStringLiteral("Role title is required."), fourSeconds);
            co_return;
        }
    } else if (role.isEmpty()) {
        co_return;
    }
    const QString url = m_url->text().trimmed();
    // An empty URL is stored as null. applied_at is the moment of saving, and the company id falls
    // back to an empty string.
    const QJsonObject row{
        {QStringLiteral("id"), m_rowId},
        {QStringLiteral("company_id"), m_companyId.value_or(QString())},
        {QStringLiteral("role_title"), role},
        {QStringLiteral("job_url"), url.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(url)},
        {QStringLiteral("source"), menuValue(m_source)},
        {QStringLiteral("status"), menuValue(m_status)},
        {QStringLiteral("applied_at"), dates::toIso(QDateTime::currentDateTime())},
    };
    // The closure holds its own copy of the row and gets its repository from whichever container
    // runSave passes in.
    Write write = [row](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
        QJsonObject values = row;
        const std::shared_ptr<ApplicationRepository> repository =
            container.read(applicationRepositoryProvider);
        co_await repository->createApplication(values);
    };
    co_await runSave(std::move(write));
}

void AddApplicationDialog::setSaving(bool saving) {
    // The base class runs first; while saving, the main button then uses the small busy ring.
    FormDialog::setSaving(saving);
    if (saving)
        useSmallBusyRing(mainButton());
}

} // namespace vorlin
