#pragma once

#include "widgets/rows_view.h"
#include <QAbstractListModel>

#include <QListView>

#include <QMargins>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class QPainter;

namespace vorlin {

class VorlinColors;

// Return, Enter or Space on the current row of `view` emits the view's clicked() for it, as a click on
// the row does; true when it did (the event is then accepted).
bool openCurrentRowOnEnter(QAbstractItemView* view, QKeyEvent* event);

// Runs `reset` (which presents new rows to `view`'s model) and keeps the current row, found again by
// `keyRole` when its rows give one (else by its position), and the scroll position.
void presentKeepingPlace(QListView* view, int keyRole, const std::function<void()>& reset);

// The shown rows of a painted list: how many there are and each one's values by role (the display role
// is the row's main text, which tests and screen readers read).
class PaintedListModel : public QAbstractListModel {
public:
    using Data = std::function<QVariant(int row, int role)>;

    explicit PaintedListModel(QObject* parent = nullptr)
        : QAbstractListModel(parent) {}

    void present(int count, Data data);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int m_count = 0;
    Data m_data;
};

// A list whose rows are painted by callbacks over the records the screen holds, so that no widget is
// made per row. A click on a row, or Return, Enter or Space on the current row, emits
// QListView::clicked; the arrow keys move the current row, which is painted as hovered while the list
// has focus and ringed in the theme's focus colour. A right click or the Menu
// key asks for the row's menu. Presenting new rows keeps the current row (found again by its KeyRole,
// when the rows give one) and the scroll position.
class PaintedListView : public RowsView {
public:
    // The role that names a row's record, so that the current row is found again after new rows.
    static constexpr int KeyRole = Qt::UserRole + 900;

    struct Rows {
        int count = 0;
        PaintedListModel::Data data;
        // The height of a row at the list's width.
        std::function<int(int row, int width)> height;
        std::function<void(QPainter& painter, const QRect& rect, int row, bool hovered)> paint;
        // For rows drawn as cards: where the card of `row` lies inside the rect it is painted in. The
        // card is ringed when focused, and a release outside it is no tap on the row.
        std::function<QRect(const QRect& rect, int row)> card;
        // When every row is as high (before the rooms above the first and below the last): that height.
        int uniformHeight = 0;
        // For rows drawn as parts of one card (no card each): the pointer marks a row only while it is on
        // the row's card, and the focused row is ringed inside it.
        bool joinedCards = false;
    };

    explicit PaintedListView(QWidget* parent = nullptr);

    void present(Rows rows);

    // Shows one row per card: `data(card, role)` answers the model, `height(card)` sizes the row and
    // `paint(painter, rect, card, hovered, palette)` draws it in the list's palette.
    template <class Card, class Data, class Height, class Paint>
    void presentCards(std::vector<Card> cards, Data data, Height height, Paint paint,
                      std::optional<QMargins> card = std::nullopt) {
        auto shared = std::make_shared<const std::vector<Card>>(std::move(cards));
        Rows rows;
        rows.count = static_cast<int>(shared->size());
        rows.data = [shared, data](int row, int role) {
            return data((*shared)[static_cast<size_t>(row)], role);
        };
        rows.height = [shared, height](int row, int) { return height((*shared)[static_cast<size_t>(row)]); };
        rows.paint = [shared, paint, this](QPainter& painter, const QRect& rect, int row, bool hovered) {
            paint(painter, rect, (*shared)[static_cast<size_t>(row)], hovered, colors());
        };
        if (card)
            rows.card = [margins = *card](const QRect& rect, int) { return rect.marginsRemoved(margins); };
        present(std::move(rows));
    }
    // Shows `shown` of the cards (positions into them), which are kept as they are.
    template <class Card, class Data, class Height, class Paint>
    void presentShown(std::shared_ptr<const std::vector<Card>> cards,
                      std::shared_ptr<const std::vector<int>> shown, Data data, Height height, Paint paint,
                      std::optional<QMargins> card = std::nullopt) {
        Rows rows;
        rows.count = static_cast<int>(shown->size());
        rows.data = [cards, shown, data](int row, int role) {
            return data((*cards)[static_cast<size_t>((*shown)[static_cast<size_t>(row)])], role);
        };
        rows.height = [cards, shown, height](int row, int) {
            return height((*cards)[static_cast<size_t>((*shown)[static_cast<size_t>(row)])]);
        };
        rows.paint = [cards, shown, paint, this](QPainter& painter, const QRect& rect, int row,
                                                 bool hovered) {
            paint(painter, rect, (*cards)[static_cast<size_t>((*shown)[static_cast<size_t>(row)])], hovered,
                  colors());
        };
        if (card)
            rows.card = [margins = *card](const QRect& rect, int) { return rect.marginsRemoved(margins); };
        present(std::move(rows));
    }
    PaintedListModel* rows() const { return m_model; }
    // Free space below the last row (room for a floating button).
    void setEndRoom(int room) { m_endRoom = room; }
    int endRoom() const { return m_endRoom; }
    // Space above the first row.
    void setStartRoom(int room) { m_startRoom = room; }
    int startRoom() const { return m_startRoom; }
    const Rows& painted() const { return m_rows; }
    // The rect a row is painted in: its visual rect without the rooms above the first and below the last.
    QRect paintedRect(const QRect& itemRect, int row) const;
    // The active palette of the tokens.
    const VorlinColors& colors() const;
    // The row pressed on (on its card, for rows drawn as cards) while the button is down; else -1.
    int pressedRow() const { return m_pressed.isValid() ? m_pressed.row() : -1; }

protected:
    int rowHeight(int row, int width, const QStyleOptionViewItem& option) const override;
    int middleRowHeight(int width) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool onCard(const QModelIndex& index, const QPoint& point) const;
    void setPressed(const QModelIndex& index);

    PaintedListModel* m_model;
    Rows m_rows;
    int m_endRoom = 0;
    int m_startRoom = 0;
    QPersistentModelIndex m_pressed;
};

} // namespace vorlin
