// Times the companies list fetch through the backend client against the local backend:
//   bench_backend_companies [runs]   (VORLIN_LOCAL_BACKEND_ENV names the backend's env file)
// Signs up a fresh user, stores 1,000 companies, then fetches them `runs` times (default 50) as the
// companies list does and prints the median and the 95th percentile, beside the same request (address
// and headers) sent by hand on a kept-alive socket, interleaved, as the floor. Then 20 clients at once insert
// and read companies for a few seconds; their requests per second are printed beside the floor of the same
// clients sending requests that reach no table.

#include "await_task.h"
#include "read_bench.h"

#include <backend_api.h>

#include <backend/backend_client.h>
#include <platform/fakes.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

using namespace kit::backend;

namespace {

constexpr int kCompanies = 1000;

double percentile(std::vector<double> sorted, double p) {
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(rank, sorted.size() - 1)];
}

// The companies list's query.
QueryBuilder companiesQuery(BackendClient& client, const QString& userId) {
    return client.from(QStringLiteral("companies"))
        .select()
        .eq(QStringLiteral("user_id"), userId)
        .order(QStringLiteral("updated_at"), {.ascending = false});
}

constexpr int kClients = 20;
constexpr qint64 kLoadMs = 3000;

// A request the gateway answers without reaching a table.
HttpRequest tableless(const BackendClient& client) {
    HttpRequest request;
    request.url = client.transport().endpoint("/rest/v1/rpc/none");
    return request;
}

QJsonObject loadRow(const QString& id, const QString& userId) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("name"), QStringLiteral("Load")}};
}

// One client's requests until the time is up: an insert and a read of it, or with `floor` tableless ones.
QCoro::Task<void> load(BackendClient* client, QString userId, bool floor, const QElapsedTimer* clock,
                       int* done) {
    while (clock->elapsed() < kLoadMs) {
        if (floor) {
            try {
                co_await client->sendRest(tableless(*client));
            } catch (const BackendException&) {
            }
            ++*done;
            continue;
        }
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        co_await client->from(QStringLiteral("companies")).insert(loadRow(id, userId)).execute();
        ++*done;
        co_await client->from(QStringLiteral("companies")).select().eq(QStringLiteral("id"), id).execute();
        ++*done;
    }
}

double requestsPerSecond(const std::vector<std::unique_ptr<BackendClient>>& clients, const QString& userId,
                         bool floor) {
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    std::vector<QCoro::Task<void>> running;
    for (const auto& client : clients)
        running.push_back(load(client.get(), userId, floor, &clock, &done));
    for (auto& task : running)
        awaitTask(std::move(task));
    return done * 1000.0 / static_cast<double>(clock.elapsed());
}

int runLoad(const test_support::BackendApi& api, const test_support::TestUser& user) {
    QTextStream out(stdout);
    std::vector<std::unique_ptr<BackendClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        ClientOptions options;
        options.keychainKeyPrefix = QStringLiteral("bench-load-%1").arg(i);
        clients.push_back(std::make_unique<BackendClient>(api.env().url, api.env().anonKey, options));
        awaitTask(clients.back()->initialize());
        awaitTask(clients.back()->auth().signInWithPassword(user.email, user.password));
    }
    const double floor = requestsPerSecond(clients, user.id, true);
    const double rate = requestsPerSecond(clients, user.id, false);
    out << kClients << " clients inserting and reading companies: " << QString::number(rate, 'f', 0)
        << " requests/s; floor (requests that reach no table) " << QString::number(floor, 'f', 0)
        << " requests/s; ratio " << QString::number(rate / floor, 'f', 2)
        << " (target: at least 470 requests/s)\n";
    return 0;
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

    const auto fetch = [&] { return companiesQuery(client, userId).execute(); };
    if (awaitTask(fetch()).size() != kCompanies) {
        out << "the fetch did not return " << kCompanies << " rows\n";
        return 1;
    }

    // The floor: the same request (address and headers) sent by hand on a socket, interleaved with the
    // client's fetches.
    HttpRequest same = companiesQuery(client, userId).buildRequest();
    same.headers.prepend({"Authorization", "Bearer " + client.auth().currentSession()->accessToken.toUtf8()});
    same.headers.prepend({"apikey", api.env().anonKey.toUtf8()});
    read_bench::RawGet raw(same.url, same.headers);
    raw.time();

    std::vector<double> ms;
    std::vector<double> floors;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QJsonArray fetched = awaitTask(fetch());
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (fetched.size() != kCompanies) {
            out << "run " << i << " returned " << fetched.size() << " rows\n";
            return 1;
        }
        floors.push_back(raw.time());
    }
    std::sort(ms.begin(), ms.end());
    const double floor = read_bench::median(floors);
    out << "companies list fetch, " << kCompanies << " rows, " << runs << " runs: median "
        << QString::number(percentile(ms, 0.5), 'f', 2) << " ms, p95 "
        << QString::number(percentile(ms, 0.95), 'f', 2)
        << " ms; floor (the same request by hand on a socket, median) " << QString::number(floor, 'f', 2)
        << " ms; ratio " << QString::number(percentile(ms, 0.5) / floor, 'f', 2)
        << " (target: median < 10 ms)\n";
    out.flush();
    return runLoad(api, user);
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
