/*
 * Reads Company rows in two ways. fromJson works on one parsed object through JsonRow.
 * listFromJson reads a whole response body with JsonReader, collecting each row's values by key
 * index into RowValues and converting them with FieldReader. Some text fields are read through a
 * TextPool that lasts for the whole list. copyWith applies only the changes that are set. Equality
 * and the hash both cover every field.
 */
#include "models/company.h"

#include "core/json_record_reader.h"
#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

Company Company::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Company");
    return Company{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .name = row.text("name"),
        .industry = row.optionalText("industry"),
        .size = row.optionalText("size"),
        .location = row.optionalText("location"),
        .website = row.optionalText("website"),
        .glassdoorUrl = row.optionalText("glassdoor_url"),
        .notes = row.optionalText("notes"),
        .status = row.optionalText("status"),
        .interestLevel = row.optionalInteger("interest_level"),
        .currentRound = row.optionalText("current_round"),
        .contactOrigin = row.optionalText("contact_origin"),
        .createdAt = row.dateTime("created_at"),
        .updatedAt = row.dateTime("updated_at"),
    };
}

namespace {

// Indexes into kKeys: each enumerator's position must match its key's place in that array.
enum CompanyKey : size_t {
    kId,
    kUserId,
    kName,
    kIndustry,
    kSize,
    kLocation,
    kWebsite,
    kGlassdoorUrl,
    kNotes,
    kStatus,
    kInterestLevel,
    kCurrentRound,
    kContactOrigin,
    kCreatedAt,
    kUpdatedAt,
    // The key count, 15, which sizes both kKeys and each row's values.
    kCompanyKeys
};

// In CompanyKey order, so that kKeys[kName] is "name".
constexpr std::array<const char*, kCompanyKeys> kKeys{"id",
                                                      "user_id",
                                                      "name",
                                                      "industry",
                                                      "size",
                                                      "location",
                                                      "website",
                                                      "glassdoor_url",
                                                      "notes",
                                                      "status",
                                                      "interest_level",
                                                      "current_round",
                                                      "contact_origin",
                                                      "created_at",
                                                      "updated_at"};

} // namespace

QList<Company> Company::listFromJson(QByteArrayView body) {
    // One pool serves every row of the body. The readers given &pool are used for the fields that
    // repeat across companies, such as user_id, industry, size, location, status, current_round
    // and contact_origin, while ids, names, notes and URLs use the plain readers.
    TextPool pool;
    const auto readRow = [&pool](JsonReader& reader) {
        RowValues<kCompanyKeys> row;
        // Fills row.values by index, following the key order in kKeys.
        row.read(reader, kKeys);
        const FieldReader f("Company", kKeys.data(), row.values.data(), &pool);
        return Company{
            .id = f.text(kId),
            .userId = f.sharedText(kUserId),
            .name = f.text(kName),
            .industry = f.optionalSharedText(kIndustry),
            .size = f.optionalSharedText(kSize),
            .location = f.optionalSharedText(kLocation),
            .website = f.optionalText(kWebsite),
            .glassdoorUrl = f.optionalText(kGlassdoorUrl),
            .notes = f.optionalText(kNotes),
            .status = f.optionalSharedText(kStatus),
            .interestLevel = f.optionalInteger(kInterestLevel),
            .currentRound = f.optionalSharedText(kCurrentRound),
            .contactOrigin = f.optionalSharedText(kContactOrigin),
            .createdAt = f.dateTime(kCreatedAt),
            .updatedAt = f.dateTime(kUpdatedAt),
        };
    };
    // The item count from countListItems(body) is passed along with the body and the row reader.
    return readRecordList<Company>(body, readRow, countListItems(body));
}

QJsonObject Company::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("name"), name},
        {QStringLiteral("industry"), toJsonValue(industry)},
        {QStringLiteral("size"), toJsonValue(size)},
        {QStringLiteral("location"), toJsonValue(location)},
        {QStringLiteral("website"), toJsonValue(website)},
        {QStringLiteral("glassdoor_url"), toJsonValue(glassdoorUrl)},
        {QStringLiteral("notes"), toJsonValue(notes)},
        {QStringLiteral("status"), toJsonValue(status)},
        {QStringLiteral("interest_level"), toJsonValue(interestLevel)},
        {QStringLiteral("current_round"), toJsonValue(currentRound)},
        {QStringLiteral("contact_origin"), toJsonValue(contactOrigin)},
        {QStringLiteral("created_at"), isoValue(createdAt)},
        {QStringLiteral("updated_at"), isoValue(updatedAt)},
    };
}

// Starts from a full copy and replaces only interestLevel, notes and status, each only when its
// change is set. For example, a change that sets only notes keeps the current status and
// interestLevel.
Company Company::copyWith(const Changes& changes) const {
    Company copy = *this;
    if (changes.interestLevel)
        copy.interestLevel = changes.interestLevel;
    if (changes.notes)
        copy.notes = changes.notes;
    if (changes.status)
        copy.status = changes.status;
    return copy;
}

QString Company::toString() const {
    return QStringLiteral("Company(id: %1, name: %2, status: %3)").arg(id, name, records::orNull(status));
}

// All fields are compared, with the two times compared through dates::identical.
bool Company::operator==(const Company& other) const {
    return id == other.id && userId == other.userId && name == other.name && industry == other.industry &&
           size == other.size && location == other.location && website == other.website &&
           glassdoorUrl == other.glassdoorUrl && notes == other.notes && status == other.status &&
           interestLevel == other.interestLevel && currentRound == other.currentRound &&
           contactOrigin == other.contactOrigin && dates::identical(createdAt, other.createdAt) &&
           dates::identical(updatedAt, other.updatedAt);
}

// Hashes the same fields that operator== compares, so equal companies always hash alike.
size_t qHash(const Company& c, size_t seed) {
    return records::HashBuilder(seed)
        .add(c.id)
        .add(c.userId)
        .add(c.name)
        .add(c.industry)
        .add(c.size)
        .add(c.location)
        .add(c.website)
        .add(c.glassdoorUrl)
        .add(c.notes)
        .add(c.status)
        .add(c.interestLevel)
        .add(c.currentRound)
        .add(c.contactOrigin)
        .add(c.createdAt)
        .add(c.updatedAt)
        .result();
}

} // namespace vorlin
