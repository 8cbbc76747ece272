#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/profile.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vorlin {

class ProfileRepository;

// A user's profile header (none without a `profiles` row) and its five lists, in the repository's order.
struct LoadedProfile {
    std::optional<Profile> profile;
    QList<JobHistory> jobs;
    QList<Skill> skills;
    QList<Certification> certifications;
    QList<Education> education;
    QList<VolunteerWork> volunteer;
};

// Sends the six reads at once and waits for all of them; the first failure is thrown once every read
// has ended.
QCoro::Task<LoadedProfile> loadProfile(std::shared_ptr<ProfileRepository> repository, QString userId);

} // namespace vorlin
