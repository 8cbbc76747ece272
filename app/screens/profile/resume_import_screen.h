#pragma once

#include "models/parsed_resume.h"
#include "models/profile.h"
#include "screens/profile/profile_loader.h"
#include "screens/profile/resume_import_rules.h"
#include "widgets/resume_file_pick.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace vorlin {

class LoadFailure;
class ScaffoldPage;

// Fills the profile from a resume file: pick a PDF or DOCX, let the AI service extract it, review each
// extracted entry against the profile (skip, add or replace) and the header fields (ticks), apply.
class ResumeImportScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    enum class Step { pickFile, parsing, review, saving, done };

    explicit ResumeImportScreen(QWidget* parent = nullptr);
    ~ResumeImportScreen() override;

    Step step() const { return m_step; }
    std::optional<QString> error() const { return m_error; }

    static constexpr qint64 maxFileBytes = resumeFileCapBytes;

private:
    // An extracted list with, position by position, the entry it duplicates and the user's choice.
    template <class T> struct Section {
        QList<T> extracted;
        QList<std::optional<T>> duplicates;
        QList<ImportAction> actions;
    };

    QCoro::Task<void> pickFile();
    QCoro::Task<void> enterReview(ParsedResume parsed);
    QCoro::Task<void> save();

    void setStep(Step step);
    void setError(std::optional<QString> error);
    void showView(QWidget* view);
    QWidget* buildPickFile();
    QWidget* buildParsing();
    QWidget* buildReview();
    QWidget* buildHeaderCard();
    template <class T> QWidget* buildSectionCard(const QString& title, Section<T>& section);
    QWidget* buildSaving();
    QWidget* buildDone();
    QWidget* resultRow(const QString& name, const QString& result, bool marked);
    void addResult(const QString& name, const QString& result);
    void leave();

    Step m_step = Step::pickFile;
    std::optional<QString> m_error;
    std::optional<ParsedResume> m_parsed;
    std::optional<Profile> m_existingProfile;
    Section<JobHistory> m_jobs;
    Section<Skill> m_skills;
    Section<Certification> m_certifications;
    Section<Education> m_education;
    Section<VolunteerWork> m_volunteer;
    HeaderTicks m_ticks;
    QList<QPair<QString, QString>> m_results;

    ScaffoldPage* m_page = nullptr;
    QWidget* m_view = nullptr;
    LoadFailure* m_errorCard = nullptr;
    QVBoxLayout* m_savingRows = nullptr;
};

} // namespace vorlin
