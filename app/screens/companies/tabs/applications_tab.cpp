#include "screens/companies/tabs/applications_tab.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/json_row.h"
#include "core/labels.h"
#include "providers/repository_providers.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

const FutureProviderFamily<QList<QJsonObject>, QString> companyApplicationsProvider{
    [](Ref& ref, const QString& companyId) -> QCoro::Task<QList<QJsonObject>> {
        const std::shared_ptr<ApplicationRepository> repository = ref.watch(applicationRepositoryProvider);
        co_return co_await repository->fetchApplications(companyId);
    },
    {.autoDispose = true, .name = "companyApplications"}};

// "Applied Mar 5, 2026" from the applied time, else the time the row was made; none when neither reads.
std::optional<QString> appliedLine(const QJsonObject& row) {
    std::optional<QString> stamp = textOf(row, QStringLiteral("applied_at"));
    if (!stamp)
        stamp = textOf(row, QStringLiteral("created_at"));
    if (!stamp)
        return std::nullopt;
    const std::optional<QDateTime> moment = dates::parseIso(*stamp);
    if (!moment)
        return std::nullopt;
    return QStringLiteral("Applied ") + dates::usLocale().toString(*moment, QStringLiteral("MMM d, yyyy"));
}

QWidget* applicationCard(const QJsonObject& row) {
    auto* card = new TabCard;
    card->setObjectName(QStringLiteral("applicationCard"));
    auto* line = static_cast<QHBoxLayout*>(card->layout());

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* title = new StyledText(textOf(row, QStringLiteral("role_title")).value_or(QStringLiteral("\u2014")),
                                 TextRole::BodyLarge, card);
    title->setObjectName(QStringLiteral("applicationTitle"));
    title->setWeight(600);
    texts->addWidget(title);
    if (const std::optional<QString> applied = appliedLine(row)) {
        auto* date = new StyledText(*applied, TextRole::BodySmall, card);
        date->setObjectName(QStringLiteral("applicationDate"));
        texts->addWidget(date);
    }
    if (const std::optional<QString> source = textOf(row, QStringLiteral("source"))) {
        auto* word = new StyledText(applicationSourceLabels().label(*source), TextRole::BodySmall, card);
        word->setObjectName(QStringLiteral("applicationSource"));
        texts->addWidget(word);
    }
    line->addLayout(texts, 1);

    auto* badge = new StatusBadge(textOf(row, QStringLiteral("status")).value_or(QStringLiteral("submitted")),
                                  StatusBadgeSize::medium, card);
    badge->setObjectName(QStringLiteral("applicationStatus"));
    line->addWidget(badge, 0, Qt::AlignVCenter);
    return card;
}

// ---- The add-application dialog

class AddApplicationDialog : public FormDialog {
public:
    AddApplicationDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                         QString companyId, std::function<void()> onSaved)
        : FormDialog(container, std::move(handle), std::move(onSaved),
                     {.name = QStringLiteral("addApplication"), .title = QStringLiteral("Add Application")})
        , m_companyId(std::move(companyId)) {
        auto* fields = new QVBoxLayout;
        fields->setSpacing(14);
        m_role = formLineEdit(QStringLiteral("applicationRoleField"), this);
        fields->addWidget(labelledField(QStringLiteral("Role Title *"), m_role, this));
        m_url = formLineEdit(QStringLiteral("applicationUrlField"), this);
        m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        fields->addWidget(labelledField(QStringLiteral("Job Posting URL"), m_url, this));
        m_source = formMenu(QStringLiteral("applicationSourceField"), applicationSourceLabels(), this);
        selectMenuValue(m_source, QStringLiteral("linkedin"));
        fields->addWidget(labelledField(QStringLiteral("Source"), m_source, this));
        m_status = formMenu(QStringLiteral("applicationStatusField"), applicationStatusLabels(), this);
        selectMenuValue(m_status, QStringLiteral("submitted"));
        fields->addWidget(labelledField(QStringLiteral("Status"), m_status, this));
        setFields(fields);
        setFocusProxy(m_role);
    }

private:
    QCoro::Task<void> save() override {
        const QString role = m_role->text().trimmed();
        if (role.isEmpty() || isSaving())
            co_return;
        const QString url = m_url->text().trimmed();
        const QJsonObject row{
            {QStringLiteral("id"), m_rowId},
            {QStringLiteral("company_id"), m_companyId},
            {QStringLiteral("role_title"), role},
            {QStringLiteral("job_url"), url.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(url)},
            {QStringLiteral("source"), menuValue(m_source)},
            {QStringLiteral("status"), menuValue(m_status)},
            {QStringLiteral("applied_at"), dates::toIso(QDateTime::currentDateTime())},
        };
        Write write = [row](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            QJsonObject values = row;
            const std::shared_ptr<ApplicationRepository> repository =
                container.read(applicationRepositoryProvider);
            co_await repository->createApplication(values);
        };
        co_await runSave(std::move(write));
    }

    QLineEdit* m_role;
    QLineEdit* m_url;
    QComboBox* m_source;
    QComboBox* m_status;
    // Made once, so that a save tried again after a lost answer stores one row.
    const QString m_rowId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString m_companyId;
};

} // namespace

ApplicationsTab::ApplicationsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("applications"),
                     {QStringLiteral("send"), QStringLiteral("No applications"),
                      QStringLiteral("Log when you apply for a role at this company.")},
                     QStringLiteral("add"), QStringLiteral("Add Application"), parent) {}

void ApplicationsTab::rebuild() {
    showList(watch(companyApplicationsProvider(companyId())), applicationCard);
}

void ApplicationsTab::addPressed() {
    openAddDialog<AddApplicationDialog>(400, companyApplicationsProvider,
                                        QStringLiteral("Add application dialog"));
}

void ApplicationsTab::reload() {
    invalidate(companyApplicationsProvider(companyId()));
}

} // namespace vorlin
