#pragma once

// What the repositories share: the signed-in user of the backend client, time stamps and turning rows
// into records.

#include <backend/backend_client.h>
#include <backend/backend_exception.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// A write that records its owner while nobody is signed in; thrown before anything is sent.
class NotSignedInError : public kit::backend::AuthException {
public:
    NotSignedInError();
};

namespace repository {

// The id of the current session's user; none when signed out.
std::optional<QString> currentUserId(const kit::backend::BackendClient& client);
// The same, or NotSignedInError.
QString requireUserId(const kit::backend::BackendClient& client);

// The current local time as ISO-8601 text without a zone.
QString nowStamp();

// Each row read with T::fromJson; one unreadable row fails the whole list.
template <class T> QList<T> records(const QJsonArray& rows) {
    QList<T> result;
    result.reserve(rows.size());
    for (const auto& row : rows)
        result.append(T::fromJson(row.toObject()));
    return result;
}

QList<QJsonObject> maps(const QJsonArray& rows);

} // namespace repository
} // namespace vorlin
