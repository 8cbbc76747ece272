#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/profile.h"
#include "models/skill.h"
#include "models/volunteer_work.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// The profile header (`profiles`) and its five entry tables. Fetches take the user's id; writes that
// record an owner take the current session's user and throw NotSignedInError before any request when
// there is none. Every order puts rows without a value last. Backend failures pass unchanged.
class ProfileRepository {
public:
    explicit ProfileRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // None when the user has no row.
    QCoro::Task<std::optional<Profile>> fetchProfile(QString userId);
    // By `order_index` ascending, then `start_date` descending.
    QCoro::Task<QList<JobHistory>> fetchJobHistory(QString userId);
    // By name.
    QCoro::Task<QList<Skill>> fetchSkills(QString userId);
    // Latest `date_earned` first.
    QCoro::Task<QList<Certification>> fetchCertifications(QString userId);
    // Latest `end_year` first.
    QCoro::Task<QList<Education>> fetchEducation(QString userId);
    // Latest `end_date` first.
    QCoro::Task<QList<VolunteerWork>> fetchVolunteerWork(QString userId);

    // Deletes the signed-in account with every row of it (`delete_account`).
    QCoro::Task<void> deleteAccount();

    // Inserts or replaces the header row (its ten columns); nothing is read back.
    QCoro::Task<void> upsertProfile(Profile profile);

    // The entry with the current user as owner, inserted (an empty id gets a new one) or replacing
    // the stored row of its id; the stored entry.
    QCoro::Task<JobHistory> upsertJobHistory(JobHistory job);
    QCoro::Task<Skill> upsertSkill(Skill skill);
    QCoro::Task<Certification> upsertCertification(Certification certification);
    QCoro::Task<Education> upsertEducation(Education education);
    QCoro::Task<VolunteerWork> upsertVolunteerWork(VolunteerWork work);

    QCoro::Task<void> deleteJobHistory(QString id);
    QCoro::Task<void> deleteSkill(QString id);
    QCoro::Task<void> deleteCertification(QString id);
    QCoro::Task<void> deleteEducation(QString id);
    QCoro::Task<void> deleteVolunteerWork(QString id);

    // New rows in one request, in list order, owned by the current user and always with fresh ids (the
    // entries' own are not used; a resent request stores them once); an empty list sends nothing.
    QCoro::Task<void> bulkInsertJobHistory(QList<JobHistory> jobs);
    QCoro::Task<void> bulkInsertSkills(QList<Skill> skills);
    QCoro::Task<void> bulkInsertCertifications(QList<Certification> certifications);
    QCoro::Task<void> bulkInsertEducation(QList<Education> education);
    QCoro::Task<void> bulkInsertVolunteerWork(QList<VolunteerWork> work);

    // Stores each job's position in the list (from 0) as its `order_index`, one update per job in list
    // order; a job no longer stored is skipped. An empty list sends nothing.
    QCoro::Task<void> bulkUpdateJobHistoryOrder(QList<JobHistory> jobs);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
