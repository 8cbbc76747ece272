#pragma once

#include "screens/companies/company_filters.h"
#include "widgets/list_row_painter.h"
#include "widgets/painted_list.h"

#include <QSet>

#include <memory>
#include <vector>

namespace vorlin {

// The shown rows of the companies list for the shared painted list: positions into an index of the
// fetched companies, which of them have an action due, and how each row is painted — as a part of one
// card, rounded at the top of the first row and the bottom of the last, with a divider indented 16
// between rows.
class CompanyRows {
public:
    enum Role { IdRole = PaintedListView::KeyRole, PendingRole = Qt::UserRole + 1, StatusRole, SubtitleRole };

    // Around the card: 16 at the sides, 12 above the first row and 100 below the last (room for the
    // floating button).
    static constexpr int sidePadding = 16;
    static constexpr int topPadding = 12;
    static constexpr int bottomPadding = 100;

    // The rows of `shown` (positions into `source`) for `view`, whose widths of texts met are kept in
    // `widths` from one presentation to the next.
    static PaintedListView::Rows rows(std::shared_ptr<const CompanyIndex> source,
                                      std::shared_ptr<const std::vector<int>> shown, QSet<QString> pending,
                                      PaintedListView* view,
                                      std::shared_ptr<ListRowPainter::TextWidths> widths);

    // "Industry · Location", either alone, or empty.
    static QString subtitle(const Company& company);
    // `updatedAt` as "dd MMM".
    static QString trailing(const Company& company);
};

} // namespace vorlin
