/*
 * Shows the user's fetched applications as painted cards in a ListPage, narrowed by one status
 * chip. Each rebuild watches allApplicationsProvider and shows its error or loading state first.
 * Otherwise it refreshes DerivedCards, which keeps the measured card of every unchanged row, and
 * hands the list view the shared card vector plus the indices that pass the filter. Chip clicks go
 * through choose, which stores the status and asks for a rebuild. The page's refresh invalidates
 * the provider. Each rebuild and resize swaps "Add" between the app bar and the floating button by
 * window width.
 */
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
#include "widgets/list_page.h"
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

const FutureProvider<QList<ListedApplication>> allApplicationsProvider{
    [](Ref& ref) -> QCoro::Task<QList<ListedApplication>> {
        refreshOnWrites(ref, {QStringLiteral("applications")});
        const std::shared_ptr<ApplicationRepository> repository = ref.watch(applicationRepositoryProvider);
        co_return co_await repository->fetchListedApplications();
    },
    {.autoDispose = true, .name = "allApplications"}};

// Horizontal space between the row's edges and its card; paintApplication and the list margins
// both use it.
constexpr int sidePadding = 16;
// Padding inside the card around its text and badge.
constexpr int inner = 16;
// Space left below each card; it is counted in the card's height but not painted.
constexpr int gap = 8;

struct ApplicationCard {
    QString role;
    QString company;
    QString applied;
    QString status;
    // The stored status, which a filter matches (a row without one shows as "submitted").
    std::optional<QString> stored;
    int height = 0;
};

// Declared ahead so cardOf can measure a card before the definition below.
int cardHeight(const ApplicationCard& card);

ApplicationCard cardOf(const ListedApplication& record) {
    ApplicationCard card{.role = record.role,
                         .company = record.company,
                         .applied = record.applied,
                         .status = record.status,
                         .stored = record.stored};
    // The height is measured once per card, so the list's height lambda only reads it.
    card.height = cardHeight(card);
    return card;
}

int cardHeight(const ApplicationCard& card) {
    const TextTheme& t = textStyles();
    // With line heights of 24, 20 and 16, a card with an applied line is 16+24+2+20+2+16+16 = 96,
    // rounded up, plus gap 8 = 104. Without one it is 86.
    qreal h = inner + t.bodyLarge.lineHeight() + 2 + t.bodyMedium.lineHeight();
    if (!card.applied.isEmpty())
        h += 2 + t.bodySmall.lineHeight();
    return static_cast<int>(std::ceil(h + inner)) + gap;
}

void paintApplication(QPainter& painter, const QRect& rect, const ApplicationCard& card,
                      const VorlinColors& p) {
    const TextTheme& t = textStyles();
    // The box drops the side padding and the bottom gap, so the gap stays empty between cards.
    const QRect box = rect.adjusted(sidePadding, 0, -sidePadding, -gap);
    paintCard(painter, box, 12, p.surface(), p.line());
    const QSize badge = StatusBadge::sizeFor(card.status, StatusBadgeSize::medium);
    // The badge sits right-aligned inside the inner padding and is vertically centred on the box.
    StatusBadge::paint(painter,
                       QPointF(box.right() - inner - badge.width(), box.center().y() - badge.height() / 2.0),
                       card.status, StatusBadgeSize::medium, p);
    const qreal left = box.left() + inner;
    // Text gets what the padding, the badge and a 12 px space leave. For a 368 px box and an 80 px
    // badge that is 368-32-80-12 = 244.
    const qreal width = box.width() - 2 * inner - badge.width() - 12;
    qreal y = box.top() + inner;
    QFont title = t.bodyLarge.font();
    title.setWeight(QFont::DemiBold);
    paintTextLine(painter, title, t.bodyLarge.lineHeight(), QPointF(left, y), card.role, p.ink(), width);
    y += t.bodyLarge.lineHeight() + 2;
    paintTextLine(painter, t.bodyMedium.font(), t.bodyMedium.lineHeight(), QPointF(left, y), card.company,
                  p.ink2(), width);
    y += t.bodyMedium.lineHeight() + 2;
    // The applied line is drawn only when cardHeight also made room for it.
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
    // "All" starts selected and clears the filter, matching m_selectedStatus starting empty.
    m_all = new VorlinChip(QStringLiteral("All"), 0, true, [this] { choose(std::nullopt); });
    m_all->setShowsCount(false);
    m_all->setObjectName(QStringLiteral("applicationChipAll"));
    strip->addChip(m_all);
    // m_chips[i] must belong to applicationStatusLabels().values()[i], because rebuild selects
    // chips by that index. entries() and values() have to share one order.
    for (const auto& [value, label] : applicationStatusLabels().entries()) {
        const QString status = value;
        auto* chip = new VorlinChip(label, 0, false, [this, status] {
            // Clicking the chip already chosen returns to "All" instead of keeping it selected.
            choose(m_selectedStatus == status ? std::nullopt : std::optional<QString>(status));
        });
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("applicationChip"));
        strip->addChip(chip);
        m_chips << chip;
    }
    column->addWidget(strip);
    column->addWidget(new HorizontalDivider(this));

    ListPage::Setup setup;
    setup.name = QStringLiteral("applications");
    setup.empty = {QStringLiteral("description"), QStringLiteral("No applications yet."),
                   QStringLiteral("Track every role you apply to across all your companies \u2014 start with "
                                  "the first one."),
                   QStringLiteral("Add application")};
    setup.noMatches =
        ListPage::Empty{QStringLiteral("description"), QStringLiteral("No matches."),
                        QStringLiteral("Loosen the filter to see your applications again."), QString()};
    setup.count = ListPage::Count{QStringLiteral("application"), QStringLiteral("applications")};
    setup.endRoom = 100;
    // Invalidating the provider makes the next watch fetch the rows again.
    setup.refresh = [this] { invalidate(allApplicationsProvider); };
    setup.add = [this] { showAddDialog(); };
    m_page = new ListPage(std::move(setup), this);
    column->addWidget(m_page, 1);

    m_floatingAdd = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                        QStringLiteral("Add Application"), this);
    m_floatingAdd->setObjectName(QStringLiteral("addApplicationFab"));
    setVariant(m_floatingAdd, variant::fab);
    connect(m_floatingAdd, &QPushButton::clicked, this, [this] { showAddDialog(); });
    // Kept hidden until placeAddButtons decides by width which add button shows.
    m_floatingAdd->hide();
    m_page->setFloatingButton(m_floatingAdd);
}

PaintedListView* ApplicationsListScreen::list() {
    return m_page->list();
}

void ApplicationsListScreen::choose(const std::optional<QString>& status) {
    m_selectedStatus = status;
    requestRebuild();
}

struct ApplicationsListScreen::DerivedCards {
    QList<ListedApplication> rows;
    std::shared_ptr<std::vector<ApplicationCard>> cards = std::make_shared<std::vector<ApplicationCard>>();

    void update(const QList<ListedApplication>& fetched) {
        // An implicitly shared list with the same data pointer and size is the same fetch, so the
        // cards are kept as they are.
        if (fetched.constData() == rows.constData() && fetched.size() == rows.size())
            return;
        // Old row index by id. With duplicate ids the later index wins, which is harmless because
        // reuse still requires an equal row.
        QHash<QString, qsizetype> previous;
        previous.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            previous.insert(rows[i].id, i);
        std::vector<ApplicationCard> derived;
        derived.reserve(static_cast<size_t>(fetched.size()));
        for (const ListedApplication& row : fetched) {
            const auto known = previous.constFind(row.id);
            // A card is reused only when the row with that id is unchanged; any difference
            // recomputes it, height included.
            if (known != previous.cend() && rows[*known] == row)
                derived.push_back((*cards)[static_cast<size_t>(*known)]);
            else
                derived.push_back(cardOf(row));
        }
        rows = fetched;
        // A new vector in a new shared_ptr, so a vector already handed to the list view is never
        // changed under it.
        cards = std::make_shared<std::vector<ApplicationCard>>(std::move(derived));
    }
};

void ApplicationsListScreen::rebuild() {
    placeAddButtons();
    m_all->setSelected(!m_selectedStatus);
    const QStringList values = applicationStatusLabels().values();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_selectedStatus == values[i]);

    const AsyncValue<QList<ListedApplication>> applications = watch(allApplicationsProvider);
    buildWhileLoading(this, !applications.hasValue() && !applications.hasError(),
                      [this] { m_page->ensureContent(); });
    // An error is checked before loading, so a failure shows even though no value arrived.
    if (applications.hasError()) {
        m_page->showError(applications.errorText());
        return;
    }
    if (!applications.hasValue()) {
        m_page->showLoading();
        return;
    }
    const QList<ListedApplication>& fetched = applications.value();
    if (!m_derived)
        m_derived = std::make_shared<DerivedCards>();
    m_derived->update(fetched);
    auto shown = std::make_shared<std::vector<int>>();
    shown->reserve(m_derived->cards->size());
    const std::vector<ApplicationCard>& cards = *m_derived->cards;
    for (size_t i = 0; i < cards.size(); ++i)
        if (!m_selectedStatus || cards[i].stored == *m_selectedStatus)
            shown->push_back(static_cast<int>(i));
    const int passing = static_cast<int>(shown->size());
    // With nothing passing, the list is not given new rows; showRows still receives both counts.
    if (passing > 0)
        m_page->list()->presentShown(
            std::shared_ptr<const std::vector<ApplicationCard>>(m_derived->cards),
            std::shared_ptr<const std::vector<int>>(std::move(shown)),
            [](const ApplicationCard& card, int role) -> QVariant {
                // Values per role, matching the Role enum declared for this screen.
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
            [](const ApplicationCard& card) { return card.height; },
            [](QPainter& painter, const QRect& rect, const ApplicationCard& card, bool,
               const VorlinColors& palette) { paintApplication(painter, rect, card, palette); },
            QMargins(sidePadding, 0, sidePadding, gap));
    m_page->showRows(passing, static_cast<int>(fetched.size()));
}

void ApplicationsListScreen::showAddDialog() {
    openFormDialog(
        this, container(), AddApplicationDialog::contentWidth,
        [](kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
           std::function<void()> onSaved) -> QWidget* {
            // The constructor without a company id is used, so the dialog asks for the company.
            return new AddApplicationDialog(container, std::move(handle), std::move(onSaved));
        },
        {}, QStringLiteral("Applications: add dialog"));
}

void ApplicationsListScreen::placeAddButtons() {
    const QWidget* w = window();
    // The window's width decides, not this screen's; without a window it falls back to its own. A
    // 599 px window gets the floating button, 600 px gets the app bar one.
    const bool wide = (w ? w->width() : width()) >= wideMinWidth;
    m_barAdd->setVisible(wide);
    m_floatingAdd->setVisible(!wide);
    if (!wide)
        vorlin::placeFloatingButton(m_floatingAdd);
}

void ApplicationsListScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    // Width changes move the add button without waiting for a rebuild.
    placeAddButtons();
}

void ApplicationsListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole rect is filled because WA_OpaquePaintEvent leaves nothing painted underneath.
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
