/*
 * Shows a company's activity log as a timeline below a header with an order toggle. A provider
 * fetches the logs per company id, and rebuild switches the stacked body between loading, the
 * error view with its retry, and the timeline. The fetched order is shown as "Newest first", and
 * the list is reversed locally for "Oldest first" without fetching again. A note edited in the
 * timeline goes through annotate, which writes it and then invalidates the provider so the logs
 * are fetched again.
 */
#include "screens/companies/tabs/activity_tab.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "providers/repository_providers.h"
#include "widgets/activity_timeline.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/icon_text_button.h"
#include "widgets/load_failure.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/button_text.h>
#include <ui/centered_message.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

// Unlike the other tabs' providers, this one is not tied to writes, so annotate and the retry
// button refresh it by invalidating it.
const FutureProviderFamily<QList<ActivityLog>, QString> activityProvider{
    [](Ref& ref, const QString& companyId) -> QCoro::Task<QList<ActivityLog>> {
        const std::shared_ptr<CompanyRepository> repository = ref.watch(companyRepositoryProvider);
        co_return co_await repository->fetchActivityLogs(companyId);
    },
    {.autoDispose = true, .name = "activity"}};

QString orderLabel(bool newestFirst) {
    return newestFirst ? QStringLiteral("Newest first") : QStringLiteral("Oldest first");
}

QString orderIcon(bool newestFirst) {
    return newestFirst ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward");
}

} // namespace

ActivityTab::ActivityTab(QString companyId, QWidget* parent)
    : ConsumerWidget(parent)
    , m_companyId(std::move(companyId)) {
    setObjectName(QStringLiteral("activityTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 8, 0);
    auto* title = new StyledText(QStringLiteral("Timeline"), TextRole::TitleSmall, this);
    title->setObjectName(QStringLiteral("activityTitle"));
    title->setWeight(600);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    const TextStyle& label = textStyles().labelLarge;
    // The button starts from m_newestFirst, which is true, so it first reads "Newest first" with a
    // downward arrow.
    m_order = new IconTextButton(orderIcon(m_newestFirst), 16, orderLabel(m_newestFirst),
                                 fonts::font(label.family, label.size, label.weight), true, this);
    m_order->setObjectName(QStringLiteral("activityOrderButton"));
    connect(m_order, &QAbstractButton::clicked, this, [this] {
        m_newestFirst = !m_newestFirst;
        m_order->setIconName(orderIcon(m_newestFirst));
        kit::ui::setButtonText(m_order, orderLabel(m_newestFirst));
        // The label width changes between the two texts, so the layout is asked to size the button
        // again. The rebuild reorders the loaded list without fetching it.
        m_order->updateGeometry();
        requestRebuild();
    });
    header->addWidget(m_order, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_body = new QStackedWidget(this);
    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(QStringLiteral("activityLoading"));
    m_body->addWidget(m_loading);
    m_error = new LoadFailure(
        {.name = QStringLiteral("activityError")}, [this] { invalidate(activityProvider(m_companyId)); },
        m_body);
    m_body->addWidget(m_error);
    m_timeline = new ActivityTimeline(
        {}, [this](const ActivityLog& entry, const QString& text) { return annotate(entry, text); });
    m_timeline->setParent(m_body);
    m_body->addWidget(m_timeline);
    column->addWidget(m_body, 1);
}

void ActivityTab::rebuild() {
    const AsyncValue<QList<ActivityLog>> state = watch(activityProvider(m_companyId));
    if (state.hasError()) {
        m_error->setError(state.errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (!state.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    QList<ActivityLog> entries = state.value();
    if (!m_newestFirst)
        std::reverse(entries.begin(), entries.end());
    m_timeline->setEntries(entries);
    m_body->setCurrentWidget(m_timeline);
}

QCoro::Task<void> ActivityTab::annotate(ActivityLog entry, QString text) {
    // The tab can be destroyed while the write is awaited. Mounted is checked afterwards, and the
    // company id is copied beforehand.
    kit::async::Mounted<ActivityTab> mounted(this);
    const QString companyId = m_companyId;
    const std::shared_ptr<CompanyRepository> repository = read(companyRepositoryProvider);
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->updateActivityAnnotation(entry.id, text); });
    // The logs are fetched again only when the write reports success and the tab still exists.
    if (stored && mounted)
        invalidate(activityProvider(companyId));
}

} // namespace vorlin
