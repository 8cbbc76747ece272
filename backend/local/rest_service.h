#pragma once

#include "context.h"
#include "http_types.h"

#include <QVariantList>

#include <optional>

namespace local_backend {

// A list read's cap on the bytes of its answer.
constexpr qint64 kMaxResultBytes = 64LL * 1024 * 1024;
// What an embedded column of a list read holds instead of rows that are past the cap by themselves.
constexpr QByteArrayView kPastTheCap = "\"past the cap\"";

// What a table request runs: SQL whose '?' marks take `values` in order, and how its result is answered.
struct RestStatement {
    QString text;
    QVariantList values;
    bool object = false; // one row asked for
    bool representation = true;
    int status = 200;
    bool withRange = false;
    bool modifies = false; // a write: its statement must stay at the top
    // A list read (then `text` is empty): its rows, which the server writes as JSON into the body.
    QString rowsText{};
    // A list read: the columns of `rowsText` that hold embedded rows, each `kPastTheCap` where it alone
    // is past the result's cap (so that it never leaves the database).
    QList<QByteArray> embedded{};
    // A list read: the position of its first row, the count of the rows it would answer (for HEAD, which
    // reads no row), and the count of all rows its filters match (when `Prefer: count=exact` asks).
    qint64 offset = 0;
    std::optional<qint64> limit{};
    QString pageCountText{};
    QString totalText{};
    bool head = false;
};

// The statement of a GET, POST, PATCH or DELETE on `table`, its names checked against `catalog` and
// quoted, its values bound; built without a database. A read answers at most `maxRows` rows (0: no cap).
// HttpError for a request that cannot run.
RestStatement tableStatement(const Catalog& catalog, const HttpRequest& request, const QString& table,
                             qint64 maxRows = 0);

// The table and remote-procedure service under /rest/v1 (PostgREST's wire format).
class RestService {
public:
    explicit RestService(Context& context)
        : m_context(context) {}

    // `path` is the percent-encoded rest after "/rest/v1/".
    HttpReply handle(const HttpRequest& request, const QByteArray& path);

private:
    Caller caller(const HttpRequest& request) const;
    HttpReply call(const HttpRequest& request, const QString& function);

    Context& m_context;
};

} // namespace local_backend
