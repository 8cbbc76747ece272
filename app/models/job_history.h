#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlin {

// A row of `job_history`; a value, never changed after it is built. An entry not stored yet has the
// empty text as `id` and `userId`.
struct JobHistory {
    QString id;
    QString userId;
    QString company;
    QString title;
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;
    bool isCurrent = false;
    std::optional<QString> description;
    QStringList achievements;
    int orderIndex = 0;

    // Throws TypeError on a missing or mistyped required key; a date that does not parse reads as none.
    static JobHistory fromJson(const QJsonObject& row);
    // Dates as "YYYY-MM-DD".
    QJsonObject toJson() const;
    QString toString() const;

    // Entries are the same when their ids are.
    bool operator==(const JobHistory& other) const { return id == other.id; }
};

size_t qHash(const JobHistory& job, size_t seed = 0);

} // namespace vorlin
