/*
 * Reads an interviews row with its joined `companies` map into the values and card texts of one
 * list entry, and writes such an entry back in the same row shape. Nothing throws: a missing or
 * mistyped column reads as absent.
 */
#include "models/listed_interview.h"

#include "core/dates.h"
#include "core/json_row.h"
#include "core/labels.h"

#include <QJsonValue>
#include <QLocale>

namespace vorlin {

ListedInterview ListedInterview::fromJson(const QJsonObject& row) {
    ListedInterview interview;
    interview.id = textOf(row, QStringLiteral("id")).value_or(QString());
    interview.companyId = textOf(row, QStringLiteral("company_id"));
    interview.companyName = textOf(row.value(QLatin1String("companies")).toObject(), QStringLiteral("name"));
    // An unparsable time leaves `moment` empty. A parsed one is held in local time for display,
    // and `toJson` converts it back to UTC.
    if (const std::optional<QString> scheduled = textOf(row, QStringLiteral("scheduled_at")))
        if (const std::optional<QDateTime> parsed = dates::parseIso(*scheduled))
            interview.moment = parsed->toLocalTime();
    interview.format = textOf(row, QStringLiteral("format"));
    interview.round = textOf(row, QStringLiteral("round"));
    interview.notes = textOf(row, QStringLiteral("notes"));
    interview.outcome = textOf(row, QStringLiteral("outcome")).value_or(QStringLiteral("pending"));

    // Search matches the raw stored format value, not its shown label.
    interview.searchText =
        SearchText{interview.companyName.value_or(QString()), interview.round.value_or(QString()),
                   interview.format.value_or(QString())};
    interview.title = interview.companyName.value_or(QStringLiteral("\u2014"));
    // With both parts the detail joins them: round "Final" and a format give "Final • " followed
    // by the format's label. With one part it is that part alone, and with neither it stays empty.
    if (interview.round && interview.format)
        interview.detail =
            *interview.round + QStringLiteral(" \u2022 ") + interviewFormatLabels().label(*interview.format);
    else if (interview.round)
        interview.detail = *interview.round;
    else if (interview.format)
        interview.detail = interviewFormatLabels().label(*interview.format);
    if (interview.moment)
        interview.when =
            dates::usLocale().toString(*interview.moment, QStringLiteral("ddd, MMM d \u2022 h:mm AP"));
    // Only the shown copy is trimmed; `notes` keeps the raw text that `toJson` writes back.
    if (interview.notes)
        interview.shownNotes = interview.notes->trimmed();
    return interview;
}

QJsonObject ListedInterview::toJson() const {
    QJsonObject row{
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), toJsonValue(companyId)},
        {QStringLiteral("scheduled_at"), moment ? isoValue(moment->toUTC()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("format"), toJsonValue(format)},
        {QStringLiteral("round"), toJsonValue(round)},
        {QStringLiteral("notes"), toJsonValue(notes)},
        {QStringLiteral("outcome"), outcome},
    };
    // The name is nested the way `fromJson` reads it, and only when it is known. `outcome` is
    // always written, so an absent one comes back as "pending".
    if (companyName)
        row.insert(QStringLiteral("companies"), QJsonObject{{QStringLiteral("name"), *companyName}});
    return row;
}

} // namespace vorlin
