/*
 * Shows one company's interviews as tappable cards and opens the shared interview form to add or
 * edit them. A provider keyed by company id fetches the rows from the interview repository.
 * rebuild hands that watched value to the base page's list, which builds each row through card().
 * The floating button and a card tap both go through showForm, which runs the form detached and,
 * after a save or delete, invalidates that company's provider entry so the list fetches again;
 * reload invalidates the same entry.
 */
#include "screens/companies/tabs/interviews_tab.h"

#include "core/dates.h"
#include "core/json_row.h"
#include "providers/repository_providers.h"
#include "screens/companies/tabs/interview_form.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <async/async.h>

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

// Keyed by company id, so each company's list is fetched, cached and invalidated on its own.
const FutureProviderFamily<QList<QJsonObject>, QString> interviewsForCompanyProvider{
    [](Ref& ref, const QString& companyId) -> QCoro::Task<QList<QJsonObject>> {
        const std::shared_ptr<InterviewRepository> repository = ref.watch(interviewRepositoryProvider);
        // fetchInterviews takes an optional company; wrapping the id means this entry always asks
        // for one company's interviews only.
        const std::optional<QString> company = companyId;
        co_return co_await repository->fetchInterviews(company);
    },
    {.autoDispose = true, .name = "interviewsForCompany"}};

// Falls back from "round" to "format" to the literal "Interview", so a row with neither still gets
// a title.
QString cardTitle(const QJsonObject& row) {
    return textOf(row, QStringLiteral("round"))
        .value_or(textOf(row, QStringLiteral("format")).value_or(QStringLiteral("Interview")));
}

// The row's moment in local time, e.g. "Tue, Mar 5 • 2:30 PM"; empty without one.
QString cardSubtitle(const QJsonObject& row) {
    const std::optional<QString> scheduledAt = textOf(row, QStringLiteral("scheduled_at"));
    // A missing or unparsable timestamp both end as an empty subtitle, which card() and rebuild
    // treat as an undated row.
    if (!scheduledAt)
        return {};
    const std::optional<QDateTime> moment = dates::parseIso(*scheduledAt);
    if (!moment)
        return {};
    return dates::usLocale().toString(moment->toLocalTime(), QStringLiteral("ddd, MMM d \u2022 h:mm AP"));
}

} // namespace

InterviewsTab::InterviewsTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("interviews"),
                     {QStringLiteral("videocam"), QStringLiteral("No interviews yet"),
                      QStringLiteral("Log interviews to track your progress.")},
                     QStringLiteral("add"), QStringLiteral("Add Interview"), parent) {}

void InterviewsTab::rebuild() {
    showList<QJsonObject>(
        watch(interviewsForCompanyProvider(companyId())),
        [this](const QJsonObject& row) { return card(row); },
        [](const QJsonObject& row) {
            // Gives each row a kind: rows with a readable date and rows without get different
            // strings.
            return cardSubtitle(row).isEmpty() ? QStringLiteral("interview")
                                               : QStringLiteral("interviewDated");
        });
}

QWidget* InterviewsTab::card(const QJsonObject& row) {
    auto* card = new TabCard;
    card->setObjectName(QStringLiteral("interviewCard"));
    // The row's id rides on the card as a dynamic property; a row without "id" gives an empty
    // string.
    card->setProperty("interviewId", row.value(QStringLiteral("id")).toString());
    // The cast relies on TabCard laying itself out with a QHBoxLayout.
    auto* line = static_cast<QHBoxLayout*>(card->layout());
    line->addWidget(new IconSquare(QStringLiteral("videocam"), 44, card), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new StyledText(cardTitle(row), TextRole::TitleSmall, card);
    title->setObjectName(QStringLiteral("interviewTitle"));
    title->setWeight(600);
    // An ignored horizontal policy lets a long title be cut to the card's width instead of
    // widening it.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(title);
    const QString when = cardSubtitle(row);
    if (!when.isEmpty()) {
        auto* subtitle = new StyledText(when, TextRole::BodySmall, card);
        subtitle->setObjectName(QStringLiteral("interviewSubtitle"));
        subtitle->setColorToken(VorlinColors::mutedToken);
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(subtitle);
    }
    // Stretch 1 gives the text column all spare width, pushing the outcome badge to the right
    // edge.
    line->addLayout(texts, 1);

    // A row without an outcome shows the "pending" badge.
    auto* badge = new StatusBadge(textOf(row, QStringLiteral("outcome")).value_or(QStringLiteral("pending")),
                                  StatusBadgeSize::medium, card);
    badge->setObjectName(QStringLiteral("interviewOutcome"));
    line->addWidget(badge, 0, Qt::AlignVCenter);

    // The row is captured by value, so a tap opens the form with the data this card was built
    // from.
    card->setOnTap([this, row] { showForm(row); });
    return card;
}

void InterviewsTab::addPressed() {
    showForm(std::nullopt);
}

void InterviewsTab::showForm(std::optional<QJsonObject> existing) {
    // Guarded pointers because the form is awaited detached; the tab or its container may be
    // destroyed before the coroutine runs.
    QPointer<InterviewsTab> self(this);
    QPointer<kit::state::ProviderContainer> container(this->container());
    const QString companyId = this->companyId();
    kit::async::runDetached(
        [self, container, companyId, existing]() -> QCoro::Task<void> {
            if (!self || !container)
                co_return;
            // The callback holds only the container and id, not the tab, so it can still refresh
            // the list after the tab is gone.
            std::function<void()> onSaved = [container, companyId] {
                if (container)
                    container->invalidate(interviewsForCompanyProvider(companyId));
            };
            QWidget* anchor = self.data();
            kit::state::ProviderContainer* scope = container.data();
            co_await showInterviewForm(anchor, scope, companyId, existing, onSaved);
        },
        QStringLiteral("Interview form"));
}

// Drops this company's cached list so watchers fetch it again.
void InterviewsTab::reload() {
    invalidate(interviewsForCompanyProvider(companyId()));
}

} // namespace vorlin
