/*
 * Runs the queries and writes on the `action_items` table through the backend client's query
 * builder. Reads select by company or by user and turn rows into models or plain JSON objects.
 * Each write first builds a `WriteNotice` from the write observer and the table name, which stays
 * alive until the coroutine ends. Creates stamp the signed-in user and the creation time into the
 * caller's values before inserting.
 */
#include "repositories/action_repository.h"

#include "core/dates.h"

#include <QJsonArray>
#include <QJsonValue>

#include <limits>

namespace vorlin {

using namespace repository;
using kit::backend::OrderOptions;

namespace {

// Shared by the reads that list items newest first.
constexpr OrderOptions kDescending{.ascending = false};

} // namespace

QCoro::Task<QList<ActionItem>> ActionRepository::fetchActionItems(QString companyId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("action_items"))
                                .select()
                                .eq(QStringLiteral("company_id"), companyId)
                                .order(QStringLiteral("created_at"), kDescending)
                                .executeAll();
    // Each row becomes one `ActionItem`, in the server's order.
    co_return records<ActionItem>(rows);
}

QCoro::Task<QList<ActionWithCompany>> ActionRepository::fetchAllActionItems(QString userId) {
    // Reads the user's items page by page and sorts them with a due-time key. The item's id is
    // passed as a further key.
    co_return co_await sortedRecordsOfPages<ActionWithCompany>(
        m_client->from(QStringLiteral("action_items"))
            .select(QStringLiteral("*, companies(name)"))
            .eq(QStringLiteral("user_id"), userId),
        &rowRecords<ActionWithCompany>,
        [](const ActionWithCompany& a) {
            // The due time in epoch milliseconds is the key. An undated item gets the largest
            // `qint64`, so it sorts after every dated one.
            return a.action.dueDate ? a.action.dueDate->toMSecsSinceEpoch()
                                    : std::numeric_limits<qint64>::max();
        },
        [](const ActionWithCompany& a) -> const QString& { return a.action.id; });
}

QCoro::Task<QSet<QString>> ActionRepository::fetchCompaniesWithPendingActions(QString userId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("action_items"))
                                .select(QStringLiteral("company_id"))
                                .eq(QStringLiteral("user_id"), userId)
                                .eq(QStringLiteral("completed"), false)
                                .executeAll();
    // A set, so a company with several open items is listed once.
    QSet<QString> ids;
    for (const QJsonValue& row : rows) {
        const QJsonValue id = row.toObject().value(QStringLiteral("company_id"));
        // Rows whose `company_id` is not a string, such as null, are skipped.
        if (id.isString())
            ids.insert(id.toString());
    }
    co_return ids;
}

QCoro::Task<qint64> ActionRepository::countOverdueActions(QString userId, QString before) {
    // No columns are selected; the server returns only the number of matching rows. `before` is
    // compared as text against `due_date`.
    co_return co_await m_client->from(QStringLiteral("action_items"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("completed"), false)
        .lt(QStringLiteral("due_date"), before)
        .count();
}

QCoro::Task<QList<QJsonObject>> ActionRepository::fetchOverdueActions(QString userId, QString before,
                                                                      int limit) {
    // Returns raw JSON objects rather than models, earliest due first, with at most `limit` rows.
    co_return maps(co_await m_client->from(QStringLiteral("action_items"))
                       .select(QStringLiteral("*, companies(name)"))
                       .eq(QStringLiteral("user_id"), userId)
                       .eq(QStringLiteral("completed"), false)
                       .lt(QStringLiteral("due_date"), before)
                       .order(QStringLiteral("due_date"), {.ascending = true})
                       .limit(limit)
                       .execute());
}

QCoro::Task<ActionItem> ActionRepository::createActionItem(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("action_items"));
    // `requireUserId` throws before any request when no one is signed in. Because `values` is
    // taken by reference, the caller keeps the added fields for a retry.
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    values.insert(QStringLiteral("created_at"), nowStamp());
    // `insertOnce` receives the same values, id included, so repeating the call stores one row.
    const QJsonObject row = co_await insertOnce(*m_client, QStringLiteral("action_items"), values);
    co_return ActionItem::fromJson(row);
}

QCoro::Task<ActionItem> ActionRepository::setCompleted(QString id, bool done, QDateTime now) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("action_items"));
    // Undoing a completion clears `completed_at` to null rather than leaving the old time.
    const QJsonObject values{
        {QStringLiteral("completed"), done},
        {QStringLiteral("completed_at"),
         done ? QJsonValue(dates::toIso(now.toLocalTime())) : QJsonValue(QJsonValue::Null)},
    };
    // `select().single()` asks the server to return the updated row, which becomes the result.
    const QJsonObject row = co_await m_client->from(QStringLiteral("action_items"))
                                .update(values)
                                .eq(QStringLiteral("id"), id)
                                .select()
                                .single();
    co_return ActionItem::fromJson(row);
}

QCoro::Task<void> ActionRepository::deleteActionItem(QString id) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("action_items"));
    // Deletes by id only; the notice is raised whether or not a row matched.
    co_await m_client->from(QStringLiteral("action_items")).del().eq(QStringLiteral("id"), id).execute();
}

} // namespace vorlin
