// The rows of a list read, written by the server from the columns' text, against the database's own
// JSON of the same rows (json_agg of row_to_json): byte for byte, for every type the tables use, awkward
// values and session time zones, through the statement a GET builds (column lists and embeds too).
#include "catalog.h"
#include "database.h"
#include "http_types.h"
#include "rest_service.h"
#include "row_json.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <optional>

using namespace local_backend;

namespace {

using Query = QList<std::pair<QString, QString>>;

// format_type's names, as the catalog holds them
const QList<CatalogColumn> kColumns{
    {"n", "integer"},
    {"t", "text"},
    {"v", "character varying"},
    {"u", "uuid"},
    {"b", "bigint"},
    {"s", "smallint"},
    {"num", "numeric"},
    {"flag", "boolean"},
    {"d", "date"},
    {"ts", "timestamp without time zone"},
    {"tz", "timestamp with time zone"},
    {"doc", "jsonb"},
    {"j", "json"},
    {"tags", "text[]"},
    {"ints", "integer[]"},
    {"Odd \"key\"\\", "text"},
};

// Five rows, with n running 1 to 5, given positionally in kColumns' order, so a column added to
// kColumns needs a value in every row here. They hold extremes such as the bigint and smallint
// limits, NaN, the infinities, BC and leap dates, and fractional seconds. They also hold control
// characters, astral-plane characters, nested and empty arrays and JSON scalars, plus NULLs and
// empty strings side by side.
const char* const kRows =
    "INSERT INTO public.awkward VALUES "
    " (1, 'plain', 'v', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 9223372036854775807, -32768, "
    "  123456789012345678901234567890.123456789, true, '2024-02-29', '2024-01-02 03:04:05', "
    "  '2024-01-02 03:04:05+00', '{\"a\": [1, {\"b\": null}], \"c\": \"x\\\"y\"}', '{ \"spaced\" : [1,2] }', "
    "  '{a,\"b c\",\"\"}', '{1,NULL,3}', 'k'), "
    " (2, E'quote \" backslash \\\\ slash / tab \\t nl \\n cr \\r bs \\b ff \\f bell \\x07 esc \\x1b us "
    "\\x1f del \\x7f', "
    "  '', '00000000-0000-0000-0000-000000000000', -9223372036854775808, 0, -0.000001, false, '0044-03-15 "
    "BC', "
    "  '2024-06-30 23:59:59.123456', '2024-06-30 23:59:59.5+02', '{}', '[]', '{}', '{}', ''), "
    " (3, 'ünïcødé € 𝄞 😀 日本語', NULL, NULL, NULL, NULL, 'NaN', NULL, 'infinity', '-infinity', "
    "  'infinity', '[]', 'null', '{{a,b},{\"\\\"q\\\"\",\"\\\\\"}}', '{{1,2},{3,4}}', NULL), "
    " (4, NULL, 'x', NULL, 1, 1, 0, true, '-infinity', '1900-01-01 00:00:00.000001', '1900-06-01 "
    "12:00:00+00', "
    "  '\"text\"', '\"s\"', '{NULL}', NULL, NULL), "
    " (5, '', NULL, NULL, 42, 2, 1e30, NULL, '9999-12-31', '0001-01-01 00:00:00 BC', "
    "  '2024-03-10 02:30:00.25-05', '{\"ünï\": \"😀\", \"n\": 1.50}', '{\"k\":\"\\u00e9\"}', '{\"a\\\\b\"}', "
    "'{-1}', '\\') ";

} // namespace

// m_db is optional because the connection options are only known once initTestCase has read them
// from disk.
class TestRowJson : public QObject {
    Q_OBJECT

    std::optional<Database> m_db;

    // The list read's body as the server writes it for a GET of `table` with `query`.
    QByteArray served(Transaction& tx, const Catalog& catalog, const QString& table, const Query& query) {
        // Only method and query are filled in, so the statement is whatever tableStatement builds
        // for a plain GET of the table. Each result row is then written by RowJson straight onto
        // one growing body.
        HttpRequest request;
        request.method = "GET";
        request.query = query;
        const RestStatement statement = tableStatement(catalog, request, table);
        QByteArray body("[");
        RowJson json;
        bool first = true;
        tx.eachRow(statement.rowsText, statement.values, [&](const ResultRow& row) {
            // ", \n " is the separator json_agg's text form puts between elements, so the two
            // outputs can be compared byte for byte. With no rows the body stays "[]", which is
            // what aggregated yields for an empty result.
            if (!first)
                body += ", \n ";
            first = false;
            json.append(body, row);
        });
        return body + ']';
    }
    // json_agg gives NULL over zero rows, hence the coalesce to '[]'. The first cell of the first
    // result row is the whole array as text.
    static QByteArray aggregated(Transaction& tx, const QString& rows) {
        return tx
            .queryText(QStringLiteral("SELECT coalesce(json_agg(_r), '[]'::json)::text FROM (") + rows +
                       QStringLiteral(") AS _r"))
            .value(0)
            .value(0);
    }

private Q_SLOTS:
    // The file holds the cluster's folder path; trimming drops its trailing newline before "/sock"
    // is appended to name the socket directory, used with port 5432 and the postgres user and
    // database.
    void initTestCase() {
        // scripts/local-backend keeps the cluster's folder beside the env file
        QFile base(QFileInfo(qEnvironmentVariable("VORLIN_LOCAL_BACKEND_ENV")).absolutePath() +
                   QStringLiteral("/pgbase"));
        QVERIFY(base.open(QIODevice::ReadOnly));
        m_db.emplace(DbOptions{QString::fromUtf8(base.readAll().trimmed()) + QStringLiteral("/sock"), 5432,
                               QStringLiteral("postgres"), QStringLiteral("postgres")});
        QString error;
        QVERIFY2(m_db->open(&error), qPrintable(error));
    }

    // Every column type used by a public table must occur in kColumns. A new type in the schema
    // therefore fails here until the awkward rows exercise it.
    void everyTypeOfTheTablesIsCovered() {
        Catalog catalog;
        catalog.load(*m_db);
        QSet<QString> covered;
        for (const CatalogColumn& c : kColumns)
            covered.insert(c.type);
        Transaction tx(*m_db);
        const TextRows tables = tx.queryText(QStringLiteral(
            "SELECT DISTINCT format_type(a.atttypid, NULL) FROM pg_attribute a JOIN pg_class c ON c.oid = "
            "a.attrelid JOIN pg_namespace s ON s.oid = c.relnamespace WHERE s.nspname = 'public' AND "
            "c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped"));
        // Without this, an empty catalogue would let the loop below pass having checked nothing.
        QVERIFY(!tables.isEmpty());
        for (const QByteArrayList& type : tables)
            QVERIFY2(covered.contains(QString::fromUtf8(type.value(0))), type.value(0).constData());
    }

    // Each case pairs the GET the server answers with hand-written SQL for the same rows, which
    // the database turns into the expected JSON. The first four differ only in session zone, which
    // changes how timestamptz values are printed.
    void rowsAreTheDatabasesJson_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("rows");
        const QString all = QStringLiteral("SELECT * FROM public.awkward ORDER BY n");
        const Query star{{"order", "n.asc"}};
        QTest::newRow("UTC") << "UTC"
                             << "awkward" << star << all;
        QTest::newRow("half-hour zone") << "Asia/Kolkata"
                                        << "awkward" << star << all;
        QTest::newRow("zone west of UTC") << "America/New_York"
                                          << "awkward" << star << all;
        // Named for the offset it is meant to bring out: the old timestamptz values in the rows
        // are rendered in this zone.
        QTest::newRow("offset with seconds") << "Europe/Amsterdam"
                                             << "awkward" << star << all;
        // The label:t item renames the column, and the expected SQL mirrors it with AS label and
        // the same column order and descending sort.
        QTest::newRow("column list, renamed")
            << "UTC"
            << "awkward" << Query{{"select", "tz,label:t,tags,n"}, {"order", "n.desc"}}
            << "SELECT tz, t AS label, tags, n FROM public.awkward ORDER BY n DESC";
        // A to-many embed through parts.awkward_n, where an awkward row with no parts must come
        // out as an empty array, not null.
        QTest::newRow("embedded rows")
            << "UTC"
            << "awkward" << Query{{"select", "n,parts(*)"}, {"order", "n.asc"}, {"limit", "4"}}
            << "SELECT _t.n, (SELECT coalesce(json_agg(_e), '[]'::json) FROM (SELECT * FROM public.parts _p "
               "WHERE _p.awkward_n = _t.n) AS _e) AS parts FROM public.awkward _t ORDER BY n LIMIT 4";
        // A to-one embed from parts back to awkward, rendered as a single object built from only
        // the listed columns.
        QTest::newRow("embedded row")
            << "UTC"
            << "parts" << Query{{"select", "*,awkward(n,ts)"}, {"order", "id.asc"}}
            << "SELECT _p.*, (SELECT row_to_json(_e) FROM (SELECT n, ts FROM public.awkward _a WHERE _a.n = "
               "_p.awkward_n) AS _e) AS awkward FROM public.parts _p ORDER BY id";
        // The filter matches nothing, so both sides must produce "[]".
        QTest::newRow("no rows") << "UTC"
                                 << "awkward" << Query{{"n", "gt.99"}}
                                 << "SELECT * FROM public.awkward WHERE n > 99";
    }
    void rowsAreTheDatabasesJson() {
        QFETCH(QString, zone);
        QFETCH(QString, table);
        QFETCH(Query, query);
        QFETCH(QString, rows);
        Transaction tx(*m_db); // rolled back: nobody else sees the tables
        QStringList columns;
        for (const CatalogColumn& c : kColumns)
            columns.append(u'"' + QString(c.name).replace(u'"', QStringLiteral("\"\"")) +
                           QStringLiteral("\" ") + c.type);
        tx.query(QStringLiteral("CREATE TABLE public.awkward (") + columns.join(u',') +
                 QStringLiteral(", PRIMARY KEY (n))"));
        tx.query(QString::fromUtf8(kRows));
        tx.query(QStringLiteral("CREATE TABLE public.parts (id integer PRIMARY KEY, awkward_n integer "
                                "REFERENCES public.awkward, label text, at timestamptz)"));
        // Parts 1 and 2 belong to awkward row 1 and part 3 to row 3, so rows 2 and 4 exercise the
        // empty embed.
        tx.query(QStringLiteral("INSERT INTO public.parts VALUES (1, 1, E'a\\nb', '2024-01-01 10:00+00'), "
                                "(2, 1, NULL, NULL), (3, 3, '😀', '2020-02-02 02:02:02.2+00')"));
        // SET LOCAL lasts only until the transaction ends. Both the expected and the served text
        // are produced afterwards in this same transaction, so they see the same zone.
        tx.query(QStringLiteral("SET LOCAL TimeZone TO '") + zone + u'\'');
        Catalog catalog;
        // The catalog is set by hand to the tables just created: their columns, primary keys, and
        // the one link from parts.awkward_n to awkward.n that both embeds travel.
        catalog.set({{"awkward", kColumns, {"n"}},
                     {"parts",
                      {{"id", "integer"},
                       {"awkward_n", "integer"},
                       {"label", "text"},
                       {"at", "timestamp with time zone"}},
                      {"id"}}},
                    {{"parts", {"awkward_n"}, "awkward", {"n"}}});
        const QByteArray expected = aggregated(tx, rows);
        // Guards against a setup that yields no rows passing trivially. Only the "no rows" case,
        // recognised by the 99 in its SQL, may expect "[]".
        QVERIFY(expected.size() > 2 || rows.contains(u"99"));
        QCOMPARE(served(tx, catalog, table, query), expected);
    }

    // The real tables with whatever rows the other tests left in them.
    void realTablesAreTheDatabasesJson() {
        Catalog catalog;
        catalog.load(*m_db);
        Transaction tx(*m_db);
        // This is the transaction's first statement, which SET TRANSACTION requires. Under one
        // snapshot both reads of each table see the same rows even if something else writes
        // meanwhile.
        tx.query(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        const TextRows tables = tx.queryText(QStringLiteral(
            "SELECT c.relname FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace WHERE s.nspname "
            "= 'public' AND c.relkind = 'r' ORDER BY 1"));
        QVERIFY(!tables.isEmpty());
        for (const QByteArrayList& row : tables) {
            const QString name = QString::fromUtf8(row.value(0));
            const CatalogTable* table = catalog.table(name);
            QVERIFY2(table, qPrintable(name));
            // Orders by the first primary-key column, or by the first column when there is no key.
            // The same column and the same cap of 500 rows are used on both sides.
            const QString key =
                table->primaryKey.isEmpty() ? table->columns.first().name : table->primaryKey.first();
            const QByteArray expected = aggregated(
                tx, QStringLiteral("SELECT * FROM public.\"%1\" ORDER BY \"%2\" LIMIT 500").arg(name, key));
            QCOMPARE(served(tx, catalog, name, {{"order", key + ".asc"}, {"limit", "500"}}), expected);
        }
    }
};

// A core application is enough here, since the test needs no GUI.
QTEST_GUILESS_MAIN(TestRowJson)
#include "test_row_json.moc"
