#include "screens/companies/tabs/applications_tab.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/json_row.h"
#include "core/labels.h"
#include "providers/repository_providers.h"
#include "screens/applications/add_application_dialog.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLocale>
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
    openAddDialog<AddApplicationDialog>(AddApplicationDialog::contentWidth, companyApplicationsProvider,
                                        QStringLiteral("Add application dialog"));
}

void ApplicationsTab::reload() {
    invalidate(companyApplicationsProvider(companyId()));
}

} // namespace vorlin
