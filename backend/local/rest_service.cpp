/*
 * Turns REST requests on tables and functions into single SQL statements, runs them under the
 * caller's database role and builds the JSON text of the answer inside the database. handle splits
 * the path, resolves the caller from the bearer token or API key, and gets a RestStatement from
 * tableStatement, which picks a builder by HTTP method. List reads come back with rowsText and go
 * through runList, which joins one JSON text per streamed row. Object reads, writes and function
 * calls go through run, which expects three result columns: array text, row count and
 * single-object text. Builder writes select lists, embeddings, filters and ordering checked
 * against the Catalog, while Sql keeps bound values in step with their '?' marks; results past
 * kMaxResultBytes are answered 413.
 */
#include "rest_service.h"

#include "errors.h"
#include "rest_query.h"
#include "row_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <malloc.h>

#include <algorithm>

namespace local_backend {

namespace {

using rest::Filter;
using rest::Op;
using rest::OrderTerm;
using rest::SelectItem;

// SQL text with its bound values, in the order of their '?' marks.
struct Sql {
    // Every '?' in text matches the value at the same position in values, so fragments must be
    // joined in the order their values were bound.
    QString text;
    QVariantList values;

    // Appends raw SQL and binds nothing; text from the request reaches the statement only through
    // bind or quoted.
    Sql& operator+=(const QString& more) {
        text += more;
        return *this;
    }
    // Appends both text and values, so a fragment built on its own, such as a WHERE clause, keeps
    // its marks matched once it is joined on.
    Sql& operator+=(const Sql& more) {
        text += more.text;
        values += more.values;
        return *this;
    }
    // Records the value as the next parameter and returns the mark to splice in, so the mark must
    // be appended before any later bind's mark. A value holding U+0000 is refused with 400 before
    // it reaches the database.
    QString bind(const QString& value) {
        if (value.contains(QChar(0)))
            throw restError(400, QStringLiteral("22021"),
                            QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
        values.append(value);
        return QStringLiteral("?");
    }
};

// Doubles every embedded double quote and wraps the name in quotes: a"b becomes "a""b".
QString quoted(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Every table is addressed in the public schema.
QString qualified(const CatalogTable& table) {
    return QStringLiteral("public.") + quoted(table.name);
}

// The parsed query string of one request; select starts as the parse of an empty text, and each
// optional field stays empty when its key is absent.
struct Query {
    QList<SelectItem> select = rest::parseSelect(QString());
    QList<Filter> filters;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    std::optional<QString> onConflict;
    std::optional<QString> columns;
};

// Every key other than the six reserved ones is taken as a filter on the column of that name, so
// ?id=eq.5 adds a Filter on id. A repeated reserved key overwrites the earlier value, while
// repeated filters accumulate and are later ANDed.
Query parseQuery(const HttpRequest& request) {
    Query q;
    for (const auto& [key, value] : request.query) {
        if (key == u"select")
            q.select = rest::parseSelect(value);
        else if (key == u"order")
            q.order = rest::parseOrder(value);
        else if (key == u"limit")
            q.limit = rest::parseCount(key, value);
        else if (key == u"offset")
            q.offset = rest::parseCount(key, value);
        else if (key == u"on_conflict")
            q.onConflict = value;
        else if (key == u"columns")
            q.columns = value;
        else
            q.filters.append(rest::parseFilter(key, value));
    }
    return q;
}

struct Prefer {
    bool representation = false;
    bool mergeDuplicates = false;
    bool ignoreDuplicates = false;
    bool countExact = false;
};

// Reads each comma-separated token of every Prefer header; a later return= token overrides an
// earlier one and unknown tokens are ignored. Example: "return=representation, count=exact" sets
// representation and countExact.
Prefer parsePrefer(const HttpRequest& request) {
    Prefer p;
    for (const QByteArray& header : request.headerValues("prefer")) {
        for (const QByteArray& token : header.split(',')) {
            const QByteArray t = token.trimmed();
            if (t == "return=representation")
                p.representation = true;
            else if (t == "return=minimal")
                p.representation = false;
            else if (t == "resolution=merge-duplicates")
                p.mergeDuplicates = true;
            else if (t == "resolution=ignore-duplicates")
                p.ignoreDuplicates = true;
            else if (t == "count=exact")
                p.countExact = true;
        }
    }
    return p;
}

// A substring match, so the object type is also found when Accept lists it among other types.
bool wantsObject(const HttpRequest& request) {
    return request.header("accept").contains("application/vnd.pgrst.object+json");
}

// One foreign-key link to an embedded table: toOne is true when the source table holds the key,
// and the two column lists pair up by position in the join.
struct Relationship {
    const CatalogTable* target = nullptr;
    bool toOne = false;
    QStringList localColumns;
    QStringList targetColumns;
};

// The rows of `_r` as a JSON array (NULL when one object is asked for), their count, and the first row
// (NULL unless one object is asked for).
QString resultColumns(bool object) {
    // In the object case json_agg(_r) -> 0 takes the first row; run sends it only when the count
    // is exactly 1.
    return object ? QStringLiteral("NULL, count(*), (json_agg(_r) -> 0)::text")
                  : QStringLiteral("coalesce(json_agg(_r), '[]'::json)::text, count(*), NULL");
}

// Builds SQL fragments against the catalog. m_aliases numbers the embedding subqueries so every
// nesting level gets distinct _tN and _eN names, which holds only while one Builder writes the
// whole statement.
class Builder {
public:
    explicit Builder(const Catalog& catalog)
        : m_catalog(catalog) {}

    // An unknown table name is answered 404 with PGRST205.
    const CatalogTable& table(const QString& name) const {
        const CatalogTable* t = m_catalog.table(name);
        if (!t)
            throw restError(
                404, QStringLiteral("PGRST205"),
                QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
        return *t;
    }

    // Checks names used in select, filters, ordering and on_conflict; an unknown one is answered
    // 400 with 42703.
    static const CatalogColumn& column(const CatalogTable& table, const QString& name) {
        const CatalogColumn* c = table.column(name);
        if (!c)
            throw restError(400, QStringLiteral("42703"),
                            QStringLiteral("column %1.%2 does not exist").arg(table.name, name));
        return *c;
    }

    // The same lookup for keys of a request body, reported with PGRST204 instead.
    static const CatalogColumn& payloadColumn(const CatalogTable& table, const QString& name) {
        const CatalogColumn* c = table.column(name);
        if (!c)
            throw restError(400, QStringLiteral("PGRST204"),
                            QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                                .arg(name, table.name));
        return *c;
    }

    // Collects the foreign keys joining the two tables in either direction: a key on from pointing
    // at name is to-one, and a key on name pointing at from is to-many, with the column lists
    // swapped so localColumns are always from's. Example: orders.customer_id referencing customers
    // makes customers to-one from orders and orders to-many from customers. No match is 400
    // PGRST200, and more than one is 300 PGRST201, so an embedding must be unambiguous.
    Relationship relationship(const CatalogTable& from, const QString& name) const {
        QList<Relationship> found;
        const CatalogTable* target = m_catalog.table(name);
        if (target) {
            for (const CatalogForeignKey& fk : m_catalog.foreignKeys()) {
                if (fk.table == from.name && fk.refTable == name)
                    found.append({target, true, fk.columns, fk.refColumns});
                if (fk.refTable == from.name && fk.table == name)
                    found.append({target, false, fk.refColumns, fk.columns});
            }
        }
        if (found.isEmpty())
            throw restError(
                400, QStringLiteral("PGRST200"),
                QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                    .arg(from.name, name),
                QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the "
                               "schema 'public', but no matches were found.")
                    .arg(from.name, name));
        if (found.size() > 1)
            throw restError(
                300, QStringLiteral("PGRST201"),
                QStringLiteral("Could not embed because more than one relationship was found for '%1' "
                               "and '%2'")
                    .arg(from.name, name));
        return found.first();
    }

    // A select naming more columns than the table has ('*' names them all), or more embeddings than it
    // has relationships, is refused before the database meets it.
    void refuseOversizedSelect(const CatalogTable& table, const QList<SelectItem>& items) const {
        // A star counts as all the table's columns. Example: a 3-column table with select=*,*
        // counts 6 columns and is refused.
        qsizetype columns = 0;
        qsizetype embedded = 0;
        for (const SelectItem& item : items) {
            if (item.star)
                columns += table.columns.size();
            else if (item.embedded)
                ++embedded;
            else
                ++columns;
        }
        // Each foreign key counts once for every side on which this table appears.
        qsizetype relationships = 0;
        for (const CatalogForeignKey& fk : m_catalog.foreignKeys())
            relationships += (fk.table == table.name) + (fk.refTable == table.name);
        if (columns > table.columns.size() || embedded > relationships)
            throw restError(400, QStringLiteral("PGRST100"),
                            QStringLiteral("The select asks for more columns than '%1' has").arg(table.name),
                            QStringLiteral("'%1' has %2 columns and %3 relationships; the select names %4 "
                                           "columns and %5 embedded resources")
                                .arg(table.name)
                                .arg(table.columns.size())
                                .arg(relationships)
                                .arg(columns)
                                .arg(embedded));
    }

    // With `forRowJson`, the columns are as RowJson needs them (the embedded rows are JSON anyway).
    QString selectList(const CatalogTable& table, const QString& alias, const QList<SelectItem>& items,
                       bool forRowJson = false) {
        // The check runs at every level, since embedded children come back through this method
        // recursively.
        refuseOversizedSelect(table, items);
        QStringList parts;
        for (const SelectItem& item : items) {
            // For RowJson each column is converted by rowJsonColumn and named after itself, as a
            // star carries no aliases.
            if (item.star && forRowJson) {
                for (const CatalogColumn& c : table.columns)
                    parts.append(rowJsonColumn(c.type, alias + u'.' + quoted(c.name)) +
                                 QStringLiteral(" AS ") + quoted(c.name));
            } else if (item.star) {
                parts.append(alias + QStringLiteral(".*"));
            } else if (!item.embedded) {
                const CatalogColumn& c = column(table, item.name);
                const QString value = alias + u'.' + quoted(c.name);
                parts.append((forRowJson ? rowJsonColumn(c.type, value) : value) + QStringLiteral(" AS ") +
                             quoted(item.key()));
            } else {
                // Each embedding becomes a correlated subquery: the target rows that match this
                // row on the key columns, selected by a recursive call under alias _tN, then
                // wrapped as row_to_json for to-one or json_agg, with [] when nothing matches, for
                // to-many.
                const Relationship rel = relationship(table, item.name);
                // The number is taken before recursing, so children take higher numbers and never
                // reuse this level's aliases.
                const int n = ++m_aliases;
                const QString inner = QStringLiteral("_t%1").arg(n);
                const QString row = QStringLiteral("_e%1").arg(n);
                QStringList join;
                // Pairs targetColumns[i] of the inner alias with localColumns[i] of the outer one,
                // ANDed for composite keys.
                for (qsizetype i = 0; i < rel.localColumns.size(); ++i)
                    join.append(inner + u'.' + quoted(rel.targetColumns.at(i)) + QStringLiteral(" = ") +
                                alias + u'.' + quoted(rel.localColumns.at(i)));
                const QString from = QStringLiteral("(SELECT ") +
                                     selectList(*rel.target, inner, item.children) +
                                     QStringLiteral(" FROM ") + qualified(*rel.target) +
                                     QStringLiteral(" AS ") + inner + QStringLiteral(" WHERE ") +
                                     join.join(QStringLiteral(" AND ")) + QStringLiteral(") AS ") + row;
                const QString value = rel.toOne
                                          ? QStringLiteral("row_to_json(%1)").arg(row)
                                          : QStringLiteral("coalesce(json_agg(%1), '[]'::json)").arg(row);
                QString embedded =
                    QStringLiteral("(SELECT ") + value + QStringLiteral(" FROM ") + from + u')';
                // rows written from here on are counted as they come; these come whole, so the database
                // measures them first
                if (forRowJson) {
                    // OFFSET 0 keeps PostgreSQL from flattening the subquery into the CASE, so the
                    // embedding is computed once and then measured; a value over kMaxResultBytes
                    // is replaced by the kPastTheCap text.
                    embedded =
                        QStringLiteral("(SELECT CASE WHEN octet_length(_z._v::text) > %1 THEN '%2'::json "
                                       "ELSE _z._v END FROM (SELECT %3 OFFSET 0) AS _z(_v))")
                            .arg(kMaxResultBytes)
                            .arg(QLatin1StringView(kPastTheCap), embedded);
                    // Records the result key of this embedding so pastTheCap can tell which
                    // columns may carry the marker.
                    m_embedded.append(item.key().toUtf8());
                }
                parts.append(embedded + QStringLiteral(" AS ") + quoted(item.key()));
            }
        }
        return parts.join(QStringLiteral(", "));
    }

    // Each filter becomes one condition, ANDed with the others; values are bound and cast to the
    // column's catalog type, so id=eq.5 on an integer column writes _t."id" = ?::integer with "5"
    // bound. No filters give empty text and no values.
    static Sql where(const CatalogTable& table, const QString& alias, const QList<Filter>& filters) {
        Sql sql;
        QStringList conditions;
        for (const Filter& f : filters) {
            const CatalogColumn& c = column(table, f.column);
            const QString lhs = alias + u'.' + quoted(c.name);
            const QString cast = QStringLiteral("::") + c.type;
            Sql cond;
            // Binds before appending, keeping the mark order equal to the value order.
            const auto compare = [&](const char* op) {
                const QString mark = cond.bind(f.value);
                cond += lhs + u' ' + QLatin1String(op) + u' ' + mark + cast;
            };
            switch (f.op) {
            case Op::Eq:
                compare("=");
                break;
            case Op::Neq:
                compare("<>");
                break;
            case Op::Gt:
                compare(">");
                break;
            case Op::Gte:
                compare(">=");
                break;
            case Op::Lt:
                compare("<");
                break;
            case Op::Lte:
                compare("<=");
                break;
            // '*' in a pattern stands for '%': name=like.a* binds "a%", and the pattern is cast to
            // text rather than to the column type.
            case Op::Like:
            case Op::Ilike: {
                QString pattern = f.value;
                pattern.replace(u'*', u'%');
                const QString mark = cond.bind(pattern);
                cond += lhs + (f.op == Op::Like ? QStringLiteral(" LIKE ") : QStringLiteral(" ILIKE ")) +
                        mark + QStringLiteral("::text");
                break;
            }
            // The value is written into the SQL rather than bound, relying on parseFilter to have
            // limited it to null, true, false or unknown, giving IS NULL and the like.
            case Op::Is:
                cond += lhs + QStringLiteral(" IS ") + f.value.toUpper();
                break;
            case Op::In: {
                // An empty in() list matches no row and is written as FALSE, since SQL accepts no
                // empty IN ().
                if (f.values.isEmpty()) {
                    cond += QStringLiteral("FALSE");
                    break;
                }
                QStringList marks;
                for (const QString& v : f.values)
                    marks.append(cond.bind(v) + cast);
                cond += lhs + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
                break;
            }
            }
            // Values are appended filter by filter, the same order in which the conditions are
            // joined.
            conditions.append(cond.text);
            sql.values += cond.values;
        }
        if (!conditions.isEmpty())
            sql.text = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        return sql;
    }

    // Each term names a checked column with an explicit ASC or DESC; NULLS FIRST or LAST is added
    // only when asked. No terms give an empty string.
    static QString orderBy(const CatalogTable& table, const QString& alias, const QList<OrderTerm>& terms) {
        QStringList parts;
        for (const OrderTerm& t : terms) {
            QString part = alias + u'.' + quoted(column(table, t.column).name) +
                           (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
            if (t.nulls == OrderTerm::Nulls::First)
                part += QStringLiteral(" NULLS FIRST");
            else if (t.nulls == OrderTerm::Nulls::Last)
                part += QStringLiteral(" NULLS LAST");
            parts.append(part);
        }
        return parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
    }

    // The rows of `source` as `select` shapes them, in the three result columns (see resultColumns).
    QString result(const CatalogTable& table, const QString& source, const QList<SelectItem>& select,
                   bool object) {
        // The derived table is left open; every caller closes it with ") AS _r", the alias
        // resultColumns aggregates. source names the _m CTE in the write statements.
        return QStringLiteral("SELECT ") + resultColumns(object) + QStringLiteral(" FROM (SELECT ") +
               selectList(table, QStringLiteral("_t"), select) + QStringLiteral(" FROM ") + source +
               QStringLiteral(" AS _t");
    }

private:
    const Catalog& m_catalog;
    // Only ever incremented, so every alias this Builder writes is distinct.
    int m_aliases = 0;

public:
    // the embedded columns of the last select list written for RowJson
    QList<QByteArray> m_embedded;
};

// Only a well-formed JSON object or array passes; scalars, an empty body and syntax errors are all
// 400 PGRST102.
QJsonDocument parseBody(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        throw restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    return doc;
}

QStringList quotedList(const QStringList& names) {
    QStringList q;
    for (const QString& n : names)
        q.append(quoted(n));
    return q;
}

} // namespace

// No bearer token falls back to the API-key caller. Every token failure is 401 with a
// WWW-Authenticate header naming invalid_token and carrying the message; an expired token uses
// PGRST303, the other failures PGRST301.
Caller RestService::caller(const HttpRequest& request) const {
    const Bearer b = readBearer(m_context, request);
    const auto unauthorized = [](const QString& code, const QString& message) {
        HttpError e = restError(401, code, message);
        // The error's reply is taken out so the extra header can be added, then thrown again as an
        // HttpError.
        HttpReply reply = e.reply();
        reply.headers.append({"WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" +
                                                      message.toUtf8() + '"'});
        return HttpError(reply);
    };
    switch (b.status) {
    case BearerStatus::Missing:
        return callerOfApiKey(m_context, request);
    case BearerStatus::Malformed:
        throw unauthorized(QStringLiteral("PGRST301"),
                           QStringLiteral("Expected 3 parts in JWT; got a different number"));
    case BearerStatus::BadSignature:
        throw unauthorized(QStringLiteral("PGRST301"), QStringLiteral("JWSError JWSInvalidSignature"));
    case BearerStatus::Expired:
        throw unauthorized(QStringLiteral("PGRST303"), QStringLiteral("JWT expired"));
    case BearerStatus::BadRole:
        throw unauthorized(QStringLiteral("PGRST301"),
                           QStringLiteral("JWT role is not a role of this service"));
    case BearerStatus::Ok:
        break;
    }
    return b.caller;
}

namespace {

// As a hosted project limits its roles; the service role has no limit.
int statementTimeoutOf(const Context& context, const Caller& caller) {
    // Only anon and authenticated take timeouts from settings; every other role gets 0.
    switch (caller.role) {
    case DbRole::Anon:
        return context.settings.anonStatementTimeoutMs;
    case DbRole::Authenticated:
        return context.settings.statementTimeoutMs;
    default:
        return 0;
    }
}

// The megabyte figure comes from integer division of kMaxResultBytes.
HttpError resultTooLarge() {
    return restError(413, QStringLiteral("PGRST000"),
                     QStringLiteral("The result is larger than %1 MB").arg(kMaxResultBytes / (1024 * 1024)),
                     QStringLiteral("Ask for fewer rows (limit) or fewer columns."));
}

// Runs `sql` (ending in the three result columns) for `caller` and turns the outcome into the reply.
HttpReply run(Context& context, const Caller& caller, const Sql& sql, bool object, bool representation,
              int status, bool withRange = false, bool modifies = false) {
    // Role setup, query and commit share one transaction, and any DbException among them is mapped
    // by restSqlError, with anon callers flagged.
    Transaction tx(*context.db);
    TextRows rows;
    // A result past the cap stays in the database: only its size comes back. A write (whose statement
    // must stay at the top) returns no more than its body holds, which has a cap of its own.
    const QString statement =
        modifies
            ? sql.text
            : QStringLiteral("SELECT CASE WHEN octet_length(_x.a) > %1 THEN NULL ELSE _x.a END, _x.b, "
                             "CASE WHEN octet_length(_x.c) > %1 THEN NULL ELSE _x.c END, "
                             "coalesce(octet_length(_x.a), 0) > %1 OR coalesce(octet_length(_x.c), 0) > %1 "
                             "FROM (")
                      .arg(kMaxResultBytes) +
                  sql.text + QStringLiteral(") AS _x(a, b, c)");
    try {
        tx.asRole(caller.role, caller.claimsJson, statementTimeoutOf(context, caller));
        rows = tx.queryText(statement, sql.values);
    } catch (const DbException& e) {
        throw restSqlError(e.error(), caller.role == DbRole::Anon);
    }
    const QByteArrayList row = rows.value(0);
    // PostgreSQL sends booleans in text form as "t" or "f".
    if (!modifies && row.value(3) == "t")
        throw resultTooLarge();
    const qint64 count = row.value(1).toLongLong();
    // Thrown before commit is called, so a write asking for one object that touched 0 or several
    // rows is not committed.
    if (object && count != 1)
        throw restError(406, QStringLiteral("PGRST116"),
                        QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                        QStringLiteral("The result contains %1 rows").arg(count));
    try {
        tx.commit();
    } catch (const DbException& e) {
        throw restSqlError(e.error(), caller.role == DbRole::Anon);
    }
    // Without return=representation a 200 becomes 204 with no body, while 201 stays.
    if (!representation)
        return HttpReply::empty(status == 200 ? 204 : status);
    HttpReply reply = HttpReply::json(status, object ? row.value(2) : row.value(0));
    if (object)
        reply.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
    if (withRange)
        reply.headers.append(
            {"Content-Range", count == 0 ? QByteArray("*/*") : "0-" + QByteArray::number(count - 1) + "/*"});
    return reply;
}

// Only columns named as embeddings are checked, and only for the exact marker text, so an ordinary
// column holding that text is never taken as too large.
bool pastTheCap(const ResultRow& row, const QList<QByteArray>& embedded) {
    if (embedded.isEmpty())
        return false;
    for (int c = 0; c < row.columns(); ++c) {
        if (row.value(c) == kPastTheCap && embedded.contains(row.name(c)))
            return true;
    }
    return false;
}

// A list read whose `rows` give one JSON text per row, joined here as json_agg joins them: building a
// large result as one text costs the database several times what reading its rows does.
HttpReply runList(Context& context, const Caller& caller, const RestStatement& statement) {
    // With count=exact the total is counted first. A HEAD fetches no rows: with a total its page
    // count is worked out, otherwise pageCountText counts it. A GET streams the rows through
    // RowJson, joining them with ", \n " as json_agg does.
    Transaction tx(*context.db);
    QByteArray body("[");
    qint64 count = 0;
    std::optional<qint64> total;
    bool tooLarge = false;
    RowJson json;
    const auto countOf = [&](const QString& text) {
        return tx.queryText(text, statement.values).value(0).value(0).toLongLong();
    };
    try {
        tx.asRole(caller.role, caller.claimsJson, statementTimeoutOf(context, caller));
        if (!statement.totalText.isEmpty())
            total = countOf(statement.totalText);
        // a counted HEAD knows its page's rows from the total
        if (statement.head && total)
            count = std::clamp<qint64>(*total - statement.offset, 0, statement.limit.value_or(*total));
        else if (statement.head)
            count = countOf(statement.pageCountText);
        else
            tx.eachRow(statement.rowsText, statement.values, [&](const ResultRow& row) {
                // Once past the cap the callback still runs for the remaining rows but discards
                // them, and the body is emptied to free what was built.
                if (tooLarge || pastTheCap(row, statement.embedded)) {
                    tooLarge = true;
                    body = QByteArray();
                    return;
                }
                if (count > 0)
                    body += ", \n ";
                json.append(body, row);
                ++count;
                // the closing bracket counts as well
                if (body.size() + 1 > kMaxResultBytes) {
                    tooLarge = true;
                    body = QByteArray();
                }
            });
    } catch (const DbException& e) {
        throw restSqlError(e.error(), caller.role == DbRole::Anon);
    }
    if (tooLarge) {
        // what the answer grew to goes back to the system, not only to the heap
        ::malloc_trim(0);
        throw resultTooLarge();
    }
    body += ']';
    try {
        tx.commit();
    } catch (const DbException& e) {
        throw restSqlError(e.error(), caller.role == DbRole::Anon);
    }
    // Only a counted read knows the total, so only then is a too-large offset answered 416;
    // example: offset 20 with 5 matching rows. An offset equal to the total passes with an empty
    // page.
    const qint64 first = statement.offset;
    if (total && first > *total)
        throw restError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                        QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                            .arg(first)
                            .arg(*total));
    // 206 when the page holds fewer rows than the total.
    HttpReply reply = HttpReply::json(total && count < *total ? 206 : 200, body);
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    reply.headers.append(
        {"Content-Range",
         count == 0 || total == 0
             ? "*/" + totalText
             : QByteArray::number(first) + '-' + QByteArray::number(first + count - 1) + '/' + totalText});
    return reply;
}

} // namespace

// "rpc/name" goes to call for POST only, and a single segment names a table; any other shape is
// 404 PGRST125, as is a segment that fails to decode or decodes empty. The method is checked
// before the caller is resolved, and the caller before the statement is built.
HttpReply RestService::handle(const HttpRequest& request, const QByteArray& path) {
    const QList<QByteArray> segments = path.split('/');
    const auto decoded = [](const QByteArray& segment) {
        const auto text = percentDecode(segment);
        if (!text || text->isEmpty())
            throw restError(404, QStringLiteral("PGRST125"),
                            QStringLiteral("Invalid path specified in request URL"));
        return *text;
    };
    if (segments.size() == 2 && segments.at(0) == "rpc") {
        if (request.method != "POST")
            throw restError(
                405, QStringLiteral("PGRST117"),
                QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
        return call(request, decoded(segments.at(1)));
    }
    if (segments.size() != 1)
        throw restError(404, QStringLiteral("PGRST125"),
                        QStringLiteral("Invalid path specified in request URL"));
    const QString table = decoded(segments.at(0));
    const QByteArray& m = request.method;
    if (m != "GET" && m != "HEAD" && m != "POST" && m != "PATCH" && m != "DELETE")
        throw restError(405, QStringLiteral("PGRST117"),
                        QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(m)));
    const Caller who = caller(request);
    const RestStatement statement =
        tableStatement(m_context.catalog, request, table, m_context.settings.maxRows);
    // Only list reads set rowsText; object reads and writes go through run.
    if (!statement.rowsText.isEmpty())
        return runList(m_context, who, statement);
    return run(m_context, who, {statement.text, statement.values}, statement.object, statement.representation,
               statement.status, statement.withRange, statement.modifies);
}

namespace {

// The table and the select, filter, order and range parameters are all checked while the SQL is
// built, before anything runs.
RestStatement readStatement(const Catalog& catalog, const HttpRequest& request, const QString& tableName,
                            qint64 maxRows) {
    Builder b(catalog);
    const CatalogTable& table = b.table(tableName);
    const Query q = parseQuery(request);
    const bool object = wantsObject(request);
    const rest::RowRange range = rest::readRange(q.limit, q.offset, request.header("range"), maxRows);
    Sql rows;
    rows += QStringLiteral(" FROM ") + qualified(table) + QStringLiteral(" AS _t");
    rows += Builder::where(table, QStringLiteral("_t"), q.filters);
    // Taken after the filters but before order, limit and offset, so the exact total counts every
    // matching row, not only the page.
    const QString matching = rows.text;
    rows += Builder::orderBy(table, QStringLiteral("_t"), q.order);
    if (range.limit)
        rows += QStringLiteral(" LIMIT %1").arg(*range.limit);
    if (range.offset > 0)
        rows += QStringLiteral(" OFFSET %1").arg(range.offset);
    // An object read is aggregated in the database by run, which must also check that exactly one
    // row matched.
    if (object)
        return {QStringLiteral("SELECT ") + resultColumns(object) + QStringLiteral(" FROM (SELECT ") +
                    b.selectList(table, QStringLiteral("_t"), q.select) + rows.text +
                    QStringLiteral(") AS _r"),
                rows.values,
                object,
                true,
                200,
                true};
    RestStatement statement{{}, rows.values, object, true, 200, true};
    statement.rowsText =
        QStringLiteral("SELECT ") + b.selectList(table, QStringLiteral("_t"), q.select, true) + rows.text;
    statement.embedded = b.m_embedded;
    statement.offset = range.offset;
    statement.limit = range.limit;
    statement.head = request.method == "HEAD";
    // Reuses the LIMIT and OFFSET, so it counts only the page; example: limit 5 over 3 matching
    // rows counts 3.
    statement.pageCountText =
        QStringLiteral("SELECT count(*) FROM (SELECT 1") + rows.text + QStringLiteral(") AS _p");
    // Ordering, limit and offset bind no values, so rows.values fits this filter-only text as well
    // as the other two.
    if (parsePrefer(request).countExact)
        statement.totalText = QStringLiteral("SELECT count(*)") + matching;
    return statement;
}

// Columns come from the columns parameter, trimmed, deduplicated and checked, or else from the
// keys of the first object, and every object must have the same keys. The body is bound whole as
// JSON text and expanded in the database by json_populate_recordset.
RestStatement insertStatement(const Catalog& catalog, const HttpRequest& request, const QString& tableName) {
    Builder b(catalog);
    const CatalogTable& table = b.table(tableName);
    const Query q = parseQuery(request);
    const Prefer prefer = parsePrefer(request);
    const QJsonDocument doc = parseBody(request.body);

    QStringList columns;
    if (q.columns) {
        for (const QString& name : q.columns->split(u',')) {
            const QString n = name.trimmed();
            if (!n.isEmpty() && !columns.contains(n))
                columns.append(Builder::payloadColumn(table, n).name);
        }
    } else {
        QList<QJsonObject> objects;
        if (doc.isObject()) {
            objects.append(doc.object());
        } else {
            for (const QJsonValue& v : doc.array()) {
                if (!v.isObject())
                    throw restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
                objects.append(v.toObject());
            }
        }
        if (!objects.isEmpty()) {
            const QStringList keys = objects.first().keys();
            for (const QJsonObject& o : objects) {
                // QJsonObject::keys() is sorted, so only the set of keys must match, not their
                // order in the body.
                if (o.keys() != keys)
                    throw restError(400, QStringLiteral("PGRST102"),
                                    QStringLiteral("All object keys must match"));
            }
            for (const QString& key : keys)
                columns.append(Builder::payloadColumn(table, key).name);
        }
    }

    QStringList conflict;
    // The conflict target is the on_conflict columns or else the primary key; with neither, 400
    // 42P10.
    if (prefer.mergeDuplicates || prefer.ignoreDuplicates) {
        if (q.onConflict) {
            for (const QString& name : q.onConflict->split(u','))
                conflict.append(Builder::column(table, name.trimmed()).name);
        } else {
            conflict = table.primaryKey;
        }
        if (conflict.isEmpty())
            throw restError(
                400, QStringLiteral("42P10"),
                QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT target"));
    }

    // A single object is wrapped in brackets so both shapes go through the same array expansion.
    const QByteArray rows = doc.isObject() ? '[' + request.body + ']' : request.body;
    Sql sql;
    const QString list = quotedList(columns).join(QStringLiteral(", "));
    sql += QStringLiteral("WITH _m AS (INSERT INTO ") + qualified(table) + QStringLiteral(" AS _i ");
    const QString rowsMark = sql.bind(QString::fromUtf8(rows));
    if (columns.isEmpty())
        sql += QStringLiteral("SELECT FROM json_array_elements(") + rowsMark + QStringLiteral("::json)");
    else
        sql += u'(' + list + QStringLiteral(") SELECT ") + list +
               QStringLiteral(" FROM json_populate_recordset(NULL::") + qualified(table) +
               QStringLiteral(", ") + rowsMark + QStringLiteral("::json)");
    // merge-duplicates sets each inserted column from EXCLUDED; ignore-duplicates, or a merge with
    // no columns, does nothing on conflict. With both preferences set, merge wins.
    if (!conflict.isEmpty()) {
        QStringList sets;
        for (const QString& c : columns)
            sets.append(quoted(c) + QStringLiteral(" = EXCLUDED.") + quoted(c));
        sql += QStringLiteral(" ON CONFLICT (") + quotedList(conflict).join(QStringLiteral(", ")) + u')';
        sql += sets.isEmpty() || !prefer.mergeDuplicates
                   ? QStringLiteral(" DO NOTHING")
                   : QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    // The returned rows fill _m, which result shapes; the write stays the statement's top level
    // because run does not wrap modifying SQL.
    sql += QStringLiteral(" RETURNING _i.*) ");
    const bool object = wantsObject(request);
    sql += b.result(table, QStringLiteral("_m"), q.select, object) + QStringLiteral(") AS _r");
    return {sql.text, sql.values, object, prefer.representation, 201, false, true};
}

// The body must be one object whose keys all name columns; SET takes their values from the bound
// body through json_populate_record.
RestStatement updateStatement(const Catalog& catalog, const HttpRequest& request, const QString& tableName) {
    Builder b(catalog);
    const CatalogTable& table = b.table(tableName);
    const Query q = parseQuery(request);
    const Prefer prefer = parsePrefer(request);
    const QJsonDocument doc = parseBody(request.body);
    if (!doc.isObject())
        throw restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    QStringList columns;
    for (const QString& key : doc.object().keys())
        columns.append(Builder::payloadColumn(table, key).name);

    Sql sql;
    // An empty object updates nothing: _m selects no row, so the reply is an empty result.
    if (columns.isEmpty()) {
        sql += QStringLiteral("WITH _m AS (SELECT * FROM ") + qualified(table) +
               QStringLiteral(" WHERE FALSE) ");
    } else {
        const QString list = quotedList(columns).join(QStringLiteral(", "));
        const QString bodyMark = sql.bind(QString::fromUtf8(request.body));
        sql += QStringLiteral("WITH _m AS (UPDATE ") + qualified(table) + QStringLiteral(" AS _u SET (") +
               list + QStringLiteral(") = (SELECT ") + list +
               QStringLiteral(" FROM json_populate_record(NULL::") + qualified(table) + QStringLiteral(", ") +
               bodyMark + QStringLiteral("::json))");
        // Appended after the body mark was bound, so the filter values follow it in the same order
        // as their marks.
        sql += Builder::where(table, QStringLiteral("_u"), q.filters);
        sql += QStringLiteral(" RETURNING _u.*) ");
    }
    const bool object = wantsObject(request);
    sql += b.result(table, QStringLiteral("_m"), q.select, object) + QStringLiteral(") AS _r");
    return {sql.text, sql.values, object, prefer.representation, 200, false, true};
}

// Without filters no WHERE is written, so the delete applies to the whole table.
RestStatement removeStatement(const Catalog& catalog, const HttpRequest& request, const QString& tableName) {
    Builder b(catalog);
    const CatalogTable& table = b.table(tableName);
    const Query q = parseQuery(request);
    const Prefer prefer = parsePrefer(request);
    Sql sql;
    sql += QStringLiteral("WITH _m AS (DELETE FROM ") + qualified(table) + QStringLiteral(" AS _d");
    sql += Builder::where(table, QStringLiteral("_d"), q.filters);
    sql += QStringLiteral(" RETURNING _d.*) ");
    const bool object = wantsObject(request);
    sql += b.result(table, QStringLiteral("_m"), q.select, object) + QStringLiteral(") AS _r");
    return {sql.text, sql.values, object, prefer.representation, 200, false, true};
}

} // namespace

RestStatement tableStatement(const Catalog& catalog, const HttpRequest& request, const QString& table,
                             qint64 maxRows) {
    // HEAD is built as a read; runList then skips fetching rows.
    if (request.method == "GET" || request.method == "HEAD")
        return readStatement(catalog, request, table, maxRows);
    if (request.method == "POST")
        return insertStatement(catalog, request, table);
    if (request.method == "PATCH")
        return updateStatement(catalog, request, table);
    if (request.method == "DELETE")
        return removeStatement(catalog, request, table);
    throw restError(405, QStringLiteral("PGRST117"),
                    QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
}

// Takes the first overload whose argument names include every given key and whose required
// arguments, all but the last `defaults`, are all given. Example: f(a, b, c) with one default
// accepts {a, b}, not {a} and not {a, d}.
HttpReply RestService::call(const HttpRequest& request, const QString& name) {
    const Caller who = caller(request);
    QJsonObject args;
    // A blank body calls the function with no arguments.
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument doc = parseBody(request.body);
        if (!doc.isObject())
            throw restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
        args = doc.object();
    }
    const QStringList given = args.keys();
    const CatalogFunction* chosen = nullptr;
    for (const CatalogFunction* f : m_context.catalog.functions(name)) {
        QSet<QString> names;
        for (const CatalogFunctionArg& a : f->args)
            names.insert(a.name);
        bool fits = true;
        for (const QString& key : given)
            fits = fits && names.contains(key);
        for (qsizetype i = 0; i < f->args.size() - f->defaults; ++i)
            fits = fits && given.contains(f->args.at(i).name);
        if (fits) {
            chosen = f;
            break;
        }
    }
    if (!chosen)
        throw restError(
            404, QStringLiteral("PGRST202"),
            QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                .arg(name, given.join(QStringLiteral(", "))),
            QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single "
                           "unnamed json/jsonb parameter, but no matches were found in the schema cache.")
                .arg(name, given.join(QStringLiteral(", "))));

    Sql sql;
    Sql callSql;
    QStringList passed;
    const QString body = QString::fromUtf8(request.body);
    // Each given argument is taken from the bound body by name in the database: json and jsonb
    // keep the value, arrays go through json_array_elements_text, and other types read ->> as text
    // and cast. The body is bound once per argument, so two arguments bind body, name, body, name.
    for (const CatalogFunctionArg& a : chosen->args) {
        if (!given.contains(a.name))
            continue;
        const QString bodyMark = callSql.bind(body);
        const QString nameMark = callSql.bind(a.name);
        QString expr;
        if (a.type == u"json" || a.type == u"jsonb")
            expr = u'(' + bodyMark + QStringLiteral("::json -> ") + nameMark + QStringLiteral(")::") + a.type;
        else if (a.type.endsWith(QStringLiteral("[]")))
            expr = QStringLiteral("ARRAY(SELECT json_array_elements_text(") + bodyMark +
                   QStringLiteral("::json -> ") + nameMark + QStringLiteral("))::") + a.type;
        else
            expr =
                u'(' + bodyMark + QStringLiteral("::json ->> ") + nameMark + QStringLiteral(")::") + a.type;
        passed.append(quoted(a.name) + QStringLiteral(" := ") + expr);
    }
    const QString target =
        QStringLiteral("public.") + quoted(chosen->name) + u'(' + passed.join(QStringLiteral(", ")) + u')';
    // Runs without representation and answers 204, whatever the status passed.
    if (chosen->returnsVoid) {
        sql.text = QStringLiteral("SELECT NULL, 1, NULL FROM ") + target + QStringLiteral(" AS _r");
        sql.values = callSql.values;
        run(m_context, who, sql, false, false, 200);
        return HttpReply::empty(204);
    }
    // A set becomes an array, [] when empty; a single row becomes its first element, or JSON null
    // when none came back.
    if (chosen->returnsSet || chosen->returnsRow) {
        const QString rows = chosen->returnsSet
                                 ? QStringLiteral("coalesce(json_agg(_r), '[]'::json)::text")
                                 : QStringLiteral("coalesce(json_agg(_r) -> 0, 'null'::json)::text");
        sql.text = QStringLiteral("SELECT ") + rows + QStringLiteral(", count(*), NULL FROM ") + target +
                   QStringLiteral(" AS _r");
        sql.values = callSql.values;
        return run(m_context, who, sql, false, true, 200);
    }
    // A scalar result becomes its to_json text with a count of 1.
    sql.text = QStringLiteral("SELECT to_json(") + target + QStringLiteral(")::text, 1, NULL");
    sql.values = callSql.values;
    return run(m_context, who, sql, false, true, 200);
}

} // namespace local_backend
