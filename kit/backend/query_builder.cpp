#include "query_builder.h"

#include "answer_reader.h"
#include "backend_client.h"
#include "backend_exception.h"
#include "encoding.h"
#include "sorted_runs.h"

#include <QJsonDocument>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <coroutine>
#include <stdexcept>
#include <vector>

namespace kit::backend {

namespace {
void requireIdentifier(const QString& name, const char* what) {
    if (!isPlainIdentifier(name))
        throw std::invalid_argument(std::string("Not a plain ") + what + " name: " + name.toStdString());
}

// The items of a compact selection at its top level.
QStringList topLevelItems(const QString& selection) {
    QStringList items;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < selection.size(); ++i) {
        const QChar c = selection.at(i);
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            items << selection.mid(start, i - start);
            start = i + 1;
        }
    }
    items << selection.mid(start);
    return items;
}

// `Content-Range: first-last/total`; the total, or none when the server did not count.
std::optional<qint64> totalOf(const HttpResponse& answer) {
    const QByteArray range = answer.header("content-range");
    const qsizetype slash = range.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = range.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || total < 0)
        return std::nullopt;
    return total;
}

// A reader holds a page back for the next page's request no longer than this.
constexpr std::chrono::milliseconds kLongestWaitForTheRequest{10};

// The rows an answer holds by its `Content-Range` (`first-last/total`, `*/total` for none); none without one.
std::optional<qint64> rowsOf(const HttpResponse& answer) {
    const QByteArray range = answer.header("content-range");
    const qsizetype slash = range.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    const QByteArray span = range.left(slash).trimmed();
    if (span == "*")
        return 0;
    const qsizetype dash = span.indexOf('-');
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = span.left(dash).toLongLong(&firstOk);
    const qint64 last = span.mid(dash + 1).toLongLong(&lastOk);
    if (dash < 0 || !firstOk || !lastOk || last < first)
        return std::nullopt;
    return last - first + 1;
}

// Where the last row of a JSON array of rows begins, read back from the end, so that only that row is
// looked at: a quote with an even number of backslashes before it opens or closes a string, as it does
// read forwards. -1 when the array holds no object.
qsizetype lastRowStart(QByteArrayView body) {
    // the nesting seen from the end: the array's closing bracket makes it 1
    int depth = 0;
    bool inString = false;
    for (qsizetype i = body.size() - 1; i >= 0; --i) {
        const char c = body[i];
        if (c == '"') {
            qsizetype slashes = 0;
            while (i - slashes > 0 && body[i - slashes - 1] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                inString = !inString;
        } else if (inString) {
            continue;
        } else if (c == '}' || c == ']') {
            ++depth;
        } else if (c == '{' || c == '[') {
            if (--depth == 1 && c == '{')
                return i;
            if (depth <= 0)
                return -1;
        }
    }
    return -1;
}

// The text of `key` in the last row of a JSON array of rows, found without reading the rows: empty when
// it is not there as a plain string or integer (the caller then reads the rows first).
QString lastRowKey(QByteArrayView body, const QString& key) {
    const qsizetype lastRow = lastRowStart(body);
    if (lastRow < 0)
        return {};
    const QByteArray name = '"' + key.toLatin1() + '"';
    int depth = 0;
    for (qsizetype i = lastRow + 1; i < body.size() && depth >= 0; ++i) {
        const char c = body[i];
        if (c == '"') {
            qsizetype end = i + 1;
            while (end < body.size() && body[end] != '"')
                end += body[end] == '\\' ? 2 : 1;
            const bool isName = depth == 0 && body.sliced(i, std::min(end + 1, body.size()) - i) == name;
            i = end;
            if (!isName)
                continue;
            qsizetype at = i + 1;
            while (at < body.size() && (body[at] == ' ' || body[at] == ':' || body[at] == '\n'))
                ++at;
            if (at < body.size() && body[at] == '"') {
                const qsizetype close = body.indexOf('"', at + 1);
                const QByteArrayView value = body.sliced(at + 1, close < 0 ? 0 : close - at - 1);
                return close < 0 || value.contains('\\') ? QString() : QString::fromUtf8(value);
            }
            qsizetype digits = at;
            while (digits < body.size() &&
                   (std::isdigit(static_cast<unsigned char>(body[digits])) || body[digits] == '-'))
                ++digits;
            return QString::fromLatin1(body.sliced(at, digits - at));
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
    }
    return {};
}

// Whether key `a` sorts before `b` as the server orders them: integers by value, anything else (a uuid's
// lower-case text) by its characters.
bool keyBefore(const QString& a, const QString& b) {
    bool aNumber = false;
    bool bNumber = false;
    const qint64 x = a.toLongLong(&aNumber);
    const qint64 y = b.toLongLong(&bNumber);
    if (aNumber && bNumber)
        return x < y;
    return a < b;
}

// A value of a row as its order compares it, taken once.
struct SortValue {
    enum Kind { Null, Bool, Number, Text, Other } kind = Null;
    double number = 0;
    QString text;

    static SortValue of(const QJsonValue& v) {
        SortValue s;
        if (v.isNull() || v.isUndefined())
            s.kind = Null;
        else if (v.isBool())
            s = {Bool, v.toBool() ? 1.0 : 0.0, {}};
        else if (v.isDouble())
            s = {Number, v.toDouble(), {}};
        else if (v.isString())
            s = {Text, 0, v.toString()};
        else
            s = {Other, double(v.type()), {}};
        return s;
    }

    // -1, 0 or 1 as `a` sorts before, with or after `b` on one order term.
    static int compare(const SortValue& a, const SortValue& b, OrderOptions options) {
        if (a.kind == Null || b.kind == Null) {
            if (a.kind == b.kind)
                return 0;
            return ((a.kind == Null) == options.nullsFirst) ? -1 : 1;
        }
        int c = 0;
        if (a.kind != b.kind)
            c = int(a.kind) - int(b.kind);
        else if (a.kind == Text)
            c = a.text.compare(b.text);
        else
            c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return options.ascending ? c : -c;
    }
};

} // namespace

QueryBuilder::QueryBuilder(BackendClient* client, const QString& table)
    : m_client(client)
    , m_table(table) {
    requireIdentifier(table, "table");
}

QueryBuilder& QueryBuilder::select(const QString& columns) {
    const QString compact = compactSelection(columns);
    if (compact.isEmpty())
        throw std::invalid_argument("Not a plain column selection: " + columns.toStdString());
    m_select = compact;
    if (m_method != "GET")
        m_prefer << QStringLiteral("return=representation");
    return *this;
}

QueryBuilder& QueryBuilder::write(QByteArray method, const QJsonValue& body) {
    m_method = std::move(method);
    m_body = body;
    return *this;
}

QueryBuilder& QueryBuilder::insert(const QJsonValue& values) {
    return write("POST", values);
}

QueryBuilder& QueryBuilder::update(const QJsonObject& values) {
    return write("PATCH", values);
}

QueryBuilder& QueryBuilder::upsert(const QJsonValue& values, const QString& onConflict,
                                   bool ignoreDuplicates) {
    if (!onConflict.isEmpty()) {
        for (const QString& column : onConflict.split(QLatin1Char(',')))
            requireIdentifier(column.trimmed(), "column");
        m_onConflict = QString(onConflict).remove(QLatin1Char(' '));
    }
    m_prefer << (ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                  : QStringLiteral("resolution=merge-duplicates"));
    return write("POST", values);
}

QueryBuilder& QueryBuilder::del() {
    m_method = "DELETE";
    m_body.reset();
    return *this;
}

QueryBuilder& QueryBuilder::filter(const QString& column, const char* op, const QString& operand) {
    requireIdentifier(column, "column");
    m_filters.append({column, QLatin1String(op) + QLatin1Char('.') + operand});
    return *this;
}

QueryBuilder& QueryBuilder::eq(const QString& c, const QJsonValue& v) {
    return filter(c, "eq", filterText(v));
}
QueryBuilder& QueryBuilder::neq(const QString& c, const QJsonValue& v) {
    return filter(c, "neq", filterText(v));
}
QueryBuilder& QueryBuilder::gt(const QString& c, const QJsonValue& v) {
    return filter(c, "gt", filterText(v));
}
QueryBuilder& QueryBuilder::gte(const QString& c, const QJsonValue& v) {
    return filter(c, "gte", filterText(v));
}
QueryBuilder& QueryBuilder::lt(const QString& c, const QJsonValue& v) {
    return filter(c, "lt", filterText(v));
}
QueryBuilder& QueryBuilder::lte(const QString& c, const QJsonValue& v) {
    return filter(c, "lte", filterText(v));
}
QueryBuilder& QueryBuilder::like(const QString& c, const QString& p) {
    return filter(c, "like", p);
}
QueryBuilder& QueryBuilder::ilike(const QString& c, const QString& p) {
    return filter(c, "ilike", p);
}

QueryBuilder& QueryBuilder::in(const QString& column, const QList<QJsonValue>& values) {
    return filter(column, "in", inListText(values));
}

QueryBuilder& QueryBuilder::is(const QString& column, const QJsonValue& value) {
    if (!value.isNull() && !value.isBool())
        throw std::invalid_argument("An `is` filter takes null, true or false.");
    return filter(column, "is", filterText(value));
}

QueryBuilder& QueryBuilder::order(const QString& column, OrderOptions options) {
    requireIdentifier(column, "column");
    m_orders << column + (options.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                    (options.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
    m_orderTerms.append({column, options});
    return *this;
}

QueryBuilder& QueryBuilder::limit(int count) {
    if (count < 0)
        throw std::invalid_argument("A limit cannot be negative.");
    m_limit = count;
    return *this;
}

HttpRequest QueryBuilder::buildRequest(bool singleObject) const {
    QByteArrayList params;
    if (m_select)
        params << "select=" + percentEncode(*m_select);
    for (const auto& [column, operand] : m_filters)
        params << column.toLatin1() + '=' + percentEncode(operand);
    if (m_onConflict)
        params << "on_conflict=" + percentEncode(*m_onConflict);
    if (!m_orders.isEmpty())
        params << "order=" + percentEncode(m_orders.join(QLatin1Char(',')));
    if (m_limit)
        params << "limit=" + QByteArray::number(*m_limit);

    HttpRequest request;
    request.method = m_method;
    QByteArray path = "/rest/v1/" + m_table.toLatin1();
    if (!params.isEmpty())
        path += '?' + params.join('&');
    request.url = m_client ? m_client->transport().endpoint(path) : QUrl::fromEncoded(path);
    request.setHeader("Accept", singleObject ? "application/vnd.pgrst.object+json" : "application/json");
    if (m_body) {
        request.setHeader("Content-Type", "application/json");
        request.body = m_body->isArray() ? QJsonDocument(m_body->toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(m_body->toObject()).toJson(QJsonDocument::Compact);
    }
    if (!m_prefer.isEmpty())
        request.setHeader("Prefer", m_prefer.join(QLatin1Char(',')).toLatin1());
    return request;
}

QCoro::Task<QJsonArray> QueryBuilder::execute() const {
    // Nothing of the builder is read once the request is made, so it may be a temporary.
    const bool rowsAsked = m_method == "GET" || m_select.has_value();
    HttpRequest request = buildRequest(false);
    const QByteArray answer = co_await m_client->sendRest(std::move(request));
    if (!rowsAsked)
        co_return QJsonArray();
    co_return readRowList(answer);
}

QCoro::Task<QByteArray> QueryBuilder::executeBody() const {
    HttpRequest request = buildRequest(false);
    co_return co_await m_client->sendRest(std::move(request));
}

QCoro::Task<void> QueryBuilder::readPages(std::function<void()> begin,
                                          std::function<PageTaken(QByteArray page)> take, QString key) const {
    requireIdentifier(key, "column");
    if (m_method != "GET")
        throw std::invalid_argument("Only a read is read page by page.");
    QueryBuilder pages(*this);
    pages.m_orders = QStringList{key + QStringLiteral(".asc")};
    pages.m_orderTerms.clear();
    if (pages.m_select) {
        const QStringList items = topLevelItems(*pages.m_select);
        if (!items.contains(QStringLiteral("*")) && !items.contains(key))
            pages.m_select = *pages.m_select + u',' + key;
    } else {
        pages.m_select = QStringLiteral("*");
    }
    // Nothing of the builder is read once the first request is made, so it may be a temporary.
    BackendClient* const client = m_client;
    const std::optional<int> cap = m_limit;
    qint64 asked = 0;
    std::optional<qint64> total;
    qint64 read = 0;
    QString after;
    qint64 askedNow = 0;
    std::shared_ptr<RequestLeft> left;
    const auto send = [&](bool first) {
        QueryBuilder page(pages);
        if (!after.isEmpty())
            page.gt(key, after);
        page.m_limit = int(askedNow);
        if (first)
            page.m_prefer << QStringLiteral("count=exact");
        HttpRequest request = page.buildRequest(false);
        left = std::make_shared<RequestLeft>();
        request.left = left;
        return client->sendRestAnswer(std::move(request));
    };
    // After a page of `rows` rows ending at `lastKey` (`readNow` rows in all): the size of the next page
    // to ask for, or none when the read is done.
    const auto nextPage = [&](qint64 rows, qint64 readNow, const QString& lastKey,
                              bool first) -> std::optional<qint64> {
        if (rows == 0)
            return std::nullopt;
        if (rows < askedNow) {
            // more to come only when counted so; then the server answers fewer rows than asked for: its
            // own page size
            if (!total || readNow >= *total)
                return std::nullopt;
            if (first)
                asked = rows;
        }
        if (lastKey.isEmpty() || lastKey == after)
            throwUnreadableAnswer();
        if (cap && readNow >= *cap)
            return std::nullopt;
        return cap ? std::min<qint64>(asked, *cap - readNow) : asked;
    };
    // A page's keys lie above the one asked after, each above the one before it.
    const auto checkKeys = [](const QStringList& keys, std::optional<qint64> rangeRows, const QString& from) {
        if (rangeRows && *rangeRows != keys.size())
            throwUnreadableAnswer();
        const QString* before = from.isEmpty() ? nullptr : &from;
        for (const QString& k : keys) {
            if (k.isEmpty() || (before && !keyBefore(*before, k)))
                throwUnreadableAnswer();
            before = &k;
        }
    };
    for (int attempt = 0;; ++attempt) {
        asked = cap ? std::min<qint64>(*cap, kPageSize) : kPageSize;
        askedNow = asked;
        total.reset();
        read = 0;
        after.clear();
        begin();
        std::optional<QCoro::Task<HttpResponse>> pending(send(true));
        for (bool first = true; pending; first = false) {
            HttpResponse answer = co_await std::move(*pending);
            pending.reset();
            if (first)
                total = totalOf(answer);
            // The next page goes out before this one is read, when its answer tells its rows and last key.
            const std::optional<qint64> rows = rowsOf(answer);
            const QString lastKey = rows && *rows > 0 ? lastRowKey(answer.body, key) : QString();
            const QString askedAfter = after;
            bool sentAhead = false;
            if (rows && (*rows == 0 || !lastKey.isEmpty())) {
                if (const std::optional<qint64> next = nextPage(*rows, read + *rows, lastKey, first)) {
                    after = lastKey;
                    askedNow = *next;
                    pending.emplace(send(false));
                    // The page is read once the next request has left: while this thread is busy, the
                    // network's own thread may not get to send it.
                    co_await left->told(kLongestWaitForTheRequest);
                }
                sentAhead = true;
            }
            const PageTaken taken = take(std::move(answer.body));
            checkKeys(taken.keys, rows, askedAfter);
            const qsizetype takenRows = taken.keys.size();
            read += takenRows;
            if (sentAhead) {
                // the next page was asked for after the key its bytes ended with
                if (pending && taken.keys.last() != after)
                    throwUnreadableAnswer();
                continue;
            }
            const QString takenLast = takenRows > 0 ? taken.keys.last() : QString();
            if (const std::optional<qint64> next = nextPage(takenRows, read, takenLast, first)) {
                after = takenLast;
                askedNow = *next;
                pending.emplace(send(false));
            }
        }
        // every row the server counted, unless the table changed while it was read
        if (!total || read == (cap ? std::min<qint64>(*total, *cap) : *total))
            co_return;
        if (attempt > 0)
            throwUnreadableAnswer();
    }
}

QCoro::Task<QList<QJsonObject>> QueryBuilder::readAllRows(QString key) const {
    // the columns the order is applied by come along
    QueryBuilder query(*this);
    if (query.m_select) {
        QStringList items = topLevelItems(*query.m_select);
        for (const auto& [column, options] : m_orderTerms) {
            if (!items.contains(QStringLiteral("*")) && !items.contains(column))
                items << column;
        }
        query.m_select = items.join(u',');
    }
    // nothing of the builder is read after this, so it may be a temporary
    const QList<std::pair<QString, OrderOptions>> terms = m_orderTerms;
    const size_t width = size_t(terms.size());
    std::vector<QJsonObject> rows;
    // each row's order values taken once; each page is put in order as it comes, while the next one is
    // on its way, and the pages merged at the end; rows of equal order keep the key's order
    std::vector<SortValue> values;
    const auto before = [&](qsizetype a, qsizetype b) {
        for (size_t t = 0; t < width; ++t) {
            const int c = SortValue::compare(values[size_t(a) * width + t], values[size_t(b) * width + t],
                                             terms.at(qsizetype(t)).second);
            if (c != 0)
                return c < 0;
        }
        return false;
    };
    SortedRuns<qsizetype, decltype(before)> order(before);
    co_await query.readPages(
        [&] {
            rows.clear();
            values.clear();
            order.clear();
        },
        [&](QByteArray page) {
            const QJsonArray pageRows = readRowList(page);
            page = QByteArray();
            PageTaken taken;
            taken.keys.reserve(pageRows.size());
            const size_t first = rows.size();
            rows.reserve(first + size_t(pageRows.size()));
            for (const QJsonValue& row : pageRows) {
                rows.push_back(row.toObject());
                const QJsonValue k = rows.back().value(key);
                taken.keys.append(k.isDouble() ? QString::number(k.toInteger()) : k.toString());
            }
            if (width > 0) {
                values.reserve(rows.size() * width);
                for (size_t i = first; i < rows.size(); ++i) {
                    for (const auto& [column, options] : terms)
                        values.push_back(SortValue::of(rows[i].value(column)));
                    order.add(qsizetype(i));
                }
                order.endRun();
            }
            return taken;
        },
        key);
    QList<QJsonObject> sorted;
    sorted.reserve(qsizetype(rows.size()));
    if (width == 0) {
        for (QJsonObject& row : rows)
            sorted.append(std::move(row));
    } else {
        for (const qsizetype at : order.take())
            sorted.append(std::move(rows[size_t(at)]));
    }
    co_return sorted;
}

QCoro::Task<QJsonArray> QueryBuilder::executeAll(QString key) const {
    QList<QJsonObject> rows = co_await readAllRows(std::move(key));
    QJsonArray result;
    for (QJsonObject& row : rows)
        result.append(std::move(row));
    co_return result;
}

QCoro::Task<QList<QJsonObject>> QueryBuilder::executeAllRows(QString key) const {
    return readAllRows(std::move(key));
}

QCoro::Task<qint64> QueryBuilder::count() const {
    QueryBuilder counting(*this);
    counting.m_select = QStringLiteral("*");
    counting.m_orders.clear();
    counting.m_orderTerms.clear();
    counting.m_method = "HEAD";
    counting.m_prefer << QStringLiteral("count=exact");
    HttpRequest request = counting.buildRequest(false);
    const HttpResponse answer = co_await m_client->sendRestAnswer(std::move(request));
    const std::optional<qint64> total = totalOf(answer);
    if (!total)
        throw BackendException(QStringLiteral("The server did not count the rows."), answer.status,
                               QStringLiteral("unreadable_answer"));
    co_return *total;
}

QCoro::Task<QJsonObject> QueryBuilder::single() const {
    HttpRequest request = buildRequest(true);
    const QByteArray answer = co_await m_client->sendRest(std::move(request));
    co_return readRowObject(answer);
}

QCoro::Task<std::optional<QJsonObject>> QueryBuilder::maybeSingle() const {
    const QJsonArray rows = co_await execute();
    if (rows.size() > 1)
        throw BackendException(QStringLiteral("JSON object requested, multiple (or no) rows returned"), 406,
                               QStringLiteral("PGRST116"));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first().toObject();
}

} // namespace kit::backend
