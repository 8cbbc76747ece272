/*
 * Builds test clients of the backend, signs a new user in on a client of its own, and checks that
 * a written timestamp is a recent local time without a zone.
 */
#include "backend_session.h"

#include "core/dates.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QJsonValue>

std::unique_ptr<kit::backend::BackendClient> clientOf(const QString& url, const QString& anonKey) {
    static QAtomicInt clients;
    kit::backend::ClientOptions options;
    // The static counter gives each client its own keychain prefix (repository-test-0,
    // repository-test-1, ...), so clients made in one test process do not share stored keys.
    options.keychainKeyPrefix = QStringLiteral("repository-test-%1").arg(clients.fetchAndAddRelaxed(1));
    options.autoRefreshToken = false;
    options.detectSessionInLinks = false;
    return std::make_unique<kit::backend::BackendClient>(url, anonKey, options);
}

SignedIn signInNewUser(const QString& tag) {
    const test_support::BackendApi api;
    SignedIn result{api.signUpAndSignIn(test_support::uniqueEmail(tag)),
                    clientOf(api.env().url, api.env().anonKey)};
    // The user already exists through the API, but the client holds no session until this password
    // sign-in completes.
    awaitTask(result.client->auth().signInWithPassword(result.user.email, result.user.password));
    return result;
}

bool isFreshLocalStamp(const QJsonValue& value) {
    const QString text = value.toString();
    const auto time = vorlin::dates::parseIso(text);
    // Fails on unparsable text, a trailing Z or a non-local spec; qAbs lets the stamp be up to a
    // minute on either side of now.
    return time && !text.endsWith(QLatin1Char('Z')) && time->timeSpec() == Qt::LocalTime &&
           qAbs(time->secsTo(QDateTime::currentDateTime())) < 60;
}
