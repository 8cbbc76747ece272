/*
 * Runs SQL for the backend over one PostgreSQL connection held through Qt's QPSQL driver, which a
 * Transaction reopens when an earlier statement marked it lost. A Transaction begins when it is
 * built and rolls back when it is destroyed unless commit() ran; asRole sets the role, claims and
 * time-out for its later statements. query() goes through QSqlQuery and turns values into
 * QVariants, while queryText() and eachRow() take the driver's own libpq handle, rewrite `?` to
 * `$n` and keep each value as the bytes the server sent. Every failure is thrown as a DbException
 * holding an SqlError, parsed from the driver's text or read from libpq's fields.
 */
#include "database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <libpq-fe.h>

#include <memory>
#include <optional>

namespace local_backend {

namespace {

// Parses the driver's joined text line by line: a DETAIL or HINT line fills its field, and the
// first other line becomes the message, stripped of its severity prefix and any trailing SQLSTATE;
// e.g. "ERROR:  duplicate key\nDETAIL:  Key (id)=(1) exists." gives message "duplicate key" and
// details "Key (id)=(1) exists.".
SqlError toSqlError(const QSqlError& error) {
    SqlError e;
    e.sqlState = error.nativeErrorCode();
    // libpq's text: "ERROR:  message\nDETAIL:  ...\nHINT:  ...\n(SQLSTATE)"
    const QStringList lines = error.databaseText().split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        // A bare "(23505)" line is the SQLSTATE alone, five characters in parentheses, seven in
        // all, and adds nothing beyond sqlState.
        if (line.isEmpty() || (line.startsWith(u'(') && line.endsWith(u')') && line.size() == 7))
            continue;
        if (line.startsWith(u"DETAIL:"))
            e.details = line.mid(7).trimmed();
        else if (line.startsWith(u"HINT:"))
            e.hint = line.mid(5).trimmed();
        else if (e.message.isEmpty()) {
            // Only the first matching prefix is removed.
            for (const auto prefix : {u"ERROR:", u"FATAL:", u"PANIC:"}) {
                if (line.startsWith(prefix)) {
                    line = line.mid(QStringView(prefix).size()).trimmed();
                    break;
                }
            }
            // a trailing "(SQLSTATE)" may sit on the message line itself
            if (!e.sqlState.isEmpty() && line.endsWith(u'(' + e.sqlState + u')'))
                line.chop(e.sqlState.size() + 2);
            e.message = line.trimmed();
        }
    }
    // Besides a driver connection error, classes 08 and 57P and a missing SQLSTATE count as a lost
    // connection, so that the next Transaction reopens it.
    e.connectionLost = error.type() == QSqlError::ConnectionError || e.sqlState.startsWith(u"08") ||
                       e.sqlState.startsWith(u"57P") || e.sqlState.isEmpty();
    // No line gave a message: the driver's whole text stands in.
    if (e.message.isEmpty())
        e.message = error.text();
    return e;
}

// The database role names that SET LOCAL ROLE takes in asRole; a value outside the enum falls back
// to anon.
QString roleName(DbRole role) {
    switch (role) {
    case DbRole::Anon:
        return QStringLiteral("anon");
    case DbRole::Authenticated:
        return QStringLiteral("authenticated");
    case DbRole::ServiceRole:
        return QStringLiteral("service_role");
    case DbRole::AuthAdmin:
        return QStringLiteral("supabase_auth_admin");
    }
    return QStringLiteral("anon");
}

// Throws the same 22021 error PostgreSQL gives for a 0x00 byte before anything is sent, so a text
// is never silently cut short; only QString values are checked.
void refuseNulCharacters(const QVariantList& values) {
    for (const QVariant& v : values) {
        // the driver would cut a text at a NUL character; PostgreSQL text cannot hold one anyway
        if (v.metaType().id() == QMetaType::QString && v.toString().contains(QChar(0)))
            throw DbException({QStringLiteral("22021"),
                               QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"),
                               {},
                               {},
                               false});
    }
}

// The `?` marks outside quotes as `$1`, `$2`, ... (the driver does the same for its prepared statements).
QByteArray numberedParameters(const QString& sql) {
    // Works byte by byte on the UTF-8 form, which is sound because no multibyte UTF-8 sequence
    // contains a quote or `?` byte. E.g. "a = ? and b = '?' and c = ?" becomes "a = $1 and b = '?'
    // and c = $2"; a doubled quote closes and reopens the quote, so it is still skipped.
    const QByteArray text = sql.toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    char closingQuote = 0;
    int next = 1;
    for (const char c : text) {
        if (closingQuote) {
            if (c == closingQuote)
                closingQuote = 0;
            out += c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(next++);
        } else {
            if (c == '\'' || c == '"')
                closingQuote = c;
            out += c;
        }
    }
    return out;
}

// The deleter lets a unique_ptr clear each PGresult on every path, a throw included.
struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};

// `result` may be null, as when sending failed: then every field is empty, the message falls back
// to the connection's last error, and an empty SQLSTATE makes connectionLost true.
SqlError errorOf(PGconn* conn, const PGresult* result) {
    const auto field = [result](int code) {
        const char* value = result ? PQresultErrorField(result, code) : nullptr;
        return value ? QString::fromUtf8(value) : QString();
    };
    SqlError e;
    e.sqlState = field(PG_DIAG_SQLSTATE);
    e.message = field(PG_DIAG_MESSAGE_PRIMARY);
    e.details = field(PG_DIAG_MESSAGE_DETAIL);
    e.hint = field(PG_DIAG_MESSAGE_HINT);
    e.connectionLost = PQstatus(conn) != CONNECTION_OK || e.sqlState.startsWith(u"08") ||
                       e.sqlState.startsWith(u"57P") || e.sqlState.isEmpty();
    if (e.message.isEmpty())
        e.message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return e;
}

} // namespace

// Each Database gets its own connection name, so several instances never share an entry of
// QSqlDatabase's named registry.
Database::Database(DbOptions options)
    : m_options(std::move(options))
    , m_name(QStringLiteral("local-backend-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// The handle is released before removeDatabase, which otherwise finds the connection still in use.
Database::~Database() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// The driver is configured only on the first call; a reopen after a loss reuses it. The session
// settings run on every open, as a new server session starts from its defaults.
bool Database::open(QString* error) {
    if (!m_db.isValid()) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(m_options.host);
        m_db.setPort(m_options.port);
        m_db.setDatabaseName(m_options.name);
        m_db.setUserName(m_options.user);
    }
    if (!m_db.open()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    QSqlQuery q(m_db);
    // ISO dates are the text that JSON's dates are made of (see RowJson)
    if (!q.exec(QStringLiteral("SET TimeZone TO 'UTC'")) ||
        !q.exec(QStringLiteral("SET DateStyle TO 'ISO'")) ||
        !q.exec(QStringLiteral("SET search_path TO public, extensions"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // The lost mark is cleared only once every setting took, so a half-set session is reopened
    // next time.
    m_lost = false;
    return true;
}

// Closes and reopens only when marked lost or no longer open; the open error is dropped here and
// surfaces at the next BEGIN in Transaction's constructor.
void Database::recoverIfLost() {
    if (!m_lost && m_db.isOpen())
        return;
    m_db.close();
    QString ignored;
    open(&ignored);
}

Transaction::Transaction(Database& db)
    : m_db(db) {
    m_db.recoverIfLost();
    // A failed BEGIN marks the connection lost so the next Transaction reopens it; m_open stays
    // false, so the destructor rolls nothing back.
    if (!m_db.connection().transaction()) {
        m_db.markLost();
        throw DbException(toSqlError(m_db.connection().lastError()));
    }
    m_open = true;
}

// Rolls back only when neither commit() nor a failed commit ended the transaction; the failed
// queries go only after that rollback.
Transaction::~Transaction() {
    if (m_open)
        m_db.connection().rollback();
    m_failed.clear();
}

// SET LOCAL and set_config's third argument `true` scope the role, claims and time-out to this
// transaction, so they end at its commit or rollback. Claims are a bound text; an empty one is
// bound as '' by query().
void Transaction::asRole(DbRole role, const QByteArray& claims, int statementTimeoutMs) {
    query(QStringLiteral("SET LOCAL ROLE ") + roleName(role));
    if (statementTimeoutMs > 0)
        query(QStringLiteral("SELECT set_config('request.jwt.claims', ?, true), "
                             "set_config('statement_timeout', ?, true)"),
              {QString::fromUtf8(claims), QString::number(statementTimeoutMs)});
    else
        query(QStringLiteral("SELECT set_config('request.jwt.claims', ?, true)"),
              {QString::fromUtf8(claims)});
}

// Without values the text runs as is; with values it is prepared and bound in order. Each result
// is read to its end, which idleConnection relies on.
Rows Transaction::query(const QString& sql, const QVariantList& values) {
    refuseNulCharacters(values);
    QSqlQuery q(m_db.connection());
    // Forward-only, so the driver need not keep rows for scrolling back.
    q.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant& v : values) {
                // a null text would be sent as SQL NULL; values here are always texts
                if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
                    q.addBindValue(QStringLiteral(""));
                else
                    q.addBindValue(v);
            }
            ok = q.exec();
        }
    }
    if (!ok) {
        SqlError e = toSqlError(q.lastError());
        if (e.connectionLost)
            m_db.markLost();
        // The failed query is kept alive until the destructor's rollback has run.
        m_failed.push_back(std::move(q));
        throw DbException(e);
    }
    Rows rows;
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(q.value(i));
        rows.append(row);
    }
    return rows;
}

// The driver's own connection, inside the transaction it began. Every statement of the driver has ended
// by now (query() reads each to its end), so the connection is idle.
PGconn* Transaction::idleConnection() {
    // The driver's handle is a QVariant whose type name depends on how the libpq headers spell it;
    // either name yields the PGconn pointer. Any other handle, or one outside a transaction block,
    // marks the connection lost and throws with an empty SQLSTATE.
    const QVariant handle = m_db.connection().driver()->handle();
    const bool isConnection =
        qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0;
    PGconn* conn = isConnection ? *static_cast<PGconn* const*>(handle.data()) : nullptr;
    if (!conn || PQtransactionStatus(conn) != PQTRANS_INTRANS) {
        m_db.markLost();
        throw DbException({{}, QStringLiteral("The database connection is not ready"), {}, {}, true});
    }
    return conn;
}

namespace {

// Bound values as libpq takes them: a text (a null one too) as a text, an empty value as SQL NULL.
struct Parameters {
    // An invalid QVariant or a null non-text becomes SQL NULL; a null QString is sent as an empty
    // text, as query() does. Both vectors are reserved first, so no text is moved while pointers
    // to it are taken.
    explicit Parameters(const QVariantList& values) {
        texts.reserve(size_t(values.size()));
        pointers.reserve(size_t(values.size()));
        for (const QVariant& v : values) {
            const bool sqlNull = !v.isValid() || (v.isNull() && v.metaType().id() != QMetaType::QString);
            // Every other value goes as its toString() text, e.g. the integer 42 as "42".
            texts.push_back(sqlNull ? QByteArray() : v.toString().toUtf8());
            pointers.push_back(sqlNull ? nullptr : texts.back().constData());
        }
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
};

} // namespace

// Parameter types, lengths and formats are all null and the result format is 0, so values go and
// come back as untyped text.
TextRows Transaction::queryText(const QString& sql, const QVariantList& values) {
    refuseNulCharacters(values);
    PGconn* conn = idleConnection();
    const Parameters p(values);
    const QByteArray statement = numberedParameters(sql);
    const std::unique_ptr<PGresult, ResultFree> result(PQexecParams(conn, statement.constData(),
                                                                    int(p.pointers.size()), nullptr,
                                                                    p.pointers.data(), nullptr, nullptr, 0));
    // libpq gives no result at all on a failure such as lack of memory; that is treated as a fatal
    // error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const SqlError e = errorOf(conn, result.get());
        if (e.connectionLost)
            m_db.markLost();
        throw DbException(e);
    }
    TextRows rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        QByteArrayList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(PQgetisnull(result.get(), r, c)
                           ? QByteArray()
                           : QByteArray(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c)));
        rows.append(row);
    }
    return rows;
}

// Every accessor reads row 0: in single-row mode each result holds one row. A ResultRow is valid
// only inside eachRow's callback, which frees its result right after.
int ResultRow::columns() const {
    return PQnfields(m_result);
}

QByteArrayView ResultRow::name(int column) const {
    return QByteArrayView(PQfname(m_result, column));
}

unsigned ResultRow::type(int column) const {
    return PQftype(m_result, column);
}

bool ResultRow::isNull(int column) const {
    return PQgetisnull(m_result, 0, column);
}

QByteArrayView ResultRow::value(int column) const {
    return QByteArrayView(PQgetvalue(m_result, 0, column), PQgetlength(m_result, 0, column));
}

// Single-row mode has to be set right after sending, before the first PQgetResult. After an error
// no further rows reach the callback, yet every result is still drained, and the error is thrown
// only after that.
void Transaction::eachRow(const QString& sql, const QVariantList& values,
                          const std::function<void(const ResultRow&)>& row) {
    refuseNulCharacters(values);
    PGconn* conn = idleConnection();
    const Parameters p(values);
    const QByteArray statement = numberedParameters(sql);
    if (!PQsendQueryParams(conn, statement.constData(), int(p.pointers.size()), nullptr, p.pointers.data(),
                           nullptr, nullptr, 0)) {
        // A failed send leaves no result, so the connection is marked lost whatever the error
        // says.
        const SqlError e = errorOf(conn, nullptr);
        m_db.markLost();
        throw DbException(e);
    }
    PQsetSingleRowMode(conn);
    // every result is read, so the connection is idle again whatever happened
    std::optional<SqlError> failure;
    while (PGresult* next = PQgetResult(conn)) {
        const std::unique_ptr<PGresult, ResultFree> result(next);
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_SINGLE_TUPLE) {
            if (!failure)
                row(ResultRow(next));
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && !failure) {
            failure = errorOf(conn, next);
        }
    }
    if (failure) {
        if (failure->connectionLost)
            m_db.markLost();
        throw DbException(*failure);
    }
}

// m_open is false either way, so the destructor never rolls back a transaction whose COMMIT
// failed; a failed COMMIT does not mark the connection lost.
void Transaction::commit() {
    if (!m_db.connection().commit()) {
        const SqlError e = toSqlError(m_db.connection().lastError());
        m_open = false;
        throw DbException(e);
    }
    m_open = false;
}

} // namespace local_backend
