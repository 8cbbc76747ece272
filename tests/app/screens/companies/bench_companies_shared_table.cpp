// The companies list's read (its repository's keyset pages) for a user with 5,000 companies, first with
// the table holding that user's rows alone, then with 150,000 rows of other users beside them, as in a
// project that many users share. Each page is read from the user's own rows by the index on
// (user_id, id), so the shared table's read is the figure and the read alone its floor, in the same run
// (target: at most 1.2 times):
//   QT_QPA_PLATFORM=offscreen bench_companies_shared_table [runs] [rows] [others]
//   (defaults 15, 5,000 and 150,000; best against a backend of its own, as other rows count as others')
// VORLIN_LOCAL_BACKEND_ENV names the backend's env file, as scripts/local-backend writes it.

#include "await_task.h"
#include "bench_support.h"
#include "repositories/company_repository.h"

#include <QJsonArray>
#include <QTextStream>

#include <stdexcept>

namespace {

constexpr int kOtherUsers = 30;

void store(const test_support::BackendApi& api, const QString& userId, const QByteArray& token, int count) {
    for (int first = 0; first < count; first += 1000) {
        QJsonArray rows;
        for (int i = first; i < std::min(count, first + 1000); ++i)
            rows.append(QJsonObject{{"user_id", userId},
                                    {"name", QStringLiteral("Company %1").arg(i)},
                                    {"industry", QStringLiteral("Software")},
                                    {"status", QStringLiteral("Applied")},
                                    {"notes", QStringLiteral("Notes about company %1.").arg(i)}});
        const auto response =
            api.sendJson("POST", "/rest/v1/companies", token, rows, {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the companies failed: " + response.body.toStdString());
    }
}

// The rows of the table, whoever holds them.
qint64 tableRows(const test_support::BackendApi& api) {
    const auto response = api.send("HEAD", "/rest/v1/companies?select=id", api.env().serviceKey.toUtf8(), {},
                                   {{"Prefer", "count=exact"}});
    return response.header("Content-Range").split('/').value(1).toLongLong();
}

// The median time of `runs` reads of the user's companies, each checked to hold them all.
double readMs(AppFixture& app, int runs, int expected) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<vorlin::Company> companies =
            awaitTask(vorlin::CompanyRepository(app.client(),
                                                std::make_shared<vorlin::AttachmentRepository>(app.client()))
                          .fetchCompanies());
        times.push_back(msSince(timer));
        if (companies.size() != expected)
            throw std::runtime_error("a read did not get every row");
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, "bench_companies_shared_table", [argc, argv](int runs) {
        const int rows = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5000;
        const int others = argc > 3 ? std::max(0, QByteArray(argv[3]).toInt()) : 150000;
        AppFixture app(QStringLiteral("shared-table"), AppFixture::Options{.direct = true});
        store(app.api(), app.user().id, app.user().accessToken, rows);
        QTextStream out(stdout);
        // one read first: the connection and the session are made
        readMs(app, 1, rows);
        const qint64 aloneRows = tableRows(app.api());
        const double alone = readMs(app, runs, rows);

        for (int user = 0; user < kOtherUsers; ++user) {
            const test_support::TestUser other =
                app.api().signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("shared-table")));
            const int share = others / kOtherUsers + (user < others % kOtherUsers ? 1 : 0);
            store(app.api(), other.id, other.accessToken, share);
        }
        const qint64 sharedRows = tableRows(app.api());
        readMs(app, 1, rows);
        const double shared = readMs(app, runs, rows);

        out << "the read of " << rows << " companies in keyset pages, median of " << runs << " reads\n";
        out << "  in a table of " << sharedRows << " rows: " << QString::number(shared, 'f', 2)
            << " ms, floor (a table of " << aloneRows << " rows) " << QString::number(alone, 'f', 2)
            << " ms, ratio " << QString::number(shared / alone, 'f', 2) << " (target at most 1.2)\n";
        return 0;
    });
}
