/*
 * Sorts companies into eight slots, the seven pipeline statuses in order and then "Unknown", with
 * a total beside them. `add` folds a status into its slot through `wordFor` and `slotOf`, while
 * `set` and `setTotal` store figures a server counted. Every read goes through `countedValue`,
 * which turns a slot left empty by `uncounted` into a std::logic_error.
 */
#include "models/status_counts.h"

#include <stdexcept>

namespace vorlin {

namespace {

// The slot of `word` in the counts; -1 for a word that is neither a pipeline status nor "Unknown".
int slotOf(const QString& word) {
    // Indices follow pipelineStatuses(): "Interested" is 0 and "Closed" is 6, so "Unknown" lands
    // on 7, the list's size and the last of the eight slots.
    const qsizetype at = pipelineStatuses().indexOf(word);
    if (at >= 0)
        return static_cast<int>(at);
    return word == StatusCounts::unknownWord() ? static_cast<int>(pipelineStatuses().size()) : -1;
}

int countedValue(const std::optional<int>& count, const QString& what) {
    if (!count)
        throw std::logic_error("the companies were not counted " + what.toStdString());
    return *count;
}

} // namespace

const QStringList& pipelineStatuses() {
    static const QStringList statuses{QStringLiteral("Interested"),     QStringLiteral("Applied"),
                                      QStringLiteral("In Contact"),     QStringLiteral("Interviewing"),
                                      QStringLiteral("Offer Received"), QStringLiteral("Rejected"),
                                      QStringLiteral("Closed")};
    return statuses;
}

StatusCounts StatusCounts::uncounted() {
    StatusCounts counts;
    // Every slot and the total become empty, unlike a default-built object whose slots start at
    // zero.
    counts.m_counts.fill(std::nullopt);
    counts.m_total.reset();
    return counts;
}

QString StatusCounts::wordFor(const OptionalText& status) {
    if (status && pipelineStatuses().contains(*status))
        return *status;
    return unknownWord();
}

void StatusCounts::add(const OptionalText& status) {
    // wordFor only yields a pipeline status or "Unknown", so slotOf never gives -1 here; a missing
    // status, "" and "Hired" all go to slot 7.
    std::optional<int>& count = m_counts[static_cast<size_t>(slotOf(wordFor(status)))];
    // value_or(0) lets an uncounted slot take an addition too, starting it at 1.
    count = count.value_or(0) + 1;
    m_total = m_total.value_or(0) + 1;
}

void StatusCounts::set(const QString& word, int count) {
    const int slot = slotOf(word);
    if (slot < 0)
        throw std::logic_error("no companies count under " + word.toStdString());
    m_counts[static_cast<size_t>(slot)] = count;
}

void StatusCounts::setTotal(int total) {
    m_total = total;
}

int StatusCounts::countFor(const QString& word) const {
    const int slot = slotOf(word);
    if (slot < 0)
        return 0;
    return countedValue(m_counts[static_cast<size_t>(slot)], QStringLiteral("under ") + word);
}

int StatusCounts::total() const {
    return countedValue(m_total, QStringLiteral("in all"));
}

} // namespace vorlin
