/*
 * Small widgets for the company screens. StarRow lays out five Star buttons that read the row's
 * level, size and colours when they paint, and it reports clicks through starTapped.
 * TokenIconButton and TonalButton take their colours from the theme tokens and rebuild their icon
 * or style sheet on palette or style changes. HorizontalDivider paints a one-pixel line, and
 * isWebLink accepts only http and https URLs that have a host.
 */
#include "screens/companies/company_widgets.h"

#include "core/icons.h"
#include "widgets/painting.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>

namespace vorlin {

class StarRow::Star : public QAbstractButton {
public:
    Star(StarRow* row, int position)
        : QAbstractButton(row)
        , m_row(row)
        , m_position(position) {
        setObjectName(QStringLiteral("star%1").arg(position));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("%1 of 5").arg(position));
    }

    // Stars up to and including the level are filled: level 3 fills stars 1 to 3, and level 0
    // fills none.
    bool filled() const { return m_position <= m_row->m_level; }

    QSize sizeHint() const override { return QSize(m_row->m_size, m_row->m_size); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (filled()) {
            paintIcon(painter, QStringLiteral("star"), QRectF(rect()), m_row->m_filled, true);
        } else {
            // A given outline token is looked up in the current theme at each paint; otherwise the
            // fixed outline colour is used.
            const QColor outline =
                m_row->m_outlineToken ? tokens(this).color(*m_row->m_outlineToken) : m_row->m_outline;
            paintIcon(painter, QStringLiteral("star_border"), QRectF(rect()), outline);
        }
    }

private:
    StarRow* m_row;
    int m_position;
};

StarRow::StarRow(int starSize, QColor filledColor, QColor outlineColor,
                 std::optional<VorlinColors::Token> outlineToken, QWidget* parent)
    : QWidget(parent)
    , m_size(starSize)
    , m_filled(filledColor)
    , m_outline(outlineColor)
    , m_outlineToken(outlineToken) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int k = 1; k <= 5; ++k) {
        auto* star = new Star(this, k);
        // Each star emits its 1-based position; clicking does not change the level, which changes
        // only through setLevel.
        connect(star, &QAbstractButton::clicked, this, [this, k] { emit starTapped(k); });
        row->addWidget(star);
        m_stars.append(star);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRow::setLevel(int level) {
    // An unchanged level skips the repaint.
    if (level == m_level)
        return;
    m_level = level;
    for (Star* star : m_stars)
        star->update();
}

QAbstractButton* StarRow::star(int k) const {
    // Positions are 1-based; any value outside 1 to the star count gives null.
    return k >= 1 && k <= m_stars.size() ? m_stars[k - 1] : nullptr;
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
    // The token colour is baked into the icon, so the icon is rebuilt when the palette or style
    // changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcon();
}

void TokenIconButton::refreshIcon() {
    setIcon(vorlinIcon(m_icon, false, tokens(this).color(m_token)));
}

TonalButton::TonalButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    restyle();
}

void TonalButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // setStyleSheet itself triggers a style change; the flag stops that event from restyling
    // again.
    if (!m_restyling && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        restyle();
}

void TonalButton::restyle() {
    const VorlinColors& p = tokens(this);
    auto css = [](const QColor& c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(c.alpha());
    };
    const QString sheet =
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 7px; "
                       "padding: 6px 16px; min-height: 20px; }"
                       "QPushButton:hover { background-color: %3; }"
                       "QPushButton:disabled { background-color: %4; color: %5; }")
            .arg(css(p.accentTint()), css(p.ink()), css(p.accentTintStrong()), css(p.sunken()),
                 css(p.disabled()));
    // An identical sheet is not set again, which avoids a needless style change.
    if (sheet == styleSheet())
        return;
    m_restyling = true;
    setStyleSheet(sheet);
    m_restyling = false;
}

HorizontalDivider::HorizontalDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HorizontalDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens(this).line());
}

bool isWebLink(const QString& link) {
    const QUrl url(link.trimmed());
    // A text with no host, such as a bare word or a mailto link, is rejected.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // The scheme is lower-cased, so "HTTPS" also passes.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace vorlin
