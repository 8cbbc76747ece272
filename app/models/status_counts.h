#pragma once

#include "core/optional_text.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vorlin {

// The seven pipeline statuses of a company, in pipeline order.
const QStringList& pipelineStatuses();

// Companies per status, by the rule every figure of them follows: a pipeline status counts under
// itself; none, an empty one and any other word count under "Unknown". Made empty it holds no company
// under any word; a server's count starts `uncounted` and holds the words it was counted for.
class StatusCounts {
public:
    static StatusCounts uncounted();

    // The word a company of `status` counts under.
    static QString wordFor(const OptionalText& status);
    static QString unknownWord() { return QStringLiteral("Unknown"); }

    // Adds one company of `status`.
    void add(const OptionalText& status);
    // What the server counted under `word`, and in all.
    void set(const QString& word, int count);
    void setTotal(int total);

    // The count under `word`, 0 for a word no company counts under; a pipeline status or "Unknown" that
    // was not counted is a std::logic_error.
    int countFor(const QString& word) const;
    // Every company; a std::logic_error when not counted.
    int total() const;
    // The companies whose status is not "Interested" (so also those under "Unknown"), and of those the
    // ones whose status is not "Applied".
    int applied() const { return total() - countFor(QStringLiteral("Interested")); }
    int heardBack() const { return applied() - countFor(QStringLiteral("Applied")); }

    bool operator==(const StatusCounts& other) const = default;

private:
    // The pipeline's statuses, then "Unknown".
    std::array<std::optional<int>, 8> m_counts{0, 0, 0, 0, 0, 0, 0, 0};
    std::optional<int> m_total = 0;
};

} // namespace vorlin
