/*
 * Implements ContactRepository with the client's query builder. Contact lists are scoped to the
 * signed-in user and sorted by name; single contacts are read and written by id. Links in
 * `company_contacts` are read with the other side embedded and reshaped by mapsByEmbeddedName.
 * Each write holds a WriteNotice for its table until the call ends. Linking relies on the pair
 * (company_id, contact_id) being unique, so that a repeated link is a no-op on the server.
 */
#include "repositories/contact_repository.h"

#include "repositories/repository_support.h"

#include <algorithm>

namespace vorlin {

using namespace repository;

QCoro::Task<QList<Contact>> ContactRepository::fetchContacts() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<Contact>{};
    // The sort key is the contact's name as stored, with no folding applied here.
    co_return co_await sortedRecordsOfPages<Contact>(
        m_client->from(QStringLiteral("contacts")).select().eq(QStringLiteral("user_id"), *userId),
        &Contact::listFromJson, [](const Contact& c) { return c.name; });
}

QCoro::Task<QList<ListedContact>> ContactRepository::fetchListedContacts() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<ListedContact>{};
    // Same query as fetchContacts, but the helper also gets an accessor that returns each entry's
    // contact id by reference.
    co_return co_await sortedRecordsOfPages<ListedContact>(
        m_client->from(QStringLiteral("contacts")).select().eq(QStringLiteral("user_id"), *userId),
        &ListedContact::listFromJson, [](const ListedContact& c) { return c.contact.name; },
        [](const ListedContact& c) -> const QString& { return c.contact.id; });
}

QCoro::Task<std::optional<Contact>> ContactRepository::fetchContact(QString id) {
    const auto row = co_await m_client->from(QStringLiteral("contacts"))
                         .select()
                         .eq(QStringLiteral("id"), id)
                         .maybeSingle();
    // A missing contact gives an empty optional, not an error.
    if (!row)
        co_return std::nullopt;
    co_return Contact::fromJson(*row);
}

QCoro::Task<Contact> ContactRepository::createContact(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("contacts"));
    // `user_id` goes into the caller's map before insertOnce, so a repeat with the same map sends
    // the same owner and id.
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    const QJsonObject row = co_await insertOnce(*m_client, QStringLiteral("contacts"), values);
    co_return Contact::fromJson(row);
}

// Unlike createContact, `values` is taken by copy and nothing is stamped into it.
QCoro::Task<Contact> ContactRepository::updateContact(QString id, QJsonObject values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("contacts"));
    const QJsonObject row = co_await m_client->from(QStringLiteral("contacts"))
                                .update(values)
                                .eq(QStringLiteral("id"), id)
                                .select()
                                .single();
    co_return Contact::fromJson(row);
}

QCoro::Task<void> ContactRepository::deleteContact(QString id) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("contacts"));
    co_await m_client->from(QStringLiteral("contacts")).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<QList<QJsonObject>> ContactRepository::fetchCompanyContactLinks(QString companyId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("company_contacts"))
                                .select(QStringLiteral("*, contacts(*)"))
                                .eq(QStringLiteral("company_id"), companyId)
                                .executeAll(QStringLiteral("contact_id"));
    co_return mapsByEmbeddedName(rows, QStringLiteral("contacts"));
}

QCoro::Task<QList<QJsonObject>> ContactRepository::fetchContactCompanyLinks(QString contactId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("company_contacts"))
                                .select(QStringLiteral("*, companies(*)"))
                                .eq(QStringLiteral("contact_id"), contactId)
                                .executeAll(QStringLiteral("company_id"));
    co_return mapsByEmbeddedName(rows, QStringLiteral("companies"));
}

QCoro::Task<void> ContactRepository::linkContactToCompany(QString companyId, QString contactId) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("company_contacts"));
    const QJsonObject link{{QStringLiteral("company_id"), companyId},
                           {QStringLiteral("contact_id"), contactId}};
    // A link stored by an attempt whose answer was lost stays as it is.
    co_await m_client->from(QStringLiteral("company_contacts"))
        .upsert(link, QStringLiteral("company_id,contact_id"), /*ignoreDuplicates=*/true)
        .execute();
}

QCoro::Task<void> ContactRepository::unlinkContactFromCompany(QString companyId, QString contactId) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("company_contacts"));
    // Only the one row matching both ids is removed; the contact and the company stay.
    co_await m_client->from(QStringLiteral("company_contacts"))
        .del()
        .eq(QStringLiteral("company_id"), companyId)
        .eq(QStringLiteral("contact_id"), contactId)
        .execute();
}

} // namespace vorlin
