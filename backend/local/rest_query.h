#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// The rows of a read by position: from `offset`, at most `limit` of them (none: to the end).
struct RowRange {
    qint64 offset = 0;
    std::optional<qint64> limit;
};

// The range a read answers: the `limit` and `offset` parameters within the `Range: a-b` (or `a-`) header,
// then at most `maxRows` rows (0: no cap). A header whose bounds are reversed is answered 416 (PGRST103);
// one of another form is not read.
RowRange readRange(std::optional<qint64> limit, std::optional<qint64> offset, const QByteArray& rangeHeader,
                   qint64 maxRows);

} // namespace local_backend::rest
