#pragma once

#include "core/vorlin_colors.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;
class QPushButton;
class QStackedWidget;

namespace kit::ui {
class RefreshableArea;
} // namespace kit::ui

namespace vorlin {

class EmptyState;
class LoadFailure;
class PaintedListView;
class StyledText;

// The body of every list: a centred ring while the rows load, the failure's text with "Retry", the
// empty state, the state of no match for the filters, and the rows (under their count line, when the
// list shows one) in one painted list that pulling down, F5 or Ctrl+R fetches again. The floating add
// button, when the list has one, sits at the bottom right and comes after the list in Tab order.
// Its parts are named after `name`: "<name>Body" (the stack), "<name>Loading", "<name>Failure" (its
// button "<name>Retry"), "<name>Empty", "<name>NoMatches", "<name>Rows" (or `rowsName`), "<name>Count",
// "<name>List" and "<name>Refreshable". All but the ring are made on first need.
class ListPage : public QWidget {
    Q_OBJECT

public:
    struct Empty {
        QString icon;
        QString title;
        QString message;
        // With a label, the state's button runs the page's add.
        QString actionLabel;
    };

    struct Count {
        QString singular;
        QString plural;
        QMargins margins{16, 12, 16, 8};
        // Shown only while some records do not pass ("3 of 12 companies"), not when all do.
        bool onlyWhenNarrowed = false;
        // The text's colour; none for the small body style's own.
        std::optional<VorlinColors::Token> color = VorlinColors::ink3Token;
    };

    struct Setup {
        QString name;
        // The page of the rows, when it is not "<name>Rows".
        QString rowsName;
        Empty empty;
        std::optional<Empty> noMatches;
        // With the no-match state's label: what its button does (clearing the filters).
        std::function<void()> clearFilters;
        // Without one the rows' page is the refreshable list itself.
        std::optional<Count> count;
        int startRoom = 0;
        int endRoom = 0;
        // Fetches the rows again (the retry, the pull and F5).
        std::function<void()> refresh;
        // The add button's and the empty state's action.
        std::function<void()> add;
        // A list of the screen's own view class in place of the painted list.
        std::function<QListView*(QWidget* parent)> makeView;
        // A failure page of the screen's own (which offers its own retry, and is named "<name>Failure")
        // in place of the "Error: " text with "Retry".
        std::function<QWidget*(QWidget* parent)> makeFailure;
    };

    explicit ListPage(Setup setup, QWidget* parent = nullptr);

    // Made on first need, with the rest of the rows' part of the page; null when the list is of the
    // screen's own view class.
    PaintedListView* list();
    QListView* view();
    // A page of the screen's own (a calendar) beside the list's states, shown by showPage.
    void addPage(QWidget* page);
    void showPage(QWidget* page);
    // Makes the parts besides the ring; the page does so itself when it first shows one.
    void ensureContent();

    void showLoading();
    // "Error: " and `error`, with "Retry".
    void showError(const QString& error);
    // The rows have been presented to the list: shows them with their count, or the empty state (no
    // records) or no match (records, none passing). With `filtered` given, no match shows when it is true,
    // whether there are records or not.
    void showRows(int shown, int total, std::optional<bool> filtered = std::nullopt);

    // A floating button over the page's bottom right corner, after the list in Tab order.
    void setFloatingButton(QPushButton* button);
    QPushButton* floatingButton() const { return m_fab; }
    QStackedWidget* body() const { return m_body; }
    EmptyState* emptyState();
    QString shownPart() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFloatingButton();

    Setup m_setup;
    QStackedWidget* m_body;
    QWidget* m_loading;
    LoadFailure* m_failure = nullptr;
    QWidget* m_ownFailure = nullptr;
    QWidget* m_rows = nullptr;
    StyledText* m_count = nullptr;
    kit::ui::RefreshableArea* m_refreshable = nullptr;
    QListView* m_list = nullptr;
    EmptyState* m_empty = nullptr;
    EmptyState* m_noMatches = nullptr;
    QPushButton* m_fab = nullptr;
};

} // namespace vorlin
