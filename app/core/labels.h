#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace vorlin {

// A fixed, ordered table of stored values and the words shown for them.
class LabelTable {
public:
    using Entry = std::pair<QString, QString>;

    explicit LabelTable(QList<Entry> entries)
        : m_entries(std::move(entries)) {}

    const QList<Entry>& entries() const { return m_entries; }
    // The stored values in table order (the choices of a menu).
    QStringList values() const;
    bool contains(const QString& value) const;
    // The word for `value`; a value the table lacks is shown as itself.
    QString label(const QString& value) const;

private:
    QList<Entry> m_entries;
};

// "low", "medium", "high".
const LabelTable& priorityLabels();
// "submitted", "acknowledged", "rejected", "in_progress".
const LabelTable& applicationStatusLabels();
// "linkedin", "company_site", "referral", "recruiter", "other".
const LabelTable& applicationSourceLabels();
// "external_recruiter", "internal_recruiter", "hiring_manager", "employee", "other".
const LabelTable& contactRoleLabels();

// Interview vocabularies.
// "phone", "video", "onsite", "async".
const LabelTable& interviewFormatLabels();
// "Phone Screen", "Intro Call", "Technical", "Hiring Manager", "Onsite", "Final", each shown as itself.
const LabelTable& interviewRoundLabels();
// "pending", "completed", "advanced", "rejected", "offer".
const LabelTable& interviewOutcomeLabels();

inline QStringList interviewFormats() {
    return interviewFormatLabels().values();
}
inline QStringList interviewRounds() {
    return interviewRoundLabels().values();
}
inline QStringList interviewOutcomes() {
    return interviewOutcomeLabels().values();
}

} // namespace vorlin
