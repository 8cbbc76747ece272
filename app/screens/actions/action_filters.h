#pragma once

#include "models/action_item.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace vorlin {

// The chips of the actions list, in chip order; the indices are what actionFilterIndicesProvider holds.
enum class ActionFilter { pending = 0, overdue = 1, completed = 2 };

// The filters at those chip positions; indices outside the three are ignored.
QSet<ActionFilter> filtersFromIndices(const QSet<int>& indices);

// Not completed, with a due moment before `now`.
bool isOverdue(const ActionItem& action, const QDateTime& now);

// The fetched list with what filtering compares worked out once.
struct IndexedActions {
    QList<ActionWithCompany> items;
    // The items' search texts side by side, so that a search reads them in one run through memory: item
    // k's starts at textStarts[k], the next one's at textStarts[k + 1].
    QString searchTexts;
    std::vector<qsizetype> textStarts;
    QStringView searchText(size_t k) const {
        return QStringView(searchTexts).sliced(textStarts[k], textStarts[k + 1] - textStarts[k]);
    }
    std::vector<qint64> dueMs; // only for dated items
    // What the filters read of each item, kept beside it so that a filter change reads no item.
    std::vector<char> completed;
    std::vector<char> dated;
};
std::shared_ptr<const IndexedActions> indexActions(const QList<ActionWithCompany>& items);

// The positions of the items that pass, in the fetched order. An item passes when no filter is chosen
// or one chosen filter holds for it, and when `search` (already lower case, used as it is) is empty or
// found in its title or company name in lower case.
std::vector<int> applyActionFilter(const IndexedActions& index, const QSet<ActionFilter>& filters,
                                   const QString& search, const QDateTime& now);

} // namespace vorlin
