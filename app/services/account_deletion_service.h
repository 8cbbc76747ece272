#pragma once

#include <backend/backend_client.h>
#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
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
    explicit AccountDeletionService(kit::backend::BackendClient* client)
        : m_client(client) {}

    QCoro::Task<void> deleteAccount() override;

    // The publisher's page for deletion requests, a host name and a path.
    static QString deletionPageAddress();

private:
    // True when it removed something.
    QCoro::Task<bool> removeStoredFiles(QString userId);
    // The objects of the user: those the attachment rows name and every one the bucket lists to the
    // user in any folder (its company deleted or not), each once.
    QCoro::Task<QStringList> storedPaths(QString userId);
    // All rows of the user in `table`, read in pages ordered by id until an empty page.
    QCoro::Task<QJsonArray> rowsOf(QString table, QString columns, QString userId);

    kit::backend::BackendClient* m_client;
};

extern const kit::state::Provider<std::shared_ptr<AccountDeleter>> accountDeletionServiceProvider;

} // namespace vorlin
