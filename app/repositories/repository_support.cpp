/*
 * Shared helpers for the repositories: finding the signed-in user from the backend client,
 * stamping times, turning JSON rows into objects, and inserting rows so that a resent request
 * stores no second copy. insertOnce first tries an upsert that ignores a duplicate id. When that
 * returns no row, it falls back to updating the stored row by id, keeping its owner and creation
 * stamp. releaseLoadMemory runs after large answers have been dropped, and on glibc hands freed
 * heap back to the system.
 */
#include "repositories/repository_support.h"

#include "core/dates.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorlin {

// Status 0, since no request was made; the not_signed_in code lets callers tell this apart from
// errors the backend answers with.
NotSignedInError::NotSignedInError()
    : kit::backend::AuthException(QStringLiteral("Not signed in"), 0, QStringLiteral("not_signed_in")) {}

namespace repository {

// A user with an empty id counts as signed out, so callers never receive an empty id.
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

// Works only on glibc, and only for answers of at least 4 MiB: a 5 MiB answer calls
// malloc_trim(0), a 1 MiB one does nothing. Other C libraries ignore the size.
void releaseLoadMemory(qsizetype answerBytes) {
#if defined(__GLIBC__)
    constexpr qsizetype kLongAnswer = 4 * 1024 * 1024;
    if (answerBytes >= kLongAnswer)
        malloc_trim(0);
#else
    Q_UNUSED(answerBytes);
#endif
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

// The stable sort keeps the fetched order among rows with equal names or with none. A row whose
// embedded object is missing, or whose name is not a string, sorts after every string name. String
// names compare with QString::compare, which is case-sensitive.
QList<QJsonObject> mapsByEmbeddedName(const QJsonArray& rows, const QString& embedded) {
    QList<QJsonObject> result = maps(rows);
    const auto nameOf = [&embedded](const QJsonObject& row) {
        return row.value(embedded).toObject().value(QLatin1String("name"));
    };
    std::stable_sort(result.begin(), result.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        const QJsonValue x = nameOf(a);
        const QJsonValue y = nameOf(b);
        if (x.isString() != y.isString())
            return x.isString();
        return x.toString().compare(y.toString()) < 0;
    });
    return result;
}

QString newRowId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<QJsonObject> insertOnce(kit::backend::BackendClient& client, QString table, QJsonObject& values,
                                    QString select) {
    const QString idKey = QStringLiteral("id");
    // An id that is absent, not a string, or empty is replaced in the caller's object, so a retry
    // with that same object reuses the id.
    if (!values.value(idKey).isString() || values.value(idKey).toString().isEmpty())
        values.insert(idKey, newRowId());
    const QString id = values.value(idKey).toString();
    // Because duplicates are ignored, a row whose id already exists comes back as an empty answer
    // instead of an error, which is how the fallback below is reached.
    const QJsonArray stored =
        co_await client.from(table).upsert(values, idKey, /*ignoreDuplicates=*/true).select(select).execute();
    if (!stored.isEmpty())
        co_return stored.first().toObject();
    // Stored before (an earlier answer was lost): the row takes the values of this attempt. Its owner and
    // creation stamp stay those of the first insert; another user's row matches no update.
    QJsonObject changes = values;
    changes.remove(idKey);
    changes.remove(QStringLiteral("user_id"));
    changes.remove(QStringLiteral("created_at"));
    auto query = client.from(table);
    if (!changes.isEmpty())
        query.update(changes);
    // When only id, user_id and created_at were given, no update is queued and this is a plain
    // select of the row by id. When nothing matches, the caller gets a 409 BackendException.
    const auto updated = co_await query.select(select).eq(idKey, id).maybeSingle();
    if (!updated)
        throw kit::backend::BackendException(QStringLiteral("The row could not be stored."), 409,
                                             QStringLiteral("23505"));
    co_return *updated;
}

QCoro::Task<void> insertAllOnce(kit::backend::BackendClient& client, QString table, QJsonArray rows) {
    const QString idKey = QStringLiteral("id");
    // Ids are written back through the iterator so that the upsert sends them; rows that already
    // carry a non-empty string id keep it.
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        QJsonObject row = it->toObject();
        if (!row.value(idKey).isString() || row.value(idKey).toString().isEmpty()) {
            row.insert(idKey, newRowId());
            *it = row;
        }
    }
    co_await client.from(table).upsert(rows, idKey, /*ignoreDuplicates=*/true).execute();
}

// When several rows came back, only the first is returned.
QJsonObject requireRow(const QJsonArray& rows) {
    if (rows.isEmpty())
        throw kit::backend::BackendException(
            QStringLiteral("The record was not found. It may have been deleted."), 404,
            QStringLiteral("not_found"));
    return rows.first().toObject();
}

} // namespace repository
} // namespace vorlin
