/*
 * Takes a resume file to a filled-in profile in five steps (pickFile, parsing, review, saving,
 * done). Each step replaces the whole view: setStep builds a fresh widget and showView swaps it
 * into the ScaffoldPage body. pickFile reads the file and API key and sends the PDF bytes or DOCX
 * text to the AI client; enterReview loads the stored profile and pairs each extracted entry with
 * any duplicate. The review widgets write the user's choices back into the five Section members
 * and m_ticks. save copies that state, writes the sections one after another and records a result
 * row for each. m_errorCard and m_savingRows point into the current view only, so setStep nulls
 * them before each rebuild.
 */
#include "screens/profile/resume_import_screen.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/screen_exception.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/profile_providers.h"
#include "providers/repository_providers.h"
#include "repositories/profile_repository.h"
#include "screens/profile/resume_import_parts.h"
#include "services/anthropic_client.h"
#include "services/docx_text.h"
#include "services/duplicate_detector.h"
#include "services/secure_settings.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/load_failure.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <platform/platform.h>
#include <routing/router.h>
#include <ui/button_text.h>
#include <ui/keyboard.h>
#include <ui/progress_ring.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace vorlin {

using kit::async::Mounted;
using resume_import::addTitle;
using resume_import::button;
using resume_import::card;
using resume_import::entryRow;
using resume_import::iconLabel;
using resume_import::scrolling;
using resume_import::text;
using resume_import::TickRow;

namespace {

// Shown on the pick-file step when the stored key is absent or empty, before any parsing starts.
const QString kKeyMissing =
    QStringLiteral("Add your Anthropic API key in Settings → Anthropic API Key first.");

// Fills three index-aligned lists: position i of the entries, the duplicates and the actions all
// describe the same extracted entry. An entry with a found duplicate starts as skip; any other
// entry starts as add. For example, extracted [A, B] where only B matches an existing C gives
// actions [add, skip] and duplicates [nullopt, C].
template <class T, class Find>
void markDuplicates(QList<T> extracted, const QList<T>& existing, Find find, QList<T>& outExtracted,
                    QList<std::optional<T>>& outDuplicates, QList<ImportAction>& outActions) {
    // Assigning, then clearing the other two lists before appending, keeps all three the same
    // size. Entering review again therefore does not stack on an earlier run.
    outExtracted = extracted;
    outDuplicates.clear();
    outActions.clear();
    for (const T& entry : extracted) {
        std::optional<T> duplicate = find(entry, existing);
        outActions << (duplicate ? ImportAction::skip : ImportAction::add);
        outDuplicates << std::move(duplicate);
    }
}

// Writes a section's choices: one bulk insert of the added entries, then one upsert per replaced entry
// (taking the duplicate's id), stopping at the first failed upsert.
template <class T>
QCoro::Task<QString>
runSection(QList<T> extracted, QList<std::optional<T>> duplicates, QList<ImportAction> actions,
           std::function<QCoro::Task<void>(QList<T>)> addBatch, std::function<QCoro::Task<T>(T)> upsert) {
    // Collects the count and the error text of each part; sectionResult turns them into text such
    // as "2 added, 1 replaced".
    SectionOutcome outcome;
    QList<T> added;
    // QList::value returns a default ImportAction for an index past the end, and that default is
    // skip. A short actions list therefore adds nothing for the missing positions.
    for (qsizetype i = 0; i < extracted.size(); ++i) {
        if (actions.value(i) == ImportAction::add)
            added << extracted[i];
    }
    // With nothing marked add, the insert call is not made and `added` stays 0.
    if (!added.isEmpty()) {
        try {
            // The count is set only after the whole batch returns. On a throw, added stays 0 and
            // the error text is kept, but the replacement pass below still runs.
            co_await addBatch(added);
            outcome.added = static_cast<int>(added.size());
        } catch (...) {
            outcome.addFailure = errorText(std::current_exception());
        }
    }
    // This pass runs whatever happened to the bulk insert.
    for (qsizetype i = 0; i < extracted.size(); ++i) {
        // A replace choice with no duplicate at that position is passed over, because there is no
        // id to carry.
        if (actions.value(i) != ImportAction::replace || !duplicates.value(i))
            continue;
        T replacement = extracted[i];
        // The extracted values go out under the existing entry's id, not under an id of their own.
        replacement.id = duplicates[i]->id;
        try {
            co_await upsert(replacement);
            ++outcome.replaced;
        } catch (...) {
            outcome.replaceFailure = errorText(std::current_exception());
            // Later replacements are not tried. `replaced` keeps the count done so far, which
            // gives "<k> replaced, replace failed: <e>".
            break;
        }
    }
    co_return sectionResult(outcome);
}

} // namespace

// The page's back action and the done view's button both go through leave(). The first view is
// built directly: m_step already defaults to pickFile, and m_errorCard is still null.
ResumeImportScreen::ResumeImportScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("resumeImportScreen"));
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_page = new ScaffoldPage(
        QStringLiteral("Import resume"), body, [this] { leave(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    showView(buildPickFile());
}

ResumeImportScreen::~ResumeImportScreen() = default;

// Without a router above this widget, nothing happens.
void ResumeImportScreen::leave() {
    if (auto* router = kit::routing::Router::of(this))
        router->pop();
}

// The old view is deleted later, not at once. The switch is often made from a click handler of a
// button inside that view, and deleting it immediately would destroy the sender while its signal
// is still being handled.
void ResumeImportScreen::showView(QWidget* view) {
    auto* layout = static_cast<QVBoxLayout*>(m_page->body()->layout());
    if (m_view) {
        layout->removeWidget(m_view);
        m_view->deleteLater();
    }
    m_view = view;
    layout->addWidget(view);
    view->show();
    // Reapplies the stored error to the newly built error card. An error set while another view
    // was showing, as in the parse-failure path, becomes visible this way.
    if (m_step == Step::pickFile)
        setError(m_error);
}

// Both pointers refer to widgets of the view about to be deleted. Nulling them first means
// setError and addResult never touch a dead widget. buildPickFile and buildSaving then set them
// again for the new view.
void ResumeImportScreen::setStep(Step step) {
    m_step = step;
    m_errorCard = nullptr;
    m_savingRows = nullptr;
    switch (step) {
    case Step::pickFile:
        showView(buildPickFile());
        break;
    case Step::parsing:
        showView(buildParsing());
        break;
    case Step::review:
        showView(buildReview());
        break;
    case Step::saving:
        showView(buildSaving());
        break;
    case Step::done:
        showView(buildDone());
        break;
    }
}

// The error is always stored, even when no card exists. The card is updated only while the
// pick-file view is up; otherwise showView applies the stored error later.
void ResumeImportScreen::setError(std::optional<QString> error) {
    m_error = std::move(error);
    if (!m_errorCard)
        return;
    m_errorCard->setVisible(m_error.has_value());
    m_errorCard->setError(m_error.value_or(QString()));
}

QWidget* ResumeImportScreen::buildPickFile() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* hint = card(content, QStringLiteral("linkedinHint"));
    auto* hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(16, 14, 16, 14);
    hintLayout->setSpacing(12);
    hintLayout->addWidget(iconLabel(QStringLiteral("lightbulb"), 22, tokens(this).accent(), hint), 0,
                          Qt::AlignTop);
    auto* hintLines = new QVBoxLayout;
    auto* hintTitle = text(QStringLiteral("Importing from LinkedIn?"), TextRole::TitleSmall, hint);
    hintTitle->setWeight(700);
    hintLines->addWidget(hintTitle);
    hintLines->addWidget(
        text(QStringLiteral("linkedin.com → your profile → More → Save to PDF. Then upload the "
                            "resulting PDF here."),
             TextRole::BodyMedium, hint, QStringLiteral("linkedinSteps")));
    hintLayout->addLayout(hintLines, 1);
    hint->setStyleSheet(QStringLiteral("QFrame#linkedinHint { background: %1; border: none; }")
                            .arg(tokens(this).accentTint().name(QColor::HexArgb)));
    column->addWidget(hint);

    column->addWidget(
        text(QStringLiteral("Vorlin will read your resume and propose new entries for your profile. "
                            "Nothing is saved until you review and confirm. PDF or DOCX, max 4 MB."),
             TextRole::BodyLarge, content, QStringLiteral("importIntro")));
    // Created hidden. showView calls setError right after the view is added, which shows the card
    // when m_error holds text.
    m_errorCard = new LoadFailure(
        {.name = QStringLiteral("errorCard"), .prefix = QString(), .look = LoadFailure::Look::banner}, {},
        content);
    m_errorCard->setVisible(false);
    column->addWidget(m_errorCard);
    auto* choose = button(QStringLiteral("Choose file"), QStringLiteral("upload_file"),
                          QStringLiteral("chooseFile"), content);
    connect(choose, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(pickFile(), QStringLiteral("Resume import: picking a file")); });
    column->addWidget(choose, 0, Qt::AlignLeft);
    column->addStretch();
    return scrolling(content, this);
}

QWidget* ResumeImportScreen::buildParsing() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("parsingView"));
    auto* column = new QVBoxLayout(view);
    column->addStretch();
    column->addWidget(new kit::ui::ProgressRing(view), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* label = new StyledText(QStringLiteral("Extracting your resume…"), TextRole::BodyLarge, view);
    label->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    column->addStretch();
    return view;
}

// After every co_await, `mounted` is checked before any member is touched, because the screen may
// have been destroyed while this coroutine was suspended.
QCoro::Task<void> ResumeImportScreen::pickFile() {
    const Mounted<ResumeImportScreen> mounted(this);
    // Clears the previous error when a new pick starts.
    setError(std::nullopt);
    const ResumeFilePick pick = co_await pickResumeFile();
    if (!mounted)
        co_return;
    if (pick.error) {
        setError(*pick.error);
        co_return;
    }
    // With neither a file nor an error, the screen stays as it is.
    if (!pick.file)
        co_return;
    const kit::platform::PickedFile file = *pick.file;

    std::optional<QString> key;
    // The key is read in its own try. A settings failure then leaves the user on the pick-file
    // step with the message, rather than moving on to parsing.
    try {
        SecureSettings settings;
        key = co_await settings.getAnthropicApiKey();
    } catch (...) {
        if (mounted)
            setError(errorText(std::current_exception()));
        co_return;
    }
    if (!mounted)
        co_return;
    if (!key || key->isEmpty()) {
        setError(kKeyMissing);
        co_return;
    }

    // The view switches to parsing only after the file and key checks have passed.
    setStep(Step::parsing);
    // Takes the text after the last dot, lowercased; for example "CV.Final.PDF" gives "pdf". A
    // name with no dot keeps the whole name, which matches neither branch and ends in "Unsupported
    // file type: <name>".
    const qsizetype dot = file.name.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? file.name : file.name.mid(dot + 1)).toLower();
    // A pick without bytes goes on as an empty array.
    const QByteArray bytes = file.bytes.value_or(QByteArray());
    // Leaving the screen ends the request.
    const auto client = std::make_shared<AnthropicClient>(*key);
    // The client is held through a shared pointer so that both the destroy hook and this coroutine
    // can reach it.
    AnthropicClient::closeWhenDestroyed(this, client);
    try {
        ParsedResume parsed;
        if (extension == QLatin1String("pdf")) {
            parsed = co_await client->extractResumeFromPdf(bytes);
        } else if (extension == QLatin1String("docx")) {
            // DOCX text is extracted on a pool, and `mounted` is checked again before the second
            // request is sent.
            const QString resumeText = co_await extractDocxTextOnPool(bytes);
            if (!mounted)
                co_return;
            // Whitespace-only text counts as empty.
            if (resumeText.trimmed().isEmpty())
                throw ScreenException(QStringLiteral("DOCX appears to contain no text."));
            parsed = co_await client->extractResumeFromText(resumeText);
        } else {
            throw ScreenException(QStringLiteral("Unsupported file type: ") + extension);
        }
        // enterReview is awaited inside the try, so a failure while loading the profile also
        // returns to pick-file with its message.
        if (mounted)
            co_await enterReview(std::move(parsed));
    } catch (...) {
        if (mounted) {
            // Assigned directly because the parsing view has no error card. setStep rebuilds the
            // pick-file view, and showView then displays this text.
            m_error = errorText(std::current_exception());
            setStep(Step::pickFile);
        }
    }
    // Reached on both the success path and the caught-failure path.
    client->close();
}

QCoro::Task<void> ResumeImportScreen::enterReview(ParsedResume parsed) {
    const Mounted<ResumeImportScreen> mounted(this);
    const std::optional<kit::backend::User> user = read(currentUserProvider);
    const std::shared_ptr<ProfileRepository> repository = read(profileRepositoryProvider);
    // Without a signed-in user, the flow goes back to pick-file with this message.
    if (!user) {
        m_error = QStringLiteral("You must be signed in.");
        setStep(Step::pickFile);
        co_return;
    }
    const LoadedProfile loaded = co_await loadProfile(repository, user->id);
    if (!mounted)
        co_return;

    m_parsed = std::move(parsed);
    // With no stored profile, a placeholder carries the user's id and email. The header ticks and
    // importedProfile then have a base to compare and merge against, and save can write it as a
    // new profile.
    if (loaded.profile) {
        m_existingProfile = loaded.profile;
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        Profile placeholder;
        placeholder.id = user->id;
        placeholder.email = user->email;
        placeholder.createdAt = now;
        placeholder.updatedAt = now;
        m_existingProfile = placeholder;
    }
    // Each call overwrites that section's three lists, so nothing is left over from a previous
    // resume.
    markDuplicates(m_parsed->jobs, loaded.jobs, findDuplicateJob, m_jobs.extracted, m_jobs.duplicates,
                   m_jobs.actions);
    markDuplicates(m_parsed->skills, loaded.skills, findDuplicateSkill, m_skills.extracted,
                   m_skills.duplicates, m_skills.actions);
    markDuplicates(m_parsed->certifications, loaded.certifications, findDuplicateCertification,
                   m_certifications.extracted, m_certifications.duplicates, m_certifications.actions);
    markDuplicates(m_parsed->education, loaded.education, findDuplicateEducation, m_education.extracted,
                   m_education.duplicates, m_education.actions);
    markDuplicates(m_parsed->volunteer, loaded.volunteer, findDuplicateVolunteer, m_volunteer.extracted,
                   m_volunteer.duplicates, m_volunteer.actions);
    // Header fields start ticked only where the resume gives a value and the profile lacks one.
    m_ticks = initialTicks(m_parsed->header, *m_existingProfile);
    // Cleared so that a later return to pick-file shows no old error.
    m_error.reset();
    setStep(Step::review);
}

QWidget* ResumeImportScreen::buildReview() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reviewView"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // An empty parse offers only a retry; there is no Apply on this path.
    if (m_parsed->isEmpty()) {
        column->addStretch();
        column->addWidget(iconLabel(QStringLiteral("inbox"), 64, tokens(this).muted(), content), 0,
                          Qt::AlignHCenter);
        auto* message =
            text(QStringLiteral("The resume parsed cleanly but contained no recognizable sections."),
                 TextRole::BodyLarge, content, QStringLiteral("emptyResult"));
        message->setHorizontalAlignment(Qt::AlignHCenter);
        column->addWidget(message);
        auto* again =
            button(QStringLiteral("Try a different file"), {}, QStringLiteral("tryDifferentFile"), content);
        connect(again, &QPushButton::clicked, this, [this] { setStep(Step::pickFile); });
        column->addWidget(again, 0, Qt::AlignHCenter);
        column->addStretch();
        return scrolling(content, this);
    }

    auto* intro =
        text(QStringLiteral("Review what was extracted. For duplicates you can choose to skip, add anyway, "
                            "or replace your existing entry."),
             TextRole::BodyLarge, content, QStringLiteral("reviewIntro"));
    intro->setWeight(500);
    column->addWidget(intro);
    if (!m_parsed->header.isEmpty())
        column->addWidget(buildHeaderCard());
    // buildSectionCard returns null for a section with no extracted entries, and those are skipped
    // below.
    for (QWidget* section : {buildSectionCard(QStringLiteral("Jobs"), m_jobs),
                             buildSectionCard(QStringLiteral("Skills"), m_skills),
                             buildSectionCard(QStringLiteral("Certifications"), m_certifications),
                             buildSectionCard(QStringLiteral("Education"), m_education),
                             buildSectionCard(QStringLiteral("Volunteer"), m_volunteer)}) {
        if (section)
            column->addWidget(section);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setObjectName(QStringLiteral("reviewCancel"));
    setVariant(cancel, variant::outlined);
    // Cancel keeps the review state, which the next enterReview overwrites.
    connect(cancel, &QPushButton::clicked, this, [this] { setStep(Step::pickFile); });
    auto* apply =
        button(QStringLiteral("Apply"), QStringLiteral("check"), QStringLiteral("reviewApply"), content);
    connect(apply, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(save(), QStringLiteral("Resume import: applying")); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(apply, 1);
    column->addLayout(buttons);
    column->addStretch();
    return scrolling(content, this);
}

QWidget* ResumeImportScreen::buildHeaderCard() {
    // Made without a parent; adding it to the review column gives it one.
    auto* frame = card(nullptr, QStringLiteral("headerCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(4, 12, 4, 8);
    auto* title =
        text(QStringLiteral("Profile"), TextRole::TitleMedium, frame, QStringLiteral("sectionTitle"));
    title->setWeight(700);
    addTitle(column, title);
    const ParsedProfileHeader& parsed = m_parsed->header;
    const Profile& profile = *m_existingProfile;
    // Fields the resume leaves absent or empty get no row, so their tick keeps its initial value.
    // `tick` refers to a member of m_ticks, which outlives the row, so the callback may write
    // through that reference.
    const auto rowFor = [&](const QString& name, const std::optional<QString>& value,
                            const std::optional<QString>& current, bool& tick) {
        if (!value || value->isEmpty())
            return;
        column->addWidget(new TickRow(
            name, *value, current.value_or(QString()), tick, [&tick](bool on) { tick = on; }, frame));
    };
    rowFor(QStringLiteral("Full name"), parsed.fullName, profile.fullName, m_ticks.fullName);
    rowFor(QStringLiteral("Phone"), parsed.phone, profile.phone, m_ticks.phone);
    rowFor(QStringLiteral("Location"), parsed.location, profile.location, m_ticks.location);
    rowFor(QStringLiteral("LinkedIn URL"), parsed.linkedinUrl, profile.linkedinUrl, m_ticks.linkedinUrl);
    rowFor(QStringLiteral("Summary"), parsed.summary, profile.summary, m_ticks.summary);
    // Target roles are a list, so both sides are shown joined; for example ["PM", "Designer"]
    // reads "PM, Designer".
    if (!parsed.targetRoles.isEmpty()) {
        column->addWidget(new TickRow(
            QStringLiteral("Target roles"), parsed.targetRoles.join(QStringLiteral(", ")),
            profile.targetRoles.join(QStringLiteral(", ")), m_ticks.targetRoles,
            [this](bool on) { m_ticks.targetRoles = on; }, frame));
    }
    return frame;
}

// The section is a screen member, so the row callbacks may capture it by reference. A choice
// writes straight into actions[i], which save later copies.
template <class T> QWidget* ResumeImportScreen::buildSectionCard(const QString& name, Section<T>& section) {
    if (section.extracted.isEmpty())
        return nullptr;
    auto* frame = card(nullptr, QStringLiteral("sectionCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(4, 12, 4, 8);
    column->setSpacing(0);
    // The title shows the entry count; three jobs read "Jobs (3)".
    auto* title = text(QStringLiteral("%1 (%2)").arg(name).arg(section.extracted.size()),
                       TextRole::TitleMedium, frame, QStringLiteral("sectionTitle"));
    title->setWeight(700);
    addTitle(column, title);
    for (qsizetype i = 0; i < section.extracted.size(); ++i) {
        const T& entry = section.extracted[i];
        std::optional<QString> duplicate;
        // Indexing with [] relies on markDuplicates having made duplicates exactly as long as
        // extracted.
        if (section.duplicates[i])
            duplicate = duplicateLabel(*section.duplicates[i]);
        column->addWidget(entryRow(
            entryTitle(entry), entrySubtitle(entry), section.actions[i], duplicate,
            [&section, i](ImportAction action) { section.actions[i] = action; }, frame));
    }
    return frame;
}

QCoro::Task<void> ResumeImportScreen::save() {
    const Mounted<ResumeImportScreen> mounted(this);
    // The save outlives a screen that is left meanwhile: it works on copies and on the container.
    kit::state::ProviderContainer* providers = container();
    // Cleared before the saving view is built, so that buildSaving starts with no rows from an
    // earlier save.
    m_results.clear();
    setStep(Step::saving);
    const std::shared_ptr<ProfileRepository> repository = read(profileRepositoryProvider);
    // Everything the writes need is copied, so later changes to the members, or the screen's
    // destruction, do not affect the save.
    const Section<JobHistory> jobs = m_jobs;
    const Section<Skill> skills = m_skills;
    const Section<Certification> certifications = m_certifications;
    const Section<Education> education = m_education;
    const Section<VolunteerWork> volunteer = m_volunteer;
    const ParsedProfileHeader header = m_parsed->header;
    const std::optional<Profile> existing = m_existingProfile;
    const HeaderTicks ticks = m_ticks;

    // Results reach the screen only while it exists. After it is gone, the writes continue without
    // showing anything.
    const auto record = [&mounted](const QString& name, const QString& result) {
        if (mounted)
            mounted.get()->addResult(name, result);
    };
    // Each section's task is made before it is awaited: GCC mishandles temporaries inside a co_await.
    QCoro::Task<QString> jobsDone = runSection<JobHistory>(
        jobs.extracted, jobs.duplicates, jobs.actions,
        [repository](QList<JobHistory> l) { return repository->bulkInsertJobHistory(std::move(l)); },
        [repository](JobHistory e) { return repository->upsertJobHistory(std::move(e)); });
    // Sections are written one after another. runSection turns its own failures into result text,
    // so a failed section does not stop the ones after it.
    const QString jobsResult = co_await std::move(jobsDone);
    record(QStringLiteral("Jobs"), jobsResult);
    QCoro::Task<QString> skillsDone = runSection<Skill>(
        skills.extracted, skills.duplicates, skills.actions,
        [repository](QList<Skill> l) { return repository->bulkInsertSkills(std::move(l)); },
        [repository](Skill e) { return repository->upsertSkill(std::move(e)); });
    const QString skillsResult = co_await std::move(skillsDone);
    record(QStringLiteral("Skills"), skillsResult);
    QCoro::Task<QString> certificationsDone = runSection<Certification>(
        certifications.extracted, certifications.duplicates, certifications.actions,
        [repository](QList<Certification> l) { return repository->bulkInsertCertifications(std::move(l)); },
        [repository](Certification e) { return repository->upsertCertification(std::move(e)); });
    const QString certificationsResult = co_await std::move(certificationsDone);
    record(QStringLiteral("Certifications"), certificationsResult);
    QCoro::Task<QString> educationDone = runSection<Education>(
        education.extracted, education.duplicates, education.actions,
        [repository](QList<Education> l) { return repository->bulkInsertEducation(std::move(l)); },
        [repository](Education e) { return repository->upsertEducation(std::move(e)); });
    const QString educationResult = co_await std::move(educationDone);
    record(QStringLiteral("Education"), educationResult);
    QCoro::Task<QString> volunteerDone = runSection<VolunteerWork>(
        volunteer.extracted, volunteer.duplicates, volunteer.actions,
        [repository](QList<VolunteerWork> l) { return repository->bulkInsertVolunteerWork(std::move(l)); },
        [repository](VolunteerWork e) { return repository->upsertVolunteerWork(std::move(e)); });
    const QString volunteerResult = co_await std::move(volunteerDone);
    record(QStringLiteral("Volunteer"), volunteerResult);

    // Stays "No changes" when no header field is ticked. The "Failed: " prefix is what
    // resultFailed and the done view detect, in any letter case.
    QString profileResult = QStringLiteral("No changes");
    if (ticks.any() && existing) {
        const Profile updated = importedProfile(*existing, header, ticks, QDateTime::currentDateTime());
        try {
            co_await repository->upsertProfile(updated);
            profileResult = QStringLiteral("Updated");
        } catch (...) {
            profileResult = QStringLiteral("Failed: ") + errorText(std::current_exception());
        }
    }
    record(QStringLiteral("Profile"), profileResult);

    // Invalidated after all writes, including partly failed ones, through the container taken at
    // the start, so it still runs after the screen is gone.
    providers->invalidate(profileProvider);
    providers->invalidate(jobHistoryProvider);
    providers->invalidate(skillsProvider);
    providers->invalidate(certificationsProvider);
    providers->invalidate(educationProvider);
    providers->invalidate(volunteerProvider);
    if (mounted)
        setStep(Step::done);
}

// m_results keeps every row for the done view. m_savingRows is non-null only while the saving view
// is up, so rows appear live during the save.
void ResumeImportScreen::addResult(const QString& name, const QString& result) {
    m_results.append({name, result});
    if (m_savingRows)
        m_savingRows->addWidget(resultRow(name, result, false));
}

QWidget* ResumeImportScreen::resultRow(const QString& name, const QString& result, bool marked) {
    // Only marked rows can show as failed. The saving view passes false, so its rows always show a
    // check; for example "add failed: timeout" turns red only in the done view.
    const bool failed = marked && resultFailed(result);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("resultRow"));
    // The property lets style rules tell failed rows apart.
    row->setProperty("failed", failed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    const VorlinColors& p = tokens(this);
    layout->addWidget(iconLabel(failed ? QStringLiteral("error") : QStringLiteral("check"), 20,
                                failed ? p.danger() : p.success(), row),
                      0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(text(name, TextRole::BodyLarge, row, QStringLiteral("resultTitle")));
    auto* subtitle = text(result, TextRole::BodyMedium, row, QStringLiteral("resultText"));
    subtitle->setColorToken(VorlinColors::mutedToken);
    lines->addWidget(subtitle);
    layout->addLayout(lines, 1);
    return row;
}

QWidget* ResumeImportScreen::buildSaving() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("savingView"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 32, 16, 16);
    column->setSpacing(12);
    column->addWidget(new kit::ui::ProgressRing(content), 0, Qt::AlignHCenter);
    auto* label = new StyledText(QStringLiteral("Saving to your profile…"), TextRole::BodyLarge, content);
    label->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    // The rows are rebuilt from m_results, which is empty at the start of a save. Setting
    // m_savingRows lets addResult append the rows that come after.
    m_savingRows = new QVBoxLayout;
    m_savingRows->setSpacing(0);
    for (const auto& [name, result] : m_results)
        m_savingRows->addWidget(resultRow(name, result, false));
    column->addLayout(m_savingRows);
    column->addStretch();
    return scrolling(content, this);
}

QWidget* ResumeImportScreen::buildDone() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("doneView"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 16);
    column->setSpacing(8);
    bool anyFailed = false;
    // Any result containing "failed" in any case, such as "2 added, replace failed: x", switches
    // the heading to the error look.
    for (const auto& entry : m_results)
        anyFailed = anyFailed || resultFailed(entry.second);
    const VorlinColors& p = tokens(this);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(iconLabel(anyFailed ? QStringLiteral("warning") : QStringLiteral("check_circle"), 28,
                                 anyFailed ? p.danger() : p.accent(), content));
    auto* title = new StyledText(anyFailed ? QStringLiteral("Import finished with errors")
                                           : QStringLiteral("Import complete"),
                                 TextRole::TitleLarge, content);
    title->setObjectName(QStringLiteral("doneHeading"));
    title->setSize(20);
    title->setWeight(600);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    for (const auto& [name, result] : m_results)
        column->addWidget(resultRow(name, result, true));
    column->addSpacing(8);
    auto* back = button(QStringLiteral("Back to profile"), {}, QStringLiteral("backToProfile"), content);
    connect(back, &QPushButton::clicked, this, [this] { leave(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addStretch();
    return scrolling(content, this);
}

} // namespace vorlin
