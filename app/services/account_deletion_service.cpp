#include "account_deletion_service.h"

#include "providers/auth_providers.h"
#include "repositories/attachment_repository.h"

#include <QSet>
#include <QStringList>

namespace vorlin {

namespace {

const QString kBucket = QStringLiteral("documents");

QString textOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

AccountDeletionException::AccountDeletionException(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

QString AccountDeletionService::deletionPageAddress() {
    return QStringLiteral(VORLIN_ACCOUNT_DELETION_PAGE);
}

QCoro::Task<void> AccountDeletionService::deleteAccount() {
    const auto user = m_client->currentUser();
    if (!user)
        throw AccountDeletionException(QStringLiteral("You are not signed in. Sign in again and retry."));
    const bool removed = co_await removeStoredFiles(user->id);
    try {
        co_await m_client->rpc(QStringLiteral("delete_account"));
    } catch (const std::exception& error) {
        if (removed)
            throw AccountDeletionException(
                QStringLiteral("Your account could not be deleted. Your uploaded files were already removed; "
                               "your account and its other data are still there \u2014 please try again. (") +
                textOf(error) + QLatin1Char(')'));
        throw AccountDeletionException(
            QStringLiteral(
                "Your account could not be deleted. Nothing was removed \u2014 please try again. (") +
            textOf(error) + QLatin1Char(')'));
    }
    co_await m_client->auth().signOut();
}

QCoro::Task<bool> AccountDeletionService::removeStoredFiles(QString userId) {
    QStringList paths;
    try {
        const QJsonArray rows = co_await m_client->from(QStringLiteral("attachments"))
                                    .select(QStringLiteral("file_url"))
                                    .eq(QStringLiteral("user_id"), userId)
                                    .execute();
        QSet<QString> seen;
        for (const QJsonValue& row : rows) {
            const QJsonValue fileUrl = row.toObject().value(QStringLiteral("file_url"));
            if (!fileUrl.isString() || fileUrl.toString().isEmpty())
                continue;
            const QString path = AttachmentRepository::storagePathFor(fileUrl.toString(), kBucket);
            if (path.isEmpty() || path.startsWith(QStringLiteral("http")) || seen.contains(path))
                continue;
            seen.insert(path);
            paths << path;
        }
    } catch (const std::exception& error) {
        throw AccountDeletionException(
            QStringLiteral(
                "Could not check your uploaded files, so nothing was deleted. Please try again. (") +
            textOf(error) + QLatin1Char(')'));
    }
    if (paths.isEmpty())
        co_return false;
    try {
        co_await m_client->storage(kBucket).remove(paths);
    } catch (const std::exception& error) {
        throw AccountDeletionException(
            QStringLiteral(
                "Your files could not be deleted, so your account was left intact. Please try again, "
                "or use ") +
            deletionPageAddress() + QStringLiteral(" and we will remove it for you. (") + textOf(error) +
            QLatin1Char(')'));
    }
    co_return true;
}

const kit::state::Provider<std::shared_ptr<AccountDeleter>> accountDeletionServiceProvider{
    [](kit::state::Ref& ref) -> std::shared_ptr<AccountDeleter> {
        return std::make_shared<AccountDeletionService>(ref.watch(supabaseClientProvider));
    },
    {.name = "accountDeletionService"}};

} // namespace vorlin
