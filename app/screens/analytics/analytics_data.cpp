/*
 * Turns a user's company status counts and interview rows into AnalyticsData, and works out the
 * funnel chart's axis scale and percentage text. fetchAnalytics starts both repository requests
 * before awaiting either, then analyticsFrom tallies the interview outcomes. The axis helpers
 * chain: funnelAxisTop gives the top, and funnelTickStep and funnelGridStep derive their spacings
 * from it.
 */
#include "screens/analytics/analytics_data.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorlin {

namespace {

// A linear search keeps entries in the order each word first appears. For example, pending,
// rejected, pending gives pending 2 then rejected 1.
void add(QList<std::pair<QString, int>>& counts, const QString& word) {
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == word; });
    if (it == counts.end())
        counts.append({word, 1});
    else
        ++it->second;
}

// A null or missing outcome counts as pending. The throw propagates out of analyticsFrom and fails
// the whole fetchAnalytics task.
QString outcomeOf(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("pending");
    if (!value.isString())
        throw std::runtime_error("The column outcome holds a value that is not text.");
    return value.toString();
}

} // namespace

const QStringList& funnelStatuses() {
    static const QStringList statuses = pipelineStatuses().mid(0, 5);
    return statuses;
}

AnalyticsData analyticsFrom(StatusCounts statusCounts, const QJsonArray& interviews) {
    AnalyticsData data;
    data.statusCounts = std::move(statusCounts);
    for (const QJsonValue& row : interviews)
        add(data.outcomeCounts, outcomeOf(row.toObject().value(QLatin1String("outcome"))));
    return data;
}

QCoro::Task<AnalyticsData> fetchAnalytics(std::shared_ptr<CompanyRepository> companies,
                                          std::shared_ptr<InterviewRepository> interviews, QString userId) {
    // Sent together: the funnel's counts and the outcomes.
    QCoro::Task<StatusCounts> counts = companies->countStatuses(userId, funnelStatuses(), true);
    // Both tasks exist before the first co_await, so the two requests are in flight at once rather
    // than one after the other.
    QCoro::Task<QJsonArray> outcomes = interviews->fetchOutcomes(userId);
    StatusCounts statusCounts = co_await counts;
    co_return analyticsFrom(std::move(statusCounts), co_await outcomes);
}

double funnelAxisTop(int largestCount) {
    return std::max(double(largestCount) + 2, 5.0);
}

int funnelTickStep(double top) {
    // Up to a top of 100 as the axis always was: 1, 5, 10 or 20.
    if (top <= 10)
        return 1;
    if (top <= 25)
        return 5;
    if (top <= 50)
        return 10;
    if (top <= 100)
        return 20;
    // Above 100 the loop tries 10, 20, 50, 100, 200 and so on, and takes the first step with at
    // most five intervals. For a top of 150, 150/10 = 15 and 150/20 = 7.5 are too many, while
    // 150/50 = 3 fits, so the step is 50.
    for (double magnitude = 10;; magnitude *= 10)
        for (const int times : {1, 2, 5})
            if (top / (magnitude * times) <= 5)
                return static_cast<int>(magnitude * times);
}

int funnelGridStep(double top) {
    return top <= 100 ? 1 : funnelTickStep(top) / 5;
}

QString percentText(double share) {
    return QString::number(static_cast<long long>(std::round(share * 100))) + QLatin1Char('%');
}

} // namespace vorlin
