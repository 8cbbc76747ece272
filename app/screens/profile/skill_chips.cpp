/*
 * Draws the two small rounded labels of the skills tab. TextChip shows a text that is cut in the
 * middle when too long, and adds a close button only when a remove callback is given. ColorPill
 * shows a text in a theme colour token and paints its background, and an optional border, from
 * that same token. Both widgets keep a fixed size. Each paints a rounded rectangle whose corner
 * radius is half its height, so both ends are half circles.
 */
#include "screens/profile/skill_chips.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vorlin {

TextChip::TextChip(const QString& text, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_text(text) {
    setObjectName(QStringLiteral("textChip"));
    auto* row = new QHBoxLayout(this);
    // The right margin is 10 for a plain chip. It is 2 when the close button follows the text,
    // since the 22-pixel button already leaves room at the rounded end.
    row->setContentsMargins(10, 3, onRemove ? 2 : 10, 3);
    row->setSpacing(2);
    auto* label = new StyledText(text, TextRole::LabelMedium, this);
    label->setObjectName(QStringLiteral("chipText"));
    label->setCutsInMiddle(true);
    row->addWidget(label);
    if (onRemove) {
        auto* remove = new IconButton(QStringLiteral("close"), 14, this);
        remove->setObjectName(QStringLiteral("chipRemove"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setFixedSize(22, 22);
        // The callback is copied into the lambda. The chip keeps no other reference to it.
        connect(remove, &QAbstractButton::clicked, this, [onRemove] { onRemove(); });
        row->addWidget(remove);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath path;
    // Insetting by half a pixel keeps the 1-pixel outline inside the widget. For a chip 26 pixels
    // high the box is 25 high and the radius 12.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, p.accentTint());
    painter.setPen(QPen(p.line(), 1));
    painter.drawPath(path);
}

ColorPill::ColorPill(const QString& text, VorlinColors::Token token, bool bordered, QWidget* parent)
    : QWidget(parent)
    , m_token(token)
    , m_bordered(bordered) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    m_text = new StyledText(text, TextRole::LabelSmall, this);
    m_text->setObjectName(QStringLiteral("pillText"));
    m_text->setColorToken(token);
    row->addWidget(m_text);
    // A minimum width of 24 keeps a pill with an empty or very short text from collapsing below a
    // round shape.
    setMinimumWidth(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ColorPill::text() const {
    return m_text->text();
}

// Only the text changes colour. The fill and border keep m_token from the constructor.
void ColorPill::setTextToken(VorlinColors::Token token) {
    m_text->setColorToken(token);
}

void ColorPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tokens(this).color(m_token);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The fill is the token colour at 12% opacity, so text drawn in the full colour stands out on
    // it.
    painter.fillPath(path, withOpacity(color, 0.12));
    if (m_bordered) {
        painter.setPen(QPen(withOpacity(color, 0.4), 1));
        painter.drawPath(path);
    }
}

} // namespace vorlin
