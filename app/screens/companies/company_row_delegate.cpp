/*
 * Sizes and paints each company row as one slice of a shared card. cardPart strips the list
 * padding from a row's rectangle; the view's hit tests use the same function, so the painted card
 * and the tappable area line up. paint fills the slice, draws the divider and lays out the row's
 * text through VorlinListRow. It then strokes the card's side edges or rounded outline, clipping
 * each step to the slice.
 */
#include "screens/companies/company_row_delegate.h"

#include "core/vorlin_colors.h"
#include "screens/companies/company_list_model.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace vorlin {

namespace {

constexpr int listSidePadding = 16;
constexpr int listTopPadding = 12;
// Free space after the last row, so that the floating button does not cover it.
constexpr int listBottomPadding = 100;

} // namespace

CompanyRowDelegate::CompanyRowDelegate(QListView* view)
    : QAbstractItemDelegate(view)
    , m_view(view) {}

// Row 0 of 3 in QRect(0, 0, 400, 88) gives QRect(16, 12, 368, 76); a lone row gets both the top
// and bottom padding.
QRect CompanyRowDelegate::cardPart(const QRect& rect, int row, int rows) {
    return rect.adjusted(listSidePadding, row == 0 ? listTopPadding : 0, -listSidePadding,
                         row == rows - 1 ? -listBottomPadding : 0);
}

QSize CompanyRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int rows = index.model()->rowCount();
    // With 3 rows: row 0 is minimumHeight + 12, row 1 is minimumHeight + 1 for its divider, and
    // row 2 is minimumHeight + 1 + 100. A lone row is minimumHeight + 12 + 100.
    int height = VorlinListRow::minimumHeight;
    if (index.row() > 0)
        height += 1;
    if (index.row() == 0)
        height += listTopPadding;
    if (index.row() == rows - 1)
        height += listBottomPadding;
    // The width follows the viewport, so each row spans the list.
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
    // Extending past the part by twice the radius pushes the corners on joined edges outside the
    // clip, so only straight sides show there.
    if (row > 0)
        shape.setTop(shape.top() - 2 * radius);
    if (row < rows - 1)
        shape.setBottom(shape.bottom() + 2 * radius);
    QPainterPath card;
    if (rounded)
        card.addRoundedRect(shape, radius, radius);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Every fill below stays inside this row's slice.
    painter->setClipRect(part);
    if (rounded)
        paintRoundedShape(*painter, shape, radius, p.surface());
    else
        painter->fillRect(part, p.surface());
    QRect content = part;
    if (row > 0) {
        // The divider starts 16 in from the card's left edge and takes the slice's first pixel
        // row, so the content starts below it.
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
    // The pressed index is persistent, so it is compared only while it is still valid.
    const bool pressed = m_pressed.isValid() && m_pressed == index;
    VorlinListRow::paint(*painter, content, rowContent, p, hovered, pressed, &m_widths);
    // The card path clip is dropped before stroking, so the outline is not cut by its own shape;
    // the slice clip is then set again.
    painter->setClipping(false);
    painter->setPen(QPen(p.line(), 1));
    painter->setBrush(Qt::NoBrush);
    painter->setClipRect(part);
    QPainterPath border;
    // The 0.5 inset centres the 1-pixel pen on whole pixels. Middle slices get only their two side
    // edges, since dividers and the neighbouring slices make their top and bottom.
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

} // namespace vorlin
