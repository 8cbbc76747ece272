// Times the companies list fetch through the backend client against the local backend:
//   bench_backend_companies [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's env file)
// Signs up a fresh user, stores 1,000 companies, then fetches them `runs` times (default 50) as the
// companies list does and prints the median and the 95th percentile.

#include "await_task.h"

#include <backend_api.h>

#include <backend/backend_client.h>
#include <platform/fakes.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

using namespace kit::backend;

namespace {

constexpr int kCompanies = 1000;

double percentile(std::vector<double> sorted, double p) {
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(rank, sorted.size() - 1)];
}

int run(int runs) {
    QTextStream out(stdout);
    const test_support::BackendApi api;
    kit::platform::installFakes();
    ClientOptions options;
    options.keychainKeyPrefix = QStringLiteral("bench");
    BackendClient client(api.env().url, api.env().anonKey, options);
    awaitTask(client.initialize());

    const test_support::TestUser user =
        api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("bench")));
    awaitTask(client.auth().signInWithPassword(user.email, user.password));
    const QString userId = client.currentUser()->id;

    QJsonArray rows;
    for (int i = 0; i < kCompanies; ++i) {
        const QString stamp =
            QDateTime::currentDateTime().addSecs(-i * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        rows.append(QJsonObject{{QStringLiteral("user_id"), userId},
                                {QStringLiteral("name"), QStringLiteral("Company %1").arg(i)},
                                {QStringLiteral("industry"), QStringLiteral("Software")},
                                {QStringLiteral("location"), QStringLiteral("Berlin")},
                                {QStringLiteral("website"), QStringLiteral("https://example.com/%1").arg(i)},
                                {QStringLiteral("status"), QStringLiteral("Interested")},
                                {QStringLiteral("interest_level"), i % 5 + 1},
                                {QStringLiteral("notes"), QStringLiteral("Notes about company %1.").arg(i)},
                                {QStringLiteral("created_at"), stamp},
                                {QStringLiteral("updated_at"), stamp}});
    }
    awaitTask(client.from(QStringLiteral("companies")).insert(rows).execute());

    const auto fetch = [&] {
        return client.from(QStringLiteral("companies"))
            .select()
            .eq(QStringLiteral("user_id"), userId)
            .order(QStringLiteral("updated_at"), {.ascending = false})
            .execute();
    };
    if (awaitTask(fetch()).size() != kCompanies) {
        out << "the fetch did not return " << kCompanies << " rows\n";
        return 1;
    }

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QJsonArray fetched = awaitTask(fetch());
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (fetched.size() != kCompanies) {
            out << "run " << i << " returned " << fetched.size() << " rows\n";
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    out << "companies list fetch, " << kCompanies << " rows, " << runs << " runs: median "
        << QString::number(percentile(ms, 0.5), 'f', 2) << " ms, p95 "
        << QString::number(percentile(ms, 0.95), 'f', 2) << " ms (target: median < 25 ms)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? args.at(1).toInt() : 50;
    if (runs < 1) {
        QTextStream(stderr) << "usage: bench_backend_companies [runs]\n";
        return 2;
    }
    try {
        return run(runs);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "bench_backend_companies failed: " << e.what() << '\n';
        return 1;
    }
}
