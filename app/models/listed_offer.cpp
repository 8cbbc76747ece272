/*
 * Builds the offers list's card values from one fetched row, reading each column through `textOf`
 * and falling back to a placeholder or leaving the field empty, so a row missing any column still
 * yields a card.
 */
#include "models/listed_offer.h"

#include "core/dates.h"
#include "core/json_row.h"
#include "core/money.h"

#include <QLocale>

namespace vorlin {

ListedOffer ListedOffer::fromJson(const QJsonObject& row) {
    ListedOffer offer;
    offer.id = textOf(row, QStringLiteral("id")).value_or(QString());
    // A `companies` that is not a map reads as an empty one, so the company falls back to the
    // dash.
    offer.company = textOf(row.value(QLatin1String("companies")).toObject(), QStringLiteral("name"))
                        .value_or(QStringLiteral("\u2014"));
    offer.status = textOf(row, QStringLiteral("status")).value_or(QStringLiteral("pending"));
    offer.role = textOf(row, QStringLiteral("role_title")).value_or(QStringLiteral("\u2014"));
    // Only a JSON number becomes the salary; a salary sent as text leaves it empty.
    if (const QJsonValue salary = row.value(QLatin1String("base_salary")); salary.isDouble())
        offer.salary = formatMoney(salary.toDouble());
    if (const std::optional<QString> stored = textOf(row, QStringLiteral("deadline")))
        offer.deadline = dates::parseIso(*stored);
    // Set only when the deadline parsed, so an unreadable deadline leaves the day text empty.
    if (offer.deadline)
        offer.deadlineDay = dates::usLocale().toString(*offer.deadline, QStringLiteral("MMM d, yyyy"));
    if (const std::optional<QString> stamp = textOf(row, QStringLiteral("created_at")))
        if (const std::optional<QDateTime> created = dates::parseIso(*stamp))
            offer.createdMs = created->toMSecsSinceEpoch();
    return offer;
}

} // namespace vorlin
