#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kit::backend {

// Percent-encodes the UTF-8 form of `text`; only RFC 3986's unreserved characters (letters, digits,
// "-", ".", "_", "~") stay as they are.
QByteArray percentEncode(const QString& text);

// Encodes a storage object path segment by segment: each segment through percentEncode, joined by "/".
QByteArray encodeObjectPath(const QString& path);

// The text a filter sends for a value: texts as they are, true/false, integers without a fraction,
// null as "null".
QString filterText(const QJsonValue& value);

// The list of an `in` filter: "(" + each value's text double-quoted, with `"` and `\` escaped + ")".
QString inListText(const QList<QJsonValue>& values);

// True for a name made of ASCII letters, digits and "_", not starting with a digit.
bool isPlainIdentifier(const QString& name);

// A column selection with the white space outside double quotes removed; empty when it holds anything
// but identifiers, "*", ",", "(", ")", ":", "!" and "." (names must come from code).
QString compactSelection(const QString& columns);

} // namespace kit::backend
