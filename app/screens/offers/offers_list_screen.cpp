/*
 * Lists the user's offers as painted cards. Each rebuild reads the fetched offers, turns each
 * offer into an `OfferCard` with its deadline text and urgency, and takes its height from one of
 * four precomputed sizes. It then hands the cards to the page's painted list, with a role reader,
 * a height reader and `paintOffer`. `cardHeight` and `paintOffer` step through the same layout, so
 * a change to one must be matched in the other.
 */
#include "screens/offers/offers_list_screen.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/json_row.h"
#include "core/money.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "repositories/offer_repository.h"
#include "widgets/app_bar.h"
#include "widgets/deferred_build.h"
#include "widgets/empty_state.h"
#include "widgets/horizontal_divider.h"
#include "widgets/list_page.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"

#include <ui/centered_message.h>
#include <ui/refreshable_area.h>

#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

// Refresh invalidates this fetch, so it runs again and the screen rebuilds.
const FutureProvider<QList<ListedOffer>> allOffersProvider{
    [](Ref& ref) -> QCoro::Task<QList<ListedOffer>> {
        const std::shared_ptr<OfferRepository> repository = ref.watch(offerRepositoryProvider);
        co_return co_await repository->fetchListedOffers();
    },
    {.autoDispose = true, .name = "allOffers"}};

// The salary is painted in this fixed colour, not a theme token, so it does not follow the
// palette.
const QColor salaryGreen(0x2E, 0x7D, 0x32);
// `sidePadding` is the margin outside the card, `inner` the padding inside it, and `gap` the space
// below each card, which counts towards the row height.
constexpr int sidePadding = 16;
constexpr int inner = 16;
constexpr int gap = 12;

// What one card shows, worked out once when the list is shown.
struct OfferCard {
    QString company;
    QString status;
    QString role;
    QString salary;
    QString deadline;
    bool urgent = false;
    int height = 0;
};

// With a deadline, the text reads "Deadline: <day> (N days left)", or "(EXPIRED)" once the day
// count is negative. Urgency starts at 2 days or fewer, which includes expired offers. For
// example, 36 hours left gives 1 day, so the text says "1 days left" and the card is urgent.
OfferCard cardOf(const ListedOffer& offer, const QDateTime& now) {
    OfferCard card;
    card.company = offer.company;
    card.status = offer.status;
    card.role = offer.role;
    card.salary = offer.salary;
    if (offer.deadline) {
        const qint64 days = offerDaysLeft(*offer.deadline, now);
        card.deadline =
            QStringLiteral("Deadline: ") + offer.deadlineDay + QStringLiteral(" (") +
            (days < 0 ? QStringLiteral("EXPIRED") : QString::number(days) + QStringLiteral(" days left")) +
            QStringLiteral(")");
        card.urgent = days <= 2;
    }
    return card;
}

// Adds inner padding, the title line, 4, and the role line; then 8 plus a large line for a salary,
// and 8 plus 18 for a deadline. It rounds up after the bottom padding and finally adds the gap.
int cardHeight(const OfferCard& card) {
    const TextTheme& t = textStyles();
    qreal h = inner + t.titleMedium.lineHeight() + 4 + t.bodyMedium.lineHeight();
    if (!card.salary.isEmpty())
        h += 8 + t.titleLarge.lineHeight();
    if (!card.deadline.isEmpty())
        h += 8 + 18;
    return static_cast<int>(std::ceil(h + inner)) + gap;
}

void paintOffer(QPainter& painter, const QRect& rect, const OfferCard& card, const VorlinColors& p) {
    const TextTheme& t = textStyles();
    // The card box drops the side margins and the bottom gap that the row height includes.
    const QRect box = rect.adjusted(sidePadding, 0, -sidePadding, -gap);
    paintCard(painter, box, 12, p.surface(), p.line());
    const qreal left = box.left() + inner;
    const qreal width = box.width() - 2 * inner;
    qreal y = box.top() + inner;

    const QSize badge = StatusBadge::sizeFor(card.status, StatusBadgeSize::medium);
    QFont company = t.titleMedium.font();
    company.setWeight(QFont::Bold);
    // The company name is cut short by the badge's width plus 12 px, so it never runs under the
    // status badge on the right.
    paintTextLine(painter, company, t.titleMedium.lineHeight(), QPointF(left, y), card.company, p.ink(),
                  width - badge.width() - 12);
    StatusBadge::paint(
        painter,
        QPointF(box.right() - inner - badge.width(), y + (t.titleMedium.lineHeight() - badge.height()) / 2.0),
        card.status, StatusBadgeSize::medium, p);
    y += t.titleMedium.lineHeight() + 4;
    paintTextLine(painter, t.bodyMedium.font(), t.bodyMedium.lineHeight(), QPointF(left, y), card.role,
                  p.ink2(), width);
    y += t.bodyMedium.lineHeight();
    if (!card.salary.isEmpty()) {
        y += 8;
        QFont amount = t.titleLarge.font();
        amount.setWeight(QFont::Bold);
        paintTextLine(painter, amount, t.titleLarge.lineHeight(), QPointF(left, y), card.salary, salaryGreen,
                      width);
        y += t.titleLarge.lineHeight();
    }
    if (!card.deadline.isEmpty()) {
        y += 8;
        const QColor colour = card.urgent ? p.danger() : p.ink3();
        paintIcon(painter, QStringLiteral("calendar_today"), QRectF(left, y + 2, 14, 14), colour);
        paintTextLine(painter, t.bodySmall.font(), 18, QPointF(left + 20, y), card.deadline, colour,
                      width - 20);
    }
}

} // namespace

// Because the fraction is dropped, a deadline 12 hours past gives 0 rather than -1; only a whole
// day past turns negative.
qint64 offerDaysLeft(const QDateTime& deadline, const QDateTime& now) {
    // Whole days of 86,400,000 ms; C++ division drops the fraction towards zero.
    return now.msecsTo(deadline) / 86'400'000;
}

OffersListScreen::OffersListScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("offersListScreen"));
    // The page paints all of itself, so nothing is painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Offers"), this);
    bar->setAutoBack(true);
    column->addWidget(bar);
    column->addWidget(new HorizontalDivider(this));

    ListPage::Setup setup;
    setup.name = QStringLiteral("offers");
    setup.empty = {QStringLiteral("attach_money"), QStringLiteral("No offers yet"),
                   QStringLiteral("Record offers you receive from companies."), QString()};
    setup.startRoom = 16;
    setup.endRoom = 68;
    setup.refresh = [this] { invalidate(allOffersProvider); };
    m_page = new ListPage(std::move(setup), this);
    column->addWidget(m_page, 1);
}

PaintedListView* OffersListScreen::list() {
    return m_page->list();
}

void OffersListScreen::rebuild() {
    const AsyncValue<QList<ListedOffer>> offers = watch(allOffersProvider);
    buildWhileLoading(this, !offers.hasValue() && !offers.hasError(), [this] { m_page->ensureContent(); });
    if (offers.hasError()) {
        m_page->showError(offers.errorText());
        return;
    }
    if (!offers.hasValue()) {
        m_page->showLoading();
        return;
    }
    // With no offers, the page gets zero counts and no cards are presented.
    if (offers.value().isEmpty()) {
        m_page->showRows(0, 0);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<OfferCard> cards;
    cards.reserve(static_cast<size_t>(offers.value().size()));
    // A card's height depends only on whether it shows a salary and a deadline.
    std::array<int, 4> heights{};
    // Bit 0 of `shape` means a salary and bit 1 a deadline. Only emptiness affects `cardHeight`,
    // so any non-empty text gives the right height.
    for (size_t shape = 0; shape < heights.size(); ++shape) {
        OfferCard probe;
        probe.salary = shape & 1 ? QStringLiteral("-") : QString();
        probe.deadline = shape & 2 ? QStringLiteral("-") : QString();
        heights[shape] = cardHeight(probe);
    }
    for (const ListedOffer& offer : offers.value()) {
        cards.push_back(cardOf(offer, now));
        OfferCard& card = cards.back();
        // The index uses the same bits; for example, a deadline without a salary gives 0 | 2 = 2.
        card.height = heights[(card.salary.isEmpty() ? 0 : 1) | (card.deadline.isEmpty() ? 0 : 2)];
    }
    m_page->list()->presentCards(
        std::move(cards),
        [](const OfferCard& card, int role) -> QVariant {
            switch (role) {
            case Qt::DisplayRole:
                return card.company;
            case RoleTitleRole:
                return card.role;
            case StatusRole:
                return card.status;
            case SalaryRole:
                return card.salary;
            case DeadlineRole:
                return card.deadline;
            case UrgentRole:
                return card.urgent;
            default:
                return {};
            }
        },
        [](const OfferCard& card) { return card.height; },
        [](QPainter& painter, const QRect& rect, const OfferCard& card, bool, const VorlinColors& palette) {
            paintOffer(painter, rect, card, palette);
        },
        QMargins(sidePadding, 0, sidePadding, gap));
    // Nothing is filtered here, so the shown and total counts are always equal.
    m_page->showRows(static_cast<int>(offers.value().size()), static_cast<int>(offers.value().size()));
}

void OffersListScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).canvas());
}

} // namespace vorlin
