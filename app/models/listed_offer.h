#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// An offer as the offers list shows it, with the texts of its card that do not change with the day made
// once; a value, never changed after it is built.
struct ListedOffer {
    QString id;
    QString company; // "—" without one
    QString status;  // "pending" without one
    QString role;    // "—" without one
    QString salary;  // the base salary as money; empty without one
    // The readable `deadline`, and its day as "MMM d, yyyy".
    std::optional<QDateTime> deadline;
    QString deadlineDay;
    // `created_at`, which the list is ordered by; none without a readable one.
    std::optional<qint64> createdMs;

    // A row with `companies` holding the company's name; a missing or mistyped column reads as absent.
    static ListedOffer fromJson(const QJsonObject& row);
};

} // namespace vorlin
