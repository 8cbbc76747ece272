/*
 * Shows the profile's education entries as cards and lets the user add, edit and delete them.
 * EducationTab only hands EntryListTab its setup: the education provider, the repository's upsert
 * and delete, the delete question and a factory that builds a fresh EducationDialog each time one
 * opens. The dialog lays out six text fields, fills them from the entry when editing, and on save
 * validates them, builds a trimmed Education and passes it to the tab's save action through
 * runSave. makeTile renders one entry as a card ending in the shared edit and delete buttons.
 */
#include "screens/profile/education_tab.h"

#include "providers/profile_providers.h"
#include "repositories/repository_support.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

// Blank or whitespace-only text means no year. Any other text goes through QString::toInt, which
// gives 0 when the text is not a whole number, so save only calls this after isValidYear has
// accepted the field.
std::optional<int> yearOf(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toInt();
}

class EducationDialog : public EntryDialog {
public:
    using Save = EntryListTab<Education>::Save;

    // Whether an entry is given picks the title and the main button: an entry gives "Edit
    // Education" and "Save", none gives "Add Education" and "Add". Rows are added in form order,
    // the stretch from finishForm goes last, and only then are existing values written in.
    EducationDialog(kit::ui::DialogHandle<bool> handle, std::optional<Education> entry, Save onSave)
        : EntryDialog(std::move(handle), QStringLiteral("education"),
                      entry ? QStringLiteral("Edit Education") : QStringLiteral("Add Education"),
                      entry.has_value())
        , m_entry(std::move(entry))
        , m_onSave(std::move(onSave))
        , m_newId(repository::newRowId()) {
        QWidget* f = formWidget();
        m_institution =
            formTextField(QStringLiteral("eduInstitutionField"), QStringLiteral("Institution *"), {}, {}, f);
        form()->addWidget(m_institution.box);
        m_degree = formTextField(QStringLiteral("eduDegreeField"), QStringLiteral("Degree"),
                                 QStringLiteral("e.g. Bachelor of Science"), {}, f);
        form()->addWidget(m_degree.box);
        m_field = formTextField(QStringLiteral("eduFieldField"), QStringLiteral("Field of Study"),
                                QStringLiteral("e.g. Computer Science"), {}, f);
        form()->addWidget(m_field.box);
        auto* years = new QHBoxLayout;
        years->setSpacing(12);
        m_start = formTextField(QStringLiteral("eduStartYearField"), QStringLiteral("Start Year"),
                                QStringLiteral("2018"), {}, f);
        m_end = formTextField(QStringLiteral("eduEndYearField"), QStringLiteral("End Year"),
                              QStringLiteral("2022"), {}, f);
        // Input method hints only shape an on-screen keyboard; typed letters still get through,
        // which is why save checks both years and the GPA.
        m_start.edit->setInputMethodHints(Qt::ImhDigitsOnly);
        m_end.edit->setInputMethodHints(Qt::ImhDigitsOnly);
        years->addWidget(m_start.box, 1, Qt::AlignTop);
        years->addWidget(m_end.box, 1, Qt::AlignTop);
        form()->addLayout(years);
        m_gpa = formTextField(QStringLiteral("eduGpaField"), QStringLiteral("GPA"),
                              QStringLiteral("e.g. 3.8"), {}, f);
        m_gpa.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        form()->addWidget(m_gpa.box);
        finishForm();
        if (m_entry) {
            m_institution.edit->setText(m_entry->institution);
            // Missing optional values become empty text; a year is written only when set, so a
            // missing one leaves the placeholder showing.
            m_degree.edit->setText(m_entry->degree.value_or(QString()));
            m_field.edit->setText(m_entry->fieldOfStudy.value_or(QString()));
            if (m_entry->startYear)
                m_start.edit->setText(QString::number(*m_entry->startYear));
            if (m_entry->endYear)
                m_end.edit->setText(QString::number(*m_entry->endYear));
            m_gpa.edit->setText(m_entry->gpa.value_or(QString()));
        }
    }

private:
    // Every check runs and every field's error is set or cleared before any early return, so all
    // problems show at once; the form then scrolls to the first failing field and nothing is
    // written.
    QCoro::Task<void> save() override {
        const bool institutionOk = !m_institution.text().trimmed().isEmpty();
        const bool startOk = isValidYear(m_start.text());
        const bool endOk = isValidYear(m_end.text());
        // A stored GPA such as "4.8/5" from an import may stay as it is; a typed one must be a number.
        const bool gpaKept = m_entry && m_gpa.text().trimmed() == m_entry->gpa.value_or(QString()).trimmed();
        const bool gpaOk = gpaKept || isValidGpa(m_gpa.text());
        m_institution.setError(institutionOk ? QString() : QStringLiteral("Institution is required"));
        m_start.setError(startOk ? QString() : QStringLiteral("Invalid year"));
        m_end.setError(endOk ? QString() : QStringLiteral("Invalid year"));
        m_gpa.setError(gpaOk ? QString() : QStringLiteral("Enter a valid GPA"));
        // Listed in form order so the revealed field is the topmost failure: with a blank
        // institution and a bad end year, both show errors but the form scrolls to the
        // institution.
        const std::pair<bool, QLineEdit*> checks[] = {{institutionOk, m_institution.edit},
                                                      {startOk, m_start.edit},
                                                      {endOk, m_end.edit},
                                                      {gpaOk, m_gpa.edit}};
        for (const auto& [ok, edit] : checks) {
            if (!ok) {
                revealField(edit);
                co_return;
            }
        }
        Education entry;
        // Editing keeps the stored id so the upsert replaces that row; adding uses the id drawn
        // when the dialog was built.
        entry.id = m_entry ? m_entry->id : m_newId;
        entry.institution = m_institution.text().trimmed();
        entry.degree = trimmedOrNone(m_degree.text());
        entry.fieldOfStudy = trimmedOrNone(m_field.text());
        entry.startYear = yearOf(m_start.text());
        entry.endYear = yearOf(m_end.text());
        entry.gpa = trimmedOrNone(m_gpa.text());
        Save onSave = m_onSave;
        // The write captures copies of the save action and the entry, so it refers to none of the
        // dialog's members.
        std::function<QCoro::Task<void>()> write = [onSave, entry] { return onSave(entry); };
        co_await runSave(std::move(write));
    }

    std::optional<Education> m_entry;
    Save m_onSave;
    // A new entry keeps one id however often its save is tried, so a retry stores one row.
    QString m_newId;
    FormTextField m_institution;
    FormTextField m_degree;
    FormTextField m_field;
    FormTextField m_start;
    FormTextField m_end;
    FormTextField m_gpa;
};

} // namespace

EducationTab::EducationTab(QWidget* parent)
    : EntryListTab({.name = QStringLiteral("education"),
                    .empty = {QStringLiteral("school"), QStringLiteral("No education added"),
                              QStringLiteral("Add your degrees and academic background.")},
                    .provider = &educationProvider,
                    .upsert = &ProfileRepository::upsertEducation,
                    .remove = &ProfileRepository::deleteEducation,
                    .deleteQuestion = QStringLiteral("Delete this education entry?"),
                    .makeDialog = dialogOf<EducationDialog>(),
                    .dialogWork = QStringLiteral("Education dialog")},
                   parent) {}

QWidget* EducationTab::makeTile(const Education& entry) {
    auto* card = new EntryCard(QStringLiteral("educationTile"));
    // EntryCard's constructor installs a QHBoxLayout on the card, which this cast relies on; the
    // icon goes left, the text column in the middle and the actions right.
    auto* outer = static_cast<QHBoxLayout*>(card->layout());
    outer->addWidget(
        new EntryIcon(QStringLiteral("school"), VorlinColors::accentTintToken, VorlinColors::inkToken, card),
        0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* institution =
        entryText(entry.institution, TextRole::TitleSmall, QStringLiteral("eduInstitution"), card);
    institution->setWeight(QFont::DemiBold);
    column->addWidget(institution);
    QStringList study;
    // Degree and field of study join with ", " when present and non-empty: "BSc" with "Computer
    // Science" gives "BSc, Computer Science", "BSc" alone gives "BSc", and with neither the line
    // is left out.
    for (const std::optional<QString>& part : {entry.degree, entry.fieldOfStudy})
        if (part && !part->isEmpty())
            study << *part;
    if (!study.isEmpty())
        column->addWidget(entryText(study.join(QStringLiteral(", ")), TextRole::BodyMedium,
                                    QStringLiteral("eduStudy"), card));
    // Years 2018 and 2022 read "2018 – 2022", a start alone reads "2018", and an end alone reads "
    // – 2022" with nothing before the dash.
    if (entry.startYear || entry.endYear) {
        QString years = entry.startYear ? QString::number(*entry.startYear) : QString();
        if (entry.endYear)
            years += QStringLiteral(" \u2013 ") + QString::number(*entry.endYear);
        auto* line = entryText(years, TextRole::BodySmall, QStringLiteral("eduYears"), card);
        line->setColorToken(VorlinColors::mutedToken);
        column->addWidget(line);
    }
    if (entry.gpa && !entry.gpa->isEmpty()) {
        auto* gpa = entryText(QStringLiteral("GPA: ") + *entry.gpa, TextRole::BodySmall,
                              QStringLiteral("eduGpa"), card);
        gpa->setColorToken(VorlinColors::mutedToken);
        column->addWidget(gpa);
    }
    // The column takes all spare width with stretch 1, which keeps the fixed-size actions at the
    // card's right edge.
    outer->addLayout(column, 1);
    outer->addWidget(actionsFor(entry, card), 0, Qt::AlignTop);
    return card;
}

} // namespace vorlin
