/*
 * Runs a resume generation from a form and shows it as it streams. The constructor stacks four
 * pages (form, streaming, done, error) and builds every widget before the first render(). The
 * state lives in a few fields: the source, the phase, the error, the picked file, the draft and
 * the error-draft flag. Each setter changes one field and calls render(), which maps the whole
 * state onto the widgets. generate() turns the form into a DraftRequest and hands it to
 * ResumeDraftService. The streamed pieces feed the MarkdownView, and the result leads to the error
 * page, the form banner, or the done page and a route to the stored resume.
 */
#include "screens/resume_builder/resume_builder_screen.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/screen_exception.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "providers/resume_providers.h"
#include "screens/profile/profile_loader.h"
#include "screens/resume_builder/markdown_view.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "services/resume_draft_service.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/load_failure.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/button_text.h>
#include <ui/error_text.h>
#include <ui/keyboard.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QCoro/QCoroAsyncGenerator>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace vorlin {

using JdSource = ResumeBuilderScreen::JdSource;
using Phase = ResumeBuilderScreen::Phase;

namespace {

// Tallest the paste field grows, in text lines; past this it scrolls instead of growing.
constexpr int kPasteMaxLines = 8;

// Section heading: title-small text at weight 600, owned by `parent`.
StyledText* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new StyledText(text, TextRole::TitleSmall, parent);
    title->setWeight(600);
    return title;
}

// A form line edit that also shows `hint` while it is empty.
QLineEdit* lineField(const QString& objectName, const QString& hint, QWidget* parent) {
    QLineEdit* field = formLineEdit(objectName, parent);
    field->setPlaceholderText(hint);
    return field;
}

} // namespace

ResumeBuilderScreen::ResumeBuilderScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("resumeBuilderScreen"));
    m_phases = new QStackedWidget;
    m_phases->setObjectName(QStringLiteral("resumeBuilderPhases"));
    auto* page = new ScaffoldPage(QStringLiteral("Build Resume"), m_phases, {}, this);
    page->appBar()->setAutoBack(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);

    m_formPage = new QScrollArea(m_phases);
    m_formPage->setObjectName(QStringLiteral("resumeBuilderForm"));
    buildForm(m_formPage);
    m_phases->addWidget(m_formPage);

    m_streamingPage = new QWidget(m_phases);
    m_streamingPage->setObjectName(QStringLiteral("resumeBuilderStreaming"));
    buildStreaming(m_streamingPage);
    m_phases->addWidget(m_streamingPage);

    m_donePage = new QWidget(m_phases);
    m_donePage->setObjectName(QStringLiteral("resumeBuilderDone"));
    auto* doneLayout = new QVBoxLayout(m_donePage);
    // The done page holds only a spinner, shown while the router replaces this screen with the new
    // resume.
    doneLayout->addWidget(new kit::ui::ProgressRing(m_donePage), 0, Qt::AlignCenter);
    m_phases->addWidget(m_donePage);

    m_errorPage = new QWidget(m_phases);
    m_errorPage->setObjectName(QStringLiteral("resumeBuilderError"));
    buildError(m_errorPage);
    m_phases->addWidget(m_errorPage);
    // render() touches every page and input, so it can only run once all four pages are built.
    render();
}

void ResumeBuilderScreen::buildForm(QWidget* page) {
    // The constructor always passes the QScrollArea it created, which makes this cast hold.
    auto* scroll = static_cast<QScrollArea*>(page);
    // The form follows the viewport's width and scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(12);

    layout->addWidget(sectionTitle(QStringLiteral("Job description"), form));
    // The segment order paste, file, URL must match the JdSource values, because the index is cast
    // straight to JdSource and also selects the page of m_sourceInputs, which is filled in the
    // same order below.
    m_sources = new SegmentedControl({{QStringLiteral("Paste"), QStringLiteral("content_paste")},
                                      {QStringLiteral("File"), QStringLiteral("upload_file")},
                                      {QStringLiteral("URL"), QStringLiteral("link")}},
                                     0, form);
    m_sources->setObjectName(QStringLiteral("resumeSourceSelector"));
    connect(m_sources, &SegmentedControl::selectionChanged, this,
            [this](int index) { setSource(static_cast<JdSource>(index)); });
    layout->addWidget(m_sources);

    m_sourceInputs = new QStackedWidget(form);
    m_paste = new QPlainTextEdit(m_sourceInputs);
    m_paste->setObjectName(QStringLiteral("resumePasteField"));
    // Tab moves focus to the next field instead of typing a tab into the description.
    m_paste->setTabChangesFocus(true);
    // Every edit re-fits the field's height to its line count, up to kPasteMaxLines.
    connect(m_paste, &QPlainTextEdit::textChanged, this, [this] { fitPasteField(); });
    auto* pasteBox = labelledField(QStringLiteral("Paste job description"), m_paste, m_sourceInputs);
    m_sourceInputs->addWidget(pasteBox);

    auto* fileBox = new QWidget(m_sourceInputs);
    auto* fileLayout = new QVBoxLayout(fileBox);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    m_fileButton = new QPushButton(vorlinIcon(QStringLiteral("upload_file"), false, tokens(this).accent()),
                                   QStringLiteral("Choose PDF or DOCX"), fileBox);
    m_fileButton->setObjectName(QStringLiteral("resumeFileButton"));
    setVariant(m_fileButton, variant::outlined);
    connect(m_fileButton, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(pickFile(), QStringLiteral("Picking a job description")); });
    fileLayout->addWidget(m_fileButton);
    fileLayout->addStretch(1);
    m_sourceInputs->addWidget(fileBox);

    auto* urlBox = new QWidget(m_sourceInputs);
    auto* urlLayout = new QVBoxLayout(urlBox);
    urlLayout->setContentsMargins(0, 0, 0, 0);
    m_jobUrl = lineField(QStringLiteral("resumeJobUrlField"), QStringLiteral("https://..."), urlBox);
    urlLayout->addWidget(labelledField(QStringLiteral("Job posting URL"), m_jobUrl, urlBox));
    auto* note =
        new StyledText(QStringLiteral("Best-effort fetch. Many job sites (LinkedIn, Indeed) block bots "
                                      "\u2014 paste the text instead if this fails."),
                       TextRole::BodySmall, urlBox);
    note->setColorToken(VorlinColors::ink3Token);
    note->setWrap(true);
    urlLayout->addWidget(note);
    urlLayout->addStretch(1);
    m_sourceInputs->addWidget(urlBox);
    layout->addWidget(m_sourceInputs);

    layout->addSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("Optional context"), form));
    m_companyUrl =
        lineField(QStringLiteral("resumeCompanyUrlField"), QStringLiteral("https://example.com/about"), form);
    layout->addWidget(labelledField(QStringLiteral("Company URL (optional)"), m_companyUrl, form));
    auto* targets = new QHBoxLayout;
    targets->setSpacing(12);
    m_targetRole = formLineEdit(QStringLiteral("resumeTargetRoleField"), form);
    m_targetCompany = formLineEdit(QStringLiteral("resumeTargetCompanyField"), form);
    targets->addWidget(labelledField(QStringLiteral("Target role (optional)"), m_targetRole, form), 1);
    targets->addWidget(labelledField(QStringLiteral("Target company (optional)"), m_targetCompany, form), 1);
    layout->addLayout(targets);
    m_title = formLineEdit(QStringLiteral("resumeBuilderTitleField"), form);
    layout->addWidget(labelledField(
        QStringLiteral("Resume title (optional \u2014 defaults to role @ company)"), m_title, form));

    // Banner for errors that keep the user on the form: a refused file pick, or a failure before
    // anything streamed.
    m_errorCard = new LoadFailure({.name = QStringLiteral("resumeBuilderErrorCard"),
                                   .prefix = QString(),
                                   .look = LoadFailure::Look::banner},
                                  {}, form);
    layout->addWidget(m_errorCard);

    m_generate = new QPushButton(vorlinIcon(QStringLiteral("auto_awesome"), false, tokens(this).onAccent()),
                                 QStringLiteral("Generate"), form);
    m_generate->setObjectName(QStringLiteral("resumeGenerateButton"));
    setVariant(m_generate, variant::filled);
    connect(m_generate, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(generate(), QStringLiteral("Generating a resume")); });
    layout->addWidget(m_generate);
    layout->addStretch(1);
    scroll->setWidget(form);
    // Sizes the empty field to one line before any text arrives.
    fitPasteField();
}

void ResumeBuilderScreen::buildStreaming(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget(page);
    strip->setObjectName(QStringLiteral("resumeStreamingStrip"));
    // A window-coloured fill needs autoFillBackground, or the sunken palette colour is not
    // painted.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, tokens(this).sunken());
    strip->setPalette(palette);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new kit::ui::ProgressRing(16, 2, strip));
    auto* label = new StyledText(QStringLiteral("Tailoring your resume\u2026"), TextRole::BodyMedium, strip);
    label->setWeight(500);
    row->addWidget(label, 1);
    layout->addWidget(strip);
    // The draft view takes all space below the strip (stretch 1) and scrolls on its own.
    m_stream = new MarkdownView(page);
    m_stream->setObjectName(QStringLiteral("resumeStreamView"));
    layout->addWidget(m_stream, 1);
}

void ResumeBuilderScreen::buildError(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    // The error colour comes from the app's colour scheme for the current brightness, so the icon
    // matches themed error text.
    const QColor error = AppTheme::colorScheme(brightnessOf(tokens(this)), tokens(this)).error;
    auto* icon = new QLabel(page);
    icon->setPixmap(vorlinIcon(QStringLiteral("error_outline"), false, error).pixmap(24, 24));
    heading->addWidget(icon);
    auto* title = new StyledText(QStringLiteral("Could not generate resume"), TextRole::TitleMedium, page);
    title->setSize(18);
    title->setWeight(600);
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    m_errorText = new StyledText(QString(), TextRole::BodyMedium, page);
    m_errorText->setObjectName(QStringLiteral("resumeBuilderErrorText"));
    m_errorText->setWrap(true);
    layout->addWidget(m_errorText);
    // Holds a draft cut short or not stored, so it can still be copied; render() decides whether
    // it is visible.
    m_errorDraft = new MarkdownView(page);
    m_errorDraft->setObjectName(QStringLiteral("resumeBuilderErrorDraft"));
    layout->addWidget(m_errorDraft, 1);
    auto* back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName(QStringLiteral("resumeBuilderBack"));
    setVariant(back, variant::filled);
    // Back clears the error, the draft and its flag before returning to the form. The picked file
    // and the typed fields are kept, so the user can retry at once.
    connect(back, &QPushButton::clicked, this, [this] {
        m_error.reset();
        m_generated.clear();
        m_draftOnError = false;
        setPhase(Phase::form);
    });
    auto* backRow = new QHBoxLayout;
    backRow->addWidget(back);
    backRow->addStretch(1);
    layout->addLayout(backRow);
    layout->addStretch(0);
}

void ResumeBuilderScreen::fitPasteField() {
    // For a QPlainTextEdit the document height counts lines, not pixels. For example, 3 lines at a
    // lineSpacing of 18 and a frame of 10 give 64 px; 20 lines clamp to 8 and give 154 px.
    const int lines = std::clamp(int(m_paste->document()->size().height()), 1, kPasteMaxLines);
    const int frame = m_paste->contentsMargins().top() + m_paste->contentsMargins().bottom() +
                      int(2 * m_paste->document()->documentMargin()) + 2 * m_paste->frameWidth();
    m_paste->setFixedHeight(lines * m_paste->fontMetrics().lineSpacing() + frame);
}

void ResumeBuilderScreen::setSource(JdSource source) {
    m_source = source;
    render();
}

void ResumeBuilderScreen::setPhase(Phase phase) {
    m_phase = phase;
    render();
}

void ResumeBuilderScreen::setError(std::optional<QString> message) {
    m_error = std::move(message);
    render();
}

// Rebuilds every widget from the state fields and nothing else, so calling it twice in a row has
// no further effect.
void ResumeBuilderScreen::render() {
    m_sources->setSelectedIndex(int(m_source));
    m_sourceInputs->setCurrentIndex(int(m_source));
    // The stack is as tall as the shown input, not the tallest one.
    for (int i = 0; i < m_sourceInputs->count(); ++i)
        m_sourceInputs->widget(i)->setSizePolicy(
            QSizePolicy::Preferred, i == int(m_source) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // The size policies changed, so the layout must recompute the stack's height now.
    m_sourceInputs->updateGeometry();
    // The file button shows the picked file's name once one is chosen.
    kit::ui::setButtonText(m_fileButton, m_file ? m_file->name : QStringLiteral("Choose PDF or DOCX"));
    m_errorCard->setVisible(m_error.has_value());
    m_errorCard->setError(m_error.value_or(QString()));
    switch (m_phase) {
    case Phase::form:
        m_phases->setCurrentWidget(m_formPage);
        break;
    case Phase::streaming:
        // Until the first piece arrives the view shows an italic ellipsis; the first piece
        // replaces it through setMarkdownText rather than being appended to it.
        m_stream->setMarkdownText(m_generated.isEmpty() ? QStringLiteral("_\u2026_") : m_generated);
        m_phases->setCurrentWidget(m_streamingPage);
        break;
    case Phase::done:
        m_phases->setCurrentWidget(m_donePage);
        break;
    case Phase::error:
        // Falls back to a generic message when the error phase is reached without one.
        m_errorText->setText(m_error.value_or(QStringLiteral("Unknown error.")));
        m_errorDraft->setVisible(m_draftOnError);
        if (m_draftOnError)
            m_errorDraft->setMarkdownText(m_generated);
        m_phases->setCurrentWidget(m_errorPage);
        break;
    }
}

QString ResumeBuilderScreen::defaultTitle(const QString& targetRole, const QString& targetCompany) {
    return defaultResumeTitle(targetRole, targetCompany);
}

QCoro::Task<void> ResumeBuilderScreen::pickFile() {
    // After the await the widget may no longer exist, so nothing is touched unless it is still
    // mounted.
    kit::async::Mounted<QWidget> mounted(this);
    const ResumeFilePick pick = co_await pickResumeFile();
    if (!mounted)
        co_return;
    // A refused file leaves an earlier pick as it was.
    if (pick.error) {
        setError(*pick.error);
        co_return;
    }
    // With neither a file nor an error, the pick changes nothing.
    if (!pick.file)
        co_return;
    const kit::platform::PickedFile& file = *pick.file;
    m_file = file;
    // Clearing the error re-renders, which also puts the new file's name on the button.
    setError(std::nullopt);
}

QCoro::Task<void> ResumeBuilderScreen::generate() {
    // One run at a time; a press during a run is ignored.
    if (m_running)
        co_return;
    m_running = true;
    kit::async::Mounted<QWidget> mounted(this);
    // Every exit, including early returns, ends the run. The flag is reset only while the widget
    // lives, so a destroyed screen is never written to.
    const auto finish = qScopeGuard([mounted, this] {
        if (mounted)
            m_running = false;
    });
    // Earlier errors and drafts are cleared and drawn away before the new request is read from the
    // form.
    m_error.reset();
    m_generated.clear();
    m_draftOnError = false;
    render();

    DraftRequest request;
    request.source = m_source == JdSource::paste  ? DraftRequest::Source::paste
                     : m_source == JdSource::file ? DraftRequest::Source::file
                                                  : DraftRequest::Source::url;
    request.pastedText = m_paste->toPlainText();
    request.jobUrl = m_jobUrl->text();
    // The request carries every field whatever the source; only `source` says which input is used.
    request.file = m_file;
    request.companyUrl = m_companyUrl->text();
    request.title = m_title->text();
    request.targetRole = m_targetRole->text();
    request.targetCompany = m_targetCompany->text();
    const std::optional<kit::backend::User> user = read(currentUserProvider);
    // The service gets the current user's id, or nullopt when there is no user.
    ResumeDraftService service(user ? std::optional<QString>(user->id) : std::nullopt,
                               read(profileRepositoryProvider), read(resumeRepositoryProvider));
    DraftProgress progress;
    // The page switches when streaming starts; at that point m_generated is empty, so render()
    // shows the placeholder.
    progress.streaming = [this] { setPhase(Phase::streaming); };
    // Only the view changes while the draft streams: it takes the piece (the first in place of the
    // placeholder), draws once its last drawing is painted and re-renders only the draft's last block.
    progress.piece = [this](const QString& piece) {
        // Pieces "# A" then "\n- b" give setMarkdownText("# A") and then appendMarkdownText("\n-
        // b"), leaving m_generated as "# A\n- b". An empty first piece leaves m_generated empty,
        // so the next piece still replaces the view's text.
        if (m_generated.isEmpty())
            m_stream->setMarkdownText(piece);
        else if (!piece.isEmpty())
            m_stream->appendMarkdownText(piece);
        m_generated += piece;
    };
    progress.drafted = [this] {
        m_stream->flush();
        // Storing a long draft holds the loop a while: its end is on the screen first.
        m_stream->viewport()->repaint();
    };
    const DraftResult result = co_await service.generate(std::move(request), std::move(progress), this);
    // An abandoned run, or a screen gone meanwhile, leaves all state as it is.
    if (!mounted || result.abandoned)
        co_return;
    // The service's final draft replaces the pieces gathered, so the error page shows what the
    // service returned.
    m_generated = result.draft;
    if (result.failure) {
        m_draftOnError = result.showDraft;
        // A failure while streaming, or one whose draft is to be shown, gets the error page. A
        // failure before streaming began keeps the form and shows the banner there instead.
        if (m_phase == Phase::streaming || result.showDraft) {
            m_error = result.failure;
            setPhase(Phase::error);
        } else {
            setError(result.failure);
        }
        co_return;
    }

    // The resumes list is marked stale, so it reloads and includes the new resume.
    invalidate(resumesProvider);
    setPhase(Phase::done);
    // The window is read before navigation starts; the detached lambda keeps only the router
    // pointer and the id, not this screen.
    QWidget* window = this->window();
    QPointer<kit::routing::Router> router(kit::routing::Router::of(this));
    // Without a resume id the route becomes "/resumes/" with nothing after it.
    const QString stored = result.resumeId.value_or(QString());
    if (router)
        kit::async::runDetached(
            [router, stored]() -> QCoro::Task<void> {
                // The router is checked again because it may be gone by the time the detached
                // coroutine runs.
                if (router)
                    co_await router->pushReplacement(QStringLiteral("/resumes/") + stored);
            },
            QStringLiteral("Opening the new resume"));
    // The draft is stored and opened as usual; the note says it may be incomplete.
    if (result.cutOff && window)
        kit::ui::showSnackBar(window,
                              QStringLiteral("The draft reached the length limit and may be cut off."));
}

} // namespace vorlin
