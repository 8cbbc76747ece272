#pragma once

#include "models/listed_interview.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vorlin {

// The fetched interviews, in the list's order, that the list and the calendar share.
using FetchedInterviews = std::shared_ptr<const QList<ListedInterview>>;

// The positions of the rows that pass, in the fetched order: with outcomes chosen, only rows whose
// outcome is among them; with a search (lower case, used as it is), only rows whose company name,
// round or raw format in lower case contains it.
std::vector<int> filterInterviews(const QList<ListedInterview>& rows, const QSet<QString>& outcomes,
                                  const QString& search);

// The positions of the timed rows by the local date of their moment, each day in the fetched order.
QHash<QDate, std::vector<int>> groupByDate(const QList<ListedInterview>& rows);

} // namespace vorlin
