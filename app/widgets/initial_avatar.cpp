/*
 * Paints a fixed-size circle filled with the accent tint, with a short text centred in it in the
 * accent colour. By default the text is the upper-cased first character of a name. The font takes
 * its family from the titleMedium style but uses the size passed in, at weight 600.
 */
#include "widgets/initial_avatar.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "widgets/painting.h"

#include <QPainter>

namespace vorlin {

InitialAvatar::InitialAvatar(const QString& name, int diameter, int fontSize, QWidget* parent)
    : QWidget(parent)
    , m_initial(initialOf(name))
    , m_fontSize(fontSize) {
    setFixedSize(diameter, diameter);
}

void InitialAvatar::setInitials(const QString& text) {
    m_initial = text;
    update();
}

QString InitialAvatar::initialOf(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane takes two code units.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

void InitialAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentTint());
    painter.drawEllipse(QRectF(rect()));
    const TextStyle& style = textStyles().titleMedium;
    QFont font = fonts::font(style.family, m_fontSize, 600);
    painter.setFont(font);
    painter.setPen(palette.accent());
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

} // namespace vorlin
