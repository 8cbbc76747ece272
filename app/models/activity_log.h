#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `activity_log`; a value, never changed after it is built.
struct ActivityLog {
    QString id;
    QString userId;
    std::optional<QString> companyId;
    // "Application", "Email", "Call", "Interview", "Offer", "Note", "Status Change", "Document",
    // "Action", "Calendar", or any other word.
    QString type;
    std::optional<QString> description;
    QDateTime occurredAt;
    std::optional<QString> relatedRecordType;
    std::optional<QString> relatedRecordId;
    std::optional<QJsonObject> metadata;
    std::optional<QString> source;
    std::optional<QString> annotation;

    // Throws TypeError on a missing or mistyped required key, or a `metadata` that is not a map.
    static ActivityLog fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    QString toString() const;

    // Compares every field but `metadata`.
    bool operator==(const ActivityLog& other) const;
};

size_t qHash(const ActivityLog& entry, size_t seed = 0);

} // namespace vorlin
