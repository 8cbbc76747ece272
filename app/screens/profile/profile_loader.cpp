/*
 * Loads a user's profile header and its five lists through the repository. All six reads are
 * started before any is awaited, and collect joins them one by one, storing each result in
 * LoadedProfile. It keeps the first failure it sees, lets the remaining reads finish, and only
 * then rethrows that failure, so a single failed read discards the whole result.
 */
#include "screens/profile/profile_loader.h"

#include "repositories/profile_repository.h"

#include <exception>

namespace vorlin {

namespace {

// Only the first failure is kept; any later one is swallowed, and a failed read leaves its field
// at its default value.
template <class T> QCoro::Task<void> collect(QCoro::Task<T> read, T* into, std::exception_ptr* failure) {
    try {
        *into = co_await std::move(read);
    } catch (...) {
        if (!*failure)
            *failure = std::current_exception();
    }
}

} // namespace

QCoro::Task<LoadedProfile> loadProfile(std::shared_ptr<ProfileRepository> repository, QString userId) {
    LoadedProfile loaded;
    std::exception_ptr failure;
    // Each read starts as soon as it is called; the waits below only join them.
    QCoro::Task<std::optional<Profile>> profile = repository->fetchProfile(userId);
    QCoro::Task<QList<JobHistory>> jobs = repository->fetchJobHistory(userId);
    QCoro::Task<QList<Skill>> skills = repository->fetchSkills(userId);
    QCoro::Task<QList<Certification>> certifications = repository->fetchCertifications(userId);
    QCoro::Task<QList<Education>> education = repository->fetchEducation(userId);
    QCoro::Task<QList<VolunteerWork>> volunteer = repository->fetchVolunteerWork(userId);
    // Joins run in this fixed order, so when skills and education both fail, the skills error is
    // the one thrown, after volunteer has also ended.
    co_await collect(std::move(profile), &loaded.profile, &failure);
    co_await collect(std::move(jobs), &loaded.jobs, &failure);
    co_await collect(std::move(skills), &loaded.skills, &failure);
    co_await collect(std::move(certifications), &loaded.certifications, &failure);
    co_await collect(std::move(education), &loaded.education, &failure);
    co_await collect(std::move(volunteer), &loaded.volunteer, &failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return loaded;
}

} // namespace vorlin
