/*
 * Reads the public schema's tables, foreign keys and functions from the PostgreSQL system catalogs
 * in one query that returns a single JSON text, then parses that text into the Catalog's lists.
 * load() runs the query in its own transaction so the search_path change stays local to it. set()
 * replaces all three collections at once, and the lookups hand out pointers into them that stay
 * valid until the next load() or set().
 */
#include "catalog.h"

#include "database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace local_backend {

namespace {

// Each list is wrapped in coalesce(..., '[]'), so an empty schema gives empty arrays rather than
// null. Relation kinds r, v, m, p and f are ordinary tables, views, materialized views,
// partitioned tables and foreign tables. Columns skip system and dropped ones and keep table
// order. When proargmodes is null every argument is an input and proargtypes (zero-based, hence i
// - 1) gives the types; otherwise proallargtypes is filtered to in, inout and variadic, leaving
// out OUT and TABLE columns. Unnamed arguments get an empty name.
const char* const kCatalogQuery = R"SQL(
select json_build_object(
  'tables', coalesce((
    select json_agg(json_build_object(
      'name', c.relname,
      'columns', (select coalesce(json_agg(json_build_object('name', a.attname,
                                                             'type', format_type(a.atttypid, null))
                                           order by a.attnum), '[]'::json)
                  from pg_attribute a
                  where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped),
      'pk', (select coalesce(json_agg(a.attname order by k.ord), '[]'::json)
             from pg_constraint con
             cross join unnest(con.conkey) with ordinality k(attnum, ord)
             join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.attnum
             where con.conrelid = c.oid and con.contype = 'p')))
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')), '[]'::json),
  'fks', coalesce((
    select json_agg(json_build_object(
      'table', c1.relname,
      'refTable', c2.relname,
      'columns', (select json_agg(a.attname order by k.ord)
                  from unnest(con.conkey) with ordinality k(attnum, ord)
                  join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.attnum),
      'refColumns', (select json_agg(a.attname order by k.ord)
                     from unnest(con.confkey) with ordinality k(attnum, ord)
                     join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.attnum)))
    from pg_constraint con
    join pg_class c1 on c1.oid = con.conrelid join pg_namespace n1 on n1.oid = c1.relnamespace
    join pg_class c2 on c2.oid = con.confrelid join pg_namespace n2 on n2.oid = c2.relnamespace
    where con.contype = 'f' and n1.nspname = 'public' and n2.nspname = 'public'), '[]'::json),
  'functions', coalesce((
    select json_agg(json_build_object(
      'name', p.proname,
      'returnsSet', p.proretset,
      'returnType', format_type(p.prorettype, null),
      'returnKind', t.typtype,
      'defaults', p.pronargdefaults,
      'args', coalesce(case when p.proargmodes is null then
          (select json_agg(json_build_object('name', coalesce(p.proargnames[i], ''),
                                             'type', format_type(p.proargtypes[i - 1], null)) order by i)
           from generate_series(1, p.pronargs) i)
        else
          (select json_agg(json_build_object('name', coalesce(p.proargnames[i], ''),
                                             'type', format_type(p.proallargtypes[i], null)) order by i)
           from generate_series(1, array_length(p.proallargtypes, 1)) i
           where p.proargmodes[i] in ('i', 'b', 'v'))
        end, '[]'::json)))
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type t on t.oid = p.prorettype
    where n.nspname = 'public' and p.prokind = 'f'
      and p.prorettype not in ('trigger'::regtype, 'event_trigger'::regtype)), '[]'::json)
)::text
)SQL";

// A missing or non-array value gives an empty list, and a non-string element becomes an empty
// string.
QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list.append(v.toString());
    return list;
}

} // namespace

// A linear search that returns the first column of that name; the pointer lasts as long as the
// table is unchanged.
const CatalogColumn* CatalogTable::column(const QString& name) const {
    for (const CatalogColumn& c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

void Catalog::load(Database& db) {
    Transaction tx(db);
    // qualified type names for everything outside pg_catalog
    tx.query(QStringLiteral("SET LOCAL search_path TO ''"));
    const Rows rows = tx.query(QString::fromLatin1(kCatalogQuery));
    tx.commit();
    // The query yields one row and one column. A missing or unparsable result becomes an empty
    // object, which leaves every list empty.
    const QJsonObject doc = QJsonDocument::fromJson(rows.value(0).value(0).toString().toUtf8()).object();

    QList<CatalogTable> tables;
    for (const QJsonValue& v : doc.value("tables").toArray()) {
        const QJsonObject o = v.toObject();
        CatalogTable t;
        t.name = o.value("name").toString();
        for (const QJsonValue& c : o.value("columns").toArray())
            t.columns.append({c.toObject().value("name").toString(), c.toObject().value("type").toString()});
        t.primaryKey = strings(o.value("pk"));
        tables.append(t);
    }
    QList<CatalogForeignKey> fks;
    // columns and refColumns are both in constraint order, so columns[i] references refColumns[i].
    for (const QJsonValue& v : doc.value("fks").toArray()) {
        const QJsonObject o = v.toObject();
        fks.append({o.value("table").toString(), strings(o.value("columns")), o.value("refTable").toString(),
                    strings(o.value("refColumns"))});
    }
    QList<CatalogFunction> functions;
    for (const QJsonValue& v : doc.value("functions").toArray()) {
        const QJsonObject o = v.toObject();
        CatalogFunction f;
        f.name = o.value("name").toString();
        for (const QJsonValue& a : o.value("args").toArray())
            f.args.append({a.toObject().value("name").toString(), a.toObject().value("type").toString()});
        // pronargdefaults: how many trailing arguments may be left out.
        f.defaults = o.value("defaults").toInt();
        f.returnsSet = o.value("returnsSet").toBool();
        const QString returnType = o.value("returnType").toString();
        f.returnsVoid = returnType == u"void";
        // A row result is a composite return type (typtype 'c') or a bare record; whether there
        // are many rows is told by returnsSet.
        f.returnsRow = o.value("returnKind").toString() == u"c" || returnType == u"record";
        functions.append(f);
    }
    set(std::move(tables), std::move(fks), std::move(functions));
}

void Catalog::set(QList<CatalogTable> tables, QList<CatalogForeignKey> foreignKeys,
                  QList<CatalogFunction> functions) {
    m_tables.clear();
    // Tables are keyed by name, so a later entry with the same name replaces an earlier one.
    for (CatalogTable& t : tables)
        m_tables.insert(t.name, std::move(t));
    m_foreignKeys = std::move(foreignKeys);
    m_functions = std::move(functions);
}

const CatalogTable* Catalog::table(const QString& name) const {
    const auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

// All overloads of the name, in catalog order, as pointers into m_functions that stay valid until
// the next set() or load().
QList<const CatalogFunction*> Catalog::functions(const QString& name) const {
    QList<const CatalogFunction*> found;
    for (const CatalogFunction& f : m_functions) {
        if (f.name == name)
            found.append(&f);
    }
    return found;
}

} // namespace local_backend
