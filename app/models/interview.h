#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlin {

// A row of `interviews`, as the dashboard reads it; a value, never changed after it is built.
struct Interview {
    QString id;
    QString userId;
    QString companyId;
    std::optional<QString> applicationId;
    QDateTime scheduledAt;
    // "phone", "video", "onsite", "async" when the interview screens set it.
    std::optional<QString> format;
    std::optional<QString> round;
    std::optional<QString> notes;
    // "pending", "completed", "advanced", "rejected", "offer" when the interview screens set it.
    std::optional<QString> outcome;
    std::optional<QString> audioStoragePath;
    std::optional<QString> transcript;
    std::optional<QJsonObject> aiAnalysis;
    QDateTime createdAt;
    // Not columns: read when present, never written back.
    std::optional<QString> companyName;
    QStringList contactIds;

    // Throws TypeError on a missing or mistyped required key, an `ai_analysis` that is not a map, or a
    // `contact_ids` list holding something other than texts (any other `contact_ids` reads as empty).
    static Interview fromJson(const QJsonObject& row);
    // The thirteen columns, without `company_name` and `contact_ids`.
    QJsonObject toJson() const;
    QString toString() const;

    // Compares every field but `aiAnalysis`, `contactIds` in order.
    bool operator==(const Interview& other) const;
};

size_t qHash(const Interview& interview, size_t seed = 0);

} // namespace vorlin
