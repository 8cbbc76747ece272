/*
 * Helpers for table-driven tests of a record's fromJson and toJson. A _data function calls
 * addColumns, then adds rows with reads (a row plus its expected written form), fails, or
 * requiredKeys, which adds one missing-key row and one null-key row per key. The test function
 * calls check<Record>, which fetches the three columns. with and without return changed copies of
 * a complete base row, so each case differs from it by one key.
 */
#pragma once

// A table of rows for a record's fromJson: each row either reads, and its toJson must equal the
// expected row form, or fails with a TypeError.

#include "core/json_row.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <initializer_list>

namespace rowcases {

inline QJsonObject with(QJsonObject row, const char* key, const QJsonValue& value) {
    row.insert(QLatin1String(key), value);
    return row;
}

inline QJsonObject without(QJsonObject row, const char* key) {
    row.remove(QLatin1String(key));
    return row;
}

// Any JSON that does not parse, or parses to something other than an object, aborts the whole run
// with qFatal. A typo in a table therefore cannot quietly become an empty row.
inline QJsonObject parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad JSON in a test table: %s", json);
    return doc.object();
}

// Both sides are compared as compact JSON text, so a mismatch prints readable JSON. QJsonObject
// keeps its keys sorted, so the order in which keys were inserted does not matter.
inline QString text(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline void addColumns() {
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QJsonObject>("written");
}

inline void reads(const char* name, const QJsonObject& row, const QJsonObject& written) {
    QTest::newRow(name) << row << false << written;
}

inline void fails(const QString& name, const QJsonObject& row) {
    // Failing rows leave written as an empty object, which check never reads.
    QTest::newRow(qPrintable(name)) << row << true << QJsonObject();
}

// Each required key missing, and null.
inline void requiredKeys(const QJsonObject& complete, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // Each key yields two rows, named for example "missing name" and "null name", built from
        // the same complete row.
        fails(QStringLiteral("missing %1").arg(QLatin1String(key)), without(complete, key));
        fails(QStringLiteral("null %1").arg(QLatin1String(key)), with(complete, key, QJsonValue::Null));
    }
}

template <typename Record> void check() {
    QFETCH(QJsonObject, row);
    QFETCH(bool, fails);
    QFETCH(QJsonObject, written);
    if (fails) {
        // On a failing row only the exception type is checked; toJson is never reached.
        QVERIFY_THROWS_EXCEPTION(vorlin::TypeError, Record::fromJson(row));
        return;
    }
    const Record record = Record::fromJson(row);
    QCOMPARE(text(record.toJson()), text(written));
}

} // namespace rowcases
