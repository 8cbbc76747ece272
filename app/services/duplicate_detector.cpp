/*
 * Finds the first existing profile entry whose key equals an extracted entry's key. Each kind
 * builds its key from one or two fields, trimmed and lower-cased, and `firstMatch` compares keys
 * in list order. The kinds differ in when a key is too empty to compare: a job needs both fields,
 * a certification or education its first, a volunteer entry either.
 */
#include "duplicate_detector.h"

namespace vorlin {

namespace {

// A missing text and a blank one both give the empty string, so they compare equal.
QString norm(const std::optional<QString>& text) {
    return text ? text->trimmed().toLower() : QString();
}

// Returns a copy of the first entry in list order whose key equals `wanted`; none for an empty
// list.
template <class T, class Key>
std::optional<T> firstMatch(const QList<T>& existing, const Key& wanted, Key (*keyOf)(const T&)) {
    for (const T& entry : existing) {
        if (keyOf(entry) == wanted)
            return entry;
    }
    return std::nullopt;
}

using Pair = std::pair<QString, QString>;

Pair jobKey(const JobHistory& job) {
    return {norm(job.company), norm(job.title)};
}
QString skillKey(const Skill& skill) {
    return norm(skill.name);
}
Pair certificationKey(const Certification& entry) {
    return {norm(entry.name), norm(entry.issuer)};
}
Pair educationKey(const Education& entry) {
    return {norm(entry.institution), norm(entry.degree)};
}
Pair volunteerKey(const VolunteerWork& entry) {
    return {norm(entry.organization), norm(entry.role)};
}

} // namespace

std::optional<JobHistory> findDuplicateJob(const JobHistory& extracted, const QList<JobHistory>& existing) {
    const Pair key = jobKey(extracted);
    // A job with only a company or only a title is never reported as a duplicate.
    if (key.first.isEmpty() || key.second.isEmpty())
        return std::nullopt;
    return firstMatch(existing, key, &jobKey);
}

std::optional<Skill> findDuplicateSkill(const Skill& extracted, const QList<Skill>& existing) {
    const QString key = skillKey(extracted);
    if (key.isEmpty())
        return std::nullopt;
    return firstMatch(existing, key, &skillKey);
}

std::optional<Certification> findDuplicateCertification(const Certification& extracted,
                                                        const QList<Certification>& existing) {
    const Pair key = certificationKey(extracted);
    // Only the name must be set; an empty issuer still matches another empty or missing issuer.
    if (key.first.isEmpty())
        return std::nullopt;
    return firstMatch(existing, key, &certificationKey);
}

std::optional<Education> findDuplicateEducation(const Education& extracted,
                                                const QList<Education>& existing) {
    const Pair key = educationKey(extracted);
    if (key.first.isEmpty())
        return std::nullopt;
    return firstMatch(existing, key, &educationKey);
}

std::optional<VolunteerWork> findDuplicateVolunteer(const VolunteerWork& extracted,
                                                    const QList<VolunteerWork>& existing) {
    const Pair key = volunteerKey(extracted);
    // Either field suffices: organization "Red Cross" with no role matches an entry with that
    // organization and no role.
    if (key.first.isEmpty() && key.second.isEmpty())
        return std::nullopt;
    return firstMatch(existing, key, &volunteerKey);
}

} // namespace vorlin
