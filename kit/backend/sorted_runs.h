#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kit::backend {

// Entries that come in runs (the pages of a read), put in order by `Before` (a strict weak order): each
// run is sorted when it ends, and the runs are merged once at the end, equal entries keeping the order
// they came in.
template <class Entry, class Before> class SortedRuns {
public:
    explicit SortedRuns(Before before)
        : m_before(std::move(before)) {}

    void clear() {
        m_entries.clear();
        m_runEnds.clear();
    }
    void reserve(std::size_t size) { m_entries.reserve(size); }
    void add(Entry entry) { m_entries.push_back(std::move(entry)); }
    // The entries added since the last run end a run.
    void endRun() {
        const std::size_t start = m_runEnds.empty() ? 0 : m_runEnds.back();
        if (start == m_entries.size())
            return;
        std::stable_sort(m_entries.begin() + std::ptrdiff_t(start), m_entries.end(), m_before);
        m_runEnds.push_back(m_entries.size());
    }
    // Every entry in order; the runs are gone after.
    std::vector<Entry> take() {
        endRun();
        // neighbouring runs merged pairwise until one is left
        while (m_runEnds.size() > 1) {
            std::vector<std::size_t> merged;
            std::size_t start = 0;
            for (std::size_t i = 0; i < m_runEnds.size(); i += 2) {
                if (i + 1 < m_runEnds.size()) {
                    std::inplace_merge(m_entries.begin() + std::ptrdiff_t(start),
                                       m_entries.begin() + std::ptrdiff_t(m_runEnds[i]),
                                       m_entries.begin() + std::ptrdiff_t(m_runEnds[i + 1]), m_before);
                    merged.push_back(m_runEnds[i + 1]);
                } else {
                    merged.push_back(m_runEnds[i]);
                }
                start = merged.back();
            }
            m_runEnds = std::move(merged);
        }
        m_runEnds.clear();
        return std::move(m_entries);
    }

private:
    Before m_before;
    std::vector<Entry> m_entries;
    std::vector<std::size_t> m_runEnds;
};

} // namespace kit::backend
