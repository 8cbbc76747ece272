#include "query_builder.h"

#include "answer_reader.h"
#include "backend_client.h"
#include "backend_exception.h"
#include "encoding.h"

#include <QJsonDocument>

#include <stdexcept>

namespace kit::backend {

namespace {
void requireIdentifier(const QString& name, const char* what) {
    if (!isPlainIdentifier(name))
        throw std::invalid_argument(std::string("Not a plain ") + what + " name: " + name.toStdString());
}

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
