/*
 * Parses a service's answer body into JSON of one expected shape and throws the same
 * BackendException for anything it cannot read. The first non-space byte picks the expected shape
 * before QJsonDocument parses the whole body, and that parse refuses text after the value. Bare
 * scalars are wrapped in brackets so that the same parser accepts them.
 */
#include "answer_reader.h"

#include "backend_exception.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kit::backend {

namespace {

[[noreturn]] void unreadable() {
    throwUnreadableAnswer();
}

// Only the four white-space bytes JSON allows are skipped; a form feed or any other byte counts as
// content.
bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char firstNonSpace(const QByteArray& body) {
    for (const char c : body) {
        if (!isJsonSpace(c))
            return c;
    }
    // 0 stands for an empty or all-space body, which only readJsonValue accepts.
    return 0;
}

// One array or object, nothing before or after it but white space.
QJsonDocument document(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A null document is refused even when no parse error is reported.
    if (error.error != QJsonParseError::NoError || doc.isNull())
        unreadable();
    return doc;
}

} // namespace

void throwUnreadableAnswer() {
    throw BackendException(QStringLiteral("The server's answer could not be read."), 200,
                           QStringLiteral("bad_answer"));
}

QJsonArray readRowList(const QByteArray& body) {
    if (firstNonSpace(body) != '[')
        unreadable();
    const QJsonArray rows = document(body).array();
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            unreadable();
    }
    return rows;
}

QJsonObject readRowObject(const QByteArray& body) {
    if (firstNonSpace(body) != '{')
        unreadable();
    return document(body).object();
}

QJsonValue readJsonValue(const QByteArray& body) {
    const char first = firstNonSpace(body);
    if (first == 0)
        return QJsonValue(QJsonValue::Null);
    if (first == '[')
        return document(body).array();
    if (first == '{')
        return document(body).object();
    // A bare number, text, true, false or null: small, so read as the one item of a list.
    QJsonParseError error{};
    // Wrapping lets fromJson take "5" or "true"; the size check refuses "1,2", which would parse
    // as a list of two items.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        unreadable();
    return doc.array().at(0);
}

} // namespace kit::backend
