/*
 * Helpers shared by the read benchmarks: a median, a timed external command, a hand-written HTTP
 * GET over one kept socket, the local backend's PostgreSQL found through the env file and driven
 * by psql, and a kept libpq connection that reads as a signed-in user. Every failure throws
 * std::runtime_error. Database reads VORLIN_LOCAL_BACKEND_ENV when it is built, so that variable
 * must be set first, and KeptConnection connects through Database's socket directory.
 */
#include "read_bench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>

namespace read_bench {

// Sorts a copy; an odd count gives the middle value and an even count the mean of the two middles,
// so {3, 1, 2, 4} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

QProcess* started(QProcess& process, const QString& program, const QStringList& arguments) {
    // Standard output is dropped, while standard error stays on its own channel so finish can
    // quote it.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    return &process;
}

void finish(QProcess& process, const QString& program) {
    // A run past two minutes, a crash or a nonzero exit throws, with the program's standard error
    // in the message.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                     .arg(program, QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
}

} // namespace

double timeCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    started(process, program, arguments);
    finish(process, program);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

RawGet::RawGet(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers)
    : m_url(url)
    , m_socket(new QTcpSocket) {
    // Only path and query go on the request line, since the scheme and authority are removed; host
    // and port go in the Host header.
    m_request = "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                " HTTP/1.1\r\nHost: " + url.host().toUtf8() + ':' + QByteArray::number(url.port()) + "\r\n";
    for (const auto& [name, value] : headers)
        m_request += name + ": " + value + "\r\n";
    m_request += "\r\n";
}

RawGet::~RawGet() {
    delete m_socket;
}

double RawGet::time() {
    QElapsedTimer timer;
    timer.start();
    // Connects only when the socket is not connected, so a first call also pays the connect; abort
    // first clears a closed socket.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_socket->abort();
        m_socket->connectToHost(m_url.host(), quint16(m_url.port()));
        if (!m_socket->waitForConnected(10000))
            throw std::runtime_error("the raw GET could not connect");
    }
    m_socket->write(m_request);
    QByteArray head;
    // Reads until the end of the headers; the first body bytes may arrive in the same reads.
    while (!head.contains("\r\n\r\n")) {
        if (!m_socket->waitForReadyRead(60000))
            throw std::runtime_error("the raw GET got no answer");
        head += m_socket->readAll();
    }
    const qsizetype end = head.indexOf("\r\n\r\n") + 4;
    if (!head.startsWith("HTTP/1.1 200"))
        throw std::runtime_error("the raw GET was refused: " + head.left(end).toStdString());
    qint64 length = -1;
    // Header names are matched case-insensitively; 15 is the length of "content-length:".
    for (const QByteArray& line : head.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // An answer without Content-Length, such as a chunked one, cannot be read to its end this way.
    if (length < 0)
        throw std::runtime_error("the raw GET's answer has no length");
    // Body bytes already read are subtracted; with a length of 1000, a 300-byte head buffer and
    // headers ending at 200, 900 remain.
    qint64 left = length - (head.size() - end);
    while (left > 0) {
        if (!m_socket->waitForReadyRead(60000))
            throw std::runtime_error("the raw GET's answer was cut short");
        left -= m_socket->readAll().size();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

Database::Database() {
    // scripts/local-backend keeps the cluster's folder beside the env file
    const QString envFile = qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV");
    // The pgbase file beside the env file holds the cluster folder, and the server's socket is in
    // its sock subfolder.
    QFile base(QFileInfo(envFile).absolutePath() + QStringLiteral("/pgbase"));
    if (envFile.isEmpty() || !base.open(QIODevice::ReadOnly))
        throw std::runtime_error("the local backend's database folder is not known (no pgbase file)");
    m_socketDir = QString::fromUtf8(base.readAll().trimmed()) + QStringLiteral("/sock");
    // A fixed PostgreSQL 15 psql is preferred, otherwise psql is looked up on PATH.
    m_psql = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
    if (!QFileInfo(m_psql).isExecutable())
        m_psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (m_psql.isEmpty())
        throw std::runtime_error("psql is not installed");
}

QStringList Database::psqlArguments(const QString& sql) const {
    // -X skips psqlrc, -q, -A and -t keep only unaligned rows, and ON_ERROR_STOP turns an SQL
    // error into a nonzero exit so finish throws.
    return {QStringLiteral("-X"), QStringLiteral("-q"),
            QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), m_socketDir,
            QStringLiteral("-U"), QStringLiteral("postgres"),
            QStringLiteral("-d"), QStringLiteral("postgres"),
            QStringLiteral("-c"), sql};
}

void Database::run(const QString& sql) const {
    // The time is dropped; the call is used for its wait and its throw on failure.
    timeCommand(m_psql, psqlArguments(sql));
}

KeptConnection::KeptConnection(const Database& db) {
    // A host given as a directory makes libpq use the Unix socket in it.
    const QByteArray info = "host='" + db.socketDir().toUtf8() + "' user=postgres dbname=postgres";
    m_conn = PQconnectdb(info.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message is copied first because PQfinish frees the connection that holds it.
        const std::string error = PQerrorMessage(m_conn);
        PQfinish(m_conn);
        throw std::runtime_error("libpq could not connect: " + error);
    }
}

KeptConnection::~KeptConnection() {
    PQfinish(m_conn);
}

void KeptConnection::exec(const char* sql) {
    PGresult* result = PQexec(m_conn, sql);
    const ExecStatusType status = PQresultStatus(result);
    // The result is freed before the check; the error text is read from the connection instead.
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(m_conn));
}

double KeptConnection::time(const QByteArray& claims, const QByteArray& sql, int rows) {
    QElapsedTimer timer;
    // The time covers the whole transaction, from BEGIN to COMMIT.
    timer.start();
    exec("BEGIN");
    exec("SET LOCAL ROLE authenticated");
    const char* values[] = {claims.constData()};
    // The claims go in as a parameter rather than spliced into the SQL, and set_config's true
    // keeps them local to this transaction, as SET LOCAL does for the role.
    PGresult* set = PQexecParams(m_conn, "SELECT set_config('request.jwt.claims', $1, true)", 1, nullptr,
                                 values, nullptr, nullptr, 0);
    const bool setOk = PQresultStatus(set) == PGRES_TUPLES_OK;
    PQclear(set);
    if (!setOk)
        throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(m_conn));
    PGresult* result = PQexec(m_conn, sql.constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        PQclear(result);
        throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(m_conn));
    }
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    size_t bytes = 0;
    // Summing the value lengths confirms the rows hold data.
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c)
            bytes += size_t(PQgetlength(result, r, c));
    }
    PQclear(result);
    exec("COMMIT");
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Checked after the timer stops, so the check is not in the time.
    if (count != rows || (rows > 0 && bytes == 0))
        throw std::runtime_error("the libpq read did not return every row");
    return elapsed;
}

QByteArray jwtPayload(const QByteArray& token) {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        throw std::runtime_error("the access token is no JWT");
    // The middle of the three dot-separated segments is decoded from base64url; the signature is
    // not checked.
    return QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding);
}

} // namespace read_bench
