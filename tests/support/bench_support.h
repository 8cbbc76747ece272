#pragma once

// What the benchmark programs share.

#include "app_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <vector>

double median(std::vector<double> values);

// Milliseconds since `timer` started, to the nanosecond.
double msSince(const QElapsedTimer& timer);

// Runs the event loop until `condition` holds, waking as soon as an event comes; throws `what` after
// `timeoutMs`.
void waitUntil(const std::function<bool()>& condition, const char* what, int timeoutMs = 120000);

// The process's resident memory in KiB; -1 when it cannot be read.
qint64 residentKiB();

// Stores `count` companies named "Company <i>" for the fixture's user and returns the stored rows.
QJsonArray storeCompanies(AppFixture& app, int count);

// Stores the dashboard benchmarks' data set for `user`: `count` companies over the five statuses and
// twice as many actions, due from `count` ten-minute steps ago on, every third one completed.
void storeDashboardDataSet(const test_support::BackendApi& api, const test_support::TestUser& user,
                           int count = 1000);

// The dashboard's reads for `userId` at `now`, addressed at `backendUrl`, as its floor makes them: the
// five figures it shows (the two statuses, the week's interviews, the overdue actions and the pending
// offers), each to be counted by the server, then the three sections' rows.
QList<QUrl> dashboardReads(const QString& backendUrl, const QString& userId, const QDateTime& now);

// Analytics' reads as its floor makes them: the companies in all and under each of the funnel's five
// statuses, to be counted by the server, and the interviews' outcomes (to be read in keyset pages).
struct AnalyticsReads {
    QList<QUrl> counts;
    QUrl outcomes;
};
AnalyticsReads analyticsReads(const QString& backendUrl, const QString& userId);

// A benchmark's main: makes the application, runs `run` with the count of runs given as the first
// argument (60 when none) and reports what it throws under `name`.
int benchMain(int argc, char** argv, const char* name, const std::function<int(int runs)>& run);
