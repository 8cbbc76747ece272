/*
 * Turns chip positions into filters. It works out once, for each fetched action, the values that
 * filtering needs, so that a chip or search change reads only flat arrays. indexActions packs the
 * search texts into one string with start offsets and copies completion and due moments;
 * applyActionFilter then walks those arrays and returns the positions of the items that pass.
 */
#include "screens/actions/action_filters.h"

namespace vorlin {

QSet<ActionFilter> filtersFromIndices(const QSet<int>& indices) {
    QSet<ActionFilter> filters;
    // For example, indices {0, 2, 5} give pending and completed; 5 is dropped.
    for (int index : indices)
        if (index >= 0 && index <= 2)
            filters.insert(static_cast<ActionFilter>(index));
    return filters;
}

bool isOverdue(const ActionItem& action, const QDateTime& now) {
    return !action.completed && action.dueDate && *action.dueDate < now;
}

std::shared_ptr<const IndexedActions> indexActions(const QList<ActionWithCompany>& items) {
    auto index = std::make_shared<IndexedActions>();
    index->items = items;
    const auto n = static_cast<size_t>(items.size());
    qsizetype length = 0;
    for (const ActionWithCompany& item : items)
        length += item.searchText.text().size();
    // The lengths are summed first so that searchTexts is allocated once.
    index->searchTexts.reserve(length);
    index->textStarts.reserve(n + 1);
    index->dueMs.reserve(n);
    index->completed.reserve(n);
    index->dated.reserve(n);
    for (const ActionWithCompany& item : items) {
        index->textStarts.push_back(index->searchTexts.size());
        index->searchTexts.append(item.searchText.text());
        index->completed.push_back(item.action.completed);
        index->dated.push_back(item.action.dueDate.has_value());
        // Undated items store 0, which is never read, because `late` also requires `dated`.
        index->dueMs.push_back(item.action.dueDate ? item.action.dueDate->toMSecsSinceEpoch() : 0);
    }
    // The closing offset lets searchText(k) read textStarts[k + 1] for the last item too.
    index->textStarts.push_back(index->searchTexts.size());
    return index;
}

std::vector<int> applyActionFilter(const IndexedActions& index, const QSet<ActionFilter>& filters,
                                   const QString& search, const QDateTime& now) {
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const bool pending = filters.contains(ActionFilter::pending);
    const bool overdue = filters.contains(ActionFilter::overdue);
    const bool completed = filters.contains(ActionFilter::completed);
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(index.items.size()));
    for (int i = 0; i < index.items.size(); ++i) {
        const auto k = static_cast<size_t>(i);
        if (!filters.isEmpty()) {
            const bool done = index.completed[k];
            // The same rule as isOverdue, but on milliseconds: an item due exactly at `now` is not
            // late.
            const bool late = !done && index.dated[k] && index.dueMs[k] < nowMs;
            // Chosen filters combine with OR. For example, with pending and overdue both chosen,
            // every unfinished item passes.
            const bool keep = (pending && !done) || (overdue && late) || (completed && done);
            if (!keep)
                continue;
        }
        if (!SearchText::contains(index.searchText(k), search))
            continue;
        rows.push_back(i);
    }
    return rows;
}

} // namespace vorlin
