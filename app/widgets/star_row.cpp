/*
 * Shows five star buttons in a row and reports taps, but leaves the level to the caller. A click
 * on star k emits starTapped(k) and changes nothing else; only setLevel moves m_level, after which
 * every star repaints. Each Star reads the row's level, size, filled colour and outline token when
 * it paints, which is why that state is kept on the row. keyGroup gives the row a single Tab stop,
 * on the star of the current level.
 */
#include "widgets/star_row.h"

#include "widgets/painting.h"

#include <ui/keyboard.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace vorlin {

class StarRow::Star : public QAbstractButton {
public:
    Star(StarRow* row, int position)
        : QAbstractButton(row)
        , m_row(row)
        , m_position(position) {
        setObjectName(QStringLiteral("star%1").arg(position));
        setCursor(Qt::PointingHandCursor);
        // TabFocus rather than StrongFocus, so a mouse click does not move focus onto a star.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("%1 of 5").arg(position));
    }

    // Positions start at 1: level 3 fills stars 1 to 3, a level of 0 or below fills none, and a
    // level above 5 fills all five.
    bool filled() const { return m_position <= m_row->m_level; }

    QSize sizeHint() const override { return QSize(m_row->m_size, m_row->m_size); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (filled())
            paintIcon(painter, QStringLiteral("star"), QRectF(rect()), m_row->m_filled, true);
        else
            paintIcon(painter, QStringLiteral("star_border"), QRectF(rect()),
                      tokens(this).color(m_row->m_outlineToken));
        if (hasFocus())
            paintFocusCircle(painter, QRectF(rect()), tokens(this).ring());
    }
    // Enter as well as Space picks the focused star.
    void keyPressEvent(QKeyEvent* event) override {
        // Auto-repeat is ignored so holding Enter picks only once; every other key goes to the
        // base class, which handles Space.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    StarRow* m_row;
    int m_position;
};

StarRow::StarRow(int starSize, QColor filledColor, VorlinColors::Token outlineToken, QWidget* parent)
    : QWidget(parent)
    , m_size(starSize)
    , m_filled(filledColor)
    , m_outlineToken(outlineToken) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int k = 1; k <= 5; ++k) {
        auto* star = new Star(this, k);
        connect(star, &QAbstractButton::clicked, this, [this, k] { emit starTapped(k); });
        row->addWidget(star);
        m_stars.append(star);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    keyGroup();
}

// One Tab stop, on the star of the level (or the first); the arrow keys move among the stars.
void StarRow::keyGroup() {
    QList<QAbstractButton*> stars(m_stars.begin(), m_stars.end());
    // std::max makes level 0, with nothing filled, still point the entry at star 1.
    kit::ui::makeKeyGroup(this, stars, star(std::max(1, m_level)));
}

void StarRow::setLevel(int level) {
    if (level == m_level)
        return;
    // The level is stored without a range check, so any int is accepted.
    m_level = level;
    for (Star* star : m_stars)
        star->update();
    // While a star has focus the group is not rebuilt, so focus stays where the user put it.
    if (!isAncestorOf(QApplication::focusWidget()))
        keyGroup();
}

QAbstractButton* StarRow::star(int k) const {
    // Returns nullptr for any k outside 1 to the number of stars.
    return k >= 1 && k <= m_stars.size() ? m_stars[k - 1] : nullptr;
}

} // namespace vorlin
