#pragma once

#include "widgets/load_failure.h"
#include "widgets/row_list.h"

#include <state/consumer.h>

#include <QList>
#include <QMargins>
#include <QString>

class QStackedWidget;

namespace kit::ui {
class RefreshableArea;
} // namespace kit::ui

namespace vorlin {

// The page of a list whose rows are whole widgets (a company's tab, a profile entry tab; see RowList
// for why): one stack of parts, a centred ring while the rows load, and the rows in a RowList that
// keeps each unchanged row's widget and the scroll position when new rows come; pulling the rows down
// (or F5) fetches them again when the page is refreshable; a failed load shows the failure with "Retry".
// The page adds its own empty part. Named after `name`: "<name>Tab", "<name>Loading", "<name>Error"
// (its button "<name>Retry" unless the failure's setup names it), "<name>List" and, when refreshable,
// "<name>Refreshable".
class RowListPage : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    struct Setup {
        QString name;
        QMargins rowMargins;
        bool refreshable = false;
        // The failure's look and words; its name is filled in.
        LoadFailure::Setup failure = {};
    };

    RowListPage(const Setup& setup, QWidget* parent = nullptr);

protected:
    // The user asked for the rows again (a retry, a pull): invalidate their provider.
    virtual void reload() = 0;
    // No rows to show.
    virtual void showEmpty() = 0;
    // A part was shown (the floating controls follow).
    virtual void partShown(QWidget* part) { Q_UNUSED(part); }

    void addPart(QWidget* part);
    void showPart(QWidget* part);
    QWidget* shownPart() const;
    void showLoading();
    void showError(const QString& error);
    // Shows `rows` in place of those shown (rows that did not change keep their widgets); the scroll
    // position stays. None shows the empty part.
    void showRows(QList<RowList::Row> rows);
    // Shows a list provider's state: the ring, the failure (also over stale rows, unless
    // `keepRowsOnFailure`), or a row per record made by `makeRow`; `shapeOf`, when given, names the
    // records whose rows are equally high.
    template <typename T, typename MakeRow>
    void showList(const kit::state::AsyncValue<QList<T>>& state, MakeRow makeRow,
                  std::function<QString(const T&)> shapeOf = {}, bool keepRowsOnFailure = false) {
        if (state.hasError() && !(keepRowsOnFailure && state.hasValue())) {
            showError(state.errorText());
        } else if (!state.hasValue()) {
            showLoading();
        } else {
            QList<RowList::Row> rows;
            rows.reserve(state.value().size());
            for (const T& row : state.value())
                rows << recordRow(row, makeRow, shapeOf ? shapeOf(row) : QString());
            showRows(std::move(rows));
        }
    }
    RowList* rowList() const { return m_rows; }
    // The part the rows are shown in (the refreshable area, or the list itself).
    QWidget* rowsPart() const;

private:
    QStackedWidget* m_body;
    QWidget* m_loading;
    LoadFailure* m_failure;
    RowList* m_rows;
    kit::ui::RefreshableArea* m_refreshable = nullptr;
};

} // namespace vorlin
