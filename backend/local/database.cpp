#include "database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace local_backend {

namespace {

SqlError toSqlError(const QSqlError& error) {
    SqlError e;
    e.sqlState = error.nativeErrorCode();
    // libpq's text: "ERROR:  message\nDETAIL:  ...\nHINT:  ...\n(SQLSTATE)"
    const QStringList lines = error.databaseText().split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || (line.startsWith(u'(') && line.endsWith(u')') && line.size() == 7))
            continue;
        if (line.startsWith(u"DETAIL:"))
            e.details = line.mid(7).trimmed();
        else if (line.startsWith(u"HINT:"))
            e.hint = line.mid(5).trimmed();
        else if (e.message.isEmpty()) {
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
    e.connectionLost = error.type() == QSqlError::ConnectionError || e.sqlState.startsWith(u"08") ||
                       e.sqlState.startsWith(u"57P") || e.sqlState.isEmpty();
    if (e.message.isEmpty())
        e.message = error.text();
    return e;
}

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

} // namespace

Database::Database(DbOptions options)
    : m_options(std::move(options))
    , m_name(QStringLiteral("local-backend-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Database::~Database() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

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
    if (!q.exec(QStringLiteral("SET TimeZone TO 'UTC'")) ||
        !q.exec(QStringLiteral("SET search_path TO public, extensions"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    m_lost = false;
    return true;
}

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
    if (!m_db.connection().transaction()) {
        m_db.markLost();
        throw DbException(toSqlError(m_db.connection().lastError()));
    }
    m_open = true;
}

Transaction::~Transaction() {
    if (m_open)
        m_db.connection().rollback();
    m_failed.clear();
}

void Transaction::asRole(DbRole role, const QByteArray& claims) {
    query(QStringLiteral("SET LOCAL ROLE ") + roleName(role));
    query(QStringLiteral("SELECT set_config('request.jwt.claims', ?, true)"), {QString::fromUtf8(claims)});
}

Rows Transaction::query(const QString& sql, const QVariantList& values) {
    for (const QVariant& v : values) {
        // the driver would cut a text at a NUL character; PostgreSQL text cannot hold one anyway
        if (v.metaType().id() == QMetaType::QString && v.toString().contains(QChar(0)))
            throw DbException({QStringLiteral("22021"),
                               QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"),
                               {},
                               {},
                               false});
    }
    QSqlQuery q(m_db.connection());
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

void Transaction::commit() {
    if (!m_db.connection().commit()) {
        const SqlError e = toSqlError(m_db.connection().lastError());
        m_open = false;
        throw DbException(e);
    }
    m_open = false;
}

} // namespace local_backend
