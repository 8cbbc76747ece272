/*
 * Turns parsed resume data into display strings and profile changes for the import. For each entry
 * kind there is a title, a subtitle and a duplicate label. initialTicks chooses which header
 * fields start ticked, and importedProfile applies only the ticked ones to a copy of the existing
 * profile. sectionResult summarizes one section's outcome as text, which resultFailed later checks
 * by searching for "failed".
 */
#include "screens/profile/resume_import_rules.h"

#include <QStringList>

namespace vorlin {

namespace {

const QString kDash = QStringLiteral(" — ");
const QString kBullet = QStringLiteral(" • ");

// Formats the date as year-month with a zero-padded month, e.g. March 2021 gives "2021-03". A
// missing date gives an empty string.
QString monthText(const std::optional<QDate>& date) {
    if (!date)
        return {};
    return QStringLiteral("%1-%2").arg(date->year()).arg(date->month(), 2, 10, QLatin1Char('0'));
}

// Treats both nullopt and an empty string as not given.
bool given(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// Drops missing and empty parts so no bullet is doubled. For example, {"Languages", nullopt,
// "Expert"} gives "Languages • Expert", and when no part is given the result is empty.
QString joinGiven(const QList<std::optional<QString>>& parts) {
    QStringList shown;
    for (const std::optional<QString>& part : parts) {
        if (given(part))
            shown << *part;
    }
    return shown.join(kBullet);
}

} // namespace

QString jobDateRange(const JobHistory& job) {
    // With no dates and no current flag there is no range at all. A current job starting in
    // January 2020 gives "2020-01 – Present".
    if (!job.startDate && !job.endDate && !job.isCurrent)
        return {};
    const QString start = monthText(job.startDate);
    // isCurrent takes precedence over any endDate.
    const QString end = job.isCurrent ? QStringLiteral("Present") : monthText(job.endDate);
    if (start.isEmpty() && end.isEmpty())
        return {};
    return start + QStringLiteral(" – ") + end;
}

QString entryTitle(const JobHistory& job) {
    // The title and company are joined by the dash even when one of them is empty.
    return job.title + kDash + job.company;
}
QString entryTitle(const Skill& skill) {
    return skill.name;
}
QString entryTitle(const Certification& certification) {
    return certification.name;
}
QString entryTitle(const Education& education) {
    return education.institution;
}
QString entryTitle(const VolunteerWork& work) {
    return work.role + kDash + work.organization;
}

QString entrySubtitle(const JobHistory& job) {
    return jobDateRange(job);
}
QString entrySubtitle(const Skill& skill) {
    return joinGiven({skill.category, skill.level});
}
QString entrySubtitle(const Certification& certification) {
    return certification.issuer.value_or(QString());
}
QString entrySubtitle(const Education& education) {
    // The end year becomes text so that it can be joined like the other optional parts.
    std::optional<QString> year;
    if (education.endYear)
        year = QString::number(*education.endYear);
    return joinGiven({education.degree, education.fieldOfStudy, year});
}
QString entrySubtitle(const VolunteerWork&) {
    return {};
}

QString duplicateLabel(const JobHistory& job) {
    return entryTitle(job);
}
QString duplicateLabel(const Skill& skill) {
    return skill.name;
}
QString duplicateLabel(const Certification& certification) {
    return certification.name;
}
QString duplicateLabel(const Education& education) {
    return education.institution;
}
QString duplicateLabel(const VolunteerWork& work) {
    return entryTitle(work);
}

HeaderTicks initialTicks(const ParsedProfileHeader& parsed, const Profile& profile) {
    const auto lacks = [](const std::optional<QString>& value) { return !given(value); };
    HeaderTicks ticks;
    // A field starts ticked only where the parse has a value and the profile lacks one, so
    // existing data is not overwritten by default. fullName is a plain QString, so it is checked
    // with isEmpty.
    ticks.fullName = given(parsed.fullName) && profile.fullName.isEmpty();
    ticks.phone = given(parsed.phone) && lacks(profile.phone);
    ticks.location = given(parsed.location) && lacks(profile.location);
    ticks.linkedinUrl = given(parsed.linkedinUrl) && lacks(profile.linkedinUrl);
    ticks.summary = given(parsed.summary) && lacks(profile.summary);
    ticks.targetRoles = !parsed.targetRoles.isEmpty() && profile.targetRoles.isEmpty();
    return ticks;
}

Profile importedProfile(const Profile& existing, const ParsedProfileHeader& parsed, const HeaderTicks& ticks,
                        const QDateTime& now) {
    // An unticked field passes nullopt into Changes instead of the parsed value.
    const auto pick = [](bool ticked, const std::optional<QString>& value) {
        return ticked ? value : std::nullopt;
    };
    Profile::Changes changes;
    changes.fullName = pick(ticks.fullName, parsed.fullName);
    changes.phone = pick(ticks.phone, parsed.phone);
    changes.location = pick(ticks.location, parsed.location);
    changes.linkedinUrl = pick(ticks.linkedinUrl, parsed.linkedinUrl);
    changes.summary = pick(ticks.summary, parsed.summary);
    changes.updatedAt = now;
    // Target roles are taken whole from the parse when ticked; otherwise the existing list is
    // passed back unchanged.
    return existing.copyWith(ticks.targetRoles ? parsed.targetRoles : existing.targetRoles, changes);
}

QString sectionResult(const SectionOutcome& outcome) {
    QStringList parts;
    // An add failure takes the place of the added count. For example, 2 added and 1 replaced gives
    // "2 added, 1 replaced", and an outcome with nothing in it gives "No changes".
    if (outcome.addFailure)
        parts << QStringLiteral("add failed: ") + *outcome.addFailure;
    else if (outcome.added > 0)
        parts << QStringLiteral("%1 added").arg(outcome.added);
    if (outcome.replaced > 0)
        parts << QStringLiteral("%1 replaced").arg(outcome.replaced);
    if (outcome.replaceFailure)
        parts << QStringLiteral("replace failed: ") + *outcome.replaceFailure;
    return parts.isEmpty() ? QStringLiteral("No changes") : parts.join(QStringLiteral(", "));
}

bool resultFailed(const QString& result) {
    // Matches "failed" anywhere in the text, ignoring case, as in the "add failed:" and "replace
    // failed:" parts that sectionResult writes.
    return result.contains(QLatin1String("failed"), Qt::CaseInsensitive);
}

} // namespace vorlin
