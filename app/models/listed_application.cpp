/*
 * Turns an applications row, with its company joined as a nested `companies` map, into the texts
 * of one list card. It never throws: anything missing or mistyped reads as absent.
 */
#include "models/listed_application.h"

#include "core/dates.h"
#include "core/json_row.h"

#include <QLocale>

namespace vorlin {

ListedApplication ListedApplication::fromJson(const QJsonObject& row) {
    ListedApplication application;
    application.id = textOf(row, QStringLiteral("id")).value_or(QString());
    application.role = textOf(row, QStringLiteral("role_title")).value_or(QStringLiteral("\u2014"));
    // A `companies` value that is not a map becomes an empty map, so the name reads as absent and
    // shows "—".
    application.company = textOf(row.value(QLatin1String("companies")).toObject(), QStringLiteral("name"))
                              .value_or(QStringLiteral("\u2014"));
    std::optional<QDateTime> applied;
    if (const std::optional<QString> stamp = textOf(row, QStringLiteral("applied_at")))
        applied = dates::parseIso(*stamp);
    // Only a readable `applied_at` sets `appliedMs`. `created_at` is tried only when that fails,
    // and it feeds the shown text but never the sort key.
    if (applied)
        application.appliedMs = applied->toMSecsSinceEpoch();
    else if (const std::optional<QString> stamp = textOf(row, QStringLiteral("created_at")))
        applied = dates::parseIso(*stamp);
    if (applied)
        application.applied =
            QStringLiteral("Applied ") + dates::usLocale().toString(*applied, QStringLiteral("MMM d, yyyy"));
    application.stored = textOf(row, QStringLiteral("status"));
    application.status = application.stored.value_or(QStringLiteral("submitted"));
    return application;
}

} // namespace vorlin
