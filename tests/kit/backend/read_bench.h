#pragma once

// What the backend read benchmarks share: the database of the running local backend, and the commands
// (curl, psql) whose time is a floor.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class QTcpSocket;

namespace read_bench {

double median(std::vector<double> values);

// Milliseconds from the start of `program` with `arguments` to its end; its output is discarded.
// Throws std::runtime_error when it fails.
double timeCommand(const QString& program, const QStringList& arguments);

// curl's arguments for a GET of `url` with exactly these headers, the body discarded.
QStringList curlArguments(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers);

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

private:
    QString m_socketDir;
    QString m_psql;
};

} // namespace read_bench
