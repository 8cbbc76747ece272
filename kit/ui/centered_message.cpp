/*
 * Two small centring widgets: one shows a wrapped, selectable plain-text message in a label that
 * fills a padded grid, the other centres a progress ring in its grid. The message widget passes
 * text reads and writes straight to its label and colours it through a label style sheet.
 */
#include "centered_message.h"

#include "progress_ring.h"

#include <QGridLayout>
#include <QLabel>

namespace kit::ui {

CenteredMessage::CenteredMessage(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("centeredMessage"));
    m_label->setObjectName(QStringLiteral("centeredMessageText"));
    // Plain text keeps markup-like input such as "<b>" shown literally.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setText(text);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_label, 0, 0);
}

void CenteredMessage::setText(const QString& text) {
    m_label->setText(text);
}

QString CenteredMessage::text() const {
    return m_label->text();
}

void CenteredMessage::setTextColor(const QColor& color) {
    // An empty style sheet removes the colour rule, so the label falls back to its palette.
    if (!color.isValid()) {
        m_label->setStyleSheet(QString());
        return;
    }
    // Channels go in as 0–255 integers, e.g. opaque red gives "color: rgba(255, 0, 0, 255);".
    m_label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                               .arg(color.red())
                               .arg(color.green())
                               .arg(color.blue())
                               .arg(color.alpha()));
}

CenteredLoading::CenteredLoading(QWidget* parent)
    : QWidget(parent)
    , m_ring(new ProgressRing(this)) {
    setObjectName(QStringLiteral("centredLoading"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_ring, 0, 0, Qt::AlignCenter);
}

CenteredLoading* centredLoading(QWidget* parent) {
    return new CenteredLoading(parent);
}

} // namespace kit::ui
