#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace local_backend {

class Database;

// What the REST service may name in the public schema: tables with their columns and types, foreign
// keys and functions. Type names are fully qualified where they are not built in, so they can be used
// in casts as they are.
struct CatalogColumn {
    QString name;
    QString type;
};

struct CatalogTable {
    QString name;
    QList<CatalogColumn> columns;
    QStringList primaryKey;

    const CatalogColumn* column(const QString& name) const;
};

struct CatalogForeignKey {
    QString table;
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

struct CatalogFunctionArg {
    QString name;
    QString type;
};

struct CatalogFunction {
    QString name;
    QList<CatalogFunctionArg> args;
    int defaults = 0; // the last `defaults` arguments may be left out
    bool returnsSet = false;
    bool returnsVoid = false;
    bool returnsRow = false;
};

class Catalog {
public:
    // Reads the catalog; throws DbException.
    void load(Database& db);
    // Replaces what it holds (a catalog without a database, for checks of requests).
    void set(QList<CatalogTable> tables, QList<CatalogForeignKey> foreignKeys,
             QList<CatalogFunction> functions = {});

    const CatalogTable* table(const QString& name) const;
    const QList<CatalogForeignKey>& foreignKeys() const { return m_foreignKeys; }
    QList<const CatalogFunction*> functions(const QString& name) const;

private:
    QHash<QString, CatalogTable> m_tables;
    QList<CatalogForeignKey> m_foreignKeys;
    QList<CatalogFunction> m_functions;
};

} // namespace local_backend
