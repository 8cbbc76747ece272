#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlin {

// What `copyWith` changes besides the target roles; a value left unset keeps the current one.
struct ProfileChanges {
    std::optional<QString> fullName{};
    std::optional<QString> linkedinUrl{};
    std::optional<QString> location{};
    std::optional<QString> phone{};
    std::optional<QString> summary{};
    std::optional<QDateTime> updatedAt{};
};

// The profile header, the row of `profiles` keyed by the user's id; a value, never changed after it
// is built.
struct Profile {
    QString id;
    QString fullName;
    QString email;
    std::optional<QString> phone;
    std::optional<QString> location;
    std::optional<QString> linkedinUrl;
    std::optional<QString> summary;
    QStringList targetRoles;
    QDateTime createdAt;
    QDateTime updatedAt;

    using Changes = ProfileChanges;

    // Throws TypeError on a missing or mistyped required key or an unreadable date-time.
    static Profile fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    // Replaces the target roles; never clears another field.
    Profile copyWith(const QStringList& targetRoles, const Changes& changes = {}) const;
    QString toString() const;

    bool operator==(const Profile& other) const;
};

size_t qHash(const Profile& profile, size_t seed = 0);

} // namespace vorlin
