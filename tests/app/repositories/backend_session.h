#pragma once

// Clients of the local backend for the repository tests: each test signs in a user of its own.

#include "await_task.h"

#include <backend_api.h>

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <memory>

struct SignedIn {
    test_support::TestUser user;
    std::unique_ptr<kit::backend::BackendClient> client;

    const QString& userId() const { return user.id; }
    const QByteArray& token() const { return user.accessToken; }
};

// A client of `url` on which nobody is signed in. The platform fakes must be installed.
std::unique_ptr<kit::backend::BackendClient> clientOf(const QString& url, const QString& anonKey);

// A new user of the local backend, signed in on a client of its own.
SignedIn signInNewUser(const QString& tag);

// A stamp a repository wrote: local time without a zone, taken within the last minute.
bool isFreshLocalStamp(const QJsonValue& value);

// Whether the task fails with an E; any other failure passes on.
template <class E, class T> bool failsWith(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const E&) {
        return true;
    }
    return false;
}
