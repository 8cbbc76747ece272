#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace kit::backend {

// Readers of a service's answer body. Each takes exactly one JSON value of the expected shape and
// throws BackendException "The server's answer could not be read." (code "bad_answer") for anything
// else: an empty or cut body, trailing values ("[1],[2]", "[], 5"), or another shape.

// A list of rows: one array whose items are all objects.
QJsonArray readRowList(const QByteArray& body);
// One row: one object.
QJsonObject readRowObject(const QByteArray& body);
// Any one value; an empty body is null (a function that returns nothing).
QJsonValue readJsonValue(const QByteArray& body);

// Throws the BackendException of an answer that could not be read, for readers of their own.
[[noreturn]] void throwUnreadableAnswer();

} // namespace kit::backend
