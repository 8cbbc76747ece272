/*
 * Helpers for the record sources: a builder that folds fields into a Qt hash seed so a record's
 * hash agrees with its equality, and the text form of an optional value for `toString`.
 */
#pragma once

// Small helpers shared by the record sources: hashing that agrees with their equality, and the
// text form of an optional value.

#include "core/dates.h"
#include "core/optional_text.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace vorlin::records {

// Chains `add` calls, each mixing one field into the running seed, and `result` returns it; the
// order of the calls changes the hash.
class HashBuilder {
public:
    explicit HashBuilder(size_t seed)
        : m_seed(seed) {}

    template <typename T> HashBuilder& add(const T& value) {
        m_seed = qHashMulti(m_seed, value);
        return *this;
    }
    // A presence flag goes in before the value, so an absent field and a present one hash
    // differently: absent adds only `false`, present adds `true` and then the value.
    template <typename T> HashBuilder& add(const std::optional<T>& value) {
        if (!value)
            return add(false);
        add(true);
        return add(*value);
    }
    // Gives `OptionalText` the same presence-flag scheme as `std::optional`.
    HashBuilder& add(const OptionalText& value) {
        if (!value)
            return add(false);
        add(true);
        return add(*value);
    }
    // Uses `dates::hash` rather than `qHashMulti`, so the hash matches the `dates::identical`
    // comparison the records use for equality.
    HashBuilder& add(const QDateTime& value) {
        m_seed = dates::hash(value, m_seed);
        return *this;
    }

    size_t result() const { return m_seed; }

private:
    size_t m_seed;
};

// Absent values print as "null"; a present value that is the text "null" prints the same.
inline QString orNull(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

inline QString orNull(const OptionalText& value) {
    return value ? *value : QStringLiteral("null");
}

} // namespace vorlin::records
