/*
 * Paints a flat text button in the light accent, sized from its text in the medium label style,
 * and lays out a fixed-height section heading. The heading shows its title in upper case and the
 * faint colour at the left, then a stretch, and the button at the right only when an action is
 * given. The button's height is the heading's fixed height, so the two line up.
 */
#include "widgets/section_header.h"

#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <ui/button_text.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorlin {

namespace {

constexpr int buttonPadding = 8;
constexpr int buttonRadius = 7;

// Built from the same text style on each call, so sizeHint measures with the font that paintEvent
// draws with.
QFont buttonFont() {
    const TextStyle& s = textStyles().labelMedium;
    return fonts::font(s.family, s.size, s.weight, s.letterSpacing);
}

} // namespace

AccentTextButton::AccentTextButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
    kit::ui::setButtonText(this, text);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AccentTextButton::sizeHint() const {
    // The width is the text's advance plus 8 on each side, rounded up: an advance of 50.3 gives
    // 66.3, so 67.
    const qreal width = 2 * buttonPadding + textAdvance(buttonFont(), kit::ui::shownText(text()));
    return QSize(static_cast<int>(std::ceil(width)), SectionHeader::fixedHeight);
}

void AccentTextButton::paintEvent(QPaintEvent*) {
    const VorlinColors& p = tokens(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = p.accentLight();
    // A rounded tint shows while the button is pressed, hovered or focused: 10% of the accent when
    // pressed, 8% otherwise.
    if (isDown() || underMouse() || hasFocus()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), buttonRadius, buttonRadius);
        painter.fillPath(shape, withOpacity(foreground, isDown() ? 0.1 : 0.08));
    }
    const TextStyle& s = textStyles().labelMedium;
    const qreal lineHeight = s.size * s.height;
    // The line is centred vertically using the style's line height (size times its height factor)
    // and is given the width inside the padding.
    paintTextLine(painter, buttonFont(), lineHeight, QPointF(buttonPadding, (height() - lineHeight) / 2),
                  kit::ui::shownText(text()), foreground, width() - 2 * buttonPadding);
}

SectionHeader::SectionHeader(const QString& title, std::function<void()> onAction, const QString& actionLabel,
                             QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_titleText(new StyledText(title.toUpper(), TextRole::LabelSmall, this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_titleText->setObjectName(QStringLiteral("sectionHeaderTitle"));
    m_titleText->setColorToken(VorlinColors::faintToken);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_titleText, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (onAction) {
        m_button = new AccentTextButton(actionLabel, this);
        m_button->setObjectName(QStringLiteral("sectionHeaderAction"));
        // The action is moved into the connection's lambda, which runs it on each click.
        connect(m_button, &QAbstractButton::clicked, this, [onAction = std::move(onAction)] { onAction(); });
        row->addWidget(m_button, 0, Qt::AlignVCenter);
    }
}

QSize SectionHeader::sizeHint() const {
    // The height is always the fixed 32, whatever the layout suggests; the width is the layout's.
    return QSize(QWidget::sizeHint().width(), fixedHeight);
}

QString SectionHeader::shownTitle() const {
    return m_titleText->text();
}

} // namespace vorlin
