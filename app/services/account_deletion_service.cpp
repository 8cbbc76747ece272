#include "account_deletion_service.h"

#include "providers/auth_providers.h"
#include "repositories/attachment_repository.h"

#include <ui/error_text.h>

#include <QSet>
#include <QStringList>

namespace vorlin {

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
                kit::ui::errorText(std::current_exception()) + QLatin1Char(')'));
        throw AccountDeletionException(
            QStringLiteral(
                "Your account could not be deleted. Nothing was removed \u2014 please try again. (") +
            kit::ui::errorText(std::current_exception()) + QLatin1Char(')'));
    }
    co_await m_client->auth().signOut();
}

QCoro::Task<QJsonArray> AccountDeletionService::rowsOf(QString table, QString columns, QString userId) {
    co_return co_await m_client->from(table)
        .select(columns)
        .eq(QStringLiteral("user_id"), userId)
        .executeAll();
}

QCoro::Task<QStringList> AccountDeletionService::storedPaths(QString userId) {
    QStringList paths;
    QSet<QString> seen;
    const auto add = [&](const QString& path) {
        if (path.isEmpty() || seen.contains(path))
            return;
        seen.insert(path);
        paths << path;
    };
    // the files the rows name, wherever they lie
    const QJsonArray attachments =
        co_await rowsOf(QStringLiteral("attachments"), QStringLiteral("id,file_url"), userId);
    for (const QJsonValue& row : attachments) {
        const QJsonValue fileUrl = row.toObject().value(QStringLiteral("file_url"));
        if (fileUrl.isString())
            add(AttachmentRepository::objectNamedBy(fileUrl.toString()));
    }
    // every object the bucket shows the user, in any folder, whether its company or a row still exists
    const QStringList visible = co_await AttachmentRepository(m_client).objectsIn(QString());
    for (const QString& path : visible)
        add(path);
    co_return paths;
}

QCoro::Task<bool> AccountDeletionService::removeStoredFiles(QString userId) {
    QStringList paths;
    try {
        paths = co_await storedPaths(userId);
    } catch (const std::exception& error) {
        throw AccountDeletionException(
            QStringLiteral(
                "Could not check your uploaded files, so nothing was deleted. Please try again. (") +
            kit::ui::errorText(std::current_exception()) + QLatin1Char(')'));
    }
    if (paths.isEmpty())
        co_return false;
    try {
        co_await AttachmentRepository(m_client).removeObjects(paths);
    } catch (const std::exception& error) {
        throw AccountDeletionException(
            QStringLiteral(
                "Your files could not be deleted, so your account was left intact. Please try again, "
                "or use ") +
            deletionPageAddress() + QStringLiteral(" and we will remove it for you. (") +
            kit::ui::errorText(std::current_exception()) + QLatin1Char(')'));
    }
    co_return true;
}

const kit::state::Provider<std::shared_ptr<AccountDeleter>> accountDeletionServiceProvider{
    [](kit::state::Ref& ref) -> std::shared_ptr<AccountDeleter> {
        return std::make_shared<AccountDeletionService>(ref.watch(supabaseClientProvider));
    },
    {.name = "accountDeletionService"}};

} // namespace vorlin
