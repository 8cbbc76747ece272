/*
 * Provides the shared pieces of a company tab: the row-list page with its empty state and floating
 * add button, a tappable card, a role card built from a JSON row, and an accent icon square.
 * CompanyTabPage registers its empty state as a part of the RowListPage and makes the floating
 * button the row list's follower. It also keeps the button pinned at the bottom right on every
 * resize, and a press calls the subclass's addPressed. TabCard turns a left-button press and
 * release inside its bounds, or an activation key, into its tap callback.
 */
#include "screens/companies/tabs/tab_page.h"

#include "widgets/form_dialog.h"

#include "core/app_theme.h"
#include "core/json_row.h"
#include "widgets/empty_state.h"
#include "widgets/icon_text_button.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/keyboard.h>
#include <ui/refreshable_area.h>

#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

CompanyTabPage::CompanyTabPage(QString companyId, const QString& name, const EmptyContent& empty,
                               const QString& fabIcon, const QString& fabTooltip, QWidget* parent)
    : RowListPage({name, QMargins(16, 12, 16, bottomRoom), true}, parent)
    , m_companyId(std::move(companyId)) {
    m_empty = new EmptyState(empty.icon, empty.title, empty.message, {}, {}, this);
    m_empty->setObjectName(name + QStringLiteral("Empty"));
    addPart(m_empty);

    m_fab = new TokenIconButton(fabIcon, VorlinColors::onAccentToken, QString(), this);
    m_fab->setObjectName(name + QStringLiteral("Fab"));
    m_fab->setToolTip(fabTooltip);
    m_fab->setAccessibleName(fabTooltip);
    m_fab->setIconSize(QSize(22, 22));
    setVariant(m_fab, variant::fabSmall);
    connect(m_fab, &QPushButton::clicked, this, [this] { addPressed(); });
    rowList()->setFollower(m_fab);
    // Placed here and again on every resize, because the position depends on the page's current
    // width and height.
    placeFloatingButton();
}

void CompanyTabPage::showEmpty() {
    showPart(m_empty);
}

void CompanyTabPage::openFormDialog(int contentWidth, FormBuilder build,
                                    std::function<void(kit::state::ProviderContainer&)> afterSave,
                                    const QString& what) {
    vorlin::openFormDialog(this, container(), contentWidth, std::move(build), std::move(afterSave), what);
}

void CompanyTabPage::resizeEvent(QResizeEvent* event) {
    RowListPage::resizeEvent(event);
    placeFloatingButton();
}

void CompanyTabPage::placeFloatingButton() {
    const QSize size(40, 40);
    // Example: on a 400 by 600 page the button sits at x = 400 − 40 − 16 = 344 and y = 600 − 40 −
    // 16 = 544.
    m_fab->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                       size.height());
    // Raised so the list, a sibling added earlier, never paints over it.
    m_fab->raise();
}

TabCard::TabCard(QWidget* parent)
    : QFrame(parent) {
    setVariant(this, variant::card);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
}

void TabCard::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A card that opens something is reached with Tab and opened with Return or Space.
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setProperty(kit::ui::activatesProperty, bool(m_onTap));
}

void TabCard::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored so that holding Return or Space fires the tap only once.
    if (m_onTap && kit::ui::isActivationKey(event) && !event->isAutoRepeat()) {
        event->accept();
        // The key path runs a copy for the same reason as the mouse path: the tap may delete this
        // card.
        std::function<void()> onTap = m_onTap;
        onTap();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TabCard::mousePressEvent(QMouseEvent* event) {
    // A press only arms the card when it has a tap action and the left button was used.
    m_pressed = m_onTap && event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TabCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the base handler and the callback, since the callback may delete the card.
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (tapped && m_onTap) {
        // The tap may delete this card (a list fetched again), so run a copy.
        std::function<void()> onTap = m_onTap;
        onTap();
    }
}

QWidget* roleCard(const QJsonObject& row, const QString& name, const QString& defaultStatus,
                  const std::function<void(QVBoxLayout* lines, QWidget* card)>& addLines) {
    auto* card = new TabCard;
    card->setObjectName(name + QStringLiteral("Card"));
    // The cast relies on the TabCard constructor having installed a QHBoxLayout.
    auto* line = static_cast<QHBoxLayout*>(card->layout());

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* title = new StyledText(textOf(row, QStringLiteral("role_title")).value_or(QStringLiteral("\u2014")),
                                 TextRole::BodyLarge, card);
    title->setObjectName(name + QStringLiteral("Title"));
    title->setWeight(600);
    texts->addWidget(title);
    addLines(texts, card);
    line->addLayout(texts, 1);

    auto* badge = new StatusBadge(textOf(row, QStringLiteral("status")).value_or(defaultStatus),
                                  StatusBadgeSize::medium, card);
    badge->setObjectName(name + QStringLiteral("Status"));
    line->addWidget(badge, 0, Qt::AlignVCenter);
    return card;
}

IconSquare::IconSquare(const QString& icon, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon) {
    setFixedSize(size, size);
}

void IconSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, palette.accentTint());
    // A 25% inset on each side puts the icon in the middle half. For a 40 px square the icon fills
    // 10 to 30 on both axes.
    const qreal inset = width() * 0.25;
    paintIcon(painter, m_icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset), palette.accent());
}

} // namespace vorlin
