/*
 * Builds the placeholder a list shows when it has no rows. A private tile widget paints a rounded
 * accent-tinted square with the icon in it. The constructor stacks the tile, the title, the
 * message and an optional button in a content column, and an outer layout centres that column.
 * title() and message() read their values back from the StyledText children.
 */
#include "widgets/empty_state.h"

#include "core/vorlin_colors.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <ui/button_text.h>

namespace vorlin {

namespace {

// A fixed 40 by 40 square that paints itself at every paint event from the palette active at that
// moment, so it follows theme changes.
class IconTile : public QWidget {
public:
    IconTile(const QString& icon, QWidget* parent)
        : QWidget(parent)
        , m_icon(icon) {
        setFixedSize(40, 40);
        setObjectName(QStringLiteral("emptyStateIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(tile, p.accentTint());
        // The 20 px icon rect starts at 10,10, which leaves 10 px on each side of the 40 px tile,
        // so the icon sits centred.
        paintIcon(painter, m_icon, QRectF(10, 10, 20, 20), p.accent());
    }

private:
    QString m_icon;
};

} // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& message,
                       const QString& actionLabel, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon) {
    setObjectName(QStringLiteral("emptyState"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("emptyStateContent"));
    // The outer layout's AlignCenter keeps the content at its preferred width instead of
    // stretching it, and this cap stops it at 460, so wide parents leave equal space on both
    // sides.
    content->setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(0);

    // AlignLeft keeps the fixed-size tile at the column's left edge, in line with the left-aligned
    // text.
    column->addWidget(new IconTile(icon, content), 0, Qt::AlignLeft);
    column->addSpacing(20);
    m_title = new StyledText(title, TextRole::TitleLarge, content);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setWeight(500);
    m_title->setWrap(true);
    column->addWidget(m_title);
    column->addSpacing(12);
    m_message = new StyledText(message, TextRole::BodyMedium, content);
    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    m_message->setColorToken(VorlinColors::mutedToken);
    m_message->setWrap(true);
    column->addWidget(m_message);
    // An empty label or an empty std::function leaves m_button null, which actionButton() then
    // reports.
    if (!actionLabel.isEmpty() && onAction) {
        column->addSpacing(20);
        m_button = new QPushButton(kit::ui::buttonText(actionLabel), content);
        m_button->setObjectName(QStringLiteral("emptyStateAction"));
        // The callable is moved into the lambda, so the connection owns it for as long as the
        // button exists.
        connect(m_button, &QPushButton::clicked, this, [onAction = std::move(onAction)] { onAction(); });
        column->addWidget(m_button, 0, Qt::AlignLeft);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content, 0, Qt::AlignCenter);
}

QString EmptyState::title() const {
    return m_title->text();
}

QString EmptyState::message() const {
    return m_message->text();
}

} // namespace vorlin
