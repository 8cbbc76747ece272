/*
 * Helpers shared by the benchmark programs. They fill the backend with large data sets through
 * bulk REST inserts, rebuild the exact request URLs the dashboard and analytics pages make, and
 * provide timing, memory and event-loop waiting tools. benchMain creates the QApplication before
 * any of this runs, so the fixtures and widgets have one to use.
 */
#include "bench_support.h"

#include "core/dates.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

// The vector is sorted in place, which is why it is taken by value. For even sizes this is the
// upper middle: {1,2,3,4} gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// This reads Linux's /proc. A line "VmRSS:   12345 kB" gives "12345 kB" after the label and
// trimming, and its first word is 12345.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QJsonArray storeCompanies(AppFixture& app, int count) {
    QJsonArray companies;
    for (int i = 0; i < count; ++i)
        companies.append(QJsonObject{{"user_id", app.user().id},
                                     {"name", QStringLiteral("Company %1").arg(i)},
                                     {"created_at", localStamp()},
                                     {"updated_at", localStamp()}});
    // All rows go in a single POST with an array body. return=representation brings back the
    // stored rows with their ids.
    const auto stored = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, companies,
                                           {{"Prefer", "return=representation"}});
    if (stored.status != 201)
        throw std::runtime_error("storing the companies failed: " + stored.body.toStdString());
    return stored.array();
}

void storeDashboardDataSet(const test_support::BackendApi& api, const test_support::TestUser& user,
                           int count) {
    const QStringList statuses{"Interested", "Applied", "In Contact", "Interviewing", "Offer Received"};
    const auto store = [&](const char* table, const QJsonArray& rows, const char* prefer) {
        const auto response = api.sendJson("POST", QStringLiteral("/rest/v1/") + table, user.accessToken,
                                           rows, {{"Prefer", prefer}});
        if (response.status != 201)
            throw std::runtime_error(std::string("storing ") + table +
                                     " failed: " + response.body.toStdString());
        return response.array();
    };
    // Rows are sent in batches of at most 1000, so 2500 companies take batches of 1000, 1000 and
    // 500.
    for (int start = 0; start < count; start += 1000) {
        const int size = std::min(1000, count - start);
        QJsonArray companies;
        for (int i = start; i < start + size; ++i)
            companies.append(QJsonObject{{"user_id", user.id},
                                         {"name", QStringLiteral("Company %1").arg(i)},
                                         {"status", statuses[i % 5]},
                                         {"created_at", localStamp()},
                                         {"updated_at", localStamp(-i)}});
        // The stored rows come back in the order they were sent, and ids[j] is taken as the id of
        // the j-th company of this batch.
        const QJsonArray ids = store("companies", companies, "return=representation");
        // two actions per company
        for (int half = 0; half < 2; ++half) {
            QJsonArray rows;
            for (int j = 0; j < size; ++j) {
                // Action numbers continue across batches. With count 2500 the first batch gives
                // 0–999 and 1000–1999, and the second starts at 2000, because each full batch
                // before it used 2×1000 numbers.
                const int i = start * 2 + half * size + j;
                rows.append(QJsonObject{{"user_id", user.id},
                                        {"company_id", ids[j].toObject()["id"]},
                                        {"title", QStringLiteral("Action %1").arg(i)},
                                        {"due_date", localStamp((i - count) * 600)},
                                        {"completed", i % 3 == 0},
                                        {"created_at", localStamp()}});
            }
            // return=minimal, because the action rows are not needed back.
            store("action_items", rows, "return=minimal");
        }
    }
}

namespace {

QUrl restUrl(const QString& backendUrl, const QString& table,
             const QList<std::pair<QString, QString>>& query) {
    QByteArray text;
    for (const auto& [name, value] : query)
        text += (text.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name, "*(),") + '=' +
                QUrl::toPercentEncoding(value, "*(),:");
    return QUrl::fromEncoded(backendUrl.toUtf8() + "/rest/v1/" + table.toUtf8() + '?' + text);
}

} // namespace

AnalyticsReads analyticsReads(const QString& backendUrl, const QString& userId) {
    const QString user = QStringLiteral("eq.") + userId;
    AnalyticsReads reads;
    // The total count comes first, then one count per status, which gives six URLs in that order.
    reads.counts.append(restUrl(backendUrl, QStringLiteral("companies"), {{"user_id", user}}));
    for (const char* status : {"Interested", "Applied", "In Contact", "Interviewing", "Offer Received"})
        reads.counts.append(restUrl(backendUrl, QStringLiteral("companies"),
                                    {{"user_id", user}, {"status", QStringLiteral("eq.") + status}}));
    reads.outcomes = restUrl(backendUrl, QStringLiteral("interviews"),
                             {{"select", "outcome,created_at,id"}, {"user_id", user}, {"order", "id.asc"}});
    return reads;
}

QList<QUrl> dashboardReads(const QString& backendUrl, const QString& userId, const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    // This goes back (dayOfWeek − 1) whole days, to Monday: on a Wednesday, two days.
    const QDateTime weekStart = local.addSecs(-(local.date().dayOfWeek() - 1) * 24 * 60 * 60);
    const QDateTime weekEnd = weekStart.addSecs(7 * 24 * 60 * 60);
    // Due dates are compared with a local-time stamp, while interview times are compared in UTC.
    const QString localNow = vorlin::dates::toIso(local);
    const auto read = [&](const QString& table, const QList<std::pair<QString, QString>>& query) {
        return restUrl(backendUrl, table, query);
    };
    const QString user = QStringLiteral("eq.") + userId;
    return {
        read(QStringLiteral("companies"), {{"user_id", user}, {"status", "eq.Interviewing"}}),
        read(QStringLiteral("companies"), {{"user_id", user}, {"status", "eq.In Contact"}}),
        read(QStringLiteral("interviews"),
             {{"select", "*"},
              {"user_id", user},
              {"scheduled_at", "gte." + vorlin::dates::toIso(weekStart.toUTC())},
              {"scheduled_at", "lt." + vorlin::dates::toIso(weekEnd.toUTC())}}),
        read(QStringLiteral("action_items"),
             {{"select", "*"}, {"user_id", user}, {"completed", "eq.false"}, {"due_date", "lt." + localNow}}),
        read(QStringLiteral("offers"), {{"select", "*"}, {"user_id", user}, {"status", "eq.pending"}}),
        read(QStringLiteral("action_items"), {{"select", "*,companies(name)"},
                                              {"user_id", user},
                                              {"completed", "eq.false"},
                                              {"due_date", "lt." + localNow},
                                              {"order", "due_date.asc.nullslast"},
                                              {"limit", "10"}}),
        read(QStringLiteral("interviews"), {{"select", "*,companies(name)"},
                                            {"user_id", user},
                                            {"scheduled_at", "gte." + vorlin::dates::toIso(now.toUTC())},
                                            {"order", "scheduled_at.asc.nullslast"},
                                            {"limit", "3"}}),
        read(QStringLiteral("activity_log"),
             {{"select", "*"}, {"user_id", user}, {"order", "occurred_at.desc.nullslast"}, {"limit", "5"}}),
    };
}

int benchMain(int argc, char** argv, const char* name, const std::function<int(int runs)>& run) {
    QApplication application(argc, argv);
    // The runs come from the first argument, with a minimum of 1, so a non-number (0) also means
    // one run.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    try {
        return run(runs);
    } catch (const std::exception& e) {
        QTextStream(stderr) << name << ": " << e.what() << "\n";
        return 1;
    }
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void waitUntil(const std::function<bool()>& condition, const char* what, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The 1 ms timer makes WaitForMoreEvents return at least every millisecond. Without it the
    // condition and the timeout would only be checked when some other event arrived.
    QTimer tick;
    tick.start(1);
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            throw std::runtime_error(what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
