#include "screens/applications/applications_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/json_row.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "repositories/application_repository.h"
#include "screens/applications/add_application_dialog.h"
#include "widgets/app_bar.h"
#include "widgets/deferred_build.h"
#include "widgets/empty_state.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/refreshable_area.h>

#include <QHBoxLayout>
#include <QHash>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

const FutureProvider<QList<QJsonObject>> allApplicationsProvider{
    [](Ref& ref) -> QCoro::Task<QList<QJsonObject>> {
        const std::shared_ptr<ApplicationRepository> repository = ref.watch(applicationRepositoryProvider);
        co_return co_await repository->fetchApplications();
    },
    {.autoDispose = true, .name = "allApplications"}};

constexpr int sidePadding = 16;
constexpr int inner = 16;
constexpr int gap = 8;

struct ApplicationCard {
    QString role;
    QString company;
    QString applied;
    QString status;
};

ApplicationCard cardOf(const QJsonObject& row) {
    ApplicationCard card;
    card.role = textOf(row, QStringLiteral("role_title")).value_or(QStringLiteral("\u2014"));
    card.company = textOf(row.value(QStringLiteral("companies")).toObject(), QStringLiteral("name"))
                       .value_or(QStringLiteral("\u2014"));
    std::optional<QString> stamp = textOf(row, QStringLiteral("applied_at"));
    if (!stamp)
        stamp = textOf(row, QStringLiteral("created_at"));
    if (stamp)
        if (const std::optional<QDateTime> moment = dates::parseIso(*stamp))
            card.applied = QStringLiteral("Applied ") +
                           dates::usLocale().toString(*moment, QStringLiteral("MMM d, yyyy"));
    card.status = textOf(row, QStringLiteral("status")).value_or(QStringLiteral("submitted"));
    return card;
}

int cardHeight(const ApplicationCard& card) {
    const TextTheme& t = textStyles();
    qreal h = inner + t.bodyLarge.lineHeight() + 2 + t.bodyMedium.lineHeight();
    if (!card.applied.isEmpty())
        h += 2 + t.bodySmall.lineHeight();
    return static_cast<int>(std::ceil(h + inner)) + gap;
}

void paintApplication(QPainter& painter, const QRect& rect, const ApplicationCard& card,
                      const VorlinColors& p) {
    const TextTheme& t = textStyles();
    const QRect box = rect.adjusted(sidePadding, 0, -sidePadding, -gap);
    paintListCard(painter, box, p);
    const QSize badge = StatusBadge::sizeFor(card.status, StatusBadgeSize::medium);
    StatusBadge::paint(painter,
                       QPointF(box.right() - inner - badge.width(), box.center().y() - badge.height() / 2.0),
                       card.status, StatusBadgeSize::medium, p);
    const qreal left = box.left() + inner;
    const qreal width = box.width() - 2 * inner - badge.width() - 12;
    qreal y = box.top() + inner;
    QFont title = t.bodyLarge.font();
    title.setWeight(QFont::DemiBold);
    paintTextLine(painter, title, t.bodyLarge.lineHeight(), QPointF(left, y), card.role, p.ink(), width);
    y += t.bodyLarge.lineHeight() + 2;
    paintTextLine(painter, t.bodyMedium.font(), t.bodyMedium.lineHeight(), QPointF(left, y), card.company,
                  p.ink2(), width);
    y += t.bodyMedium.lineHeight() + 2;
    if (!card.applied.isEmpty())
        paintTextLine(painter, t.bodySmall.font(), t.bodySmall.lineHeight(), QPointF(left, y), card.applied,
                      p.ink3(), width);
}

} // namespace

ApplicationsListScreen::ApplicationsListScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("applicationsListScreen"));
    // The page paints all of itself, so nothing is painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("Applications"), this);
    bar->setAutoBack(true);
    auto* barAdd =
        new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken, QStringLiteral("Add"), bar);
    barAdd->setIconSize(QSize(18, 18));
    barAdd->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px 8px 12px; }"));
    barAdd->setObjectName(QStringLiteral("addApplicationButton"));
    connect(barAdd, &QPushButton::clicked, this, [this] { showAddDialog(); });
    bar->addAction(barAdd);
    m_barAdd = barAdd;
    column->addWidget(bar);

    auto* strip = new ChipStrip(this);
    strip->setObjectName(QStringLiteral("applicationChips"));
    m_all = new VorlinChip(QStringLiteral("All"), 0, true, [this] { choose(std::nullopt); });
    m_all->setShowsCount(false);
    m_all->setObjectName(QStringLiteral("applicationChipAll"));
    strip->addChip(m_all);
    for (const auto& [value, label] : applicationStatusLabels().entries()) {
        const QString status = value;
        auto* chip = new VorlinChip(label, 0, false, [this, status] {
            choose(m_selectedStatus == status ? std::nullopt : std::optional<QString>(status));
        });
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("applicationChip"));
        strip->addChip(chip);
        m_chips << chip;
    }
    column->addWidget(strip);
    column->addWidget(new HorizontalDivider(this));

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("applicationsBody"));
    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(QStringLiteral("applicationsLoading"));
    m_body->addWidget(m_loading);
    column->addWidget(m_body, 1);

    m_floatingAdd = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                        QStringLiteral("Add Application"), this);
    m_floatingAdd->setObjectName(QStringLiteral("addApplicationFab"));
    setVariant(m_floatingAdd, variant::fab);
    connect(m_floatingAdd, &QPushButton::clicked, this, [this] { showAddDialog(); });
    m_floatingAdd->hide();
}

PaintedListView* ApplicationsListScreen::list() {
    ensureContent();
    return m_list;
}

void ApplicationsListScreen::ensureContent() {
    if (m_rows)
        return;
    m_failure = kit::ui::centredErrorText(QString(), m_body);
    m_failure->setObjectName(QStringLiteral("applicationsFailure"));
    m_body->addWidget(m_failure);

    m_rows = new QWidget(m_body);
    m_rows->setObjectName(QStringLiteral("applicationsRows"));
    auto* rowsColumn = new QVBoxLayout(m_rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    auto* countBox = new QWidget(m_rows);
    auto* countRow = new QHBoxLayout(countBox);
    countRow->setContentsMargins(16, 12, 16, 8);
    m_count = new StyledText(QString(), TextRole::BodySmall, countBox);
    m_count->setObjectName(QStringLiteral("applicationsCount"));
    m_count->setWeight(500);
    m_count->setColorToken(VorlinColors::ink3Token);
    countRow->addWidget(m_count);
    rowsColumn->addWidget(countBox);
    m_list = new PaintedListView(m_rows);
    m_list->setObjectName(QStringLiteral("applicationsList"));
    m_list->setEndRoom(100);
    m_refreshable = new kit::ui::RefreshableArea(m_list, [this]() -> QCoro::Task<void> {
        invalidate(allApplicationsProvider);
        co_return;
    });
    m_refreshable->setObjectName(QStringLiteral("applicationsRefreshable"));
    rowsColumn->addWidget(m_refreshable, 1);
    m_body->addWidget(m_rows);

    m_noApplications = new EmptyState(
        QStringLiteral("description"), QStringLiteral("No applications yet."),
        QStringLiteral(
            "Track every role you apply to across all your companies \u2014 start with the first one."),
        QStringLiteral("Add application"), [this] { showAddDialog(); }, m_body);
    m_noApplications->setObjectName(QStringLiteral("applicationsEmpty"));
    m_body->addWidget(m_noApplications);
    m_noMatches = new EmptyState(QStringLiteral("description"), QStringLiteral("No matches."),
                                 QStringLiteral("Loosen the filter to see your applications again."),
                                 QString(), {}, m_body);
    m_noMatches->setObjectName(QStringLiteral("applicationsNoMatches"));
    m_body->addWidget(m_noMatches);
}

void ApplicationsListScreen::choose(const std::optional<QString>& status) {
    m_selectedStatus = status;
    requestRebuild();
}

struct ApplicationsListScreen::DerivedCards {
    QList<QJsonObject> rows;
    std::vector<ApplicationCard> cards;

    void update(const QList<QJsonObject>& fetched) {
        if (fetched.constData() == rows.constData() && fetched.size() == rows.size())
            return;
        QHash<QString, qsizetype> previous;
        previous.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            previous.insert(rows[i].value(QStringLiteral("id")).toString(), i);
        std::vector<ApplicationCard> derived;
        derived.reserve(static_cast<size_t>(fetched.size()));
        for (const QJsonObject& row : fetched) {
            const auto known = previous.constFind(row.value(QStringLiteral("id")).toString());
            if (known != previous.cend() && rows[*known] == row)
                derived.push_back(cards[static_cast<size_t>(*known)]);
            else
                derived.push_back(cardOf(row));
        }
        rows = fetched;
        cards = std::move(derived);
    }
};

void ApplicationsListScreen::rebuild() {
    placeAddButtons();
    m_all->setSelected(!m_selectedStatus);
    const QStringList values = applicationStatusLabels().values();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_selectedStatus == values[i]);

    const AsyncValue<QList<QJsonObject>> applications = watch(allApplicationsProvider);
    buildWhileLoading(this, !applications.hasValue() && !applications.hasError(),
                      [this] { ensureContent(); });
    if (applications.hasError()) {
        m_failure->setText(QStringLiteral("Error: ") + applications.errorText());
        m_body->setCurrentWidget(m_failure);
        return;
    }
    if (!applications.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    const QList<QJsonObject>& fetched = applications.value();
    if (!m_derived)
        m_derived = std::make_shared<DerivedCards>();
    m_derived->update(fetched);
    std::vector<ApplicationCard> cards;
    cards.reserve(m_derived->cards.size());
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        // A row without a status shows as "submitted" but has none to match.
        if (m_selectedStatus && textOf(fetched[i], QStringLiteral("status")) != *m_selectedStatus)
            continue;
        cards.push_back(m_derived->cards[static_cast<size_t>(i)]);
    }
    const int shown = static_cast<int>(cards.size());
    const int total = static_cast<int>(fetched.size());
    if (shown == 0) {
        m_body->setCurrentWidget(total == 0 ? m_noApplications : m_noMatches);
        return;
    }
    m_count->setText(countLine(shown, total, QStringLiteral("application"), QStringLiteral("applications")));
    m_list->presentCards(
        std::move(cards),
        [](const ApplicationCard& card, int role) -> QVariant {
            switch (role) {
            case Qt::DisplayRole:
                return card.role;
            case CompanyRole:
                return card.company;
            case AppliedRole:
                return card.applied;
            case StatusRole:
                return card.status;
            default:
                return {};
            }
        },
        cardHeight,
        [](QPainter& painter, const QRect& rect, const ApplicationCard& card, bool,
           const VorlinColors& palette) { paintApplication(painter, rect, card, palette); });
    m_body->setCurrentWidget(m_rows);
}

void ApplicationsListScreen::showAddDialog() {
    openFormDialog(
        this, container(), AddApplicationDialog::contentWidth,
        [](kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
           std::function<void()> onSaved) -> QWidget* {
            return new AddApplicationDialog(container, std::move(handle), std::move(onSaved));
        },
        [](kit::state::ProviderContainer& container) { container.invalidate(allApplicationsProvider); },
        QStringLiteral("Applications: add dialog"));
}

void ApplicationsListScreen::placeAddButtons() {
    const QWidget* w = window();
    const bool wide = (w ? w->width() : width()) >= wideMinWidth;
    m_barAdd->setVisible(wide);
    m_floatingAdd->setVisible(!wide);
    if (!wide)
        vorlin::placeFloatingButton(m_floatingAdd);
}

void ApplicationsListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeAddButtons();
}

void ApplicationsListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
