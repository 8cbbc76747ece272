#pragma once

#include "screens/interviews/interview_filters.h"

#include "widgets/rows_view.h"
#include <QAbstractListModel>
#include <QDateTime>
#include <QJsonObject>

#include <QListView>

#include <memory>
#include <vector>

namespace vorlin {

// The shown interviews: positions into a fetch.
class InterviewListModel : public QAbstractListModel {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DetailRole,  // round and format label joined by " • "; empty without both
        WhenRole,    // "E, MMM d • h:mm a" in local time; empty without a time
        NotesRole,   // trimmed; empty without notes
        OutcomeRole, // "pending" without one
        PastRole,    // bool: the moment lies before the present one
    };

    explicit InterviewListModel(QObject* parent);

    void present(FetchedInterviews source, std::vector<int> rows, QDateTime now);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ListedInterview& row(int row) const;
    bool isPast(int row) const;
    // The height of the card of `row`, worked out once per fetched row.
    int cardHeight(int row) const { return m_heights[static_cast<size_t>(m_rows[static_cast<size_t>(row)])]; }

private:
    FetchedInterviews m_source;
    std::vector<int> m_rows;
    std::vector<int> m_heights; // by fetched row
    qint64 m_nowMs = 0;
};

// Interview cards, one per row; a click on a card, or Return or Space on the current card, asks to open its
// interview.
class InterviewListView : public RowsView {
    Q_OBJECT

public:
    // `bottomPadding`: free space after the last card.
    explicit InterviewListView(int bottomPadding, QWidget* parent = nullptr);

    InterviewListModel* interviews() const { return m_model; }
    int bottomPadding() const { return m_bottomPadding; }

    static constexpr int gap = 8;
    static constexpr int topPadding = 4;

signals:
    void openRequested(const QJsonObject& row);

protected:
    int rowHeight(int row, int width, const QStyleOptionViewItem& option) const override;

private:
    InterviewListModel* m_model;
    int m_bottomPadding;
};

} // namespace vorlin
