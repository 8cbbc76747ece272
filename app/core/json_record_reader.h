#pragma once

// Records read straight from the bytes of a list answer, accepting and refusing exactly what
// `T::fromJson` does over the QJsonDocument of the same bytes.

#include "core/json_reader.h"
#include "core/json_row.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <exception>
#include <optional>

namespace vorlin {

// Hands out one shared QString per distinct short text of a load, so a value repeated on many rows
// (an owner id, a status, a place) is held once.
class TextPool {
public:
    QString text(const JsonReader::Value& value);

private:
    QHash<QByteArrayView, QString> m_texts;
};

// The values of the keys a record reads, from one row; the last of duplicate keys counts and other
// keys are read past. The keys are ASCII names.
template <size_t N> struct RowValues {
    std::array<std::optional<JsonReader::Value>, N> values;

    // Reads the map that comes next, whole.
    void read(JsonReader& reader, const std::array<const char*, N>& keys) {
        if (!reader.enterMap())
            return;
        // Keys mostly come in the table's order: the search starts after the last one found.
        size_t next = 0;
        do {
            size_t found = N;
            for (size_t n = 0; n < N; ++n) {
                const size_t i = (next + n) % N;
                if (reader.keyIs(QLatin1StringView(keys[i]))) {
                    found = i;
                    break;
                }
            }
            if (found == N) {
                reader.skip();
            } else {
                values[found] = reader.read();
                next = found + 1;
            }
        } while (reader.nextMember());
    }
};

// The typed reads of `JsonRow` over read values, with its messages.
class FieldReader {
public:
    FieldReader(const char* record, const char* const* keys, const std::optional<JsonReader::Value>* values,
                TextPool* pool = nullptr)
        : m_record(record)
        , m_keys(keys)
        , m_values(values)
        , m_pool(pool) {}

    QString text(size_t i) const;
    std::optional<QString> optionalText(size_t i) const;
    std::optional<int> optionalInteger(size_t i) const;
    QDateTime dateTime(size_t i) const;
    // A repeated text, shared through the pool.
    QString sharedText(size_t i) const;
    std::optional<QString> optionalSharedText(size_t i) const;

private:
    const char* m_record;
    const char* const* m_keys;
    const std::optional<JsonReader::Value>* m_values;
    TextPool* m_pool;

    bool absent(size_t i) const;
    // The row as `fromJson` would see this key, for its checks and messages.
    JsonRow rowOf(size_t i) const;
};

// A list answer: one list whose items are all maps, each read into a record by `readRow(reader)`
// (called before the map, it reads the map whole before it may throw a TypeError). Bad
// JSON or another shape throws JsonSyntaxError; a row's TypeError is thrown only once the whole text
// is known to read, as a document would have been read whole first.
template <class T, class ReadRow>
QList<T> readRecordList(QByteArrayView body, ReadRow readRow, qsizetype expectedRows = 0) {
    JsonReader reader(body);
    QList<T> records;
    std::exception_ptr rowError;
    if (reader.peek() != JsonReader::Kind::List)
        throw JsonSyntaxError();
    if (reader.enterList()) {
        records.reserve(expectedRows);
        do {
            if (reader.peek() != JsonReader::Kind::Map)
                throw JsonSyntaxError();
            if (rowError) {
                reader.skip();
                continue;
            }
            try {
                records.append(readRow(reader));
            } catch (const TypeError&) {
                rowError = std::current_exception();
                records.clear();
            }
        } while (reader.nextItem());
    }
    reader.finish();
    if (rowError)
        std::rethrow_exception(rowError);
    return records;
}

// The number of items of the list the bytes start with, by a quick count that does not check them
// (a size to reserve; the reading checks).
qsizetype countListItems(QByteArrayView body);

} // namespace vorlin
