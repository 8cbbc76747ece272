#include "screens/interviews/interview_filters.h"

#include "core/dates.h"
#include "core/json_row.h"
#include "core/labels.h"

#include <QLocale>
#include <QStringList>

namespace vorlin {

std::shared_ptr<const IndexedInterviews> indexInterviews(const QList<QJsonObject>& rows) {
    auto index = std::make_shared<IndexedInterviews>();
    index->rows = rows;
    const auto n = static_cast<size_t>(rows.size());
    index->outcome.reserve(n);
    index->searchText.reserve(n);
    index->moment.reserve(n);
    index->title.reserve(n);
    index->detail.reserve(n);
    index->when.reserve(n);
    index->notes.reserve(n);
    const QLocale& us = dates::usLocale();
    for (const QJsonObject& row : rows) {
        index->outcome.push_back(textOf(row, QStringLiteral("outcome")).value_or(QStringLiteral("pending")));
        const QJsonObject company = row.value(QLatin1String("companies")).toObject();
        const std::optional<QString> name = textOf(company, QStringLiteral("name"));
        const std::optional<QString> round = textOf(row, QStringLiteral("round"));
        const std::optional<QString> format = textOf(row, QStringLiteral("format"));
        index->searchText.emplace_back(
            SearchText{name.value_or(QString()), round.value_or(QString()), format.value_or(QString())});
        index->title.push_back(name.value_or(QStringLiteral("\u2014")));
        QStringList detail;
        if (round)
            detail << *round;
        if (format)
            detail << interviewFormatLabels().label(*format);
        index->detail.push_back(detail.join(QStringLiteral(" \u2022 ")));
        index->notes.push_back(textOf(row, QStringLiteral("notes")).value_or(QString()).trimmed());
        std::optional<QDateTime> moment;
        if (const std::optional<QString> scheduled = textOf(row, QStringLiteral("scheduled_at")))
            if (const std::optional<QDateTime> parsed = dates::parseIso(*scheduled))
                moment = parsed->toLocalTime();
        index->when.push_back(moment ? us.toString(*moment, QStringLiteral("ddd, MMM d \u2022 h:mm AP"))
                                     : QString());
        index->moment.push_back(moment);
    }
    return index;
}

std::vector<int> filterInterviews(const IndexedInterviews& index, const QSet<QString>& outcomes,
                                  const QString& search) {
    std::vector<int> kept;
    kept.reserve(static_cast<size_t>(index.rows.size()));
    // The chosen outcomes are few: compared directly, with no hash of each row's outcome.
    const QStringList wanted(outcomes.begin(), outcomes.end());
    for (int i = 0; i < index.rows.size(); ++i) {
        const auto k = static_cast<size_t>(i);
        if (!wanted.isEmpty() && !wanted.contains(index.outcome[k]))
            continue;
        if (!index.searchText[k].contains(search))
            continue;
        kept.push_back(i);
    }
    return kept;
}

QHash<QDate, std::vector<int>> groupByDate(const IndexedInterviews& index) {
    QHash<QDate, std::vector<int>> days;
    for (int i = 0; i < index.rows.size(); ++i)
        if (const std::optional<QDateTime>& moment = index.moment[static_cast<size_t>(i)])
            days[moment->date()].push_back(i);
    return days;
}

} // namespace vorlin
