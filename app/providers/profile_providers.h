#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/profile.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <state/state.h>

#include <QList>

#include <optional>

namespace vorlin {

// The signed-in user's profile header and entry lists, fetched again when the user changes. Signed out
// they hold none or an empty list without asking the backend. Dropped when nothing watches them.
extern const kit::state::FutureProvider<std::optional<Profile>> profileProvider;
extern const kit::state::FutureProvider<QList<JobHistory>> jobHistoryProvider;
extern const kit::state::FutureProvider<QList<Skill>> skillsProvider;
extern const kit::state::FutureProvider<QList<Certification>> certificationsProvider;
extern const kit::state::FutureProvider<QList<Education>> educationProvider;
extern const kit::state::FutureProvider<QList<VolunteerWork>> volunteerProvider;

} // namespace vorlin
