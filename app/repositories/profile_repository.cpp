/*
 * Reads and writes the profile header and its five entry tables through small generic helpers, one
 * per kind of operation. Each public method calls a helper with its table name and model type.
 * Each write holds a WriteNotice for the table it touches while its request runs. Entries convert
 * through toJson and fromJson, with `user_id` taken from the session on writes and ids made on the
 * client for new rows. Reordering job history sends one update per job in sequence.
 */
#include "repositories/profile_repository.h"

#include "repositories/repository_support.h"

namespace vorlin {

using namespace repository;
using kit::backend::BackendClient;
using kit::backend::OrderOptions;

namespace {

constexpr OrderOptions kAscending{.ascending = true};
constexpr OrderOptions kDescending{.ascending = false};

// Each name serves both the request and the write notice, so the two always name the same table.
const QString kJobHistory = QStringLiteral("job_history");
const QString kSkills = QStringLiteral("skills");
const QString kCertifications = QStringLiteral("certifications");
const QString kEducation = QStringLiteral("education");
const QString kVolunteerWork = QStringLiteral("volunteer_work");

// Orders are applied in list order, so the first pair is the main sort and later pairs break ties.
// For example, job history sorts by `order_index`, and jobs with an equal index by newest
// `start_date`.
template <class T>
QCoro::Task<QList<T>> fetchEntries(BackendClient* client, QString table, QString userId,
                                   QList<std::pair<QString, OrderOptions>> orders) {
    auto query = client->from(table).select().eq(QStringLiteral("user_id"), userId);
    for (const auto& [column, options] : orders)
        query.order(column, options);
    co_return records<T>(co_await query.executeAll());
}

template <class T> QCoro::Task<T> upsertEntry(BackendClient* client, QString table, T entry) {
    QJsonObject row = entry.toJson();
    row.insert(QStringLiteral("user_id"), requireUserId(*client));
    // A new entry gets its id here, so a resent request stores it once.
    if (entry.id.isEmpty())
        row.insert(QStringLiteral("id"), newRowId());
    // `select().single()` reads the stored row back in the same request, so the returned entry
    // carries the id that was sent or kept.
    co_return T::fromJson(co_await client->from(table).upsert(row).select().single());
}

template <class T> QCoro::Task<void> bulkInsert(BackendClient* client, QString table, QList<T> entries) {
    if (entries.isEmpty())
        co_return;
    // Read once for the whole batch: a signed-out call throws before any row is built, and every
    // row gets the same owner.
    const QString userId = requireUserId(*client);
    QJsonArray rows;
    for (const T& entry : entries) {
        QJsonObject row = entry.toJson();
        row.insert(QStringLiteral("user_id"), userId);
        // Every row gets a new id that overwrites any id from toJson, so entries taken from stored
        // rows become new rows.
        row.insert(QStringLiteral("id"), newRowId());
        rows.append(row);
    }
    co_await insertAllOnce(*client, table, rows);
}

QCoro::Task<void> deleteEntry(BackendClient* client, QString table, QString id) {
    // Matches only `id`; the owner is not part of the filter.
    co_await client->from(table).del().eq(QStringLiteral("id"), id).execute();
}

} // namespace

QCoro::Task<std::optional<Profile>> ProfileRepository::fetchProfile(QString userId) {
    // The profile row's `id` is the user's id itself, and `maybeSingle` yields none when no row
    // matches.
    const auto row = co_await m_client->from(QStringLiteral("profiles"))
                         .select()
                         .eq(QStringLiteral("id"), userId)
                         .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Profile::fromJson(*row);
}

QCoro::Task<QList<JobHistory>> ProfileRepository::fetchJobHistory(QString userId) {
    // Returns the helper's task directly. The helper takes its arguments by value, so they live in
    // its own coroutine frame.
    return fetchEntries<JobHistory>(
        m_client, kJobHistory, userId,
        {{QStringLiteral("order_index"), kAscending}, {QStringLiteral("start_date"), kDescending}});
}

QCoro::Task<QList<Skill>> ProfileRepository::fetchSkills(QString userId) {
    return fetchEntries<Skill>(m_client, kSkills, userId, {{QStringLiteral("name"), kAscending}});
}

QCoro::Task<QList<Certification>> ProfileRepository::fetchCertifications(QString userId) {
    return fetchEntries<Certification>(m_client, kCertifications, userId,
                                       {{QStringLiteral("date_earned"), kDescending}});
}

QCoro::Task<QList<Education>> ProfileRepository::fetchEducation(QString userId) {
    return fetchEntries<Education>(m_client, kEducation, userId, {{QStringLiteral("end_year"), kDescending}});
}

QCoro::Task<QList<VolunteerWork>> ProfileRepository::fetchVolunteerWork(QString userId) {
    return fetchEntries<VolunteerWork>(m_client, kVolunteerWork, userId,
                                       {{QStringLiteral("end_date"), kDescending}});
}

QCoro::Task<void> ProfileRepository::deleteAccount() {
    const WriteNotice notice(m_observeWrite, QStringLiteral("profiles"));
    // The whole deletion is one server-side function call, announced under `profiles`.
    co_await m_client->rpc(QStringLiteral("delete_account"));
}

QCoro::Task<void> ProfileRepository::upsertProfile(Profile profile) {
    const WriteNotice notice(m_observeWrite, QStringLiteral("profiles"));
    // The row comes wholly from the Profile's toJson. No session check runs here, unlike the entry
    // writes.
    co_await m_client->from(QStringLiteral("profiles")).upsert(profile.toJson()).execute();
}

QCoro::Task<JobHistory> ProfileRepository::upsertJobHistory(JobHistory job) {
    const WriteNotice notice(m_observeWrite, kJobHistory);
    co_return co_await upsertEntry(m_client, kJobHistory, std::move(job));
}
QCoro::Task<Skill> ProfileRepository::upsertSkill(Skill skill) {
    const WriteNotice notice(m_observeWrite, kSkills);
    co_return co_await upsertEntry(m_client, kSkills, std::move(skill));
}
QCoro::Task<Certification> ProfileRepository::upsertCertification(Certification certification) {
    const WriteNotice notice(m_observeWrite, kCertifications);
    co_return co_await upsertEntry(m_client, kCertifications, std::move(certification));
}
QCoro::Task<Education> ProfileRepository::upsertEducation(Education education) {
    const WriteNotice notice(m_observeWrite, kEducation);
    co_return co_await upsertEntry(m_client, kEducation, std::move(education));
}
QCoro::Task<VolunteerWork> ProfileRepository::upsertVolunteerWork(VolunteerWork work) {
    const WriteNotice notice(m_observeWrite, kVolunteerWork);
    co_return co_await upsertEntry(m_client, kVolunteerWork, std::move(work));
}

QCoro::Task<void> ProfileRepository::deleteJobHistory(QString id) {
    const WriteNotice notice(m_observeWrite, kJobHistory);
    co_return co_await deleteEntry(m_client, kJobHistory, std::move(id));
}
QCoro::Task<void> ProfileRepository::deleteSkill(QString id) {
    const WriteNotice notice(m_observeWrite, kSkills);
    co_return co_await deleteEntry(m_client, kSkills, std::move(id));
}
QCoro::Task<void> ProfileRepository::deleteCertification(QString id) {
    const WriteNotice notice(m_observeWrite, kCertifications);
    co_return co_await deleteEntry(m_client, kCertifications, std::move(id));
}
QCoro::Task<void> ProfileRepository::deleteEducation(QString id) {
    const WriteNotice notice(m_observeWrite, kEducation);
    co_return co_await deleteEntry(m_client, kEducation, std::move(id));
}
QCoro::Task<void> ProfileRepository::deleteVolunteerWork(QString id) {
    const WriteNotice notice(m_observeWrite, kVolunteerWork);
    co_return co_await deleteEntry(m_client, kVolunteerWork, std::move(id));
}

QCoro::Task<void> ProfileRepository::bulkInsertJobHistory(QList<JobHistory> jobs) {
    const WriteNotice notice(m_observeWrite, kJobHistory);
    co_return co_await bulkInsert(m_client, kJobHistory, std::move(jobs));
}
QCoro::Task<void> ProfileRepository::bulkInsertSkills(QList<Skill> skills) {
    const WriteNotice notice(m_observeWrite, kSkills);
    co_return co_await bulkInsert(m_client, kSkills, std::move(skills));
}
QCoro::Task<void> ProfileRepository::bulkInsertCertifications(QList<Certification> certifications) {
    const WriteNotice notice(m_observeWrite, kCertifications);
    co_return co_await bulkInsert(m_client, kCertifications, std::move(certifications));
}
QCoro::Task<void> ProfileRepository::bulkInsertEducation(QList<Education> education) {
    const WriteNotice notice(m_observeWrite, kEducation);
    co_return co_await bulkInsert(m_client, kEducation, std::move(education));
}
QCoro::Task<void> ProfileRepository::bulkInsertVolunteerWork(QList<VolunteerWork> work) {
    const WriteNotice notice(m_observeWrite, kVolunteerWork);
    co_return co_await bulkInsert(m_client, kVolunteerWork, std::move(work));
}

QCoro::Task<void> ProfileRepository::bulkUpdateJobHistoryOrder(QList<JobHistory> jobs) {
    const WriteNotice notice(m_observeWrite, kJobHistory);
    if (jobs.isEmpty())
        co_return;
    // The returned id is discarded: the call is there so that a signed-out user throws before the
    // first update.
    requireUserId(*m_client);
    // Updates only: a job deleted meanwhile matches no row and is not brought back.
    const QString orderColumn = QStringLiteral("order_index");
    const QString idColumn = QStringLiteral("id");
    // Each update is awaited before the next, so if one fails the loop stops with the earlier
    // positions already stored. Jobs [A, B, C] get 0, 1 and 2.
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        QJsonObject values;
        values.insert(orderColumn, int(i));
        auto query = m_client->from(kJobHistory);
        // update and eq change the builder in place, so the execute below on `query` runs the
        // filtered update.
        query.update(values).eq(idColumn, jobs.at(i).id);
        co_await query.execute();
    }
}

} // namespace vorlin
