#pragma once

#include "core/search_text.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorlin {

// The fetched interview rows with what filtering, grouping and the tiles need worked out once.
struct IndexedInterviews {
    QList<QJsonObject> rows;
    std::vector<QString> outcome; // "pending" when the row has none
    // the company's name, the round and the raw format
    std::vector<SearchText> searchText;
    // The moment in local time; none without a readable `scheduled_at`.
    std::vector<std::optional<QDateTime>> moment;
    // What a tile shows: the company's name ("—" without one), the round and format line, the local
    // time line and the trimmed notes, each empty when the row lacks it.
    std::vector<QString> title;
    std::vector<QString> detail;
    std::vector<QString> when;
    std::vector<QString> notes;
};
std::shared_ptr<const IndexedInterviews> indexInterviews(const QList<QJsonObject>& rows);

// The positions of the rows that pass, in the fetched order: with outcomes chosen, only rows whose
// outcome is among them; with a search (lower case, used as it is), only rows whose company name,
// round or raw format in lower case contains it.
std::vector<int> filterInterviews(const IndexedInterviews& index, const QSet<QString>& outcomes,
                                  const QString& search);

// The positions of the timed rows by the local date of their moment, each day in the fetched order.
QHash<QDate, std::vector<int>> groupByDate(const IndexedInterviews& index);

} // namespace vorlin
