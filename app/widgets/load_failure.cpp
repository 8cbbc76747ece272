/*
 * Builds the failure layout chosen by Setup::look and shows the error text in it. The constructor
 * first makes the Retry button, and only when onRetry is set. It then lays out a QLabel for
 * centred or a StyledText for every other look, so exactly one of m_label and m_message is set,
 * and setError and text() use whichever exists. m_look is kept because paintEvent draws a
 * background only for card and banner. m_prefix is stored once and put before each error.
 */
#include "widgets/load_failure.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// Picks the Retry button's style for a look. The four plain looks get a text button and titled
// gets an outlined button with an accent refresh icon. titledFilledRetry reaches the plain
// QPushButton after the switch, on which no variant is set.
QPushButton* makeRetry(LoadFailure::Look look, QWidget* parent) {
    switch (look) {
    case LoadFailure::Look::centred:
    case LoadFailure::Look::inline_:
    case LoadFailure::Look::card:
    case LoadFailure::Look::banner: {
        auto* button = new QPushButton(QStringLiteral("Retry"), parent);
        setVariant(button, variant::text);
        return button;
    }
    case LoadFailure::Look::titled: {
        auto* button = new TokenIconButton(QStringLiteral("refresh"), VorlinColors::accentToken,
                                           QStringLiteral("Retry"), parent);
        setVariant(button, variant::outlined);
        return button;
    }
    case LoadFailure::Look::titledFilledRetry:
        break;
    }
    return new QPushButton(QStringLiteral("Retry"), parent);
}

} // namespace

LoadFailure::LoadFailure(const Setup& setup, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_look(setup.look)
    , m_prefix(setup.prefix) {
    setObjectName(setup.name);
    // An empty Setup::textName falls back to the widget's name plus "Text", as the retry name does
    // just below.
    const QString textName = setup.textName.isEmpty() ? setup.name + QStringLiteral("Text") : setup.textName;
    // Without a callback no button is made and m_retry stays null, so each layout below adds it
    // only under a null check.
    if (onRetry) {
        m_retry = makeRetry(setup.look, this);
        m_retry->setObjectName(setup.retryName.isEmpty() ? setup.name + QStringLiteral("Retry")
                                                         : setup.retryName);
        connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
    }

    if (setup.look == Look::centred) {
        m_label = new QLabel(this);
        m_label->setObjectName(textName);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->addWidget(m_label, 0, 0);
        // The label sits at the bottom of stretched row 0, the button at the top of row 1 and row
        // 2 stretches equally, so text and button stay together in the vertical middle.
        grid->setRowStretch(0, 1);
        if (m_retry)
            grid->addWidget(m_retry, 1, 0, Qt::AlignHCenter | Qt::AlignTop);
        grid->setRowStretch(2, 1);
        return;
    }

    if (setup.look == Look::inline_) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_message = new StyledText(QString(), TextRole::BodyMedium, this);
        m_message->setObjectName(textName);
        m_message->setWrap(true);
        row->addWidget(m_message, 1);
        if (m_retry)
            row->addWidget(m_retry, 0, Qt::AlignVCenter);
        return;
    }

    if (setup.look == Look::card || setup.look == Look::banner) {
        auto* row = new QHBoxLayout(this);
        // Card and banner differ only in their vertical margins (14 against 12) and in the card's
        // leading 20-pixel error icon. Both show the text in the danger colour.
        row->setContentsMargins(16, setup.look == Look::card ? 14 : 12, 16,
                                setup.look == Look::card ? 14 : 12);
        row->setSpacing(10);
        if (setup.look == Look::card)
            row->addWidget(
                new PaintedIcon(QStringLiteral("error_outline"), 20, VorlinColors::dangerToken, this), 0,
                Qt::AlignTop);
        m_message = new StyledText(QString(), TextRole::BodyMedium, this);
        m_message->setObjectName(textName);
        m_message->setColorToken(VorlinColors::dangerToken);
        m_message->setWrap(true);
        row->addWidget(m_message, 1);
        if (m_retry)
            row->addWidget(m_retry, 0, Qt::AlignVCenter);
        return;
    }

    // The remaining looks, titled and titledFilledRetry, get the tall column. Equal stretches
    // above and below centre the icon, the title, the message (at most 460 pixels wide) and the
    // optional button.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new PaintedIcon(QStringLiteral("error_outline"), 48, VorlinColors::dangerToken, this),
                      0, Qt::AlignHCenter);
    auto* title = new StyledText(setup.title, TextRole::TitleMedium, this);
    title->setObjectName(setup.name + QStringLiteral("Title"));
    title->setWeight(QFont::DemiBold);
    title->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    m_message = new StyledText(QString(), TextRole::BodySmall, this);
    m_message->setObjectName(textName);
    m_message->setColorToken(VorlinColors::mutedToken);
    m_message->setWrap(true);
    m_message->setHorizontalAlignment(Qt::AlignHCenter);
    m_message->setMaximumWidth(460);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    if (m_retry)
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void LoadFailure::setError(const QString& error) {
    // The prefix is added on every call, so text() returns it together with the error.
    if (m_label)
        m_label->setText(m_prefix + error);
    else
        m_message->setText(m_prefix + error);
}

void LoadFailure::paintEvent(QPaintEvent*) {
    if (m_look != Look::card && m_look != Look::banner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& p = tokens(this);
    QPainterPath shape;
    // The banner is a plain fill of the danger container colour over the whole rect, with 12-pixel
    // corners and no outline.
    if (m_look == Look::banner) {
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, p.dangerBg());
        return;
    }
    // The card's rect is inset by half a pixel so that its one-pixel border falls on whole pixels.
    // The border is the danger colour at 40 percent of its alpha.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, p.color(VorlinColors::surfaceToken));
    painter.setPen(QPen(withOpacity(p.color(VorlinColors::dangerToken), 0.4), 1));
    painter.drawPath(shape);
}

QString LoadFailure::text() const {
    return m_label ? m_label->text() : m_message->text();
}

} // namespace vorlin
