#pragma once

#include "services/resume_draft_service.h"
#include "widgets/resume_file_pick.h"

#include <platform/platform.h>
#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace vorlin {

class LoadFailure;
class MarkdownView;
class SegmentedControl;
class StyledText;

// Asks the AI service for a resume tailored to one job: a form for the job description (pasted, a web
// page or a PDF or DOCX file) and optional context, then the draft as it streams, stored as a new
// resume that the editor then shows in this screen's place.
class ResumeBuilderScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    enum class JdSource { paste, file, url };
    enum class Phase { form, streaming, done, error };

    explicit ResumeBuilderScreen(QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    JdSource source() const { return m_source; }
    std::optional<QString> errorMessage() const { return m_error; }
    QString generatedText() const { return m_generated; }
    bool isRunning() const { return m_running; }

    static constexpr qint64 fileCapBytes = resumeFileCapBytes;
    // The most of a draft that is read, in bytes of UTF-8.
    static constexpr qsizetype maxDraftBytes = ResumeDraftService::maxDraftBytes;

    // The title of a resume without one, from the trimmed target role and company and today's date.
    static QString defaultTitle(const QString& targetRole, const QString& targetCompany);

    QCoro::Task<void> pickFile();
    QCoro::Task<void> generate();

private:
    void buildForm(QWidget* page);
    void buildStreaming(QWidget* page);
    void buildError(QWidget* page);
    void setSource(JdSource source);
    void setPhase(Phase phase);
    void setError(std::optional<QString> message);
    void render();
    void fitPasteField();

    JdSource m_source = JdSource::paste;
    Phase m_phase = Phase::form;
    std::optional<kit::platform::PickedFile> m_file;
    std::optional<QString> m_error;
    QString m_generated;
    bool m_running = false;
    // A draft cut short by a failure, or not stored, is shown so that it can be copied before "Back".
    bool m_draftOnError = false;

    QStackedWidget* m_phases;
    QWidget* m_formPage;
    QWidget* m_streamingPage;
    QWidget* m_donePage;
    QWidget* m_errorPage;

    SegmentedControl* m_sources;
    QStackedWidget* m_sourceInputs;
    QPlainTextEdit* m_paste;
    QPushButton* m_fileButton;
    QLineEdit* m_jobUrl;
    QLineEdit* m_companyUrl;
    QLineEdit* m_targetRole;
    QLineEdit* m_targetCompany;
    QLineEdit* m_title;
    LoadFailure* m_errorCard;
    QPushButton* m_generate;

    MarkdownView* m_stream;
    StyledText* m_errorText;
    MarkdownView* m_errorDraft;
};

} // namespace vorlin
