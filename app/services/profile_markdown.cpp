/*
 * Turns the stored profile and its lists into Markdown, one "###" section per non-empty part, with
 * entries as "- " lines and details as indented "  - " lines. Sections are separated by an empty
 * line and the joined text is trimmed.
 */
#include "profile_markdown.h"

#include <QStringList>

namespace vorlin {

namespace {

// An absent and an empty string both count as nothing to show.
bool present(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// Year and zero-padded month: March 2021 gives "2021-03"; no date gives an empty string.
QString yearMonth(const std::optional<QDate>& date) {
    if (!date)
        return {};
    return QString::number(date->year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(date->month(), 2, 10, QLatin1Char('0'));
}

} // namespace

// With no profile and every list empty the result is empty, which the draft service reads as an
// empty profile. A profile whose fields are all empty still yields its "### Header" line.
QString buildProfileMarkdown(const std::optional<Profile>& profile, const QList<JobHistory>& jobs,
                             const QList<Skill>& skills, const QList<Education>& education,
                             const QList<Certification>& certifications,
                             const QList<VolunteerWork>& volunteerWork) {
    QStringList lines;
    if (profile) {
        lines << QStringLiteral("### Header");
        if (!profile->fullName.isEmpty())
            lines << QStringLiteral("- Name: ") + profile->fullName;
        if (!profile->email.isEmpty())
            lines << QStringLiteral("- Email: ") + profile->email;
        if (present(profile->phone))
            lines << QStringLiteral("- Phone: ") + *profile->phone;
        if (present(profile->location))
            lines << QStringLiteral("- Location: ") + *profile->location;
        if (present(profile->linkedinUrl))
            lines << QStringLiteral("- LinkedIn: ") + *profile->linkedinUrl;
        if (present(profile->summary))
            lines << QStringLiteral("- Summary: ") + *profile->summary;
        if (!profile->targetRoles.isEmpty())
            lines << QStringLiteral("- Target roles: ") + profile->targetRoles.join(QStringLiteral(", "));
        lines << QString();
    }
    if (!jobs.isEmpty()) {
        lines << QStringLiteral("### Experience");
        for (const JobHistory& job : jobs) {
            // Title and company are written even when empty.
            QString line = QStringLiteral("- **") + job.title + QStringLiteral("** at ") + job.company;
            const QString start = yearMonth(job.startDate);
            const QString end = job.isCurrent ? QStringLiteral("Present") : yearMonth(job.endDate);
            // The range is written when either side is known, and an unknown side stays blank:
            // started 2020-01, not current and no end gives "(2020-01 – )"; a current job ends in
            // "Present".
            if (!start.isEmpty() || !end.isEmpty())
                line += QStringLiteral(" (") + start + QStringLiteral(" \u2013 ") + end + QLatin1Char(')');
            lines << line;
            if (present(job.description))
                lines << QStringLiteral("  - ") + *job.description;
            for (const QString& achievement : job.achievements)
                lines << QStringLiteral("  - ") + achievement;
        }
        lines << QString();
    }
    if (!skills.isEmpty()) {
        lines << QStringLiteral("### Skills");
        for (const Skill& skill : skills) {
            QStringList details;
            if (present(skill.category))
                details << *skill.category;
            if (present(skill.level))
                details << *skill.level;
            QString line = QStringLiteral("- ") + skill.name;
            if (!details.isEmpty())
                line += QStringLiteral(" (") + details.join(QStringLiteral(" / ")) + QLatin1Char(')');
            lines << line;
        }
        lines << QString();
    }
    if (!education.isEmpty()) {
        lines << QStringLiteral("### Education");
        for (const Education& entry : education) {
            QStringList years;
            if (entry.startYear)
                years << QString::number(*entry.startYear);
            if (entry.endYear)
                years << QString::number(*entry.endYear);
            // A missing degree or field leaves its slot empty while " in " and the dash stay.
            QString line = QStringLiteral("- ") + entry.degree.value_or(QString()) + QStringLiteral(" in ") +
                           entry.fieldOfStudy.value_or(QString()) + QStringLiteral(" \u2014 ") +
                           entry.institution;
            if (!years.isEmpty())
                line += QStringLiteral(" (") + years.join(QChar(0x2013)) + QLatin1Char(')');
            lines << line;
        }
        lines << QString();
    }
    if (!certifications.isEmpty()) {
        lines << QStringLiteral("### Certifications");
        for (const Certification& entry : certifications) {
            QString line = QStringLiteral("- ") + entry.name;
            if (present(entry.issuer))
                line += QStringLiteral(" \u2014 ") + *entry.issuer;
            if (entry.dateEarned)
                line += QStringLiteral(" (") + yearMonth(entry.dateEarned) + QLatin1Char(')');
            lines << line;
        }
        lines << QString();
    }
    if (!volunteerWork.isEmpty()) {
        lines << QStringLiteral("### Volunteer");
        for (const VolunteerWork& entry : volunteerWork) {
            lines << QStringLiteral("- ") + entry.role + QStringLiteral(" at ") + entry.organization;
            if (present(entry.description))
                lines << QStringLiteral("  - ") + *entry.description;
        }
    }
    // trimmed removes the empty line after the last section and any whitespace at either end.
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace vorlin
