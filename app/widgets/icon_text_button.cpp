/*
 * Defines the app's painted buttons and two helpers. IconTextButton sizes itself from its padding,
 * icon and the measured label, and paints an accent-tinted rounded highlight while it is pressed,
 * hovered or focused. IconButton paints a circular highlight and a focus ring around a centred
 * icon drawn in a token colour. TokenIconButton is a standard push button whose icon is re-tinted
 * when the palette or style changes. placeFloatingButton pins a widget to its parent's
 * bottom-right corner, and backArrow builds an IconButton that it hands to the router as the back
 * button.
 */
#include "widgets/icon_text_button.h"

#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "widgets/painting.h"

#include <routing/router.h>
#include <ui/button_text.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorlin {

namespace {

constexpr int paddingStart = 12;
constexpr int paddingEnd = 16;
constexpr int iconGap = 8;
constexpr int radius = 7;

} // namespace

IconTextButton::IconTextButton(const QString& icon, int iconSize, const QString& text, const QFont& font,
                               bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_font(font)
    , m_compact(compact) {
    kit::ui::setButtonText(this, text);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconTextButton::setIconName(const QString& icon) {
    m_icon = icon;
    update();
}

QSize IconTextButton::sizeHint() const {
    const qreal width =
        paddingStart + m_iconSize + iconGap + textAdvance(m_font, kit::ui::shownText(text())) + paddingEnd;
    return QSize(static_cast<int>(std::ceil(width)), m_compact ? 36 : 44);
}

void IconTextButton::paintEvent(QPaintEvent*) {
    const VorlinColors& p = tokens(this);
    // A disabled button draws its icon and text in the disabled colour and never gets a highlight.
    QColor foreground = isEnabled() ? p.accent() : p.disabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        // The highlight is the foreground colour at 10% opacity while pressed and at 8% for hover
        // or focus.
        painter.fillPath(shape, withOpacity(foreground, isDown() ? 0.1 : 0.08));
    }
    // This centres the icon vertically: a 44-high button with a 20 icon puts its top at 12.
    const qreal iconTop = (height() - m_iconSize) / 2.0;
    paintIcon(painter, m_icon, QRectF(paddingStart, iconTop, m_iconSize, m_iconSize), foreground);
    const QFontMetricsF metrics(m_font);
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    const qreal textLeft = paddingStart + m_iconSize + iconGap;
    // The line box is centred vertically and is given only the width between textLeft and the end
    // padding.
    paintTextLine(painter, m_font, lineHeight, QPointF(textLeft, (height() - lineHeight) / 2),
                  kit::ui::shownText(text()), foreground, width() - textLeft - paddingEnd);
}

IconButton::IconButton(const QString& icon, int iconSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_iconSize(iconSize) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIconName(const QString& icon) {
    m_icon = icon;
    update();
}

void IconButton::setColorToken(VorlinColors::Token token) {
    m_token = token;
    update();
}

QColor IconButton::iconColor() const {
    const VorlinColors& p = tokens(this);
    return isEnabled() ? p.color(m_token) : p.disabled();
}

void IconButton::paintEvent(QPaintEvent*) {
    const VorlinColors& p = tokens(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The highlight circle is inset 2 on every side, so a 44 by 44 button gets a 40-wide circle.
    const QRectF square = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QPainterPath circle;
        circle.addEllipse(square);
        painter.fillPath(circle, isDown() ? p.pressed() : p.hover());
    }
    // The focus ring is drawn only for an enabled, focused button, on top of the highlight fill.
    if (isEnabled() && hasFocus())
        paintFocusCircle(painter, square, p.ring());
    // On whole pixels, so that the icon stays sharp on a button of odd size.
    const QPoint corner((width() - m_iconSize) / 2, (height() - m_iconSize) / 2);
    paintIcon(painter, m_icon, QRectF(corner, QSizeF(m_iconSize, m_iconSize)), iconColor());
}

TokenIconButton::TokenIconButton(const QString& icon, VorlinColors::Token token, const QString& text,
                                 QWidget* parent)
    : QPushButton(text, parent)
    , m_icon(icon)
    , m_token(token) {
    setIconSize(QSize(18, 18));
    refreshIcon();
}

void TokenIconButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A palette or style change can alter what the token resolves to, so the icon is rebuilt then.
    // Other events leave it as it is.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcon();
}

void TokenIconButton::refreshIcon() {
    setIcon(vorlinIcon(m_icon, false, tokens(this).color(m_token)));
}

void placeFloatingButton(QWidget* button) {
    const QWidget* parent = button->parentWidget();
    // Without a parent there is nothing to place the button against, so it is left where it is.
    if (!parent)
        return;
    const QSize size = button->sizeHint();
    // For example, a 400 by 300 parent and a 56 by 56 hint put the button at (328, 228).
    button->setGeometry(parent->width() - size.width() - 16, parent->height() - size.height() - 16,
                        size.width(), size.height());
    button->raise();
}

IconButton* backArrow(const QString& objectName, QWidget* parent) {
    auto* back = new IconButton(QStringLiteral("arrow_back"), 22, parent);
    back->setObjectName(objectName);
    back->setToolTip(QStringLiteral("Back"));
    kit::routing::setBackButton(back);
    return back;
}

} // namespace vorlin
