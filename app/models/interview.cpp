/*
 * Reads, writes, prints, compares and hashes interview rows. `fromJson` also takes two joined
 * extras, `company_name` and `contact_ids`, which `toJson` leaves out. A round trip through
 * `toJson` and `fromJson` therefore comes back with no company name and an empty contact list.
 * Timestamps are written through `isoValue`.
 */
#include "models/interview.h"

#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

// The keys read with `text` and `dateTime` are the required ones, whose absence throws.
// `ai_analysis` must be a map when present.
Interview Interview::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Interview");
    return Interview{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .companyId = row.text("company_id"),
        .applicationId = row.optionalText("application_id"),
        .scheduledAt = row.dateTime("scheduled_at"),
        .format = row.optionalText("format"),
        .round = row.optionalText("round"),
        .notes = row.optionalText("notes"),
        .outcome = row.optionalText("outcome"),
        .audioStoragePath = row.optionalText("audio_storage_path"),
        .transcript = row.optionalText("transcript"),
        .aiAnalysis = row.optionalObject("ai_analysis"),
        .createdAt = row.dateTime("created_at"),
        .companyName = row.optionalText("company_name"),
        .contactIds = row.lenientTextList("contact_ids"),
    };
}

QJsonObject Interview::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("application_id"), toJsonValue(applicationId)},
        {QStringLiteral("scheduled_at"), isoValue(scheduledAt)},
        {QStringLiteral("format"), toJsonValue(format)},
        {QStringLiteral("round"), toJsonValue(round)},
        {QStringLiteral("notes"), toJsonValue(notes)},
        {QStringLiteral("outcome"), toJsonValue(outcome)},
        {QStringLiteral("audio_storage_path"), toJsonValue(audioStoragePath)},
        {QStringLiteral("transcript"), toJsonValue(transcript)},
        {QStringLiteral("ai_analysis"), toJsonValue(aiAnalysis)},
        {QStringLiteral("created_at"), isoValue(createdAt)},
    };
}

QString Interview::toString() const {
    // The ISO text with a space in place of the "T".
    QString when = dates::toIso(scheduledAt);
    // An ISO text puts the date in its first ten characters, so index 10 is the separator: a text
    // shaped YYYY-MM-DDTHH:MM:SS prints as YYYY-MM-DD HH:MM:SS. A text of ten characters or fewer,
    // such as the empty text, is printed unchanged.
    if (when.size() > 10)
        when[10] = QLatin1Char(' ');
    return QStringLiteral("Interview(id: %1, companyId: %2, scheduledAt: %3)").arg(id, companyId, when);
}

// Leaves out `aiAnalysis` and compares the two timestamps with `dates::identical` rather than
// QDateTime's `==`. A new field needs adding here and in `qHash`.
bool Interview::operator==(const Interview& other) const {
    return id == other.id && userId == other.userId && companyId == other.companyId &&
           applicationId == other.applicationId && dates::identical(scheduledAt, other.scheduledAt) &&
           format == other.format && round == other.round && notes == other.notes &&
           outcome == other.outcome && audioStoragePath == other.audioStoragePath &&
           transcript == other.transcript && dates::identical(createdAt, other.createdAt) &&
           companyName == other.companyName && contactIds == other.contactIds;
}

// Hashes exactly the fields `==` compares, leaving out `aiAnalysis` as it does, so interviews that
// compare equal hash equally.
size_t qHash(const Interview& i, size_t seed) {
    return records::HashBuilder(seed)
        .add(i.id)
        .add(i.userId)
        .add(i.companyId)
        .add(i.applicationId)
        .add(i.scheduledAt)
        .add(i.format)
        .add(i.round)
        .add(i.notes)
        .add(i.outcome)
        .add(i.audioStoragePath)
        .add(i.transcript)
        .add(i.createdAt)
        .add(i.companyName)
        .add(i.contactIds)
        .result();
}

} // namespace vorlin
