/*
 * Deletes the signed-in user's account in a fixed order: the user's stored files first, then the
 * account through the profile repository, then a sign-out on this client. Each failure before the
 * sign-out becomes an AccountDeletionException whose sentence tells the user what was already
 * removed. removeStoredFiles reports whether it removed anything, and deleteAccount uses that flag
 * only to choose between the two wordings of an account failure.
 */
#include "account_deletion_service.h"

#include <ui/error_text.h>

#include <QStringList>

namespace vorlin {

// Keeps the QString beside the std::string that what() returns, so message() needs no conversion
// back.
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
    // Files go before the account; a failure while listing or removing them throws here, before
    // the account is touched.
    const bool removed = co_await removeStoredFiles(user->id);
    try {
        co_await m_profiles->deleteAccount();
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
    // Reached only once the account is gone; an exception from signing out is passed on unwrapped.
    co_await m_client->auth().signOut();
}

QCoro::Task<bool> AccountDeletionService::removeStoredFiles(QString userId) {
    QStringList paths;
    try {
        paths = co_await m_attachments->storedObjectsOf(userId);
    } catch (const std::exception& error) {
        throw AccountDeletionException(
            QStringLiteral(
                "Could not check your uploaded files, so nothing was deleted. Please try again. (") +
            kit::ui::errorText(std::current_exception()) + QLatin1Char(')'));
    }
    // An empty list means nothing to remove, and the false result lets a later account failure say
    // that nothing was removed.
    if (paths.isEmpty())
        co_return false;
    try {
        co_await m_attachments->removeObjects(paths);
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

} // namespace vorlin
