#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `education`; a value, never changed after it is built. An entry not stored yet has the
// empty text as `id` and `userId`.
struct Education {
    QString id;
    QString userId;
    QString institution;
    std::optional<QString> degree;
    std::optional<QString> fieldOfStudy;
    std::optional<int> startYear;
    std::optional<int> endYear;
    // Any stored value in its text form (the number 3.8 reads as "3.8").
    std::optional<QString> gpa;

    // Throws TypeError on a missing or mistyped required key.
    static Education fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    QString toString() const;

    // Entries are the same when their ids are.
    bool operator==(const Education& other) const { return id == other.id; }
};

size_t qHash(const Education& education, size_t seed = 0);

} // namespace vorlin
