#pragma once

#include "models/status_counts.h"
#include "repositories/company_repository.h"
#include "repositories/interview_repository.h"

#include <QCoro/QCoroTask>

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace vorlin {

// The figures of one user's search.
struct AnalyticsData {
    // Companies under each funnel status, and in all (which gives applied and heard back).
    StatusCounts statusCounts;
    // Interviews per outcome ("pending" without one), in the order the words were first met.
    QList<std::pair<QString, int>> outcomeCounts;

    int countFor(const QString& status) const { return statusCounts.countFor(status); }
    int applied() const { return statusCounts.applied(); }
    int heardBack() const { return statusCounts.heardBack(); }
};

// The statuses the funnel draws: the pipeline's first five.
const QStringList& funnelStatuses();

// The figures of `statusCounts` and of the `interviews` rows (their "outcome"). An outcome that is
// neither text nor null throws.
AnalyticsData analyticsFrom(StatusCounts statusCounts, const QJsonArray& interviews);

// The user's figures: the funnel's counts by the server and the outcomes read, sent together.
QCoro::Task<AnalyticsData> fetchAnalytics(std::shared_ptr<CompanyRepository> companies,
                                          std::shared_ptr<InterviewRepository> interviews, QString userId);

// The top of the funnel's value axis: the largest count plus 2, at least 5.
double funnelAxisTop(int largestCount);
// The spacing of the axis's labelled ticks for a top of `top`: up to 100 every 1, 5, 10 or 20; above,
// the least of 1, 2 or 5 times a power of ten that shows at most six labels.
int funnelTickStep(double top);
// The spacing of the grid lines: every unit up to 100, above a fifth of the tick spacing.
int funnelGridStep(double top);

// A share of 0 to 1 as a whole percentage, halves away from zero ("67%").
QString percentText(double share);

} // namespace vorlin
