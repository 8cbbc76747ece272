/*
 * Builds the row callbacks the shared painted list uses for the companies screen. rows() holds the
 * index, the shown positions and the pending set in shared pointers. It returns closures for the
 * row count, role data, row heights, the card rectangle and painting. Painting goes through
 * paintCompany, which draws each row as one slice of a joined card, and it reads the colours and
 * the pressed row from the view through a QPointer.
 */
#include "screens/companies/company_rows.h"

#include "core/dates.h"
#include "core/vorlin_colors.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vorlin {

namespace {

// The row `row` of `rows` as its part of the card in `part` (the row's rect without the padding).
void paintCompany(QPainter& painter, const QRect& part, int row, int rows, const Company& company,
                  bool pending, bool hovered, bool pressed, const VorlinColors& p,
                  ListRowPainter::TextWidths& widths) {
    constexpr qreal radius = 10;
    // Only the first and the last part hold corners of the card; the others are plain rectangles.
    const bool rounded = row == 0 || row == rows - 1;

    // The card's outline continued past this row's part, so neighbouring parts join seamlessly.
    QRectF shape(part);
    // For a one-row list neither edge is extended, so the whole rounded rectangle lies inside the
    // part.
    if (row > 0)
        shape.setTop(shape.top() - 2 * radius);
    if (row < rows - 1)
        shape.setBottom(shape.bottom() + 2 * radius);
    QPainterPath card;
    if (rounded)
        card.addRoundedRect(shape, radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(part);
    if (rounded)
        paintRoundedShape(painter, shape, radius, p.surface());
    else
        painter.fillRect(part, p.surface());
    QRect content = part;
    if (row > 0) {
        // Every row after the first starts with the indented divider, and its content begins one
        // pixel lower.
        painter.fillRect(QRect(part.left() + 16, part.top(), part.width() - 16, 1), p.line());
        content.setTop(part.top() + 1);
    }
    if (rounded)
        painter.setClipPath(card, Qt::IntersectClip);
    ListRowPainter::Content rowContent;
    rowContent.dotColor = statusColor(p, company.status ? *company.status : QString());
    rowContent.title = company.name;
    rowContent.subtitle = CompanyRows::subtitle(company);
    if (pending) {
        StatusPillSpec pill;
        pill.label = QStringLiteral("Action due");
        pill.dotToken = VorlinColors::accentToken;
        pill.backgroundToken = VorlinColors::accentTintToken;
        rowContent.pill = pill;
    }
    rowContent.trailingText = CompanyRows::trailing(company);
    // The text-width cache is shared through widths, so measurements persist across presentations.
    ListRowPainter::paint(painter, content, rowContent, p, hovered, pressed, &widths);
    // Unclipping then reclipping to the part lets the border stroke extend to the slice edges
    // without being cut by the card path.
    painter.setClipping(false);
    painter.setPen(QPen(p.line(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.setClipRect(part);
    // Rounded slices get the inset outline; middle slices only their two side lines.
    QPainterPath border;
    if (rounded)
        border.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    else
        for (const qreal x : {shape.left() + 0.5, shape.right() - 0.5}) {
            border.moveTo(x, shape.top());
            border.lineTo(x, shape.bottom());
        }
    painter.drawPath(border);
    painter.restore();
}

} // namespace

PaintedListView::Rows CompanyRows::rows(std::shared_ptr<const CompanyIndex> source,
                                        std::shared_ptr<const std::vector<int>> shown, QSet<QString> pending,
                                        PaintedListView* view,
                                        std::shared_ptr<ListRowPainter::TextWidths> widths) {
    // One shared copy of the pending set serves both the data and the paint closures.
    auto marked = std::make_shared<const QSet<QString>>(std::move(pending));
    const int count = static_cast<int>(shown->size());
    // Capturing the shared pointers keeps the index and the positions alive as long as any closure
    // does. Row r maps to shown[r]: with shown {4, 1}, row 1 is company 1.
    auto companyOf = [source, shown](int row) -> const Company& {
        return source->companies()[(*shown)[static_cast<size_t>(row)]];
    };
    PaintedListView::Rows rows;
    rows.count = count;
    rows.data = [companyOf, marked](int row, int role) -> QVariant {
        const Company& c = companyOf(row);
        switch (role) {
        case Qt::DisplayRole:
            return c.name;
        case IdRole:
            return c.id;
        case PendingRole:
            // An empty set skips the lookup.
            return !marked->isEmpty() && marked->contains(c.id);
        case StatusRole:
            return c.status.value_or(QString());
        case SubtitleRole:
            return subtitle(c);
        default:
            return {};
        }
    };
    // Each row but the first holds the divider above it.
    rows.height = [](int row, int) { return ListRowPainter::height + (row > 0 ? 1 : 0); };
    // Rows after the first are height + 1, the height most rows take.
    rows.uniformHeight = ListRowPainter::height + 1;
    // Only the side padding is removed; the card keeps the row's full height.
    rows.card = [](const QRect& rect, int) { return rect.adjusted(sidePadding, 0, -sidePadding, 0); };
    rows.joinedCards = true;
    // The QPointer becomes null if the view is destroyed while the closures are still held.
    QPointer<PaintedListView> list(view);
    rows.paint = [companyOf, marked, list, widths, count](QPainter& painter, const QRect& rect, int row,
                                                          bool hovered) {
        // Without the view there are no colours or pressed row to paint with, so nothing is drawn.
        if (!list)
            return;
        const Company& c = companyOf(row);
        // The rect loses the same side padding as the card callback; count lets paintCompany find
        // the first and last rows.
        paintCompany(painter, rect.adjusted(sidePadding, 0, -sidePadding, 0), row, count, c,
                     !marked->isEmpty() && marked->contains(c.id), hovered, list->pressedRow() == row,
                     list->colors(), *widths);
    };
    return rows;
}

QString CompanyRows::subtitle(const Company& c) {
    if (c.industry && c.location)
        return *c.industry + QStringLiteral(" \u00B7 ") + *c.location;
    return c.industry ? *c.industry : c.location.value_or(QString());
}

QString CompanyRows::trailing(const Company& c) {
    return dates::usLocale().toString(c.updatedAt, QStringLiteral("dd MMM"));
}

} // namespace vorlin
