/*
 * Paints interviews as cards in a list. InterviewListModel exposes a chosen subset of the shared
 * fetched list by position and caches a card height for every fetched row. InterviewTileDelegate
 * paints each card: an icon square, a title, detail and time lines, up to two lines of notes and
 * an outcome badge, with caches for text widths, badge sizes and laid-out notes. One function
 * turns card height, gap and paddings into row height, and it answers both the delegate's size
 * hint and the view's rowHeight. Clicking a row emits openRequested with that row's JSON.
 */
#include "screens/interviews/interview_list_view.h"

#include "core/fonts.h"
#include "core/vorlin_colors.h"
#include "widgets/list_canvas.h"
#include "widgets/list_row_painter.h"
#include "widgets/painted_list.h"
#include "widgets/painting.h"
#include "widgets/status_badge.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace vorlin {

namespace {

constexpr int sidePadding = 16;
constexpr int inner = 16;
constexpr int square = 44;
constexpr int titleLine = 20;
constexpr int textLine = 18;
constexpr int notesLine = 16;

QFont titleFont() {
    return fonts::font(fonts::sans(), 15, 600);
}
QFont lineFont() {
    return fonts::font(fonts::sans(), 13);
}
QFont notesFont() {
    return fonts::font(fonts::sans(), 12, 400, 0, true);
}

// Example: a title with detail and time and no notes gives 14+20+2*18+14 = 84; a title alone gives
// 48, raised to the 72 px floor (44 + 28); notes add 4 + 2*16 = 36.
int cardHeightOf(const ListedInterview& interview) {
    const int lines = (interview.detail.isEmpty() ? 0 : 1) + (interview.when.isEmpty() ? 0 : 1);
    int height = 14 + titleLine + lines * textLine + 14;
    if (!interview.shownNotes.isEmpty())
        height += 4 + 2 * notesLine;
    return std::max(height, square + 28);
}

int cardHeight(const QModelIndex& index) {
    // Reads the height the model cached when it received the source, rather than measuring again
    // during painting.
    return static_cast<const InterviewListModel*>(index.model())->cardHeight(index.row());
}

// A row's height in the list: its card's, the gap after it, and the room above the first and below the
// last.
int rowHeightOf(const InterviewListView& view, int row) {
    // For a one-row list the gap cancels out: card + topPadding + bottomPadding.
    int height = view.interviews()->cardHeight(row) + InterviewListView::gap;
    if (row == 0)
        height += InterviewListView::topPadding;
    if (row == view.interviews()->rowCount() - 1)
        height += view.bottomPadding() - InterviewListView::gap;
    return height;
}

// Up to two lines of `text` within `width`, the second ending in an ellipsis when more follows, each
// already cut to fit.
QStringList notesLines(const QString& text, qreal width) {
    const QFont font = notesFont();
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int end = 0;
    // At most two lines are laid out; `end` records where the second one stopped.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // When text remains after two lines, the rest is appended to the second line and cut with an
    // ellipsis, so the visible end shows more was there.
    if (end < text.size() && !lines.isEmpty())
        lines.last() = withEllipsis(lines.last() + QLatin1Char(' ') + text.mid(end), font, width);
    // Each line is fitted again, so none is wider than `width` whatever the layout produced.
    for (QString& line : lines)
        line = fittedText(line, textAdvance(font, line), font, width);
    return lines;
}

class InterviewTileDelegate : public QAbstractItemDelegate {
public:
    explicit InterviewTileDelegate(InterviewListView* view)
        : QAbstractItemDelegate(view)
        , m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // Cards span the viewport's width; the height is the same one rowHeight reports, so the
        // two never disagree.
        return QSize(m_view->viewport()->width(), rowHeightOf(*m_view, index.row()));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const VorlinColors& p = tokens(m_view);
        const auto* model = static_cast<const InterviewListModel*>(index.model());
        const ListedInterview& shown = model->row(index.row());
        // The card is inset by sidePadding on both sides, pushed down by topPadding on the first
        // row and cut to the card height, leaving the gap (and the bottom padding on the last row)
        // unpainted.
        QRect card = option.rect.adjusted(sidePadding, 0, -sidePadding, 0);
        card.setTop(option.rect.top() + (index.row() == 0 ? InterviewListView::topPadding : 0));
        card.setHeight(cardHeight(index));

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Hovered or focused cards use the raised colour, others the surface colour.
        paintCard(*painter, card, 12,
                  (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) ? p.raised()
                                                                                      : p.surface(),
                  p.line());

        // Past interviews are muted; upcoming ones, and those without a time, in the accent.
        const bool past = model->isPast(index.row());
        // The 44 px square is centred vertically; the icon inside is inset 11 px on each side,
        // leaving 22 px.
        const QRectF box(card.left() + inner, card.center().y() - square / 2.0 + 0.5, square, square);
        paintRoundedShape(*painter, box, 10, past ? p.sunken() : p.accentTint());
        paintIcon(*painter, QStringLiteral("videocam"), box.adjusted(11, 11, -11, -11),
                  past ? p.ink3() : p.accentLight());

        const QString& outcome = shown.outcome;
        const QSize badge = badgeSize(outcome);
        // The badge is pinned to the right inner edge; the text column stops 12 px before it.
        const QPointF badgeAt(card.right() - inner - badge.width(), card.center().y() - badge.height() / 2.0);
        StatusBadge::paint(*painter, badgeAt, outcome, StatusBadgeSize::medium, p);

        const qreal left = box.right() + inner;
        const qreal width = badgeAt.x() - 12 - left;
        qreal y = card.top() + 14;
        const QString& title = shown.title;
        paintTextLine(*painter, m_titleFont, titleLine, QPointF(left, y),
                      fittedText(title, m_widths.title(m_titleFont, title), m_titleFont, width), p.ink());
        y += titleLine;
        // Only non-empty lines are drawn and stacked, matching the count cardHeightOf used, so the
        // text fits the card.
        for (const QString* text : {&shown.detail, &shown.when}) {
            if (text->isEmpty())
                continue;
            paintTextLine(*painter, m_lineFont, textLine, QPointF(left, y),
                          fittedText(*text, m_widths.subtitle(m_lineFont, *text), m_lineFont, width),
                          p.ink3());
            y += textLine;
        }
        const QString& notes = shown.shownNotes;
        // The 4 px offset matches the 4 px cardHeightOf adds above the notes.
        if (!notes.isEmpty())
            paintNotes(*painter, notes, QPointF(left, y + 4), width, p.muted());
        painter->restore();
    }

private:
    void paintNotes(QPainter& painter, const QString& text, const QPointF& topLeft, qreal width,
                    const QColor& colour) const {
        const QStringList& lines =
            keptValue(m_notes, qMakePair(text, width), 256, [&] { return notesLines(text, width); });
        for (int n = 0; n < lines.size(); ++n)
            paintTextLine(painter, m_notesFont, notesLine, topLeft + QPointF(0, n * notesLine), lines[n],
                          colour);
    }

    QSize badgeSize(const QString& outcome) const {
        return keptValue(m_badges, outcome, 64,
                         [&] { return StatusBadge::sizeFor(outcome, StatusBadgeSize::medium); });
    }

    InterviewListView* m_view;
    const QFont m_titleFont = titleFont();
    const QFont m_lineFont = lineFont();
    const QFont m_notesFont = notesFont();
    mutable ListRowPainter::TextWidths m_widths;
    mutable QHash<QString, QSize> m_badges;
    // The lines a card shows of its notes, by notes and width: laying them out costs more than painting.
    mutable QHash<QPair<QString, qreal>, QStringList> m_notes;
};

} // namespace

InterviewListModel::InterviewListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void InterviewListModel::present(FetchedInterviews source, std::vector<int> rows, QDateTime now) {
    // When both the list object and the positions are unchanged, nothing is reset. Only a new
    // `now` with rows present emits dataChanged for PastRole, so muting updates without losing
    // scroll or selection.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (source == m_source && rows == m_rows) {
        if (nowMs != m_nowMs && rowCount() > 0) {
            m_nowMs = nowMs;
            emit dataChanged(index(0), index(rowCount() - 1), {PastRole});
        }
        return;
    }
    beginResetModel();
    // Heights are indexed by fetched position, not list row, so they are rebuilt only for a new
    // source and survive any change in filtering.
    if (source != m_source) {
        m_heights.clear();
        if (source) {
            m_heights.reserve(static_cast<size_t>(source->size()));
            for (const ListedInterview& interview : *source)
                m_heights.push_back(cardHeightOf(interview));
        }
    }
    m_source = std::move(source);
    m_rows = std::move(rows);
    m_nowMs = nowMs;
    endResetModel();
}

int InterviewListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const ListedInterview& InterviewListModel::row(int row) const {
    // Maps a list row through m_rows to its row in the fetched list.
    return (*m_source)[m_rows[static_cast<size_t>(row)]];
}

bool InterviewListModel::isPast(int row) const {
    const std::optional<QDateTime>& moment = this->row(row).moment;
    // Rows without a moment are never past; timed rows compare with the `now` of the last
    // present(), not the current clock.
    return moment && moment->toMSecsSinceEpoch() < m_nowMs;
}

QVariant InterviewListModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes give an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListedInterview& s = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return s.title;
    case IdRole:
        return s.id;
    case DetailRole:
        return s.detail;
    case WhenRole:
        return s.when;
    case NotesRole:
        return s.shownNotes;
    case OutcomeRole:
        return s.outcome;
    case PastRole:
        return isPast(index.row());
    default:
        return {};
    }
}

int InterviewListView::rowHeight(int row, int, const QStyleOptionViewItem&) const {
    // Shares rowHeightOf with the delegate's sizeHint.
    return rowHeightOf(*this, row);
}

InterviewListView::InterviewListView(int bottomPadding, QWidget* parent)
    : RowsView(parent)
    , m_model(new InterviewListModel(this))
    , m_bottomPadding(bottomPadding) {
    setModel(m_model);
    setItemDelegate(new InterviewTileDelegate(this));
    paintCanvasUnder(viewport());
    // Clicks on empty space give an invalid index and are ignored.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit openRequested(m_model->row(index.row()).toJson());
    });
}

} // namespace vorlin
