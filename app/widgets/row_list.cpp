/*
 * Shows a scrolling column of rows made only as needed: setRows takes row descriptions (a key, a
 * make function, a stamp and a shape), keeps the widget of a row whose key and stamp still match,
 * and place makes only the rows near the view, sizing unmade rows from a measured row of the same
 * shape. RowsLayout joins Qt's layout passes so that a row whose size hint changes places the
 * column again. m_placing stops place from re-entering and keeps hidden rows from clearing the
 * heights. The focus is kept across setRows, Tab and the arrow keys make the next row before
 * moving to it, and orderNewRows splices each new row's tab stops into the chain in list order.
 */
#include "widgets/row_list.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVariant>
#include <QWidgetItem>

#include <algorithm>

namespace vorlin {

namespace {

// Space between rows only; none is added after the last row.
constexpr int rowSpacing = 8;

// A widget is kept only when both rows have a stamp and the same comparer, and that comparer says
// the stamps match; a row without them is always made afresh.
bool sameStamp(const RowList::Row& a, const RowList::Row& b) {
    return a.sameStamp && a.sameStamp == b.sameStamp && a.stamp && b.stamp &&
           a.sameStamp(a.stamp.get(), b.stamp.get());
}

} // namespace

// The column's layout: it holds no items, but takes part in Qt's layout passes, so that a row whose
// size hint changes (a part of it shown, a text set) is placed again in the same pass, as in a box layout.
class RowsLayout : public QLayout {
public:
    RowsLayout(RowList* list, QWidget* box)
        : QLayout(box)
        , m_list(list) {
        setSizeConstraint(QLayout::SetNoConstraint);
        setContentsMargins(0, 0, 0, 0);
    }

    // Holds no items: any item given to it is deleted at once.
    void addItem(QLayoutItem* item) override { delete item; }
    int count() const override { return 0; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    QSize sizeHint() const override { return parentWidget() ? parentWidget()->size() : QSize(); }

    // Any invalidation, such as a row's size hint changing, drops all measured heights, except
    // while place or setRows hold m_placing.
    void invalidate() override {
        if (!m_list->m_placing)
            m_list->forgetHeights();
        QLayout::invalidate();
    }
    void setGeometry(const QRect& rect) override {
        // Called in Qt's layout pass; places the rows again without making any ahead of the view.
        QLayout::setGeometry(rect);
        m_list->place(false);
    }

private:
    RowList* m_list;
};

RowList::RowList(const QMargins& margins, QWidget* parent)
    : QScrollArea(parent)
    , m_margins(margins) {
    // Not resizable: place sizes the box itself to the rows' total height.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_rowsBox = new QWidget(this);
    m_rowsBox->setAutoFillBackground(false);
    // Parented to the box, which owns it.
    new RowsLayout(this, m_rowsBox);
    setWidget(m_rowsBox);
}

int RowList::setRows(QList<Row> rows) {
    // The position before the change, returned so a caller can restore it with scrollBackTo.
    const int scrolled = verticalScrollBar()->value();
    QString focusedKey;
    QString focusedName;
    QPointer<QWidget> focusedWidget;
    // Notes the focused row by its key property and the focused part by its object name, so the
    // focus can go to the same part of the row's new widget.
    if (QWidget* focused = QApplication::focusWidget(); focused && m_rowsBox->isAncestorOf(focused)) {
        focusedWidget = focused;
        QWidget* row = focused;
        // Walks up to the row itself, the box's direct child.
        while (row->parentWidget() != m_rowsBox)
            row = row->parentWidget();
        focusedKey = row->property(rowKeyProperty).toString();
        focusedName = focused->objectName();
    }

    QHash<QString, int> oldByKey;
    oldByKey.reserve(static_cast<qsizetype>(m_entries.size()));
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
        oldByKey.insert(m_entries[static_cast<size_t>(i)].row.key, i);

    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(rows.size()));
    QHash<QString, int> seen;
    seen.reserve(rows.size());
    for (Row& row : rows) {
        // Keys must be unique; a repeated one is told apart by its count.
        const int repeat = seen[row.key]++;
        if (repeat > 0)
            row.key += QStringLiteral("#") + QString::number(repeat);
        Entry entry;
        const auto old = oldByKey.constFind(row.key);
        if (old != oldByKey.cend()) {
            Entry& previous = m_entries[static_cast<size_t>(*old)];
            // A kept widget keeps its measured height, and is taken from the old entry so the loop
            // below does not delete it.
            if (previous.widget && sameStamp(previous.row, row)) {
                entry.widget = previous.widget;
                entry.height = previous.height;
                previous.widget = nullptr;
            }
        }
        entry.row = std::move(row);
        entries.push_back(std::move(entry));
    }

    // Rows that go change no other row's height.
    m_placing = true;
    for (Entry& gone : m_entries) {
        if (!gone.widget)
            continue;
        // The focus passes to the row's new widget below, not on to the next part as the old one hides.
        if (focusedWidget && gone.row.key == focusedKey && seen.contains(focusedKey))
            focusedWidget->clearFocus();
        gone.widget->hide();
        // Hidden at once, deleted later by the event loop.
        gone.widget->deleteLater();
    }
    m_placing = false;
    m_entries = std::move(entries);

    place(false);

    // The focused widget was replaced: the focus goes to the part of the same name in the row's
    // widget, which rowWidget makes if needed.
    if (!focusedKey.isEmpty() && QApplication::focusWidget() != focusedWidget) {
        if (QWidget* row = rowWidget(focusedKey)) {
            // The row itself may be the part that had the focus.
            QWidget* part = row->objectName() == focusedName ? row : row->findChild<QWidget*>(focusedName);
            if (part && part->focusPolicy() != Qt::NoFocus)
                part->setFocus(Qt::OtherFocusReason);
        }
    }
    return scrolled;
}

void RowList::scrollBackTo(int position) {
    // Placed first so the box is tall enough for the scroll bar to reach `position`.
    place(false);
    verticalScrollBar()->setValue(position);
}

void RowList::setTopRoom(int room) {
    m_margins.setTop(room);
    place(false);
}

QList<QWidget*> RowList::madeRows() const {
    QList<QWidget*> made;
    for (const Entry& entry : m_entries)
        if (entry.widget)
            made << entry.widget;
    return made;
}

QWidget* RowList::rowWidget(const QString& key) {
    for (Entry& entry : m_entries) {
        if (entry.row.key != key)
            continue;
        // A row asked for out of view is made and placed, so the caller can focus it or scroll to
        // it.
        if (!entry.widget) {
            makeRow(entry);
            place(false);
        }
        return entry.widget;
    }
    return nullptr;
}

namespace {

// The parts of `row` that Tab reaches, in the keyboard order.
QList<QWidget*> tabStops(QWidget* row) {
    // Follows the focus chain from the row while it stays inside the row, and stops if the chain
    // comes back to the row.
    QList<QWidget*> stops;
    QWidget* part = row;
    do {
        if (part->focusPolicy() & Qt::TabFocus)
            stops << part;
        part = part->nextInFocusChain();
    } while (part && part != row && row->isAncestorOf(part));
    return stops;
}

} // namespace

void RowList::orderNewRows() {
    // Cleared first, so rows made while ordering set it again.
    m_madeRows = false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        QWidget* row = m_entries[i].widget;
        // Only rows marked by makeRow; the mark is removed so each row is ordered once.
        if (!row || !row->property("rowListNew").toBool())
            continue;
        row->setProperty("rowListNew", QVariant());
        const QList<QWidget*> stops = tabStops(row);
        if (stops.isEmpty())
            continue;
        // The stops go after the last stop of the row above, or at the top, before the first stop of
        // the next row made earlier.
        QWidget* after = nullptr;
        // The nearest row above with a stop; rows above already ordered in this loop count too.
        for (size_t previous = i; previous-- > 0 && !after;) {
            if (QWidget* other = m_entries[previous].widget) {
                const QList<QWidget*> otherStops = tabStops(other);
                if (!otherStops.isEmpty())
                    after = otherStops.last();
            }
        }
        // With no row above having a stop, the first earlier-made row below with stops gives the
        // place: the nearest tab stop before its first one that lies outside this row.
        for (size_t next = i + 1; next < m_entries.size() && !after; ++next) {
            QWidget* other = m_entries[next].widget;
            if (!other || other->property("rowListNew").toBool())
                continue;
            const QList<QWidget*> otherStops = tabStops(other);
            if (otherStops.isEmpty())
                continue;
            for (QWidget* before = otherStops.first()->previousInFocusChain();
                 before && before != otherStops.first(); before = before->previousInFocusChain()) {
                if ((before->focusPolicy() & Qt::TabFocus) && before != row && !row->isAncestorOf(before)) {
                    after = before;
                    break;
                }
            }
            break;
        }
        // With neither, the row keeps the order Qt gave it.
        if (!after)
            continue;
        for (QWidget* stop : stops) {
            QWidget::setTabOrder(after, stop);
            after = stop;
        }
    }
    // When set, m_follower is put after the last stop of the lowest made row that has one.
    if (!m_follower)
        return;
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (!entry->widget)
            continue;
        if (const QList<QWidget*> stops = tabStops(entry->widget); !stops.isEmpty()) {
            QWidget::setTabOrder(stops.last(), m_follower);
            return;
        }
    }
}

QWidget* RowList::makeRow(Entry& entry) {
    QWidget* widget = entry.row.make();
    widget->setParent(m_rowsBox);
    widget->setProperty(rowKeyProperty, entry.row.key);
    // The mark orderNewRows looks for.
    widget->setProperty("rowListNew", true);
    m_madeRows = true;
    widget->ensurePolished();
    entry.widget = widget;
    // -1 means unmeasured; heightOf measures it on its next call.
    entry.height = -1;
    widget->show();
    return widget;
}

int RowList::rowWidth() const {
    return std::max(0, viewport()->width() - m_margins.left() - m_margins.right());
}

int RowList::heightOf(Entry& entry, int width) {
    if (entry.widget) {
        if (entry.height < 0) {
            QWidgetItem item(entry.widget);
            // A widget whose height depends on its width (wrapping text) is measured at the row
            // width.
            entry.height = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
        }
        // The first measured row of a shape sets that shape's height until forgetHeights.
        if (!entry.row.shape.isEmpty() && !m_shapeHeights.contains(entry.row.shape))
            m_shapeHeights.insert(entry.row.shape, entry.height);
        return entry.height;
    }
    // With 200 unmade rows of one shape, one made row of it sizes them all.
    if (!entry.row.shape.isEmpty()) {
        if (const auto known = m_shapeHeights.constFind(entry.row.shape); known != m_shapeHeights.cend())
            return *known;
        // Another made row of the shape sizes it; else this one is made.
        for (Entry& other : m_entries) {
            if (other.widget && other.row.shape == entry.row.shape)
                return heightOf(other, width);
        }
    }
    // A row of no shape, or of a shape with no made row, is made just to be measured.
    makeRow(entry);
    return heightOf(entry, width);
}

void RowList::forgetHeights() {
    m_shapeHeights.clear();
    for (Entry& entry : m_entries)
        entry.height = -1;
}

void RowList::place(bool ahead) {
    // Making, showing and resizing widgets start layout passes that call place again; those calls
    // return here.
    if (m_placing)
        return;
    m_placing = true;
    const int width = rowWidth();
    // A new width rewraps the rows, so every height is measured again.
    if (width != m_measuredWidth) {
        forgetHeights();
        m_measuredWidth = width;
    }
    const int viewHeight = viewport()->height();
    const int scrolled = verticalScrollBar()->value();
    // The rows in view are made, and `ahead`, those within half a view's height of it, so that a row
    // gone from the view or scrolling by a step needs no row made.
    const int margin = ahead ? viewHeight / 2 : 0;
    const int nearTop = scrolled - margin;
    const int nearBottom = scrolled + viewHeight + margin;
    // A row is measured as it is made, so the rows below it are placed after its own height.
    int y = m_margins.top();
    for (Entry& entry : m_entries) {
        int height = heightOf(entry, width);
        // Made when its span overlaps the near range: a view 600 high scrolled to 1000 with
        // `ahead` makes rows between 700 and 1900.
        if (!entry.widget && y < nearBottom && y + height > nearTop) {
            makeRow(entry);
            // Measured again, since its own height can differ from its shape's.
            height = heightOf(entry, width);
        }
        entry.y = y;
        y += height + rowSpacing;
    }
    // The top margin, the rows with spacing between them and the bottom margin; the box is never
    // shorter than the view.
    const int total =
        m_entries.empty() ? m_margins.top() + m_margins.bottom() : y - rowSpacing + m_margins.bottom();
    const QSize box(viewport()->width(), std::max(total, viewHeight));
    if (m_rowsBox->size() != box)
        m_rowsBox->resize(box);
    for (Entry& entry : m_entries) {
        if (!entry.widget)
            continue;
        const QRect geometry(m_margins.left(), entry.y, width, entry.height);
        // Set only where changed, so unchanged rows get no move or resize events.
        if (entry.widget->geometry() != geometry)
            entry.widget->setGeometry(geometry);
    }
    if (m_madeRows)
        orderNewRows();
    m_placing = false;
}

bool RowList::focusNextPrevChild(bool next) {
    // Tab from a row goes on to the row next to it, made if it was not yet.
    if (QWidget* focused = QApplication::focusWidget(); focused && m_rowsBox->isAncestorOf(focused)) {
        QWidget* row = focused;
        while (row->parentWidget() != m_rowsBox)
            row = row->parentWidget();
        const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                     [row](const Entry& entry) { return entry.widget == row; });
        if (at != m_entries.end()) {
            const auto index = static_cast<std::ptrdiff_t>(at - m_entries.begin());
            const std::ptrdiff_t step = next ? 1 : -1;
            bool made = false;
            for (std::ptrdiff_t i = index + step; i >= 0 && i < static_cast<std::ptrdiff_t>(m_entries.size());
                 i += step) {
                Entry& entry = m_entries[static_cast<size_t>(i)];
                if (!entry.widget) {
                    makeRow(entry);
                    made = true;
                }
                if (!tabStops(entry.widget).isEmpty())
                    break;
            }
            // Placed so new rows get their geometry and tab order before Qt moves the focus.
            if (made)
                place(false);
        }
    }
    return QScrollArea::focusNextPrevChild(next);
}

void RowList::keyPressEvent(QKeyEvent* event) {
    const bool up = event->key() == Qt::Key_Up;
    const bool down = event->key() == Qt::Key_Down;
    QWidget* focused = QApplication::focusWidget();
    // Only a plain Up or Down from inside a row is handled here; all other keys go to the scroll
    // area.
    if ((!up && !down) || event->modifiers() != Qt::NoModifier || !focused ||
        !m_rowsBox->isAncestorOf(focused)) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    QWidget* row = focused;
    while (row->parentWidget() != m_rowsBox)
        row = row->parentWidget();
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [row](const Entry& entry) { return entry.widget == row; });
    if (at == m_entries.end()) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    const std::ptrdiff_t step = down ? 1 : -1;
    bool made = false;
    for (std::ptrdiff_t i = (at - m_entries.begin()) + step;
         i >= 0 && i < static_cast<std::ptrdiff_t>(m_entries.size()); i += step) {
        Entry& entry = m_entries[static_cast<size_t>(i)];
        if (!entry.widget) {
            makeRow(entry);
            made = true;
        }
        const QList<QWidget*> stops = tabStops(entry.widget);
        if (stops.isEmpty())
            continue;
        if (made)
            place(false);
        stops.first()->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Scrolls to the row; scrolling places the rows again, half a view ahead.
        ensureWidgetVisible(entry.widget, 0, 0);
        event->accept();
        return;
    }
    // No row with a stop that way: the key is still accepted and the focus stays.
    if (made)
        place(false);
    event->accept();
}

bool RowList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const bool handled = QScrollArea::viewportEvent(event);
        // After the scroll area has handled the resize, rows are placed half a view ahead.
        place(true);
        return handled;
    }
    return QScrollArea::viewportEvent(event);
}

void RowList::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    // Each scroll makes the rows coming into view and half a view beyond.
    place(true);
}

} // namespace vorlin
