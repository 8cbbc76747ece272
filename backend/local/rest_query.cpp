/*
 * Turns the query-string pieces of a REST table request into structures: a select list into a tree
 * of SelectItem, a filter such as eq.5 or in.(1,2) into a Filter, an order list into OrderTerms,
 * and counts into non-negative integers. readRange merges limit, offset, a Range header and the
 * row cap into one RowRange. Parse errors are thrown as restError with status 400 and code
 * PGRST100, an inverted Range with status 416, so none of these functions returns a partial
 * result.
 */
#include "rest_query.h"

#include "errors.h"

#include <QRegularExpression>

#include <algorithm>

namespace local_backend::rest {

namespace {

// Every parse error reports the same fixed position in its message; the details carry what went
// wrong.
[[noreturn]] void parseFailure(const QString& what, const QString& text, const QString& details) {
    throw restError(400, QStringLiteral("PGRST100"),
                    QStringLiteral("\"failed to parse %1 (%2)\" (line 1, column 1)").arg(what, text),
                    details);
}

// A name runs until one of the select syntax marks, a NUL or white space, so a.b or a-b are each a
// single name.
bool isNameChar(QChar c) {
    return c != u',' && c != u'(' && c != u')' && c != u':' && c != u'"' && c != QChar(0) && !c.isSpace();
}

// Embeds deeper than this have no use; the parser's recursion stays small whatever the input.
constexpr int kMaxEmbedDepth = 8;

// Recursive descent over list := item (',' item)* and item := '*' | [alias ':'] name ['(' list
// ')']. Example: a:b(c,d) gives alias a, name b, and the children c and d.
class SelectParser {
public:
    explicit SelectParser(const QString& text)
        : m_text(text) {
        // All white space is dropped before parsing, so "id, name" and "id,name" parse the same;
        // m_text keeps the original text for error messages.
        for (const QChar c : text) {
            if (!c.isSpace())
                m_input.append(c);
        }
    }

    QList<SelectItem> parse() {
        QList<SelectItem> items = list();
        // Leftover input, such as the ) in a), fails rather than being ignored.
        if (m_pos != m_input.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_input.at(m_pos)));
        return items;
    }

private:
    QList<SelectItem> list() {
        QList<SelectItem> items;
        items.append(item());
        while (m_pos < m_input.size() && m_input.at(m_pos) == u',') {
            ++m_pos;
            items.append(item());
        }
        return items;
    }

    SelectItem item() {
        SelectItem it;
        // A star takes no alias or children; a ( right after it is caught as unexpected by parse.
        if (m_pos < m_input.size() && m_input.at(m_pos) == u'*') {
            ++m_pos;
            it.star = true;
            return it;
        }
        QString first = name();
        if (m_pos < m_input.size() && m_input.at(m_pos) == u':') {
            ++m_pos;
            it.alias = first;
            first = name();
        }
        it.name = first;
        if (m_pos < m_input.size() && m_input.at(m_pos) == u'(') {
            ++m_pos;
            // The depth counts open parentheses on the current path: the ninth nested level fails,
            // so recursion never goes past eight embeds.
            if (++m_depth > kMaxEmbedDepth)
                fail(QStringLiteral("embedded more than %1 levels deep").arg(kMaxEmbedDepth));
            it.embedded = true;
            it.children = list();
            --m_depth;
            if (m_pos >= m_input.size() || m_input.at(m_pos) != u')')
                fail(QStringLiteral("expecting \")\""));
            ++m_pos;
        }
        return it;
    }

    QString name() {
        const qsizetype start = m_pos;
        while (m_pos < m_input.size() && isNameChar(m_input.at(m_pos)))
            ++m_pos;
        // An empty name, as between the commas of a,,b, fails here.
        if (m_pos == start)
            fail(m_pos < m_input.size()
                     ? QStringLiteral("unexpected \"%1\" expecting field name").arg(m_input.at(m_pos))
                     : QStringLiteral("unexpected end of input expecting field name"));
        return m_input.mid(start, m_pos - start);
    }

    [[noreturn]] void fail(const QString& details) {
        parseFailure(QStringLiteral("select parameter"), m_text, details);
    }

    QString m_text;
    QString m_input;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

QList<SelectItem> parseSelect(const QString& text) {
    // An empty or blank select means every column, returned as a lone star.
    if (text.trimmed().isEmpty()) {
        SelectItem star;
        star.star = true;
        return {star};
    }
    return SelectParser(text).parse();
}

QStringList parseInList(const QString& text) {
    const auto fail = [&]() {
        parseFailure(QStringLiteral("filter"), QStringLiteral("in.") + text,
                     QStringLiteral("expecting a list of values in parentheses"));
    };
    // Example: (1,2) gives 1 and 2, () gives no values, (a,) gives a and an empty string, and
    // ("x,y",z) gives x,y and z.
    if (text.size() < 2 || !text.startsWith(u'(') || !text.endsWith(u')'))
        fail();
    const QString inner = text.mid(1, text.size() - 2);
    QStringList values;
    if (inner.isEmpty())
        return values;
    qsizetype i = 0;
    while (true) {
        QString value;
        if (i < inner.size() && inner.at(i) == u'"') {
            ++i;
            bool closed = false;
            while (i < inner.size()) {
                const QChar c = inner.at(i++);
                // Inside quotes a backslash takes the next character literally, so a backslash
                // before a quote puts the quote into the value.
                if (c == u'\\' && i < inner.size()) {
                    value.append(inner.at(i++));
                } else if (c == u'"') {
                    closed = true;
                    break;
                } else {
                    value.append(c);
                }
            }
            // After a closing quote only a comma or the end may follow.
            if (!closed || (i < inner.size() && inner.at(i) != u','))
                fail();
        } else {
            while (i < inner.size() && inner.at(i) != u',') {
                const QChar c = inner.at(i);
                // Unquoted values may not hold parentheses or quotes; those need the quoted form.
                if (c == u'(' || c == u')' || c == u'"')
                    fail();
                value.append(c);
                ++i;
            }
        }
        values.append(value);
        if (i >= inner.size())
            break;
        ++i; // the comma
        // A trailing comma stands for one last empty value.
        if (i >= inner.size()) {
            values.append(QString());
            break;
        }
    }
    return values;
}

Filter parseFilter(const QString& column, const QString& text) {
    Filter f;
    f.column = column;
    // Only the first dot splits, so eq.a.b compares with a.b.
    const qsizetype dot = text.indexOf(u'.');
    const QString op = dot < 0 ? text : text.left(dot);
    const QString value = dot < 0 ? QString() : text.mid(dot + 1);
    static const QList<std::pair<QString, Op>> ops = {
        {QStringLiteral("eq"), Op::Eq},     {QStringLiteral("neq"), Op::Neq},
        {QStringLiteral("gt"), Op::Gt},     {QStringLiteral("gte"), Op::Gte},
        {QStringLiteral("lt"), Op::Lt},     {QStringLiteral("lte"), Op::Lte},
        {QStringLiteral("like"), Op::Like}, {QStringLiteral("ilike"), Op::Ilike},
        {QStringLiteral("is"), Op::Is},     {QStringLiteral("in"), Op::In}};
    bool known = false;
    // The loop has no break; the words in the table are distinct, so at most one matches.
    for (const auto& [word, kind] : ops) {
        if (word == op) {
            f.op = kind;
            known = true;
        }
    }
    // A known operator without a dot, such as a plain eq, fails as well.
    if (!known || dot < 0)
        parseFailure(QStringLiteral("filter"), text, QStringLiteral("unknown or missing operator"));
    if (f.op == Op::In) {
        f.values = parseInList(value);
    } else if (f.op == Op::Is) {
        // is takes only these four words, in any case, stored lowercased: is.NULL becomes null.
        const QString word = value.toLower();
        if (word != u"null" && word != u"true" && word != u"false" && word != u"unknown")
            parseFailure(QStringLiteral("filter"), text,
                         QStringLiteral("expecting null, true, false or unknown"));
        f.value = word;
    } else {
        f.value = value;
    }
    return f;
}

QList<OrderTerm> parseOrder(const QString& text) {
    QList<OrderTerm> terms;
    for (const QString& part : text.split(u',')) {
        // Example: name.desc.nullslast is accepted, and so is name.nullsfirst since the nulls word
        // may stand right after the column when it is last; name.asc.desc fails because a
        // direction is only allowed right after the column.
        const QStringList pieces = part.trimmed().split(u'.');
        OrderTerm term;
        term.column = pieces.value(0);
        // More than three pieces, or an empty column as in a,,b, fails the whole order.
        if (term.column.isEmpty() || pieces.size() > 3)
            parseFailure(QStringLiteral("order"), text,
                         QStringLiteral("expecting column[.asc|.desc][.nullsfirst|.nullslast]"));
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString& m = pieces.at(i);
            if (i == 1 && m == u"asc")
                term.descending = false;
            else if (i == 1 && m == u"desc")
                term.descending = true;
            else if (m == u"nullsfirst" && (i == pieces.size() - 1))
                term.nulls = OrderTerm::Nulls::First;
            else if (m == u"nullslast" && (i == pieces.size() - 1))
                term.nulls = OrderTerm::Nulls::Last;
            else
                parseFailure(QStringLiteral("order"), text, QStringLiteral("unexpected \"%1\"").arg(m));
        }
        terms.append(term);
    }
    return terms;
}

qint64 parseCount(const QString& name, const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // A leading + is rejected too, so only plain digits pass.
    if (!ok || n < 0 || text.startsWith(u'+'))
        parseFailure(name + QStringLiteral(" parameter"), text,
                     QStringLiteral("expecting a non-negative integer"));
    return n;
}

// Offset and limit set a first and a last row; a matching Range header can only raise the first
// and lower the last, and a positive maxRows caps the count.
RowRange readRange(std::optional<qint64> limit, std::optional<qint64> offset, const QByteArray& rangeHeader,
                   qint64 maxRows) {
    // bounds as first and last position; no last: to the end
    qint64 first = offset.value_or(0);
    std::optional<qint64> last;
    if (limit)
        last = first + *limit - 1;
    // The header is read only in the form lower-upper or lower-, with up to 18 digits each so both
    // fit in qint64; anything else, such as a unit prefix, is ignored as if absent.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,18})-(\\d{0,18})\\s*$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(rangeHeader));
    if (m.hasMatch()) {
        const qint64 lower = m.captured(1).toLongLong();
        std::optional<qint64> upper;
        if (!m.captured(2).isEmpty())
            upper = m.captured(2).toLongLong();
        // An upper bound below the lower, as in 5-3, is answered with 416 rather than ignored.
        if (upper && *upper < lower)
            throw restError(416, QStringLiteral("PGRST103"),
                            QStringLiteral("Requested range not satisfiable"),
                            QStringLiteral("The lower boundary must be lower than or equal to the upper "
                                           "boundary in the Range header."));
        // Example: limit 10 and offset 20 give rows 20 to 29; a header of 25- raises first to 25
        // and leaves last at 29, for a limit of 5.
        first = std::max(first, lower);
        if (upper)
            last = last ? std::min(*last, *upper) : *upper;
    }
    // A positive maxRows caps the span: with no limit and maxRows 1000, rows first to first + 999
    // are read; 0 or less means no cap.
    if (maxRows > 0)
        last = last ? std::min(*last, first + maxRows - 1) : first + maxRows - 1;
    RowRange range;
    range.offset = first;
    // A last before first, as with offset 20 and header 0-4, gives limit 0; with no last at all
    // the limit stays unset.
    if (last)
        range.limit = std::max<qint64>(0, *last - first + 1);
    return range;
}

} // namespace local_backend::rest
