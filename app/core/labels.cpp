/*
 * Implements lookups over a LabelTable's ordered pairs of stored value and shown word, plus the
 * fixed tables the screens use. Each table is a function-local static, built on its first call and
 * shared after that; its entry order is the order values() returns for a menu. Lookups scan the
 * entries in order and match values exactly, including case, which is cheap for tables of three to
 * six entries.
 */
#include "core/labels.h"

namespace vorlin {

QStringList LabelTable::values() const {
    QStringList result;
    // Reserves room for one stored value per entry and keeps the table order.
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result.append(entry.first);
    return result;
}

bool LabelTable::contains(const QString& value) const {
    // An exact, case-sensitive match, so "High" is not a priority value.
    for (const Entry& entry : m_entries)
        if (entry.first == value)
            return true;
    return false;
}

// The first matching entry wins. A value the table lacks comes back unchanged: for example,
// "archived" in the status table shows as "archived".
QString LabelTable::label(const QString& value) const {
    for (const Entry& entry : m_entries)
        if (entry.first == value)
            return entry.second;
    return value;
}

const LabelTable& priorityLabels() {
    // Built once on the first call; every caller gets the same table.
    static const LabelTable table({{QStringLiteral("low"), QStringLiteral("Low")},
                                   {QStringLiteral("medium"), QStringLiteral("Medium")},
                                   {QStringLiteral("high"), QStringLiteral("High")}});
    return table;
}

const LabelTable& applicationStatusLabels() {
    // The stored values use underscores, as in "in_progress", which shows as "In Progress".
    static const LabelTable table({{QStringLiteral("submitted"), QStringLiteral("Submitted")},
                                   {QStringLiteral("acknowledged"), QStringLiteral("Acknowledged")},
                                   {QStringLiteral("rejected"), QStringLiteral("Rejected")},
                                   {QStringLiteral("in_progress"), QStringLiteral("In Progress")}});
    return table;
}

const LabelTable& applicationSourceLabels() {
    // Two labels differ from a plain capitalisation of their values: "linkedin" shows as
    // "LinkedIn" and "company_site" as "Company Site".
    static const LabelTable table({{QStringLiteral("linkedin"), QStringLiteral("LinkedIn")},
                                   {QStringLiteral("company_site"), QStringLiteral("Company Site")},
                                   {QStringLiteral("referral"), QStringLiteral("Referral")},
                                   {QStringLiteral("recruiter"), QStringLiteral("Recruiter")},
                                   {QStringLiteral("other"), QStringLiteral("Other")}});
    return table;
}

const LabelTable& contactRoleLabels() {
    // "other" also appears in the source table; each table is separate, so a shared value does not
    // clash.
    static const LabelTable table(
        {{QStringLiteral("external_recruiter"), QStringLiteral("External Recruiter")},
         {QStringLiteral("internal_recruiter"), QStringLiteral("Internal Recruiter")},
         {QStringLiteral("hiring_manager"), QStringLiteral("Hiring Manager")},
         {QStringLiteral("employee"), QStringLiteral("Employee")},
         {QStringLiteral("other"), QStringLiteral("Other")}});
    return table;
}

const LabelTable& interviewFormatLabels() {
    // "async" shows with a longer word, "Async / Take-home".
    static const LabelTable table({{QStringLiteral("phone"), QStringLiteral("Phone")},
                                   {QStringLiteral("video"), QStringLiteral("Video")},
                                   {QStringLiteral("onsite"), QStringLiteral("On-site")},
                                   {QStringLiteral("async"), QStringLiteral("Async / Take-home")}});
    return table;
}

const LabelTable& interviewRoundLabels() {
    // Each stored value is its own label, so label returns its input; contains still limits the
    // choices to these six.
    static const LabelTable table({{QStringLiteral("Phone Screen"), QStringLiteral("Phone Screen")},
                                   {QStringLiteral("Intro Call"), QStringLiteral("Intro Call")},
                                   {QStringLiteral("Technical"), QStringLiteral("Technical")},
                                   {QStringLiteral("Hiring Manager"), QStringLiteral("Hiring Manager")},
                                   {QStringLiteral("Onsite"), QStringLiteral("Onsite")},
                                   {QStringLiteral("Final"), QStringLiteral("Final")}});
    return table;
}

const LabelTable& interviewOutcomeLabels() {
    // "rejected" is also an application status, but the two tables are looked up separately.
    static const LabelTable table({{QStringLiteral("pending"), QStringLiteral("Pending")},
                                   {QStringLiteral("completed"), QStringLiteral("Completed")},
                                   {QStringLiteral("advanced"), QStringLiteral("Advanced")},
                                   {QStringLiteral("rejected"), QStringLiteral("Rejected")},
                                   {QStringLiteral("offer"), QStringLiteral("Offer")}});
    return table;
}

} // namespace vorlin
