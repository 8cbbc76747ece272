#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// An application as the applications list shows it, with its card's texts made once; a value, never
// changed after it is built.
struct ListedApplication {
    QString id;
    QString role;    // "—" without one
    QString company; // "—" without one
    // "Applied MMM d, yyyy" of `applied_at`, else of `created_at`; empty without either.
    QString applied;
    QString status; // "submitted" without one
    // The stored status, which a filter matches.
    std::optional<QString> stored;
    // `applied_at`, which the list is ordered by; none without a readable one.
    std::optional<qint64> appliedMs;

    // A row with `companies` holding the company's name; a missing or mistyped column reads as absent.
    static ListedApplication fromJson(const QJsonObject& row);

    bool operator==(const ListedApplication& other) const = default;
};

} // namespace vorlin
