#include "repositories/repository_support.h"

#include "core/dates.h"

#include <QDateTime>

namespace vorlin {

NotSignedInError::NotSignedInError()
    : kit::backend::AuthException(QStringLiteral("Not signed in"), 0, QStringLiteral("not_signed_in")) {}

namespace repository {

std::optional<QString> currentUserId(const kit::backend::BackendClient& client) {
    const auto user = client.currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

QString requireUserId(const kit::backend::BackendClient& client) {
    const auto id = currentUserId(client);
    if (!id)
        throw NotSignedInError();
    return *id;
}

QString nowStamp() {
    return dates::toIso(QDateTime::currentDateTime());
}

QList<QJsonObject> maps(const QJsonArray& rows) {
    QList<QJsonObject> result;
    result.reserve(rows.size());
    for (const auto& row : rows)
        result.append(row.toObject());
    return result;
}

} // namespace repository
} // namespace vorlin
