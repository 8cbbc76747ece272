#pragma once

#include <QByteArrayList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <exception>
#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace local_backend {

struct SqlError {
    QString sqlState;
    QString message;
    QString details;
    QString hint;
    bool connectionLost = false;
};

class DbException : public std::exception {
public:
    explicit DbException(SqlError error)
        : m_error(std::move(error)) {}
    const SqlError& error() const { return m_error; }
    const char* what() const noexcept override { return "database error"; }

private:
    SqlError m_error;
};

enum class DbRole { Anon, Authenticated, ServiceRole, AuthAdmin };

struct DbOptions {
    QString host;
    int port = 5432;
    QString name;
    QString user;
};

class Database {
public:
    explicit Database(DbOptions options);
    ~Database();

    bool open(QString* error);
    QSqlDatabase& connection() { return m_db; }
    // Reopens the connection when the last statement found it gone.
    void recoverIfLost();
    void markLost() { m_lost = true; }

private:
    DbOptions m_options;
    QString m_name;
    QSqlDatabase m_db;
    bool m_lost = false;
};

using Rows = QList<QVariantList>;

// One row of a result as the database sent it, in text form.
class ResultRow {
public:
    explicit ResultRow(const ::pg_result* result)
        : m_result(result) {}
    int columns() const;
    QByteArrayView name(int column) const;
    unsigned type(int column) const; // its oid
    bool isNull(int column) const;
    QByteArrayView value(int column) const;

private:
    const ::pg_result* m_result;
};

// Values as the database sent them in text form; SQL NULL is a null QByteArray.
using TextRows = QList<QByteArrayList>;

// One transaction on the connection; rolled back unless committed. Every value is a bound parameter
// (`?` in the text, in order).
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // SET LOCAL ROLE and the request's JWT claims (a JSON object text; empty for none); with
    // `statementTimeoutMs`, each later statement of the transaction is cancelled past that time (57014).
    void asRole(DbRole role, const QByteArray& claims = {}, int statementTimeoutMs = 0);
    Rows query(const QString& sql, const QVariantList& values = {});
    // As query(), but each value stays the bytes the database sent: no conversion to QString and back
    // for large texts such as a result's JSON.
    TextRows queryText(const QString& sql, const QVariantList& values = {});
    // Runs `sql` and hands each row to `row` as it arrives: a large result is never held whole. `row`
    // must not throw.
    void eachRow(const QString& sql, const QVariantList& values,
                 const std::function<void(const ResultRow&)>& row);
    void commit();

private:
    ::pg_conn* idleConnection();

    Database& m_db;
    bool m_open = false;
    // failed statements are freed only after the rollback (the server refuses it before)
    std::vector<QSqlQuery> m_failed;
};

} // namespace local_backend
