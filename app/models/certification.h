#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `certifications`; a value, never changed after it is built. An entry not stored yet has
// the empty text as `id` and `userId`.
struct Certification {
    QString id;
    QString userId;
    QString name;
    std::optional<QString> issuer;
    std::optional<QDate> dateEarned;
    std::optional<QDate> expiryDate;
    std::optional<QString> url;

    // Throws TypeError on a missing or mistyped required key; a date that does not parse reads as none.
    static Certification fromJson(const QJsonObject& row);
    // Dates as "YYYY-MM-DD".
    QJsonObject toJson() const;
    QString toString() const;

    // Entries are the same when their ids are.
    bool operator==(const Certification& other) const { return id == other.id; }
};

size_t qHash(const Certification& certification, size_t seed = 0);

} // namespace vorlin
