#include "screens/companies/company_list_model.h"

#include "core/dates.h"
#include "core/vorlin_colors.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"
#include "widgets/vorlin_list_row.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace vorlin {

namespace {

constexpr int listSidePadding = 16;
constexpr int listTopPadding = 12;
// Free space after the last row, so that the floating button does not cover it.
constexpr int listBottomPadding = 100;

} // namespace

CompanyListModel::CompanyListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void CompanyListModel::present(std::shared_ptr<const CompanyIndex> source, std::vector<int> rows,
                               QSet<QString> pending) {
    if (source == m_source && rows == m_rows) {
        if (pending != m_pending) {
            m_pending = std::move(pending);
            if (!m_rows.empty())
                emit dataChanged(index(0), index(rowCount() - 1), {PendingRole});
        }
        return;
    }
    beginResetModel();
    m_source = std::move(source);
    m_rows = std::move(rows);
    m_pending = std::move(pending);
    endResetModel();
}

int CompanyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const Company& CompanyListModel::company(int row) const {
    return m_source->companies()[m_rows[static_cast<size_t>(row)]];
}

QVariant CompanyListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Company& c = company(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return c.name;
    case IdRole:
        return c.id;
    case PendingRole:
        return isPending(index.row());
    case StatusRole:
        return c.status.value_or(QString());
    case SubtitleRole:
        return subtitle(c);
    case TrailingRole:
        return trailing(c);
    default:
        return {};
    }
}

bool CompanyListModel::isPending(int row) const {
    return !m_pending.isEmpty() && m_pending.contains(company(row).id);
}

QString CompanyListModel::subtitle(const Company& c) {
    if (c.industry && c.location)
        return *c.industry + QStringLiteral(" \u00B7 ") + *c.location;
    return c.industry ? *c.industry : c.location.value_or(QString());
}

QString CompanyListModel::trailing(const Company& c) {
    return dates::usLocale().toString(c.updatedAt, QStringLiteral("dd MMM"));
}

CompanyRowDelegate::CompanyRowDelegate(QListView* view)
    : QAbstractItemDelegate(view)
    , m_view(view) {}

QRect CompanyRowDelegate::cardPart(const QRect& rect, int row, int rows) {
    return rect.adjusted(listSidePadding, row == 0 ? listTopPadding : 0, -listSidePadding,
                         row == rows - 1 ? -listBottomPadding : 0);
}

QSize CompanyRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int rows = index.model()->rowCount();
    int height = VorlinListRow::minimumHeight;
    if (index.row() > 0)
        height += 1;
    if (index.row() == 0)
        height += listTopPadding;
    if (index.row() == rows - 1)
        height += listBottomPadding;
    return QSize(m_view->viewport()->width(), height);
}

void CompanyRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const VorlinColors& p = tokens(m_view);
    const auto* model = static_cast<const CompanyListModel*>(index.model());
    const int rows = model->rowCount();
    const int row = index.row();
    const QRect part = cardPart(option.rect, row, rows);
    constexpr qreal radius = 10;
    // Only the first and the last part hold corners of the card; the others are plain rectangles.
    const bool rounded = row == 0 || row == rows - 1;

    // The card's outline continued past this row's part, so neighbouring parts join seamlessly.
    QRectF shape(part);
    if (row > 0)
        shape.setTop(shape.top() - 2 * radius);
    if (row < rows - 1)
        shape.setBottom(shape.bottom() + 2 * radius);
    QPainterPath card;
    if (rounded)
        card.addRoundedRect(shape, radius, radius);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(part);
    if (rounded)
        paintRoundedShape(*painter, shape, radius, p.surface());
    else
        painter->fillRect(part, p.surface());
    QRect content = part;
    if (row > 0) {
        painter->fillRect(QRect(part.left() + 16, part.top(), part.width() - 16, 1), p.line());
        content.setTop(part.top() + 1);
    }
    if (rounded)
        painter->setClipPath(card, Qt::IntersectClip);
    const Company& company = model->company(row);
    VorlinListRow::Content rowContent;
    rowContent.dotColor = statusColor(p, company.status ? *company.status : QString());
    rowContent.title = company.name;
    rowContent.subtitle = CompanyListModel::subtitle(company);
    if (model->isPending(row)) {
        StatusPillSpec pill;
        pill.label = QStringLiteral("Action due");
        pill.dotToken = VorlinColors::accentToken;
        pill.backgroundToken = VorlinColors::accentTintToken;
        rowContent.pill = pill;
    }
    rowContent.trailingText = CompanyListModel::trailing(company);
    // The keyboard's row shows as the pointer's does.
    const bool hovered = (option.state.testFlag(QStyle::State_MouseOver) &&
                          part.contains(m_view->viewport()->mapFromGlobal(QCursor::pos()))) ||
                         option.state.testFlag(QStyle::State_HasFocus);
    const bool pressed = m_pressed.isValid() && m_pressed == index;
    VorlinListRow::paint(*painter, content, rowContent, p, hovered, pressed, &m_widths);
    painter->setClipping(false);
    painter->setPen(QPen(p.line(), 1));
    painter->setBrush(Qt::NoBrush);
    painter->setClipRect(part);
    QPainterPath border;
    if (rounded)
        border.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    else
        for (const qreal x : {shape.left() + 0.5, shape.right() - 0.5}) {
            border.moveTo(x, shape.top());
            border.lineTo(x, shape.bottom());
        }
    painter->drawPath(border);
    painter->restore();
}

CompanyListView::CompanyListView(QWidget* parent)
    : QListView(parent)
    , m_model(new CompanyListModel(this))
    , m_delegate(new CompanyRowDelegate(this)) {
    setObjectName(QStringLiteral("companiesList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setResizeMode(QListView::Adjust);
    verticalScrollBar()->setSingleStep(24);
}

void CompanyListView::keyPressEvent(QKeyEvent* event) {
    if (!openCurrentRowOnEnter(this, event))
        QListView::keyPressEvent(event);
}

void CompanyListView::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    m_delegate->setPressed(onCard(index, event->position().toPoint()) ? index : QModelIndex());
    viewport()->update();
}

void CompanyListView::mouseReleaseEvent(QMouseEvent* event) {
    m_delegate->setPressed(QModelIndex());
    viewport()->update();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!onCard(index, event->position().toPoint())) {
        // A release in the padding around the card is no tap on a row.
        QMouseEvent none(event->type(), QPointF(-1, -1), event->globalPosition(), event->button(),
                         event->buttons(), event->modifiers());
        QListView::mouseReleaseEvent(&none);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void CompanyListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    viewport()->update();
}

void CompanyListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows span the width, so their size hints change with it.
    scheduleDelayedItemsLayout();
}

bool CompanyListView::onCard(const QModelIndex& index, const QPoint& point) const {
    return index.isValid() &&
           CompanyRowDelegate::cardPart(visualRect(index), index.row(), m_model->rowCount()).contains(point);
}

} // namespace vorlin
