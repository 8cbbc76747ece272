// Times large reads against the local backend, each beside a floor measured in the same run:
//   bench_backend_reads [runs]
// It starts a local backend of its own whose reads hold more rows than its largest read asks for (a
// hosted project's 1,000-row cap would cut them), and stops it at the end.
// Stores 50,000 companies for a fresh user (straight into the database), then, interleaved and
// `runs` times each (default 15), the median of
// - the server: the companies list at 1,000, 10,000 and 50,000 rows, its request sent by hand on a
//   kept-alive socket, beside the same rows of a plain SELECT read through libpq on a kept connection as
//   the same user (role and JWT claims in a transaction, as the server reads them);
// - the client: execute() (parsed) and executeBody() (the bytes) of 10,000 rows, beside the same request
//   (address and headers) sent by hand on a socket; and the time QJsonDocument takes to read those bytes
//   alone; and the client's processor time of both reads;
// - the companies list's own read of those rows: executeBody() and its records made straight from the
//   bytes, beside the same floors.

#include "await_task.h"
#include "read_bench.h"

#include <backend_api.h>

#include <backend/backend_client.h>
#include <core/dates.h>
#include <models/company.h>
#include <platform/fakes.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTextStream>
#include <QUuid>

#include <ctime>
#include <exception>
#include <functional>
#include <stdexcept>

using namespace kit::backend;
using read_bench::median;

namespace {

constexpr int kStored = 50000;
constexpr int kClientRows = 10000;

QString ms(double value) {
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

// This process's processor time, all its threads, in milliseconds.
double processorMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The wall time of `work`; its processor time goes to `processor` when given.
double elapsedMs(const std::function<void()>& work, std::vector<double>* processor = nullptr) {
    QElapsedTimer timer;
    const double processorStart = processorMs();
    timer.start();
    work();
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (processor)
        processor->push_back(processorMs() - processorStart);
    return wall;
}

// A local backend of this run's own, stopped when it goes; the backend the rest of the run talks to.
class OwnBackend {
public:
    explicit OwnBackend(int maxRows) {
        QDir().mkpath(QStringLiteral(VORLIN_BENCH_BACKEND_DIR));
        QProcess start;
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.setStandardOutputFile(QProcess::nullDevice());
        start.start(QStringLiteral(VORLIN_LOCAL_BACKEND_SCRIPT),
                    {QStringLiteral("start"), QStringLiteral("--dir"),
                     QStringLiteral(VORLIN_BENCH_BACKEND_DIR), QStringLiteral("--server"),
                     QStringLiteral(VORLIN_LOCAL_BACKEND_SERVER), QStringLiteral("--max-rows"),
                     QString::number(maxRows)});
        if (!start.waitForFinished(180000) || start.exitStatus() != QProcess::NormalExit ||
            start.exitCode() != 0)
            throw std::runtime_error("the benchmark's own local backend did not start");
        qputenv("VORLIN_LOCAL_BACKEND_ENV", QByteArray(VORLIN_BENCH_BACKEND_DIR) + "/env");
    }
    ~OwnBackend() {
        QProcess::execute(
            QStringLiteral(VORLIN_LOCAL_BACKEND_SCRIPT),
            {QStringLiteral("stop"), QStringLiteral("--dir"), QStringLiteral(VORLIN_BENCH_BACKEND_DIR)});
    }
    OwnBackend(const OwnBackend&) = delete;
    OwnBackend& operator=(const OwnBackend&) = delete;
};

void seed(const read_bench::Database& db, const QString& userId) {
    db.run(QStringLiteral("INSERT INTO public.companies (user_id, name, industry, location, website, status, "
                          "interest_level, notes, created_at, updated_at) "
                          "SELECT '%1', 'Company ' || i, 'Software', 'Berlin', 'https://example.com/' || i, "
                          "'Interested', i % 5 + 1, 'Notes about company ' || i || '.', "
                          "now() - i * interval '1 minute', now() - i * interval '1 minute' "
                          "FROM generate_series(0, %2) AS i")
               .arg(userId)
               .arg(kStored - 1));
    // Read as settled rows are, not as rows just written (whose first reads also write their hint bits).
    db.run(QStringLiteral("VACUUM (ANALYZE) public.companies"));
}

int run(int runs) {
    QTextStream out(stdout);
    const OwnBackend backend(2 * kStored);
    const test_support::BackendApi api;
    const read_bench::Database db;
    kit::platform::installFakes();
    ClientOptions options;
    options.keychainKeyPrefix = QStringLiteral("bench-reads");
    BackendClient client(api.env().url, api.env().anonKey, options);
    awaitTask(client.initialize());
    const test_support::TestUser user =
        api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("bench-reads")));
    awaitTask(client.auth().signInWithPassword(user.email, user.password));
    const QUuid userUuid(client.currentUser()->id);
    if (userUuid.isNull())
        throw std::runtime_error("the signed-in user has no id");
    const QString userId = userUuid.toString(QUuid::WithoutBraces);
    seed(db, userId);

    const auto query = [&](int rows) {
        return client.from(QStringLiteral("companies"))
            .select()
            .eq(QStringLiteral("user_id"), userId)
            .order(QStringLiteral("updated_at"), {.ascending = false})
            .limit(rows);
    };
    const auto byHandOf = [&](int rows) {
        HttpRequest request = query(rows).buildRequest();
        request.headers.prepend(
            {"Authorization", "Bearer " + client.auth().currentSession()->accessToken.toUtf8()});
        request.headers.prepend({"apikey", api.env().anonKey.toUtf8()});
        return request;
    };
    read_bench::KeptConnection libpq(db);
    const QByteArray claims = read_bench::jwtPayload(client.auth().currentSession()->accessToken.toUtf8());

    out << "runs: " << runs << " each, interleaved; medians\n";
    for (const int rows : {1000, 10000, kStored}) {
        const HttpRequest request = byHandOf(rows);
        read_bench::RawGet server(request.url, request.headers);
        const QByteArray floor =
            QStringLiteral("SELECT * FROM public.companies WHERE user_id = '%1' ORDER BY updated_at DESC "
                           "LIMIT %2")
                .arg(userId)
                .arg(rows)
                .toUtf8();
        server.time();
        libpq.time(claims, floor, rows);
        std::vector<double> served;
        std::vector<double> read;
        for (int i = 0; i < runs; ++i) {
            served.push_back(server.time());
            read.push_back(libpq.time(claims, floor, rows));
        }
        const double figure = median(served);
        const double base = median(read);
        out << "local backend, " << rows << " rows (by hand on a kept socket): " << ms(figure)
            << " ms; floor (libpq on a kept connection, same user, plain SELECT) " << ms(base)
            << " ms; ratio " << QString::number(figure / base, 'f', 2)
            << (rows == kStored ? " (target: at most 1.5)" : "") << '\n';
        out.flush();
    }

    const HttpRequest byHand = byHandOf(kClientRows);
    read_bench::RawGet raw(byHand.url, byHand.headers);
    std::vector<double> rawTimes;
    std::vector<double> parsed;
    std::vector<double> bytes;
    std::vector<double> parsing;
    std::vector<double> parsedProcessor;
    std::vector<double> bytesProcessor;
    std::vector<double> records;
    std::vector<double> recordsProcessor;
    const auto parsedOnce = [&] {
        if (awaitTask(query(kClientRows).execute()).size() != kClientRows)
            throw std::runtime_error("execute() did not return every row");
    };
    QByteArray body;
    const auto bytesOnce = [&] {
        body = awaitTask(query(kClientRows).executeBody());
        if (body.isEmpty())
            throw std::runtime_error("executeBody() returned nothing");
    };
    // what execute() adds to executeBody(): making the rows of the bytes
    const auto parseOnce = [&] {
        if (QJsonDocument::fromJson(body).array().size() != kClientRows)
            throw std::runtime_error("the body does not hold every row");
    };
    // as the companies list reads them: the bytes, then its records straight from them
    const auto recordsOnce = [&] {
        const QByteArray answer = awaitTask(query(kClientRows).executeBody());
        if (vorlin::Company::listFromJson(answer).size() != kClientRows)
            throw std::runtime_error("the records are not every row");
    };
    parsedOnce();
    bytesOnce();
    recordsOnce();
    raw.time();
    for (int i = 0; i < runs; ++i) {
        parsed.push_back(elapsedMs(parsedOnce, &parsedProcessor));
        bytes.push_back(elapsedMs(bytesOnce, &bytesProcessor));
        parsing.push_back(elapsedMs(parseOnce));
        rawTimes.push_back(raw.time());
        records.push_back(elapsedMs(recordsOnce, &recordsProcessor));
    }
    const double floor = median(rawTimes);
    out << "client, " << kClientRows << " rows: execute() " << ms(median(parsed)) << " ms, ratio "
        << QString::number(median(parsed) / floor, 'f', 2) << " (target: at most 1.3); executeBody() "
        << ms(median(bytes)) << " ms, ratio " << QString::number(median(bytes) / floor, 'f', 2)
        << "; floor (the same request by hand on a kept socket) " << ms(floor)
        << " ms; parsing the bytes alone (QJsonDocument) " << ms(median(parsing)) << " ms\n";
    out << "client, " << kClientRows
        << " rows as the companies list reads them (records from the bytes): " << ms(median(records))
        << " ms, ratio " << QString::number(median(records) / floor, 'f', 2) << " (target: at most 1.3)\n";
    // the client's own processor time (the server's is not in it), all its threads
    out << "client, " << kClientRows << " rows, processor: execute() " << ms(median(parsedProcessor))
        << " ms, executeBody() " << ms(median(bytesProcessor)) << " ms, records from the bytes "
        << ms(median(recordsProcessor)) << " ms\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    vorlin::dates::readLocalZoneOnce();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? args.at(1).toInt() : 15;
    if (runs < 1) {
        QTextStream(stderr) << "usage: bench_backend_reads [runs]\n";
        return 2;
    }
    try {
        return run(runs);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "bench_backend_reads failed: " << e.what() << '\n';
        return 1;
    }
}
