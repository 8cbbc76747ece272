/*
 * Builds the shared widgets of the auth screens. AuthField joins a caption, a line edit and a
 * hidden error line to an optional rule; validate shows or hides the rule's message. validateAll
 * checks every field, and layout helpers build tall buttons, a centred scrolling column and a
 * prompt-and-link row. The icon button, the coloured mark and the dark or light sign-in button
 * paint themselves with QPainter from the theme tokens of the widget they sit on.
 */
#include "screens/auth/auth_widgets.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "widgets/form_fields.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTransform>
#include <QVBoxLayout>
#include <ui/button_text.h>
#include <ui/keyboard.h>

#include <numbers>

namespace vorlin {

AuthField::AuthField(const QString& name, const QString& label, const QString& hint, const QString& icon,
                     QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldCaption(label, this));
    m_edit = formLineEdit(name, this);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    if (!icon.isEmpty())
        m_edit->addAction(vorlinIcon(icon), QLineEdit::LeadingPosition);
    column->addWidget(m_edit);
    m_error = new StyledText(QString(), TextRole::BodySmall, this);
    m_error->setObjectName(name + QStringLiteral("Error"));
    m_error->setColorToken(VorlinColors::dangerToken);
    m_error->setWrap(true);
    // The error line stays hidden until showError gets a message, so it takes no room at first.
    m_error->hide();
    column->addWidget(m_error);
    // Focusing the field focuses its edit, so callers can set focus on the AuthField itself.
    setFocusProxy(m_edit);
}

QString AuthField::text() const {
    return m_edit->text();
}

bool AuthField::validate() {
    // Without a rule the field always passes, and any shown error is cleared.
    const std::optional<QString> message = m_rule ? m_rule(m_edit->text()) : std::nullopt;
    showError(message);
    return !message;
}

void AuthField::clearError() {
    showError(std::nullopt);
}

void AuthField::showError(const std::optional<QString>& message) {
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    setInputError(m_edit, message.has_value());
}

QString AuthField::shownError() const {
    // isVisibleTo(this) reports the error even while the field or its window is hidden.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void AuthField::makeSecret(const QString& what) {
    m_secretName = what;
    m_edit->setEchoMode(QLineEdit::Password);
    // The toggle starts without an icon; updateToggle sets it and the tooltip right after.
    m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_toggle->setObjectName(m_edit->objectName() + QStringLiteral("Toggle"));
    connect(m_toggle, &QAction::triggered, this, [this] {
        m_edit->setEchoMode(isTextHidden() ? QLineEdit::Normal : QLineEdit::Password);
        updateToggle();
    });
    updateToggle();
    kit::ui::reachActionByKeys(m_edit, m_toggle);
}

bool AuthField::isTextHidden() const {
    return m_edit->echoMode() == QLineEdit::Password;
}

void AuthField::updateToggle() {
    const bool hidden = isTextHidden();
    m_toggle->setIcon(vorlinIcon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
    // With what = "password" the tooltip reads "Show password" while hidden and "Hide password"
    // while shown.
    m_toggle->setToolTip((hidden ? QStringLiteral("Show ") : QStringLiteral("Hide ")) + m_secretName);
}

bool validateAll(std::initializer_list<AuthField*> fields) {
    bool ok = true;
    for (AuthField* field : fields)
        ok = field->validate() && ok;
    return ok;
}

QPushButton* tallButton(const QString& label, const QString& objectName, bool outlined, QWidget* parent) {
    auto* button = new QPushButton(kit::ui::buttonText(label), parent);
    button->setObjectName(objectName);
    button->setProperty("tall", true);
    if (outlined)
        setVariant(button, variant::outlined);
    button->setFixedHeight(52);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QVBoxLayout* centeredColumn(QWidget* page, QBoxLayout* pageLayout, int maxWidth) {
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(24, 24, 24, 24);
    // Stretches above and below centre the box vertically when it is shorter than the viewport;
    // taller content scrolls.
    rows->addStretch(1);
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    auto* box = new QWidget(content);
    box->setMaximumWidth(maxWidth);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The box's stretch of 100 against the sides' 1 lets it widen up to maxWidth, and the side
    // stretches take the rest.
    line->addWidget(box, 100);
    line->addStretch(1);
    rows->addLayout(line);
    rows->addStretch(1);
    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);
    // The caller fills this column, which lives inside the box.
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

TonalIconButton::TonalIconButton(const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(56, 56);
}

void TonalIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor fill = palette.accentTint();
    if (isDown())
        fill = lerpColor(fill, palette.accentLight(), 0.16);
    else if (underMouse())
        fill = lerpColor(fill, palette.accentLight(), 0.08);
    painter.fillPath(shape, fill);
    if (hasFocus())
        painter.strokePath(shape, QPen(palette.ring(), 2));
    // A 24 px icon at 16,16 is centred in the fixed 56 px square.
    paintIcon(painter, m_icon, QRectF(16, 16, 24, 24), palette.accentLight());
}

StyledText* promptWithLink(const QString& prompt, const QString& link, const QString& linkName,
                           QBoxLayout* layout, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    auto* text = new StyledText(prompt, TextRole::BodyMedium, parent);
    text->setColorToken(VorlinColors::mutedToken);
    row->addWidget(text);
    auto* anchor = new StyledText(link, TextRole::BodyMedium, parent);
    anchor->setObjectName(linkName);
    anchor->setColorToken(VorlinColors::accentToken);
    anchor->setWeight(600);
    anchor->setClickable(true);
    anchor->setCursor(Qt::PointingHandCursor);
    row->addWidget(anchor);
    row->addStretch(1);
    layout->addLayout(row);
    return anchor;
}

void paintGoogleMark(QPainter& painter, const QRectF& box) {
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal side = 0.78 * w;
    // The circle is 78% of the box width, centred in the box.
    const QRectF circle(box.left() + (w - side) / 2, box.top() + (h - side) / 2, side, side);
    struct Arc {
        QRgb color;
        qreal start;
        qreal sweep;
    };
    // Start angles and sweeps in radians; each pair of numbers is converted to QPainter units
    // below.
    const Arc arcs[] = {{0xFF4285F4, -0.52, 2.6},
                        {0xFFEA4335, 3.22, 1.1},
                        {0xFFFBBC05, 4.61, 0.8},
                        {0xFF34A853, 3.925, 0.62}};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The angles run clockwise with y down; QPainter counts counter-clockwise in sixteenths of a degree.
    const auto sixteenths = [](qreal radians) { return qRound(-radians * 180.0 / std::numbers::pi * 16.0); };
    for (const Arc& arc : arcs) {
        // A stroke 18% of the width wide with flat caps, so neighbouring arcs meet edge to edge.
        painter.setPen(QPen(QColor::fromRgba(arc.color), 0.18 * w, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(circle, sixteenths(arc.start), sixteenths(arc.sweep));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF4285F4));
    // The bar runs from just left of centre toward the right edge, 18% of the height tall and
    // vertically centred.
    painter.drawRect(QRectF(box.left() + w / 2 - 0.04, box.top() + h / 2 - 0.09 * h, 0.48 * w, 0.18 * h));
    painter.restore();
}

GoogleIcon::GoogleIcon(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("googleIcon"));
    setFixedSize(20, 20);
    // Clicks pass through the icon to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GoogleIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGoogleMark(painter, QRectF(rect()));
}

namespace {

// The Apple mark in a unit square.
QPainterPath appleMark() {
    QPainterPath body;
    body.addEllipse(QRectF(0.06, 0.27, 0.52, 0.68));
    QPainterPath right;
    right.addEllipse(QRectF(0.40, 0.27, 0.52, 0.68));
    // Two overlapping ellipses form the body, then a round bite on the right and a small notch at
    // the top are cut out.
    body = body.united(right);
    QPainterPath bite;
    bite.addEllipse(QPointF(1.0, 0.50), 0.17, 0.17);
    QPainterPath notch;
    notch.addEllipse(QPointF(0.49, 0.25), 0.08, 0.06);
    body = body.subtracted(bite).subtracted(notch);
    QPainterPath leaf;
    leaf.addEllipse(QPointF(0, 0), 0.07, 0.14);
    QTransform turn;
    turn.translate(0.58, 0.13);
    turn.rotate(40);
    // The leaf is an ellipse at the origin, moved above the notch and turned 40 degrees before it
    // is added.
    return body.united(turn.map(leaf));
}

} // namespace

AppleSignInButton::AppleSignInButton(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("appleSignInButton"));
    kit::ui::setButtonText(this, QStringLiteral("Sign in with Apple"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(52);
}

bool AppleSignInButton::isWhiteStyle() const {
    // White on a dark theme, black on a light one.
    return brightnessOf(tokens(this)) == Brightness::Dark;
}

QSize AppleSignInButton::sizeHint() const {
    return QSize(320, 52);
}

QSize AppleSignInButton::minimumSizeHint() const {
    return QSize(200, 52);
}

void AppleSignInButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool white = isWhiteStyle();
    const QColor fill = white ? QColor(Qt::white) : QColor(Qt::black);
    const QColor ink = white ? QColor(Qt::black) : QColor(Qt::white);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Pressed shifts the fill 15% toward the label colour, hover 7%.
    painter.fillPath(shape, isDown() ? lerpColor(fill, ink, 0.15)
                                     : (underMouse() ? lerpColor(fill, ink, 0.07) : fill));
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // The ring's tint alone hardly shows on black or white: a line in the label's colour inside it.
        painter.strokePath(shape, QPen(tokens(this).ring(), 2));
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 9, 9);
        painter.strokePath(inner, QPen(ink, 1.5));
    }

    QFont font = this->font();
    font.setPixelSize(19);
    font.setWeight(QFont::Medium);
    const qreal markSize = 20;
    const qreal gap = 6;
    const QString label = kit::ui::shownText(text());
    const qreal textWidth = textAdvance(font, label);
    // Mark, gap and text are centred as one group. A 320 px button with 150 px of text starts at
    // (320-20-6-150)/2 = 72.
    const qreal left = (width() - markSize - gap - textWidth) / 2;
    QTransform place;
    // The mark is scaled from its unit square to 20 px and raised 1 px from the vertical centre.
    place.translate(left, (height() - markSize) / 2 - 1);
    place.scale(markSize, markSize);
    painter.fillPath(place.map(appleMark()), ink);
    painter.setPen(ink);
    painter.setFont(font);
    // Two extra pixels of width keep the measured text from being clipped.
    painter.drawText(QRectF(left + markSize + gap, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace vorlin
