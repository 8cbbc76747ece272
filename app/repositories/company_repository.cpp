#include "repositories/company_repository.h"

#include "repositories/attachment_repository.h"
#include "repositories/repository_support.h"

#include <QSet>

#include <algorithm>

namespace vorlin {

using namespace repository;
using kit::backend::OrderOptions;

namespace {

constexpr OrderOptions kDescending{.ascending = false};

// Tells the observer that a write went out, and, when it goes, that the write ended.
class WriteNotice {
public:
    explicit WriteNotice(const CompanyRepository::WriteObserver& observer)
        : m_observer(observer) {
        tell(false);
    }
    ~WriteNotice() { tell(true); }
    WriteNotice(const WriteNotice&) = delete;
    WriteNotice& operator=(const WriteNotice&) = delete;

private:
    void tell(bool ended) noexcept {
        try {
            if (m_observer)
                m_observer(ended);
        } catch (...) {
        }
    }

    const CompanyRepository::WriteObserver m_observer;
};

} // namespace

QCoro::Task<QList<Company>> CompanyRepository::fetchCompanies() {
    const auto userId = currentUserId(*m_client);
    if (!userId)
        co_return QList<Company>{};
    // most recently updated first, undated last
    co_return co_await sortedRecordsOfPages<Company>(
        m_client->from(QStringLiteral("companies")).select().eq(QStringLiteral("user_id"), *userId),
        &Company::listFromJson, [](const Company& c) {
            return c.updatedAt.isValid() ? -c.updatedAt.toMSecsSinceEpoch()
                                         : std::numeric_limits<qint64>::max();
        });
}

QCoro::Task<std::optional<Company>> CompanyRepository::fetchCompany(QString id) {
    const auto row = co_await m_client->from(QStringLiteral("companies"))
                         .select()
                         .eq(QStringLiteral("id"), id)
                         .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Company::fromJson(*row);
}

QCoro::Task<Company> CompanyRepository::createCompany(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite);
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    values.insert(QStringLiteral("created_at"), nowStamp());
    values.insert(QStringLiteral("updated_at"), nowStamp());
    const QJsonObject row = co_await insertOnce(*m_client, QStringLiteral("companies"), values);
    co_return Company::fromJson(row);
}

QCoro::Task<Company> CompanyRepository::updateCompany(QString id, QJsonObject& values) {
    const WriteNotice notice(m_observeWrite);
    values.insert(QStringLiteral("updated_at"), nowStamp());
    const QJsonObject row = co_await m_client->from(QStringLiteral("companies"))
                                .update(values)
                                .eq(QStringLiteral("id"), id)
                                .select()
                                .single();
    co_return Company::fromJson(row);
}

QCoro::Task<void> CompanyRepository::deleteCompany(QString id) {
    const WriteNotice notice(m_observeWrite);
    // Its files and their rows first: no key takes them with the company, and once the company is gone
    // nothing lists its folder.
    co_await AttachmentRepository(m_client).deleteAllOf(id);
    co_await m_client->from(QStringLiteral("companies")).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<QList<ActionItem>> CompanyRepository::fetchActionItems(QString companyId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("action_items"))
                                .select()
                                .eq(QStringLiteral("company_id"), companyId)
                                .order(QStringLiteral("created_at"), kDescending)
                                .executeAll();
    co_return records<ActionItem>(rows);
}

QCoro::Task<QList<ActionWithCompany>> CompanyRepository::fetchAllActionItems(QString userId) {
    co_return co_await sortedRecordsOfPages<ActionWithCompany>(
        m_client->from(QStringLiteral("action_items"))
            .select(QStringLiteral("*, companies(name)"))
            .eq(QStringLiteral("user_id"), userId),
        &rowRecords<ActionWithCompany>,
        [](const ActionWithCompany& a) {
            return a.action.dueDate ? a.action.dueDate->toMSecsSinceEpoch()
                                    : std::numeric_limits<qint64>::max();
        },
        [](const ActionWithCompany& a) -> const QString& { return a.action.id; });
}

QCoro::Task<QSet<QString>> CompanyRepository::fetchCompaniesWithPendingActions(QString userId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("action_items"))
                                .select(QStringLiteral("company_id"))
                                .eq(QStringLiteral("user_id"), userId)
                                .eq(QStringLiteral("completed"), false)
                                .executeAll();
    QSet<QString> ids;
    for (const QJsonValue& row : rows) {
        const QJsonValue id = row.toObject().value(QStringLiteral("company_id"));
        if (id.isString())
            ids.insert(id.toString());
    }
    co_return ids;
}

QCoro::Task<qint64> CompanyRepository::countOverdueActions(QString userId, QString before) {
    co_return co_await m_client->from(QStringLiteral("action_items"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("completed"), false)
        .lt(QStringLiteral("due_date"), before)
        .count();
}

QCoro::Task<QList<QJsonObject>> CompanyRepository::fetchOverdueActions(QString userId, QString before,
                                                                       int limit) {
    co_return maps(co_await m_client->from(QStringLiteral("action_items"))
                       .select(QStringLiteral("*, companies(name)"))
                       .eq(QStringLiteral("user_id"), userId)
                       .eq(QStringLiteral("completed"), false)
                       .lt(QStringLiteral("due_date"), before)
                       .order(QStringLiteral("due_date"), {.ascending = true})
                       .limit(limit)
                       .execute());
}

QCoro::Task<QJsonArray> CompanyRepository::fetchStatuses(QString userId) {
    co_return co_await m_client->from(QStringLiteral("companies"))
        .select(QStringLiteral("status"))
        .eq(QStringLiteral("user_id"), userId)
        .order(QStringLiteral("created_at"), {.ascending = true})
        .executeAll();
}

QCoro::Task<QList<ActivityLog>> CompanyRepository::fetchRecentActivity(QString userId, int limit) {
    co_return records<ActivityLog>(co_await m_client->from(QStringLiteral("activity_log"))
                                       .select()
                                       .eq(QStringLiteral("user_id"), userId)
                                       .order(QStringLiteral("occurred_at"), kDescending)
                                       .limit(limit)
                                       .execute());
}

QCoro::Task<ActionItem> CompanyRepository::createActionItem(QJsonObject& values) {
    const WriteNotice notice(m_observeWrite);
    values.insert(QStringLiteral("user_id"), requireUserId(*m_client));
    values.insert(QStringLiteral("created_at"), nowStamp());
    const QJsonObject row = co_await insertOnce(*m_client, QStringLiteral("action_items"), values);
    co_return ActionItem::fromJson(row);
}

QCoro::Task<ActionItem> CompanyRepository::updateActionItem(QString id, QJsonObject values) {
    const WriteNotice notice(m_observeWrite);
    const QJsonObject row = co_await m_client->from(QStringLiteral("action_items"))
                                .update(values)
                                .eq(QStringLiteral("id"), id)
                                .select()
                                .single();
    co_return ActionItem::fromJson(row);
}

QCoro::Task<void> CompanyRepository::deleteActionItem(QString id) {
    const WriteNotice notice(m_observeWrite);
    co_await m_client->from(QStringLiteral("action_items")).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<QList<ActivityLog>> CompanyRepository::fetchActivityLogs(QString companyId) {
    const QJsonArray rows = co_await m_client->from(QStringLiteral("activity_log"))
                                .select()
                                .eq(QStringLiteral("company_id"), companyId)
                                .order(QStringLiteral("occurred_at"), kDescending)
                                .executeAll();
    co_return records<ActivityLog>(rows);
}

QCoro::Task<void> CompanyRepository::updateActivityAnnotation(QString id, QString annotation) {
    const QJsonObject values{{QStringLiteral("annotation"), annotation}};
    requireRow(co_await m_client->from(QStringLiteral("activity_log"))
                   .update(values)
                   .eq(QStringLiteral("id"), id)
                   .select(QStringLiteral("id"))
                   .execute());
}

} // namespace vorlin
