/*
 * Draws a rounded card whose child widgets sit in one zero-margin column, with a one-pixel divider
 * between each two neighbours. The card paints only its rounded surface. A Frame child covers the
 * whole card, paints the backdrop colour into the corners outside the rounded shape and strokes
 * the border. The Frame must therefore stay above the items, so setItems and addItem raise it
 * after each change, and resizeEvent keeps it the card's size. Dividers are kept in their own list
 * and rebuilt whenever the items are replaced.
 */
#include "widgets/grouped_card.h"

#include "core/vorlin_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlin {

namespace {

QPainterPath cardShape(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, GroupedCard::radius, GroupedCard::radius);
    return path;
}

} // namespace

// Lies over the items: paints what is behind the card into the corners outside the rounded shape, so
// the items are clipped with smooth edges, and the border over everything.
class GroupedCard::Frame : public QWidget {
public:
    explicit Frame(GroupedCard* card)
        : QWidget(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VorlinColors& p = tokens(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(rect());
        QPainterPath corners;
        corners.addRect(outer);
        corners = corners.subtracted(cardShape(outer));
        // The frame's parent is the card, so the grandparent is what shows around the card.
        // Without one, the canvas token colour is used.
        const QWidget* behind = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        const QColor backdrop = behind ? behind->palette().color(behind->backgroundRole()) : p.canvas();
        painter.fillPath(corners, backdrop);
        painter.setPen(QPen(p.line(), 1));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half a pixel so the 1-pixel pen falls fully inside the widget
        // instead of being cut in half at its edges.
        painter.drawPath(cardShape(outer.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

class GroupedCard::Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("groupedCardDivider"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line starts dividerIndent (16) in from the left. On a 300-wide card it covers x 16
        // to 299, a width of 284.
        painter.fillRect(QRect(dividerIndent, 0, width() - dividerIndent, 1), tokens(this).line());
    }
};

GroupedCard::GroupedCard(const QList<QWidget*>& items, QWidget* parent)
    : QWidget(parent)
    , m_frame(new Frame(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setItems(items);
}

void GroupedCard::setItems(const QList<QWidget*>& items) {
    // Items that also appear in the new list are only taken out of the layout, so passing the same
    // widgets back keeps them alive. All the others are deleted.
    for (QWidget* w : m_items) {
        if (items.contains(w))
            layout()->removeWidget(w);
        else
            delete w;
    }
    // Every old divider goes, and addItem makes fresh ones as the new items are added.
    qDeleteAll(m_dividers);
    m_items.clear();
    m_dividers.clear();
    for (QWidget* item : items)
        addItem(item);
    m_frame->raise();
}

void GroupedCard::addItem(QWidget* item) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // A divider goes before every item except the first, so n items get n-1 dividers.
    if (!m_items.isEmpty()) {
        auto* divider = new Divider(this);
        m_dividers.append(divider);
        column->addWidget(divider);
    }
    // Reparenting a widget hides it, which is why it is shown again after being added to the
    // layout.
    item->setParent(this);
    column->addWidget(item);
    item->show();
    m_items.append(item);
    m_frame->raise();
}

int GroupedCard::dividerCount() const {
    return static_cast<int>(m_dividers.size());
}

void GroupedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(cardShape(QRectF(rect())), tokens(this).surface());
}

void GroupedCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frame must cover the whole card at every size, or its corner masks and border would
    // drift off the card's edge.
    m_frame->setGeometry(rect());
}

} // namespace vorlin
