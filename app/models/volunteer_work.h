#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `volunteer_work`; a value, never changed after it is built. An entry not stored yet has
// the empty text as `id` and `userId`.
struct VolunteerWork {
    QString id;
    QString userId;
    QString organization;
    QString role;
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;
    bool isCurrent = false;
    std::optional<QString> description;

    // Throws TypeError on a missing or mistyped required key; a date that does not parse reads as none.
    static VolunteerWork fromJson(const QJsonObject& row);
    // Dates as "YYYY-MM-DD".
    QJsonObject toJson() const;
    QString toString() const;

    // Entries are the same when their ids are.
    bool operator==(const VolunteerWork& other) const { return id == other.id; }
};

size_t qHash(const VolunteerWork& work, size_t seed = 0);

} // namespace vorlin
