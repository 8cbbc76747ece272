#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `skills`; a value, never changed after it is built.
struct Skill {
    QString id;
    QString userId;
    QString name;
    std::optional<QString> level;
    std::optional<QString> category;

    // Throws TypeError on a missing or mistyped required key (`id`, `user_id` and `name` are all
    // required).
    static Skill fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    QString toString() const;

    bool operator==(const Skill& other) const = default;
};

size_t qHash(const Skill& skill, size_t seed = 0);

} // namespace vorlin
