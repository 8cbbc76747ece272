#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace local_backend::rest {

// The query language of the REST service, parsed; names are not checked here. Malformed input throws
// HttpError (PGRST100).

struct SelectItem {
    QString alias; // the key in the result; empty: the name
    QString name;  // column or embedded table; empty for '*'
    bool star = false;
    bool embedded = false;
    QList<SelectItem> children;

    QString key() const { return alias.isEmpty() ? name : alias; }
};

QList<SelectItem> parseSelect(const QString& text);

enum class Op { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Is, In };

struct Filter {
    QString column;
    Op op = Op::Eq;
    QString value;      // every operator but `in`; for `is` one of null, true, false, unknown
    QStringList values; // `in`
};

Filter parseFilter(const QString& column, const QString& text);

// The items of `(a,"b,c",d)`; double-quoted items may hold ',', '(', ')' and backslash escapes.
QStringList parseInList(const QString& text);

struct OrderTerm {
    QString column;
    bool descending = false;
    enum class Nulls { Default, First, Last } nulls = Nulls::Default;
};

QList<OrderTerm> parseOrder(const QString& text);

// A non-negative integer parameter (`limit`, `offset`).
qint64 parseCount(const QString& name, const QString& text);

} // namespace local_backend::rest
