#pragma once

// What the backend read benchmarks share: the database of the running local backend, and the reads
// without the program (a request by hand on a socket, libpq on a kept connection) whose time is a floor.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class QTcpSocket;
struct pg_conn;

namespace read_bench {

double median(std::vector<double> values);

// Milliseconds from the start of `program` with `arguments` to its end; its output is discarded.
// Throws std::runtime_error when it fails.
double timeCommand(const QString& program, const QStringList& arguments);

// A GET sent by hand over one kept-alive connection: the request line and exactly these headers, the
// answer read to the end of its Content-Length and dropped.
class RawGet {
public:
    RawGet(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers);
    ~RawGet();
    // Milliseconds for one request and its whole answer; throws std::runtime_error when it fails.
    double time();

private:
    QByteArray m_request;
    QUrl m_url;
    QTcpSocket* m_socket;
};

// The running local backend's PostgreSQL, reached through its socket as the superuser.
class Database {
public:
    Database();
    // psql's arguments that run `sql` and print its rows unaligned, nothing else.
    QStringList psqlArguments(const QString& sql) const;
    // Runs `sql`; throws std::runtime_error when it fails.
    void run(const QString& sql) const;
    const QString& psql() const { return m_psql; }
    const QString& socketDir() const { return m_socketDir; }

private:
    QString m_socketDir;
    QString m_psql;
};

// A read as the server makes it for a signed-in user, on one kept libpq connection: in a transaction,
// the user's role and JWT claims, then `sql`, every row's values fetched in text form.
class KeptConnection {
public:
    explicit KeptConnection(const Database& db);
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;
    // Milliseconds for one read of `sql` as the user whose access token holds `claims` (its payload,
    // JSON); throws std::runtime_error when it fails or returns other than `rows` rows.
    double time(const QByteArray& claims, const QByteArray& sql, int rows);

private:
    void exec(const char* sql);
    pg_conn* m_conn;
};

// The payload of a JWT, decoded.
QByteArray jwtPayload(const QByteArray& token);

} // namespace read_bench
