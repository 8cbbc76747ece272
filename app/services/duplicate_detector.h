#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <QList>

#include <optional>

namespace vorlin {

// The first entry of the profile's list that an extracted entry repeats, or none. Texts are compared
// trimmed and in lower case; nothing else is tolerated.
std::optional<JobHistory> findDuplicateJob(const JobHistory& extracted, const QList<JobHistory>& existing);
std::optional<Skill> findDuplicateSkill(const Skill& extracted, const QList<Skill>& existing);
std::optional<Certification> findDuplicateCertification(const Certification& extracted,
                                                        const QList<Certification>& existing);
std::optional<Education> findDuplicateEducation(const Education& extracted, const QList<Education>& existing);
std::optional<VolunteerWork> findDuplicateVolunteer(const VolunteerWork& extracted,
                                                    const QList<VolunteerWork>& existing);

} // namespace vorlin
