/*
 * Shows the filtered actions as painted cards in a list view, and turns a click or key press on a
 * card's checkbox into a toggle request. ActionListModel maps visible row numbers to positions in
 * a shared IndexedActions and keeps the moment used to judge overdue. ActionCardDelegate sizes and
 * paints each card from that model. The view remembers which row's checkbox was pressed and emits
 * toggleRequested with the action id only when the release lands on that same checkbox; it never
 * changes the item itself.
 */
#include "screens/actions/action_list_view.h"

#include "core/dates.h"
#include "core/fonts.h"
#include "core/labels.h"
#include "core/vorlin_colors.h"
#include "widgets/list_canvas.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"

#include <QAbstractItemDelegate>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <ui/keyboard.h>

namespace vorlin {

namespace {

constexpr int sidePadding = 16;
const QColor red700(0xD3, 0x2F, 0x2F);
const QColor orange700(0xF5, 0x7C, 0x00);

// The first row's card starts topPadding below its item rect. Every card is cardHeight tall and
// inset sidePadding on both sides, so the rest of the item rect is left as gap or bottom padding.
QRect cardRect(const QRect& itemRect, int row, int rows) {
    QRect card = itemRect.adjusted(sidePadding, 0, -sidePadding, 0);
    card.setTop(itemRect.top() + (row == 0 ? ActionListView::topPadding : 0));
    card.setHeight(ActionListView::cardHeight);
    Q_UNUSED(rows);
    return card;
}

// A fixed 24-pixel square, 12 in from the card's left edge and 16 down. Mouse hits use the whole
// square; the delegate draws the box 3 pixels inside it.
QRect checkboxIn(const QRect& card) {
    return QRect(card.left() + 12, card.top() + 16, 24, 24);
}

class ActionCardDelegate : public QAbstractItemDelegate {
public:
    explicit ActionCardDelegate(QListView* view)
        : QAbstractItemDelegate(view)
        , m_view(view) {}

    // Each row is card plus gap; the first row adds topPadding, and the last swaps its gap for
    // bottomPadding. A single row gets both: cardHeight + topPadding + bottomPadding. The width
    // follows the viewport.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int rows = index.model()->rowCount();
        int height = ActionListView::cardHeight + ActionListView::gap;
        if (index.row() == 0)
            height += ActionListView::topPadding;
        if (index.row() == rows - 1)
            height += ActionListView::bottomPadding - ActionListView::gap;
        return QSize(m_view->viewport()->width(), height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The static_cast requires that this delegate is only set on views whose model is an
        // ActionListModel.
        const auto* model = static_cast<const ActionListModel*>(index.model());
        const ActionWithCompany& item = model->item(index.row());
        const ActionItem& action = item.action;
        const VorlinColors& p = tokens(m_view);
        const QRect card = cardRect(option.rect, index.row(), model->rowCount());
        // Uses the model's stored moment, so every card in one paint judges overdue against the
        // same time.
        const bool overdue = isOverdue(action, model->now());

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintCard(*painter, card, 12, p.surface(), p.line());
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            // The keyboard's row: the theme's focus ring around its card.
            painter->setPen(QPen(p.ring(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 12, 12);
        }

        // The checkbox.
        const QRectF box = QRectF(checkboxIn(card)).adjusted(3, 3, -3, -3);
        // A done item gets a filled accent square with a check stroke; an open one gets an
        // outlined square one pixel further in.
        if (action.completed) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(p.accent());
            painter->drawRoundedRect(box, 3, 3);
            QPainterPath check;
            check.moveTo(box.left() + 4, box.top() + 9.2);
            check.lineTo(box.left() + 7.4, box.top() + 12.4);
            check.lineTo(box.left() + 14, box.top() + 5.4);
            painter->setPen(QPen(p.onAccent(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(check);
        } else {
            painter->setPen(QPen(p.ink3(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }

        // Text starts 52 pixels in, 16 clear of the checkbox's right edge (12 + 24 = 36), and
        // stops 16 before the card's right edge.
        const qreal left = card.left() + 52;
        const qreal width = card.right() - 16 - left;
        qreal y = card.top() + 14;
        QFont title = fonts::font(fonts::sans(), 15, 600);
        const QColor titleColor = action.completed ? p.ink3() : p.ink();
        paintTextLine(*painter, title, 20, QPointF(left, y), action.title, titleColor, width);
        if (action.completed) {
            // The strike-through spans the title's advance width, capped at the column width so
            // that a long title's line stays inside the card.
            const qreal end = std::min<qreal>(textAdvance(title, action.title), width);
            painter->setPen(QPen(titleColor, 1.2));
            painter->drawLine(QPointF(left, y + 11), QPointF(left + end, y + 11));
        }
        y += 24;
        // The company line appears only for actions linked to a company, and pushes the due row
        // down by 20.
        if (action.companyId) {
            paintIcon(*painter, QStringLiteral("business"), QRectF(left, y + 1, 14, 14), p.accent());
            paintTextLine(*painter, fonts::font(fonts::sans(), 13, 600), 16, QPointF(left + 18, y),
                          item.companyName, p.accent(), width - 18);
            y += 20;
        }
        // The due date, the OVERDUE word and the priority pill go left to right; x advances by
        // each piece's width plus 8.
        qreal x = left;
        if (action.dueDate) {
            const QColor dueColor = overdue ? red700 : p.ink3();
            paintIcon(*painter, QStringLiteral("event"), QRectF(x, y + 1, 14, 14), dueColor);
            x += 18;
            const QFont due = fonts::font(fonts::sans(), 12, overdue ? 600 : 400);
            // The US locale with "MMM d" gives text such as "Mar 5".
            const QString dueText = dates::usLocale().toString(*action.dueDate, QStringLiteral("MMM d"));
            paintTextLine(*painter, due, 16, QPointF(x, y), dueText, dueColor);
            x += textAdvance(due, dueText) + 8;
            if (overdue) {
                const QFont word = fonts::font(fonts::sans(), 10, 700);
                paintTextLine(*painter, word, 16, QPointF(x, y), QStringLiteral("OVERDUE"), red700);
                x += textAdvance(word, QStringLiteral("OVERDUE")) + 8;
            }
        }
        if (action.priority) {
            const QString label = priorityLabels().label(*action.priority);
            const QColor colour = priorityColor(action.priority, p);
            const QFont font = fonts::font(fonts::sans(), 10, 600);
            // The pill is the label's width plus 6 pixels of padding on each side, filled with the
            // priority colour at 12% opacity.
            const QRectF pill(x, y, textAdvance(font, label) + 12, 16);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(colour, 0.12));
            painter->drawRoundedRect(pill, 4, 4);
            paintTextLine(*painter, font, 16, QPointF(pill.left() + 6, pill.top()), label, colour);
        }
        painter->restore();
    }

private:
    QListView* m_view;
};

} // namespace

ActionListModel::ActionListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void ActionListModel::present(std::shared_ptr<const IndexedActions> source, std::vector<int> rows,
                              QDateTime now) {
    // The pointers are compared, not their contents, so a new index with equal items still resets.
    // When both are unchanged, only the moment is replaced, and no reset or dataChanged is emitted
    // for it.
    if (source == m_source && rows == m_rows) {
        m_now = now;
        return;
    }
    beginResetModel();
    m_source = std::move(source);
    m_rows = std::move(rows);
    m_now = now;
    endResetModel();
}

int ActionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const ActionWithCompany& ActionListModel::item(int row) const {
    // The row indexes m_rows, which holds positions in the source list; it must be below
    // rowCount().
    return m_source->items[m_rows[static_cast<size_t>(row)]];
}

QVariant ActionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ActionWithCompany& entry = item(index.row());
    const ActionItem& action = entry.action;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return action.title;
    case IdRole:
        return action.id;
    case CompanyRole:
        // An item with no company id gives an empty string, matching the card, which then draws no
        // company line.
        return action.companyId ? entry.companyName : QString();
    case DueRole:
        return action.dueDate ? dates::usLocale().toString(*action.dueDate, QStringLiteral("MMM d"))
                              : QString();
    case OverdueRole:
        return isOverdue(action, m_now);
    case PriorityRole:
        return action.priority ? priorityLabels().label(*action.priority) : QString();
    case CompletedRole:
        return action.completed;
    default:
        return {};
    }
}

// Missing or unknown priorities fall back to the theme's ink3; high and medium use fixed red and
// orange whatever the theme.
QColor priorityColor(const std::optional<QString>& priority, const VorlinColors& palette) {
    if (priority == QLatin1String("high"))
        return red700;
    if (priority == QLatin1String("medium"))
        return orange700;
    return palette.ink3();
}

ActionListView::ActionListView(QWidget* parent)
    : RowsView(parent)
    , m_model(new ActionListModel(this)) {
    setObjectName(QStringLiteral("actionsList"));
    setModel(m_model);
    setItemDelegate(new ActionCardDelegate(this));
    // Row heights differ, because the first and last rows carry padding, so uniform item sizes
    // must stay off.
    setUniformItemSizes(false);
    paintCanvasUnder(viewport());
}

QRect ActionListView::checkboxRect(int row) const {
    const QModelIndex index = m_model->index(row);
    // Derived from the row's current visual rect, so it follows scrolling and matches the square
    // that paint uses.
    return checkboxIn(cardRect(visualRect(index), row, m_model->rowCount()));
}

void ActionListView::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so selection and focus still move. The press is remembered only
    // when it lands inside that row's checkbox.
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressed = index.isValid() && checkboxRect(index.row()).contains(event->position().toPoint())
                    ? QPersistentModelIndex(index)
                    : QPersistentModelIndex();
}

void ActionListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The press and the release must both fall in the same row's checkbox. Releasing on another
    // box, or dragging off, does nothing. A model reset in between invalidates the persistent
    // index, so that also emits nothing.
    const bool onBox = index.isValid() && m_pressed.isValid() && m_pressed == index &&
                       checkboxRect(index.row()).contains(event->position().toPoint());
    m_pressed = QPersistentModelIndex();
    if (onBox)
        emit toggleRequested(index.data(ActionListModel::IdRole).toString());
}

void ActionListView::keyPressEvent(QKeyEvent* event) {
    // Return and Space tick the check box of the keyboard's row; the arrows move between rows.
    if (kit::ui::isActivationKey(event)) {
        const QModelIndex index = currentIndex();
        if (index.isValid()) {
            // A held key toggles once: auto-repeats are accepted without emitting, so the box does
            // not flip back and forth. With no current row, the key falls through to RowsView.
            if (!event->isAutoRepeat())
                emit toggleRequested(index.data(ActionListModel::IdRole).toString());
            event->accept();
            return;
        }
    }
    RowsView::keyPressEvent(event);
}

} // namespace vorlin
