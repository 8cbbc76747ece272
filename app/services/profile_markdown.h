#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/profile.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// The profile as Markdown for the resume drafts: header, experience, skills, education,
// certifications and volunteer work, each section only when it has something.
QString buildProfileMarkdown(const std::optional<Profile>& profile, const QList<JobHistory>& jobs,
                             const QList<Skill>& skills, const QList<Education>& education,
                             const QList<Certification>& certifications,
                             const QList<VolunteerWork>& volunteerWork);

} // namespace vorlin
