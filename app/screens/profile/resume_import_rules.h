#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/parsed_resume.h"
#include "models/profile.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <QString>

#include <optional>

namespace vorlin {

// The user's choice for one extracted entry.
enum class ImportAction { skip, add, replace };

// The texts of an entry row of the review.
QString jobDateRange(const JobHistory& job);
QString entryTitle(const JobHistory& job);
QString entryTitle(const Skill& skill);
QString entryTitle(const Certification& certification);
QString entryTitle(const Education& education);
QString entryTitle(const VolunteerWork& work);
QString entrySubtitle(const JobHistory& job);
QString entrySubtitle(const Skill& skill);
QString entrySubtitle(const Certification& certification);
QString entrySubtitle(const Education& education);
QString entrySubtitle(const VolunteerWork& work);
// How a duplicate is named in "Looks like duplicate of "…"".
QString duplicateLabel(const JobHistory& job);
QString duplicateLabel(const Skill& skill);
QString duplicateLabel(const Certification& certification);
QString duplicateLabel(const Education& education);
QString duplicateLabel(const VolunteerWork& work);

// Which header fields start ticked: those the resume gives and the profile lacks.
struct HeaderTicks {
    bool fullName = false;
    bool phone = false;
    bool location = false;
    bool linkedinUrl = false;
    bool summary = false;
    bool targetRoles = false;

    bool any() const { return fullName || phone || location || linkedinUrl || summary || targetRoles; }
};
HeaderTicks initialTicks(const ParsedProfileHeader& parsed, const Profile& profile);

// The profile to write for the ticked fields, stamped `now`.
Profile importedProfile(const Profile& existing, const ParsedProfileHeader& parsed, const HeaderTicks& ticks,
                        const QDateTime& now);

// A section's result: "<n> added" or "add failed: <e>", then "<n> replaced" or "replace failed: <e>"
// (after k > 0 replaced entries: "<k> replaced, replace failed: <e>"), joined by ", "; "No changes"
// without a part.
struct SectionOutcome {
    int added = 0;
    std::optional<QString> addFailure;
    int replaced = 0;
    std::optional<QString> replaceFailure;
};
QString sectionResult(const SectionOutcome& outcome);

// A result that reads as a failure ("failed" in any letter case).
bool resultFailed(const QString& result);

} // namespace vorlin
