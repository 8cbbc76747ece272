#pragma once

#include "models/contact.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// Reads and writes `contacts` and the links in `company_contacts`. Link rows travel as maps with the
// linked row embedded under `contacts` or `companies`. Backend failures pass unchanged.
class ContactRepository {
public:
    explicit ContactRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // The signed-in user's contacts by name; empty (no request) when signed out.
    QCoro::Task<QList<Contact>> fetchContacts();
    // The same, each with its search text made as its page is read.
    QCoro::Task<QList<ListedContact>> fetchListedContacts();
    QCoro::Task<std::optional<Contact>> fetchContact(QString id);
    // Sets `user_id` in `values`; NotSignedInError before any request when signed out.
    QCoro::Task<Contact> createContact(QJsonObject& values);
    QCoro::Task<Contact> updateContact(QString id, QJsonObject values);
    QCoro::Task<void> deleteContact(QString id);

    // The links with `contacts` (or `companies`) holding the other side, by its name.
    QCoro::Task<QList<QJsonObject>> fetchCompanyContactLinks(QString companyId);
    QCoro::Task<QList<QJsonObject>> fetchContactCompanyLinks(QString contactId);
    // Linking a linked pair again leaves the link as it is.
    QCoro::Task<void> linkContactToCompany(QString companyId, QString contactId);
    QCoro::Task<void> unlinkContactFromCompany(QString companyId, QString contactId);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
