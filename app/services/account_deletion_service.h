#pragma once

#include "repositories/attachment_repository.h"
#include "repositories/profile_repository.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace vorlin {

// A failed account deletion; `what()` is the message, a sentence for the user.
class AccountDeletionException : public std::runtime_error {
public:
    explicit AccountDeletionException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class AccountDeleter {
public:
    virtual ~AccountDeleter() = default;
    // Removes the user's stored files, then the account with its rows, then signs out here. Throws
    // AccountDeletionException; a failing sign-out passes unchanged.
    virtual QCoro::Task<void> deleteAccount() = 0;
};

class AccountDeletionService : public AccountDeleter {
public:
    // The client tells the signed-in user and signs out; the files and the account go through the
    // repositories.
    AccountDeletionService(kit::backend::BackendClient* client,
                           std::shared_ptr<AttachmentRepository> attachments,
                           std::shared_ptr<ProfileRepository> profiles)
        : m_client(client)
        , m_attachments(std::move(attachments))
        , m_profiles(std::move(profiles)) {}

    QCoro::Task<void> deleteAccount() override;

    // The publisher's page for deletion requests, a host name and a path.
    static QString deletionPageAddress();

private:
    // True when it removed something.
    QCoro::Task<bool> removeStoredFiles(QString userId);

    kit::backend::BackendClient* m_client;
    std::shared_ptr<AttachmentRepository> m_attachments;
    std::shared_ptr<ProfileRepository> m_profiles;
};

} // namespace vorlin
