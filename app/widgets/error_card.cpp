/*
 * Shows a failure's text wrapped, in the danger colour, on a rounded card that the widget paints
 * itself in the theme's danger background. setText and text pass straight through to the
 * StyledText child.
 */
#include "widgets/error_card.h"

#include "core/vorlin_colors.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlin {

ErrorCard::ErrorCard(const QString& text, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("errorCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    m_text = new StyledText(text, TextRole::BodyMedium, this);
    m_text->setObjectName(QStringLiteral("errorCardText"));
    m_text->setWrap(true);
    m_text->setColorToken(VorlinColors::dangerToken);
    layout->addWidget(m_text);
}

void ErrorCard::setText(const QString& text) {
    m_text->setText(text);
}

QString ErrorCard::text() const {
    return m_text->text();
}

// Only the background is drawn here, as a rounded path of radius 12 over the whole rect; the child
// text draws itself above it.
void ErrorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(card, tokens(this).dangerBg());
}

} // namespace vorlin
