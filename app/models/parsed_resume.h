#pragma once

#include "models/certification.h"
#include "models/education.h"
#include "models/job_history.h"
#include "models/skill.h"
#include "models/volunteer_work.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlin {

// The profile fields found in a resume. Each text is trimmed and never empty. A value, never changed
// after it is built.
struct ParsedProfileHeader {
    std::optional<QString> fullName;
    std::optional<QString> phone;
    std::optional<QString> location;
    std::optional<QString> linkedinUrl;
    std::optional<QString> summary;
    QStringList targetRoles;

    bool isEmpty() const;
};

// What the AI service extracted from one resume; no entry is stored yet (empty `id` and `userId`,
// every job at order index 0). A value, never changed after it is built.
struct ParsedResume {
    ParsedProfileHeader header;
    QList<JobHistory> jobs;
    QList<Skill> skills;
    QList<Certification> certifications;
    QList<Education> education;
    QList<VolunteerWork> volunteer;

    // Reads the input of the "extract_resume" tool call leniently: texts are trimmed (empty ones read
    // as none), values of the wrong kind are turned into text or dropped, and everyday date forms are
    // understood. Throws TypeError only for a "profile" that is neither a map nor null, or an
    // "is_current" of a job or volunteer entry that is neither a boolean nor null.
    static ParsedResume fromToolInput(const QJsonObject& input);

    bool isEmpty() const;
};

} // namespace vorlin
