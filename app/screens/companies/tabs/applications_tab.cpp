/*
 * Shows the applications logged at one company. A provider fetches them as raw JSON rows per
 * company id and is tied to writes on the applications table. CompanyTabPage's showList turns each
 * row into a card through applicationCard. roleCard supplies the common card, and this file adds
 * an applied-date line and a source line. The floating button opens the add dialog, and reload
 * invalidates the provider so the rows are fetched again.
 */
#include "screens/companies/tabs/applications_tab.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/json_row.h"
#include "core/labels.h"
#include "providers/repository_providers.h"
#include "screens/applications/add_application_dialog.h"
#include "widgets/detail_scaffolds.h"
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
        refreshOnWrites(ref, {QStringLiteral("applications")});
        const std::shared_ptr<ApplicationRepository> repository = ref.watch(applicationRepositoryProvider);
        co_return co_await repository->fetchApplications(companyId);
    },
    {.autoDispose = true, .name = "companyApplications"}};

// "Applied Mar 5, 2026" from the applied time, else the time the row was made; none when neither reads.
std::optional<QString> appliedLine(const QJsonObject& row) {
    // created_at is used only when applied_at cannot be read at all. An applied_at that reads as
    // text but does not parse gives no line rather than falling back to created_at.
    std::optional<QString> stamp = textOf(row, QStringLiteral("applied_at"));
    if (!stamp)
        stamp = textOf(row, QStringLiteral("created_at"));
    if (!stamp)
        return std::nullopt;
    const std::optional<QDateTime> moment = dates::parseIso(*stamp);
    if (!moment)
        return std::nullopt;
    // The full US date with year is used, e.g. "Mar 5, 2026".
    return QStringLiteral("Applied ") + dates::usLocale().toString(*moment, QStringLiteral("MMM d, yyyy"));
}

QWidget* applicationCard(const QJsonObject& row) {
    return roleCard(row, QStringLiteral("application"), QStringLiteral("submitted"),
                    [&row](QVBoxLayout* lines, QWidget* card) {
                        if (const std::optional<QString> applied = appliedLine(row)) {
                            auto* date = new StyledText(*applied, TextRole::BodySmall, card);
                            date->setObjectName(QStringLiteral("applicationDate"));
                            lines->addWidget(date);
                        }
                        if (const std::optional<QString> source = textOf(row, QStringLiteral("source"))) {
                            // The stored source code is turned into a display word through
                            // applicationSourceLabels.
                            auto* word = new StyledText(applicationSourceLabels().label(*source),
                                                        TextRole::BodySmall, card);
                            word->setObjectName(QStringLiteral("applicationSource"));
                            lines->addWidget(word);
                        }
                    });
}

} // namespace

// Sets up the empty-state text and the floating "Add Application" button.
ApplicationsTab::ApplicationsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("applications"),
                     {QStringLiteral("send"), QStringLiteral("No applications"),
                      QStringLiteral("Log when you apply for a role at this company.")},
                     QStringLiteral("add"), QStringLiteral("Add Application"), parent) {}

void ApplicationsTab::rebuild() {
    // showList handles the loading, error and empty states, and builds a card from each row when a
    // value is present.
    showList(watch(companyApplicationsProvider(companyId())), applicationCard);
}

void ApplicationsTab::addPressed() {
    openAddDialog<AddApplicationDialog>(AddApplicationDialog::contentWidth,
                                        QStringLiteral("Add application dialog"));
}

void ApplicationsTab::reload() {
    // Invalidating this company's entry makes the provider fetch the rows again.
    invalidate(companyApplicationsProvider(companyId()));
}

} // namespace vorlin
