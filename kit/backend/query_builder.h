#pragma once

#include "transport.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kit::backend {

class BackendClient;

// What a paged read's reader took from one page: the key of each row, in the page's order.
struct PageTaken {
    QStringList keys;
};

// Rows without a value sort last unless asked otherwise; an order without a direction is descending.
struct OrderOptions {
    bool ascending = false;
    bool nullsFirst = false;
};

// A request on one table under /rest/v1, built like the service's own clients build them:
//   client.from("companies").select("*,companies(name)").eq("user_id", id)
//         .order("created_at", {.ascending = false}).limit(10).execute()
// Table and column names must be plain identifiers from code (anything else throws
// std::invalid_argument); values are percent-encoded.
class QueryBuilder {
public:
    QueryBuilder(BackendClient* client, const QString& table);

    // A read of `columns`; after insert/update/upsert/delete, returns the written rows.
    QueryBuilder& select(const QString& columns = QStringLiteral("*"));
    // An object or an array of objects.
    QueryBuilder& insert(const QJsonValue& values);
    QueryBuilder& update(const QJsonObject& values);
    // Merges rows that clash on `onConflict` (columns, comma-separated; empty: the primary key).
    QueryBuilder& upsert(const QJsonValue& values, const QString& onConflict = {},
                         bool ignoreDuplicates = false);
    QueryBuilder& del();

    QueryBuilder& eq(const QString& column, const QJsonValue& value);
    QueryBuilder& neq(const QString& column, const QJsonValue& value);
    QueryBuilder& gt(const QString& column, const QJsonValue& value);
    QueryBuilder& gte(const QString& column, const QJsonValue& value);
    QueryBuilder& lt(const QString& column, const QJsonValue& value);
    QueryBuilder& lte(const QString& column, const QJsonValue& value);
    QueryBuilder& like(const QString& column, const QString& pattern);
    QueryBuilder& ilike(const QString& column, const QString& pattern);
    QueryBuilder& in(const QString& column, const QList<QJsonValue>& values);
    // `value` is null, true or false.
    QueryBuilder& is(const QString& column, const QJsonValue& value);

    QueryBuilder& order(const QString& column, OrderOptions options = {});
    QueryBuilder& limit(int count);

    // The rows (empty for a write that returns none).
    QCoro::Task<QJsonArray> execute() const;
    // The answer's bytes of a read, for a reader that builds records from them itself.
    QCoro::Task<QByteArray> executeBody() const;
    // Exactly one row, else a BackendException.
    QCoro::Task<QJsonObject> single() const;
    // No row or one; more is a BackendException.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

    // Every row the query matches, read page by page (see readPages), in the builder's order: applied
    // here once all pages are in, rows of equal order keeping the order of `key`.
    QCoro::Task<QJsonArray> executeAll(QString key = QStringLiteral("id")) const;
    // The same rows, each as its object.
    QCoro::Task<QList<QJsonObject>> executeAllRows(QString key = QStringLiteral("id")) const;
    // Reads every row the query matches in pages on `key` ascending, each next page asking for the rows
    // after the last key of the one before (never a growing offset); `take` gets each page's bytes. The
    // first page asks for the count: a page shorter than asked for while more rows are counted is the
    // server's page size, and the read ends only at an empty page or a short one that the count
    // confirms. The builder's own order is not sent (the caller applies it); `key` joins a narrower
    // selection. A page that fails fails the read, and so does one that does not add up ("The server's
    // answer could not be read."): rows other than its range tells, a first key not above the one asked
    // for, keys not strictly ascending. When the rows read differ from the count, the read starts again
    // once (`begin` is called before each start, so the reader drops what it took), then fails.
    QCoro::Task<void> readPages(std::function<void()> begin, std::function<PageTaken(QByteArray page)> take,
                                QString key = QStringLiteral("id")) const;
    // How many rows the query matches, counted by the server (HEAD with `Prefer: count=exact`).
    QCoro::Task<qint64> count() const;

    // The request execute() (or single(), with `singleObject`) sends, without the key headers.
    HttpRequest buildRequest(bool singleObject = false) const;

    // Rows asked for by each page of readPages().
    static constexpr int kPageSize = 1000;

private:
    QCoro::Task<QList<QJsonObject>> readAllRows(QString key) const;
    QueryBuilder& filter(const QString& column, const char* op, const QString& operand);
    QueryBuilder& write(QByteArray method, const QJsonValue& body);

    BackendClient* m_client;
    QString m_table;
    QByteArray m_method = "GET";
    std::optional<QString> m_select;
    QList<QPair<QString, QString>> m_filters; // column, "op.value" (not encoded yet)
    QStringList m_orders;
    QList<std::pair<QString, OrderOptions>> m_orderTerms;
    std::optional<int> m_limit;
    std::optional<QString> m_onConflict;
    QStringList m_prefer;
    std::optional<QJsonValue> m_body;
};

} // namespace kit::backend
