/*
 * Reads, writes, prints and hashes contact rows. `fromJson` reads one parsed map by key name,
 * while `listFromJson` reads a whole list answer straight from its bytes, each row into a fixed
 * slot array indexed by `ContactKey`, with one `TextPool` shared by every row of that call.
 * `ListedContact` pairs each contact it reads with that contact's search text.
 */
#include "models/contact.h"

#include "core/json_record_reader.h"
#include "core/json_row.h"
#include "models/record_support.h"

namespace vorlin {

Contact Contact::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "Contact");
    return Contact{
        .id = row.text("id"),
        .userId = row.text("user_id"),
        .name = row.text("name"),
        .email = row.optionalText("email"),
        .phone = row.optionalText("phone"),
        .linkedinUrl = row.optionalText("linkedin_url"),
        .role = row.optionalText("role"),
        .jobTitle = row.optionalText("job_title"),
        .notes = row.optionalText("notes"),
    };
}

namespace {

// Slot indices into `kKeys`. `kContactKeys` is the count and sizes both the key array and each
// row's values, so a new key goes before it here and at the same position in `kKeys`.
enum ContactKey : size_t {
    kId,
    kUserId,
    kName,
    kEmail,
    kPhone,
    kLinkedinUrl,
    kRole,
    kJobTitle,
    kNotes,
    kContactKeys
};

// Must list the key names in exactly the enum's order, because `FieldReader` looks a field up by
// index: a swap would read `role` into `jobTitle`.
constexpr std::array<const char*, kContactKeys> kKeys{
    "id", "user_id", "name", "email", "phone", "linkedin_url", "role", "job_title", "notes"};

} // namespace

QList<Contact> Contact::listFromJson(QByteArrayView body) {
    TextPool pool;
    const auto readRow = [&pool](JsonReader& reader) {
        RowValues<kContactKeys> row;
        row.read(reader, kKeys);
        const FieldReader f("Contact", kKeys.data(), row.values.data(), &pool);
        return Contact{
            .id = f.text(kId),
            .userId = f.sharedText(kUserId),
            .name = f.text(kName),
            .email = f.optionalText(kEmail),
            .phone = f.optionalText(kPhone),
            .linkedinUrl = f.optionalText(kLinkedinUrl),
            .role = f.optionalSharedText(kRole),
            .jobTitle = f.optionalSharedText(kJobTitle),
            .notes = f.optionalText(kNotes),
        };
    };
    return readRecordList<Contact>(body, readRow, countListItems(body));
}

QJsonObject Contact::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), toJsonValue(email)},
        {QStringLiteral("phone"), toJsonValue(phone)},
        {QStringLiteral("linkedin_url"), toJsonValue(linkedinUrl)},
        {QStringLiteral("role"), toJsonValue(role)},
        {QStringLiteral("job_title"), toJsonValue(jobTitle)},
        {QStringLiteral("notes"), toJsonValue(notes)},
    };
}

QString Contact::toString() const {
    return QStringLiteral("Contact(id: %1, name: %2, role: %3)").arg(id, name, records::orNull(role));
}

// Covers every field that the defaulted `==` compares, so contacts that compare equal hash
// equally; a field added to `Contact` belongs here too.
size_t qHash(const Contact& c, size_t seed) {
    return records::HashBuilder(seed)
        .add(c.id)
        .add(c.userId)
        .add(c.name)
        .add(c.email)
        .add(c.phone)
        .add(c.linkedinUrl)
        .add(c.role)
        .add(c.jobTitle)
        .add(c.notes)
        .result();
}

// `searchText` reads `contact`, not `read`, because `read` has been moved from by then. `contact`
// is declared first, so it is already built. A missing e-mail or role enters the search text as
// the empty text.
ListedContact::ListedContact(Contact read)
    : contact(std::move(read))
    , searchText{contact.name, contact.email.value_or(QString()), contact.role.value_or(QString())} {}

QList<ListedContact> ListedContact::listFromJson(QByteArrayView body) {
    QList<Contact> contacts = Contact::listFromJson(body);
    QList<ListedContact> listed;
    listed.reserve(contacts.size());
    for (Contact& contact : contacts)
        listed.append(ListedContact(std::move(contact)));
    return listed;
}

} // namespace vorlin
