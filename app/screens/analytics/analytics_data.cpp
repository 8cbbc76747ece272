#include "screens/analytics/analytics_data.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorlin {

namespace {

void add(QList<std::pair<QString, int>>& counts, const QString& word) {
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == word; });
    if (it == counts.end())
        counts.append({word, 1});
    else
        ++it->second;
}

QString wordOf(const QJsonValue& value, const QString& fallback, const char* column) {
    if (value.isNull() || value.isUndefined())
        return fallback;
    if (!value.isString())
        throw std::runtime_error(std::string("The column ") + column + " holds a value that is not text.");
    return value.toString();
}

} // namespace

int AnalyticsData::countFor(const QString& status) const {
    for (const auto& [word, count] : statusCounts)
        if (word == status)
            return count;
    return 0;
}

AnalyticsData analyticsFromRows(const QJsonArray& companies, const QJsonArray& interviews) {
    AnalyticsData data;
    for (const QJsonValue& row : companies) {
        const QString status =
            wordOf(row.toObject().value(QLatin1String("status")), QStringLiteral("Unknown"), "status");
        add(data.statusCounts, status);
        if (status != QLatin1String("Interested")) {
            ++data.applied;
            if (status != QLatin1String("Applied"))
                ++data.heardBack;
        }
    }
    for (const QJsonValue& row : interviews)
        add(data.outcomeCounts,
            wordOf(row.toObject().value(QLatin1String("outcome")), QStringLiteral("pending"), "outcome"));
    return data;
}

double funnelAxisTop(int largestCount) {
    return std::clamp(double(largestCount) + 2, 5.0, 100.0);
}

QString percentText(double share) {
    return QString::number(static_cast<long long>(std::round(share * 100))) + QLatin1Char('%');
}

} // namespace vorlin
