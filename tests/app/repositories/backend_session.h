#pragma once

// Clients of the local backend for the repository tests: each test signs in a user of its own.

#include "await_task.h"

#include <backend_api.h>

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include "repositories/attachment_repository.h"
#include "repositories/company_repository.h"

#include <exception>
#include <memory>
#include <type_traits>

struct SignedIn {
    test_support::TestUser user;
    std::unique_ptr<kit::backend::BackendClient> client;

    const QString& userId() const { return user.id; }
    const QByteArray& token() const { return user.accessToken; }
};

// A client of `url` on which nobody is signed in. The platform fakes must be installed.
std::unique_ptr<kit::backend::BackendClient> clientOf(const QString& url, const QString& anonKey);

// A repository of type R over `client`, with the repositories it writes through over the same client.
template <class R> R repositoryOver(kit::backend::BackendClient* client) {
    if constexpr (std::is_same_v<R, vorlin::CompanyRepository>)
        return R(client, std::make_shared<vorlin::AttachmentRepository>(client));
    else
        return R(client);
}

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
